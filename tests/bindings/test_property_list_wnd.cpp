// The property list window binding and the property list classes from a script: a
// property object filled into a list (head items by category in the order met, item
// types, editable values and read-only texts), refreshed, and written back.
#include "CoreFixture.h"
#include "LuaFixture.h"

#include "bindings/Packages.h"
#include "bindings/PropertyListWnd.h"
#include "common/LngPackManager.h"
#include "ui/UIManager.h"
#include "world/ObjectProperties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Holds a real list with its own window manager, so the tests can fill it through the binding and
// inspect its items directly. Nothing is drawn; the checks read item types, texts and values.
class PropertyListWnd : public ::testing::Test
{
protected:
    PropertyListWnd()
    {
        // The global is set before the list is created, so that any window made from here on finds
        // a manager.
        g_UIManager = &ui;
        list.Create(nullptr, rect(point(0, 0), point(300, 210)), "props", 0);
    }
    ~PropertyListWnd() override
    {
        // Items go first, while the global still points at a live manager. The members are
        // destroyed only after this body ends, so both objects can still be used here, and the
        // global is cleared last so that it never outlives ui.
        list.RemoveAllItems();
        ui.RemoveAllWindows();
        g_UIManager = nullptr;
    }
    // Gives null when the category or the name is not in the list, so callers check the result
    // before using it.
    CPropertyListSubItem* Item(const char* category, const char* name)
    {
        return list.GetSubItem(category, name);
    }
    std::vector<std::string> HeadNames() const
    {
        std::vector<std::string> names;
        // Head items are linked nodes, walked from first to last, so the names come out in list
        // order. The cast relies on every node in this list being a window.
        for (CNode* n = list.GetHeadItems().GetHead(); n; n = n->GetNext())
            names.push_back(static_cast<CWindow*>(n)->GetWindowName());
        return names;
    }

    // Declared before the list, so it is constructed first and destroyed after it.
    CUIManager ui;
    CPropertyList list;
};
} // namespace

TEST_F(PropertyListWnd, FillMapsEveryTypeAndCategoriesInTheOrderMet)
{
    // One enum object serves two properties below, Space and Lost.
    CPropertyEnum names;
    names.Add("Local");
    names.Add("World");
    CObjectProperties props;
    props.AddS("A", "Name", "box", 0);
    props.AddB("B", "Lit", true, 0);
    props.AddI("A", "Count", 7, 0);
    props.AddF("A", "Scale", 0.5f, 0);
    props.AddVec2("A", "Uv", vector2(1, 2), 0);
    props.AddVec3("A", "Pos", vector3(1, 2, 3), 0);
    props.AddVec4("A", "Plane", vector4(1, 2, 3, 4), 0);
    props.AddColor("A", "Tint", color4(1.0f, 0.5f, 0.0f, 1.0f), 0);
    props.AddRot("A", "Turn", vector3(10, 20, 30), 0);
    props.AddEnum("A", "Space", &names, 0);
    // Index 1 selects World, the second name added, since indices start at 0.
    props.SetValEnum("A", "Space", 1);
    props.AddAbstract("A", "Curve", 0);
    // Lost has to be the last property added, because its enum is reached below through the last
    // index. Removing World there leaves Space still showing World with index 1, so each property
    // keeps its own list of names.
    props.AddEnum("A", "Lost", &names, 0);
    props.SetValEnum("A", "Lost", 1);
    // The enum list loses the selected name: the index is then none.
    props.GetPropertyEnum(props.GetPropertiesNum() - 1)->Remove("World");
    lCore_FillPropertyListWnd(&list, &props);

    // B is met second, between two properties of A. The later ones still join the first A, so no
    // second A head appears.
    EXPECT_EQ(HeadNames(), (std::vector<std::string>{"A", "B"}));
    // The rows are the two heads alone; the twelve items beneath them do not count until a head is
    // expanded.
    EXPECT_EQ(list.GetTotalRows(), 2) << "nothing expanded";
    // Expected type and text for each property. Floats and vectors show three decimals and
    // rotations one. A colour component is multiplied by 255 and cut, not rounded: 0.5 gives 127.5
    // and shows as 127.
    const struct
    {
        const char* category;
        const char* name;
        int type;
        std::string shown;
    } cases[] = {
        {"A", "Name", ITEM_Text, "box"},
        {"B", "Lit", ITEM_Bool, "True"},
        {"A", "Count", ITEM_Int, "7"},
        {"A", "Scale", ITEM_Float, "0.500"},
        {"A", "Uv", ITEM_Vector2, "(X=1.000,Y=2.000)"},
        {"A", "Pos", ITEM_Vector3, "(X=1.000,Y=2.000,Z=3.000)"},
        {"A", "Plane", ITEM_Vector4, "(X=1.000,Y=2.000,Z=3.000,W=4.000)"},
        {"A", "Tint", ITEM_Color, "(R=255,G=127,B=0,A=255)"},
        {"A", "Turn", ITEM_Rotation, "(Pitch=10.0,Yaw=20.0,Roll=30.0)"},
        {"A", "Space", ITEM_Options, "World"},
        {"A", "Curve", ITEM_Button, "EDIT"},
        {"A", "Lost", ITEM_Options, ""},
    };
    for (const auto& c : cases)
    {
        CPropertyListSubItem* item = Item(c.category, c.name);
        // A fatal check, because the lines after it use the pointer.
        ASSERT_NE(item, nullptr) << c.name;
        EXPECT_EQ(item->GetItemType(), c.type) << c.name;
        EXPECT_STREQ(item->GetWndText(), c.name) << "labelled by its name";
        EXPECT_EQ(item->GetValueText(0), c.shown) << c.name;
    }
    EXPECT_EQ(Item("A", "Space")->GetValueNumber(), 1);
    // With its selected name gone from the enum, the item keeps no valid choice and its number is
    // -1.
    EXPECT_EQ(Item("A", "Lost")->GetValueNumber(), -1);
    // Name exists under A only, so the category is part of the lookup.
    EXPECT_EQ(Item("B", "Name"), nullptr);

    // Filling again starts from nothing.
    CObjectProperties other;
    other.AddI("C", "Only", 1, 0);
    lCore_FillPropertyListWnd(&list, &other);
    EXPECT_EQ(HeadNames(), (std::vector<std::string>{"C"}));
    lCore_FillPropertyListWnd(nullptr, &other);
    lCore_FillPropertyListWnd(&list, nullptr);
    // Both calls with a null argument returned early: the head C from the fill before them is
    // still the only one.
    EXPECT_EQ(list.GetHeadItemCount(), 1);
}

// Every property here carries PROPERTY_NOSET. Whatever its type, its item becomes ITEM_NoSet,
// holds a finished text and has no editor window.
TEST_F(PropertyListWnd, ReadOnlyPropertiesShowTheirValueAsText)
{
    CPropertyEnum names;
    names.Add("Low");
    names.Add("High");
    CObjectProperties props;
    const int noset = PROPERTY_NOSET;
    props.AddS("R", "S", "fixed", noset);
    props.AddB("R", "B", true, noset);
    props.AddI("R", "I", -3, noset);
    props.AddF("R", "F", 1.25f, noset);
    props.AddVec2("R", "V2", vector2(1, 2), noset);
    props.AddVec3("R", "V3", vector3(1, 2, 3), noset);
    props.AddVec4("R", "V4", vector4(1, 2, 3, 4), noset);
    props.AddColor("R", "C", color4(1.0f, 0.5f, 0.0f, 1.0f), noset);
    props.AddRot("R", "Rot", vector3(1, 2, 3), noset);
    props.AddEnum("R", "E", &names, noset);
    props.SetValEnum("R", "E", 1);
    props.AddAbstract("R", "A", noset);
    // Switched on to show that it has no effect on read-only items: B below still reads True, not
    // Yes.
    list.SetBoolAsYesNo(true);
    lCore_FillPropertyListWnd(&list, &props);
    // The texts match those of the editable items but for the colour, which leaves out alpha when
    // it is read-only.
    const std::pair<const char*, const char*> cases[] = {
        {"S", "fixed"},
        {"B", "True"},
        {"I", "-3"},
        {"F", "1.250"},
        {"V2", "(X=1.000,Y=2.000)"},
        {"V3", "(X=1.000,Y=2.000,Z=3.000)"},
        {"V4", "(X=1.000,Y=2.000,Z=3.000,W=4.000)"},
        {"C", "(R=255,G=127,B=0)"},
        {"Rot", "(Pitch=1.0,Yaw=2.0,Roll=3.0)"},
        {"E", "High"},
        {"A", ""},
    };
    for (auto [name, text] : cases)
    {
        CPropertyListSubItem* item = Item("R", name);
        ASSERT_NE(item, nullptr) << name;
        EXPECT_EQ(item->GetItemType(), ITEM_NoSet) << name;
        EXPECT_STREQ(item->GetValueString(), text) << name;
        EXPECT_EQ(item->GetEditor(), nullptr) << name;
    }
}

TEST_F(PropertyListWnd, UpdatesGoBothWaysForItemsThatExist)
{
    CObjectProperties props;
    props.AddI("A", "Count", 7, 0);
    props.AddColor("A", "Tint", color4(1.0f, 0.5f, 0.0f, 1.0f), 0);
    props.AddI("A", "Id", 3, PROPERTY_NOSET);
    props.AddB("A", "On", false, 0);
    props.AddRot("A", "Turn", vector3(0, 0, 0), 0);
    lCore_FillPropertyListWnd(&list, &props);

    // The list's values go into the properties that are not read-only.
    Item("A", "Count")->SetValueNumber(9);
    // The item accepts a new text, yet the property stays 3 after the update, because read-only
    // properties are skipped on the way back.
    Item("A", "Id")->SetValueString("99");
    // Any number other than zero counts as true for a bool, so 2 sets it.
    Item("A", "On")->SetValueNumber(2);
    // A rotation travels in the first three parts of a four-part vector; the fourth is unused.
    Item("A", "Turn")->SetValueVector(vector4(10, 20, 30, 0));
    lCore_UpdateObjProperties(&list, &props);
    EXPECT_EQ(props.GetValI("A", "Count"), 9);
    EXPECT_TRUE(props.GetValB("A", "On"));
    EXPECT_EQ(props.GetValRot("A", "Turn").y, 20.0f);
    EXPECT_EQ(props.GetValI("A", "Id"), 3);
    const color4 tint = props.GetValColor("A", "Tint");
    // Tint was never edited, yet it changes in the round trip: 0.5 became 127 in the list and
    // returns as 127/255, about 0.498.
    EXPECT_FLOAT_EQ(tint.g, 127.0f / 255.0f);
    EXPECT_FLOAT_EQ(tint.a, 1.0f);
    // The modified mark follows the write, so the skipped property has none.
    EXPECT_FALSE(props.IsModified("A", "Id"));
    EXPECT_TRUE(props.IsModified("A", "Count"));

    // A refresh sets the values of the items there are and adds none.
    props.SetValI("A", "Count", 11);
    // Added after the list was filled, so it has no item. The refresh looks up existing items and
    // passes it by.
    props.AddI("A", "New", 5, 0);
    lCore_UpdatePropertyListWnd(&list, &props);
    EXPECT_EQ(Item("A", "Count")->GetValueNumber(), 11);
    EXPECT_EQ(Item("A", "New"), nullptr);
    // Null arguments must simply return; the test asks no more than that these two calls come
    // back.
    lCore_UpdateObjProperties(nullptr, &props);
    lCore_UpdatePropertyListWnd(&list, nullptr);
}

TEST(PropertyListScript, ScriptsFillReadAndEditAList)
{
    CUIManager ui;
    g_UIManager = &ui;
    {
        // The inner block closes the Lua state while ui and the global are still valid, since what
        // the script leaves behind may own windows. The window count is read only after that.
        LuaState lua;
        OpenCorePackage(lua.L);
        OpenMathPackage(lua.L);
        OpenWorldObjectPackage(lua.L);
        OpenMiscPackage(lua.L);
        OpenUIPackage(lua.L);
        // List colours run from 0 to 255 and property colours from 0 to 1, so the 255 set on Tint
        // is written back as 1. Lookups ignore letter case, which is also why adding the head LOOK
        // is refused beside Look. The separator is asked for at 150 and reads back as 100, so its
        // position is limited. The script deletes the list and the properties itself, as both were
        // made with new.
        EXPECT_EQ(lua.Run(R"lua(
            local list = CPropertyList:new()
            list:Create(nil, owned(rect:new(0, 0, 300, 210)), "props", 0)
            local p = CObjectProperties:new()
            p:AddColor("Look", "Tint", owned(color4:new(1.0, 0.5, 0.0, 1.0)))
            p:AddColor("Look", "Fixed", owned(color4:new(1.0, 0.5, 0.0, 1.0)), PROPERTY_NOSET)
            p:AddB("Look", "Shown", true, PROPERTY_NOSET)
            lCore_FillPropertyListWnd(list, p)
            local v = list:GetSubItem("Look", "Tint"):GetValueVector()
            assert(v.x == 255 and v.y == 127 and v.z == 0 and v.w == 255, "colour")
            assert(list:GetSubItem("look", "FIXED"):GetValueString() == "(R=255,G=127,B=0)")
            assert(list:GetSubItem("Look", "Shown"):GetValueString() == "True")
            assert(list:GetSubItem("Look", "Missing") == nil)
            assert(list:GetSubItem("Nowhere", "Tint") == nil)
            assert(not list:AddHeadItem("LOOK", "again"), "a name in other case")
            assert(list:AddSubItem("Look", "Extra", "Extra", ITEM_Int))
            local extra = list:GetSubItem("Look", "Extra")
            extra:SetValueNumber(12) assert(extra:GetValueNumber() == 12)
            extra:SetValueFloat(0.5) assert(extra:GetValueFloat() == 0.5)
            extra:SetValueString("x") assert(extra:GetValueString() == "x")
            extra:SetValueVector(owned(vector4:new(1, 2, 3, 4)))
            assert(extra:GetValueVector().w == 4)
            list:SetSeparatorLinePos(150) assert(list:GetSeparatorLinePos() == 100)
            list:SetBoolAsYesNo(true) assert(list:IsBoolAsYesNo())
            list:SetDrawBorders(false) assert(not list:GetDrawBorders())
            list:SetDrawSeparatorLine(false) assert(not list:GetDrawSeparatorLine())
            assert(list:GetButtonClickHeadItemName() == nil)
            list:GetSubItem("Look", "Tint"):SetValueVector(owned(vector4:new(255, 0, 0, 255)))
            lCore_UpdateObjProperties(list, p)
            local c = p:GetValColor("Look", "Tint")
            assert(c.r == 1 and c.g == 0 and c.b == 0 and c.a == 1, "written back")
            list:RemoveSubItem("Look", "Extra") assert(list:GetSubItem("Look", "Extra") == nil)
            list:RemoveAllItems() assert(list:GetSubItem("Look", "Tint") == nil)
            list:delete() p:delete()
        )lua"),
                  "");
    }
    EXPECT_EQ(ui.GetWindowCount(), 0) << "the editors went with the list";
    g_UIManager = nullptr;
}

namespace
{
// Needs the base fixture for its temporary folder, where the language files are written, and for
// the language variable.
class PropertyListLanguage : public CoreTest
{
};
} // namespace

TEST_F(PropertyListLanguage, BoolWordsComeFromTheCurrentLanguageElseEnglish)
{
    dir.WriteFile("languages/default.lng", "\"English\"\nEND_LANGUAGE\n");
    // This language translates only True and No. False and Yes are left out on purpose, to show
    // that each word falls back to English by itself and not the whole group at once.
    dir.WriteFile("languages/deutsch.lng", "\"Deutsch\"\nBEGIN_GROUP \"UICommon\"\n"
                                           "True \"Wahr\"\nNo \"Nein\"\nEND_GROUP\nEND_LANGUAGE\n");
    CLngPackManager packs;
    g_LngPackManager = &packs;
    ASSERT_TRUE(packs.Init());
    core.varSystem.SetVar("language", "Deutsch");
    // The variable only names the language; the manager is ticked before the words are read so
    // that it can take up the change.
    packs.Tick(0.0f);
    // The first argument is the value and the second picks the Yes and No pair instead of True and
    // False.
    EXPECT_STREQ(CPropertyListSubItem::BoolText(true, false), "Wahr");
    EXPECT_STREQ(CPropertyListSubItem::BoolText(false, false), "False");
    EXPECT_STREQ(CPropertyListSubItem::BoolText(false, true), "Nein");
    EXPECT_STREQ(CPropertyListSubItem::BoolText(true, true), "Yes");
    // The manager is a local object, so the global is cleared once it is shut down. The last check
    // then shows that the words work with no manager at all.
    packs.Shutdown();
    g_LngPackManager = nullptr;
    EXPECT_STREQ(CPropertyListSubItem::BoolText(true, false), "True");
}
