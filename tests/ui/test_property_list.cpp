// The property list: row accounting and the scroll range, expanding head items and sub
// items, the layout of partly scrolled items, the editors (top-level windows) and what a
// committed edit stores, value texts, and the EDIT button's report. Items are placed by
// LayoutRows, the placing half of drawing, so clicks land where a drawn list shows them.
#include "ControlFixture.h"

#include "ui/EditField.h"
#include "ui/OptionList.h"
#include "ui/PropertyList.h"
#include "ui/ScrollBar.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

namespace
{
class PropertyListTest : public ControlTest
{
protected:
    // A list at (0, 0) of the height, added to the manager.
    CPropertyList* MakeList(int height, int width = 300)
    {
        auto* list = new CPropertyList;
        owned.push_back(list);
        list->Create(nullptr, Box(0, 0, width, height), "props", WNDSTYLE_BORDER);
        ui.AddWindow(list);
        return list;
    }
    // A left click on the list at the row shown n-th (0 the top), x pixels from the left.
    void ClickRow(CPropertyList* list, int n, int x = 150)
    {
        list->LayoutRows();
        Down(*list, x, 1 + CPropertyListSubItem::ROW_STEP * n + 10);
        Up(*list, x, 1 + CPropertyListSubItem::ROW_STEP * n + 10);
        list->LayoutRows();
    }
    static int ScrollMax(CPropertyList* list) { return list->ScrollBarGetMax(SCROLLBAR_VERT); }
};

struct TypedCase
{
    int type;
    int row;
    const char* typed;
    float expected;
};
} // namespace

TEST_F(PropertyListTest, RowsFollowHeadItemsAndTheirExpansion)
{
    CPropertyList* list = MakeList(210);
    EXPECT_EQ(list->GetVisibleRows(), 10);
    for (const char* name : {"A", "B", "C"})
        ASSERT_TRUE(list->AddHeadItem(name, name));
    for (const char* name : {"p1", "p2", "p3", "p4"})
        ASSERT_TRUE(list->AddSubItem("B", name, name, ITEM_Int));
    EXPECT_FALSE(list->AddHeadItem("b", "again")) << "names compare without case";
    EXPECT_FALSE(list->AddSubItem("b", "P1", "again", ITEM_Int));
    EXPECT_FALSE(list->AddSubItem("D", "x", "x", ITEM_Int)) << "no such head item";
    EXPECT_EQ(list->GetTotalRows(), 3);

    ClickRow(list, 1); // B
    EXPECT_EQ(list->GetTotalRows(), 7);
    EXPECT_EQ(ScrollMax(list), 0);
    EXPECT_EQ(list->ScrollBarGet(SCROLLBAR_VERT)->totalItems, 7);
    EXPECT_TRUE(list->GetSubItem("B", "p4")->IsVisible());
    ClickRow(list, 1);
    EXPECT_EQ(list->GetTotalRows(), 3);
    EXPECT_FALSE(list->GetSubItem("B", "p4")->IsVisible());

    // In five rows the seven rows scroll by two.
    CPropertyList* small = MakeList(105);
    for (const char* name : {"A", "B", "C"})
        small->AddHeadItem(name, name);
    for (const char* name : {"p1", "p2", "p3", "p4"})
        small->AddSubItem("B", name, name, ITEM_Int);
    ClickRow(small, 1);
    EXPECT_EQ(small->GetTotalRows(), 7);
    EXPECT_EQ(ScrollMax(small), 2);

    // A sub item added to an expanded head item is shown but not counted; hiding the list
    // collapses its head items and counts them alone.
    ASSERT_TRUE(small->AddSubItem("B", "p5", "p5", ITEM_Text));
    EXPECT_EQ(small->GetTotalRows(), 7);
    small->ScrollBarSetPos(SCROLLBAR_VERT, 2);
    small->LayoutRows();
    EXPECT_TRUE(small->GetSubItem("B", "p5")->IsVisible());
    small->Show(false);
    EXPECT_EQ(small->GetTotalRows(), 3);
    EXPECT_FALSE(small->FindHeadItem("B")->expanded);
    small->RemoveAllItems();
    EXPECT_EQ(small->GetTotalRows(), 0);
}

TEST_F(PropertyListTest, SeparatorIsClampedAndReachesEverySubItem)
{
    CPropertyList* list = MakeList(210);
    list->AddHeadItem("A", "A");
    list->AddSubItem("A", "n", "n", ITEM_Int);
    for (auto [given, stored] : {std::pair{150, 100}, {-5, 0}, {55, 55}})
    {
        list->SetSeparatorLinePos(given);
        EXPECT_EQ(list->GetSeparatorLinePos(), stored) << given;
        EXPECT_EQ(list->GetSubItem("A", "n")->separatorLinePos, stored) << given;
    }
    // A sub item added later takes the list's position.
    list->AddSubItem("A", "m", "m", ITEM_Int);
    EXPECT_EQ(list->GetSubItem("A", "m")->separatorLinePos, 55);
}

TEST_F(PropertyListTest, AlwaysExpandedHeadItemsTakeThePressAndStayOpen)
{
    CPropertyList* list = MakeList(210);
    list->SetHeadItemsAlwaysExpanded(true);
    list->AddHeadItem("A", "A");
    list->AddSubItem("A", "n", "n", ITEM_Int);
    CPropertyListHeadItem* head = list->FindHeadItem("A");
    ASSERT_TRUE(head->expanded);
    list->LayoutRows();
    MapAll(*head);
    EXPECT_TRUE(Down(*head, 10, 10)) << "consumed";
    EXPECT_EQ(Calls(), "") << "and nothing else";
    EXPECT_TRUE(head->expanded);
    EXPECT_EQ(list->GetTotalRows(), 1) << "the sub item was never counted";
    // Head items made before the setting follow it; switching it off leaves them open.
    CPropertyList* later = MakeList(210);
    later->AddHeadItem("A", "A");
    later->SetHeadItemsAlwaysExpanded(true);
    EXPECT_TRUE(later->FindHeadItem("A")->expanded);
    later->SetHeadItemsAlwaysExpanded(false);
    EXPECT_FALSE(later->FindHeadItem("A")->alwaysExpanded);
    EXPECT_TRUE(later->FindHeadItem("A")->expanded);
}

TEST_F(PropertyListTest, VectorItemExpandsIntoItsComponentRows)
{
    CPropertyList* list = MakeList(210);
    list->AddHeadItem("A", "A");
    list->AddSubItem("A", "pos", "Position", ITEM_Vector3);
    CPropertyListSubItem* item = list->GetSubItem("A", "pos");
    item->SetValueVector(vector4(1, 2, 3, 0));
    EXPECT_EQ(item->GetValueText(0), "(X=1.000,Y=2.000,Z=3.000)");
    ClickRow(list, 0);
    ClickRow(list, 1);
    EXPECT_TRUE(item->expanded);
    EXPECT_EQ(item->GetWndRect().size.y, 84);
    EXPECT_EQ(list->GetTotalRows(), 5);
    EXPECT_FALSE(item->GetEditor()->IsVisible()) << "row 0 of a vector has no editor";
    for (int row = 1; row <= 3; ++row)
    {
        EXPECT_STREQ(item->GetRowLabel(row), std::string(1, "XYZ"[row - 1]).c_str());
        EXPECT_EQ(item->GetValueText(row), std::to_string(row) + ".000");
    }
    // A component row opens the editor over its value column with the value.
    ClickRow(list, 3);
    EXPECT_EQ(item->editedRow, 2);
    EXPECT_TRUE(item->GetEditor()->IsVisible());
    EXPECT_STREQ(item->GetEditor()->GetWndText(), "2.000");
    EXPECT_EQ(item->GetEditor()->GetWndRect().pos.y, 1 + 21 + 42);
    EXPECT_EQ(ui.GetFocusedWindow(), item->GetEditor());
    // Row 0 again collapses it.
    ClickRow(list, 1);
    EXPECT_FALSE(item->expanded);
    EXPECT_EQ(item->GetWndRect().size.y, 20);
    EXPECT_EQ(list->GetTotalRows(), 2);
}

TEST_F(PropertyListTest, TypedTextIsStoredOnTheNextClickElsewhere)
{
    // Each case: the item is clicked at the row, the text typed into its editor, and the
    // other item clicked.
    const TypedCase cases[] = {
        {ITEM_Int, 0, "42", 42},          {ITEM_Int, 0, "12abc", 12},
        {ITEM_Int, 0, "abc", 0},          {ITEM_Int, 0, "99999999999", float(INT_MAX)},
        {ITEM_Float, 0, "2.5", 2.5f},     {ITEM_Float, 0, "1e300", 3.4028235e38f},
        {ITEM_Color, 1, "300", 255},      {ITEM_Color, 2, "-20", 0},
        {ITEM_Color, 3, "nan", 0},        {ITEM_Rotation, 2, "725", 365},
        {ITEM_Rotation, 1, "800", 440},   {ITEM_Rotation, 3, "-400", -40},
        {ITEM_Vector2, 2, "-1.5", -1.5f},
    };
    for (const TypedCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.typed);
        CPropertyList* list = MakeList(210);
        list->AddHeadItem("A", "A");
        list->AddSubItem("A", "other", "other", ITEM_Text);
        list->AddSubItem("A", "v", "v", c.type);
        CPropertyListSubItem* item = list->GetSubItem("A", "v");
        ClickRow(list, 0); // expands A
        if (c.row > 0)
            ClickRow(list, 2); // expands the item
        ClickRow(list, 2 + c.row);
        ASSERT_EQ(item->editedRow, c.row);
        auto* field = dynamic_cast<CEditField*>(item->GetEditor());
        ASSERT_NE(field, nullptr);
        field->SetWndText(c.typed);
        ClickRow(list, 1);
        EXPECT_EQ(item->editedRow, -1);
        EXPECT_FALSE(field->IsVisible());
        const float stored = c.row == 0 ? (c.type == ITEM_Int ? float(item->GetValueNumber())
                                                              : item->GetValueFloat())
                                        : item->vectorValue[c.row - 1];
        EXPECT_FLOAT_EQ(stored, c.expected);
    }
}

TEST_F(PropertyListTest, TextsKeepTheirFirst255Characters)
{
    CPropertyList* list = MakeList(210);
    list->AddHeadItem("A", "A");
    list->AddSubItem("A", "t", "t", ITEM_Text);
    list->AddSubItem("A", "u", "u", ITEM_Text);
    CPropertyListSubItem* item = list->GetSubItem("A", "t");
    const std::string longText(300, 'q');
    item->SetValueString(longText.c_str());
    EXPECT_EQ(std::string(item->GetValueString()), longText.substr(0, 255));
    item->SetValueString(nullptr);
    EXPECT_STREQ(item->GetValueString(), "");
    ClickRow(list, 0);
    ClickRow(list, 1);
    item->GetEditor()->SetWndText((longText + "r").c_str());
    ClickRow(list, 2);
    EXPECT_EQ(std::string(item->GetValueString()), longText.substr(0, 255));
}

TEST_F(PropertyListTest, BoolItemsShowTheirWordsAndEditByIndex)
{
    CPropertyList* list = MakeList(210);
    list->AddHeadItem("A", "A");
    list->AddSubItem("A", "b", "b", ITEM_Bool);
    list->AddSubItem("A", "c", "c", ITEM_Int);
    CPropertyListSubItem* item = list->GetSubItem("A", "b");
    auto* options = dynamic_cast<COptionList*>(item->GetEditor());
    ASSERT_NE(options, nullptr);
    EXPECT_STREQ(options->GetStringAt(0), "False");
    EXPECT_STREQ(options->GetStringAt(1), "True");
    item->SetValueNumber(5);
    EXPECT_EQ(item->GetValueText(0), "True");
    ClickRow(list, 0);
    ClickRow(list, 1);
    EXPECT_EQ(options->GetSelectedIndex(), 1);
    options->SelectPrev();
    ClickRow(list, 2);
    EXPECT_EQ(item->GetValueNumber(), 0);
    EXPECT_EQ(item->GetValueText(0), "False");
    list->SetBoolAsYesNo(true);
    EXPECT_EQ(item->GetValueText(0), "No");
    // Made under the yes/no setting, the editor offers the same words.
    list->AddSubItem("A", "y", "y", ITEM_Bool);
    EXPECT_STREQ(
        dynamic_cast<COptionList*>(list->GetSubItem("A", "y")->GetEditor())->GetStringAt(1), "Yes");
}

TEST_F(PropertyListTest, OptionStringsGoOnlyToOptionItems)
{
    CPropertyList* list = MakeList(210);
    list->AddHeadItem("A", "A");
    list->AddSubItem("A", "t", "t", ITEM_Text);
    list->AddSubItem("A", "o", "o", ITEM_Options);
    CPropertyListSubItem* text = list->GetSubItem("A", "t");
    CPropertyListSubItem* options = list->GetSubItem("A", "o");
    text->AddOptionString("one");
    EXPECT_STREQ(text->GetEditor()->GetWndText(), "");
    EXPECT_EQ(text->GetValueText(0), "");
    options->AddOptionString("low");
    options->AddOptionString("high");
    options->AddOptionString(nullptr);
    auto* editor = dynamic_cast<COptionList*>(options->GetEditor());
    EXPECT_EQ(editor->NumberOfStrings(), 2);
    for (auto [index, shown] : {std::pair{1, "high"}, {-1, ""}, {2, ""}})
    {
        options->SetValueNumber(index);
        EXPECT_EQ(options->GetValueText(0), shown) << index;
    }
    // An index naming no entry selects none in the editor.
    ClickRow(list, 0);
    ClickRow(list, 2);
    EXPECT_EQ(editor->GetSelectedIndex(), -1);
}

TEST_F(PropertyListTest, ValueTextsOfEveryType)
{
    CPropertyList* list = MakeList(210);
    list->AddHeadItem("A", "A");
    const struct
    {
        int type;
        const char* row0;
        const char* row1;
    } cases[] = {
        {ITEM_Int, "-7", ""},
        {ITEM_Float, "0.250", ""},
        {ITEM_Vector2, "(X=1.500,Y=-2.000)", "1.500"},
        {ITEM_Vector4, "(X=1.500,Y=-2.000,Z=255.900,W=0.250)", "1.500"},
        {ITEM_Color, "(R=1,G=-2,B=255,A=0)", "1"},
        {ITEM_Rotation, "(Pitch=1.5,Yaw=-2.0,Roll=255.9)", "1.5"},
        {ITEM_Button, "EDIT", ""},
        {ITEM_NoSet, "shown", ""},
    };
    int i = 0;
    for (const auto& c : cases)
    {
        const std::string name = "v" + std::to_string(i++);
        ASSERT_TRUE(list->AddSubItem("A", name.c_str(), name.c_str(), c.type));
        CPropertyListSubItem* item = list->GetSubItem("A", name.c_str());
        item->SetValueNumber(-7);
        item->SetValueFloat(0.25f);
        item->SetValueString("shown");
        item->SetValueVector(vector4(1.5f, -2.0f, 255.9f, 0.25f));
        EXPECT_EQ(item->GetValueText(0), c.row0) << c.type;
        EXPECT_EQ(item->GetValueText(1), c.row1) << c.type;
    }
    // Values beyond an int show saturated, never as undefined conversions.
    CPropertyListSubItem* colour = list->GetSubItem("A", "v4");
    colour->SetValueVector(vector4(1e30f, -1e30f, std::nanf(""), 3.9f));
    EXPECT_EQ(colour->GetValueText(0), "(R=2147483647,G=-2147483648,B=0,A=3)");
}

TEST_F(PropertyListTest, PartlyScrolledItemKeepsItsLowerRowsInPlace)
{
    // Rows: A 0, V 1..4 (expanded vector3), I 5, B 6, C 7, in five visible rows.
    CPropertyList* list = MakeList(105);
    list->AddHeadItem("A", "A");
    list->AddSubItem("A", "V", "V", ITEM_Vector3);
    list->AddSubItem("A", "I", "I", ITEM_Int);
    list->AddHeadItem("B", "B");
    list->AddHeadItem("C", "C");
    ClickRow(list, 0);
    ClickRow(list, 1);
    ASSERT_EQ(list->GetTotalRows(), 8);
    EXPECT_EQ(ScrollMax(list), 3);
    list->ScrollBarSetPos(SCROLLBAR_VERT, 2);
    list->LayoutRows();
    CPropertyListSubItem* v = list->GetSubItem("A", "V");
    EXPECT_FALSE(list->FindHeadItem("A")->IsVisible());
    ASSERT_TRUE(v->IsVisible());
    // Its first row lies one row above the list: row 1 (X) lands on the top row.
    EXPECT_EQ(v->GetWndRect().pos.y, 1 - 21);
    EXPECT_EQ(v->clipRect, list->GetWndRect());
    EXPECT_EQ(list->GetSubItem("A", "I")->GetWndRect().pos.y, 1 + 3 * 21);
    EXPECT_EQ(list->FindHeadItem("B")->GetWndRect().pos.y, 1 + 4 * 21);
    EXPECT_FALSE(list->FindHeadItem("C")->IsVisible()) << "below the last row";
    // A click on the top row edits V's X.
    ClickRow(list, 0);
    EXPECT_EQ(v->editedRow, 1);
    EXPECT_EQ(v->GetEditor()->GetWndRect().pos.y, 1);
    // Scrolled to the top again, items that no longer fit are hidden.
    list->ScrollBarSetPos(SCROLLBAR_VERT, 0);
    list->LayoutRows();
    EXPECT_TRUE(list->FindHeadItem("A")->IsVisible());
    EXPECT_FALSE(list->GetSubItem("A", "I")->IsVisible());
    EXPECT_FALSE(list->FindHeadItem("B")->IsVisible());
}

TEST_F(PropertyListTest, EditButtonReportsItsItemsByName)
{
    CPropertyList* list = MakeList(210);
    MapAll(*list);
    list->AddHeadItem("Look", "Look");
    list->AddSubItem("Look", "Curve", "Curve", ITEM_Button);
    CPropertyListSubItem* item = list->GetSubItem("Look", "Curve");
    ClickRow(list, 0);
    EXPECT_EQ(item->GetValueText(0), "EDIT");
    ClickRow(list, 1);
    CWindow* button = item->GetEditor();
    ASSERT_TRUE(button->IsVisible()) << "the button stands in the value column";
    EXPECT_EQ(list->GetButtonClickHeadItemName(), nullptr);
    EXPECT_EQ(Calls(), "");
    const point at = button->GetWndRect().CenterPoint();
    EXPECT_TRUE(Down(*button, at.x, at.y));
    EXPECT_FALSE(Up(*button, at.x, at.y));
    EXPECT_EQ(Calls(), "props:6");
    EXPECT_STREQ(list->GetButtonClickHeadItemName(), "Look");
    EXPECT_STREQ(list->GetButtonClickSubItemName(), "Curve");
    // A release without the press reports nothing.
    EXPECT_FALSE(Up(*button, at.x, at.y));
    EXPECT_EQ(Calls(), "");
    // The names go with their items.
    list->RemoveSubItem("Look", "Curve");
    EXPECT_EQ(list->GetButtonClickSubItemName(), nullptr);
    EXPECT_STREQ(list->GetButtonClickHeadItemName(), "Look");
    list->RemoveHeadItem("look");
    EXPECT_EQ(list->GetButtonClickHeadItemName(), nullptr);
    EXPECT_EQ(list->GetHeadItemCount(), 0);
}

TEST_F(PropertyListTest, EditorsAreTopLevelWindowsThatGoWithTheirItems)
{
    const int before = ui.GetWindowCount();
    CPropertyList* list = MakeList(210);
    list->AddHeadItem("A", "A");
    for (int type = ITEM_NoSet; type <= ITEM_Button; ++type)
    {
        const std::string name = "i" + std::to_string(type);
        ASSERT_TRUE(list->AddSubItem("A", name.c_str(), name.c_str(), type));
    }
    // Eleven editors (none for ITEM_NoSet) and the list.
    EXPECT_EQ(ui.GetWindowCount(), before + 12);
    EXPECT_STREQ(list->GetSubItem("A", "i3")->GetEditor()->GetWindowName(), "Editable");
    EXPECT_EQ(list->GetSubItem("A", "i0")->GetEditor(), nullptr);
    // A manager emptied by a script gets the editor back when a row is edited.
    ClickRow(list, 0);
    ui.RemoveAllWindows();
    ui.AddWindow(list);
    ClickRow(list, 4); // i3
    EXPECT_TRUE(ui.IsTopLevel(list->GetSubItem("A", "i3")->GetEditor()));
    list->RemoveSubItem("A", "i3");
    EXPECT_EQ(ui.GetWindowCount(), before + 1);
    // Deleting the list takes the rest with it.
    for (CWindow* w : {static_cast<CWindow*>(list)})
    {
        owned.erase(std::find(owned.begin(), owned.end(), w));
        delete w;
    }
    EXPECT_EQ(ui.GetWindowCount(), before);
}

TEST_F(PropertyListTest, ClicksAreNeverConsumedByItems)
{
    CPropertyList* list = MakeList(210);
    list->AddHeadItem("A", "A");
    list->AddSubItem("A", "n", "n", ITEM_Int);
    ClickRow(list, 0);
    CPropertyListSubItem* item = list->GetSubItem("A", "n");
    EXPECT_FALSE(Down(*item, 150, 32));
    EXPECT_EQ(item->editedRow, 0);
    // Hidden or disabled, the item takes nothing.
    list->Enable(false);
    EXPECT_FALSE(item->IsEnabled());
    EXPECT_FALSE(item->GetEditor()->IsEnabled());
    item->EndEdit();
    EXPECT_FALSE(Down(*item, 150, 32));
    EXPECT_EQ(item->editedRow, -1);
}
