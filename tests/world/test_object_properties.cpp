#include "RecordBytes.h"

#include "CaptureConsole.h"
#include "world/ObjectProperties.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string Block(const CObjectProperties& list)
{
    CStoreBuffer buffer;
    EXPECT_TRUE(list.Save(&buffer));
    return Contents(buffer);
}

void AddNames(CPropertyEnum& e, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        e.Add(n);
}
} // namespace

TEST(CObjectProperties, BlockHoldsOnlyArchivedPropertiesField_by_field)
{
    CObjectProperties list;
    list.AddI("Object", "ID", 7, PROPERTY_NOSET);
    list.AddS("Object", "Name", "", PROPERTY_ARCHIVE);
    list.AddAbstract("Ipol", "Heading", PROPERTY_ARCHIVE | PROPERTY_NOEDITOR);
    list.AddF("Display", "Hidden", 1.5f, PROPERTY_NOEDITOR);

    std::string expected = Bytes()
                               .Int(2)
                               .Int(PROPTYPE_String)
                               .Text("Name")
                               .Text("Object")
                               .Int(PROPERTY_ARCHIVE)
                               .Byte(0)
                               .Text("") // an empty text is its one terminator
                               .Int(PROPTYPE_Abstract)
                               .Text("Heading")
                               .Text("Ipol")
                               .Int(PROPERTY_ARCHIVE | PROPERTY_NOEDITOR)
                               .Byte(0) // an abstract property has no value
                               .data;
    EXPECT_EQ(Block(list), expected);
}

TEST(CObjectProperties, EveryTypeRoundTripsWithItsChangedFlag)
{
    CObjectProperties list;
    list.AddS("C", "s", "text", PROPERTY_ARCHIVE);
    list.AddB("C", "b", true, PROPERTY_ARCHIVE);
    list.AddI("C", "i", -42, PROPERTY_ARCHIVE);
    list.AddF("C", "f", 2.5f, PROPERTY_ARCHIVE);
    list.AddVec2("C", "v2", vector2(1, 2), PROPERTY_ARCHIVE);
    list.AddVec3("C", "v3", vector3(1, 2, 3), PROPERTY_ARCHIVE);
    list.AddVec4("C", "v4", vector4(1, 2, 3, 4), PROPERTY_ARCHIVE);
    list.AddColor("C", "col", color4(0.1f, 0.2f, 0.3f, 0.4f), PROPERTY_ARCHIVE);
    list.AddRot("C", "rot", vector3(10, 20, 30), PROPERTY_ARCHIVE);
    CPropertyEnum names;
    AddNames(names, {"Local", "Object", "World"});
    list.AddEnum("C", "e", &names, PROPERTY_ARCHIVE);
    list.SetValEnum("C", "e", 2);
    list.SetValI("C", "i", 5);

    CStoreBuffer buffer;
    ASSERT_TRUE(list.Save(&buffer));
    CObjectProperties loaded;
    ASSERT_TRUE(loaded.Load(&buffer));
    EXPECT_EQ(buffer.GetRemaining(), 0);
    ASSERT_EQ(loaded.GetPropertiesNum(), 10);
    EXPECT_STREQ(loaded.GetValS("c", "S"), "text");
    EXPECT_TRUE(loaded.GetValB("C", "b"));
    EXPECT_EQ(loaded.GetValI("C", "i"), 5);
    EXPECT_TRUE(loaded.IsModified("C", "i"));
    EXPECT_FALSE(loaded.IsModified("C", "f"));
    EXPECT_EQ(loaded.GetValF("C", "f"), 2.5f);
    EXPECT_EQ(loaded.GetValVec2("C", "v2"), vector2(1, 2));
    EXPECT_EQ(loaded.GetValVec3("C", "v3"), vector3(1, 2, 3));
    vector4 v4 = loaded.GetValVec4("C", "v4");
    EXPECT_EQ(v4.w, 4.0f);
    EXPECT_EQ(loaded.GetValColor("C", "col").a, 0.4f);
    EXPECT_EQ(loaded.GetValRot("C", "rot"), vector3(10, 20, 30));
    EXPECT_STREQ(loaded.GetValEnum("C", "e"), "World");
    EXPECT_EQ(loaded.GetPropertyEnum(9)->GetCount(), 3);
    EXPECT_TRUE(loaded.IsModified(9));
    // A second save of what was loaded is the same block.
    EXPECT_EQ(Block(loaded), Contents(buffer));
}

// What each getter answers for each type (Invalid Type, -1 and the other defaults).
TEST(CObjectProperties, GettersByType)
{
    CObjectProperties list;
    list.AddS("C", "s", "abc", 0);
    list.AddB("C", "b", true, 0);
    list.AddI("C", "i", 3, 0);
    list.AddF("C", "f", 2.75f, 0);
    list.AddVec3("C", "v", vector3(1, 2, 3), 0);
    CPropertyEnum names;
    AddNames(names, {"A", "B"});
    list.AddEnum("C", "e", &names, 0);
    list.AddAbstract("C", "a", 0);

    struct Row
    {
        const char* name;
        const char* text;
        bool b;
        int i;
        float f;
        const char* enumText;
        int enumIndex;
    } const rows[] = {
        {"s", "abc", false, -1, -1.0f, "Invalid Type", -1},
        {"b", "True", true, 1, 1.0f, "Invalid Type", -1},
        {"i", "Invalid Type", true, 3, 3.0f, "Invalid Type", -1},
        {"f", "Invalid Type", true, 2, 2.75f, "Invalid Type", -1},
        {"v", "Invalid Type", false, -1, -1.0f, "Invalid Type", -1},
        {"e", "Invalid Type", false, 0, -1.0f, "A", 0},
        {"a", "Invalid Type", false, -1, -1.0f, "Invalid Type", -1},
        {"missing", nullptr, false, -1, 0.0f, nullptr, 0},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        if (r.text)
            EXPECT_STREQ(list.GetValS("C", r.name), r.text);
        else
            EXPECT_EQ(list.GetValS("C", r.name), nullptr);
        EXPECT_EQ(list.GetValB("C", r.name), r.b);
        EXPECT_EQ(list.GetValI("C", r.name), r.i);
        EXPECT_EQ(list.GetValF("C", r.name), r.f);
        if (r.enumText)
            EXPECT_STREQ(list.GetValEnum("C", r.name), r.enumText);
        else
            EXPECT_EQ(list.GetValEnum("C", r.name), nullptr);
        EXPECT_EQ(list.GetValEnumI("C", r.name), r.enumIndex);
    }
    EXPECT_EQ(list.GetValVec3("C", "s"), vector3(0, 0, 0));
    color4 none = list.GetValColor("C", "v");
    EXPECT_EQ(none.a, 1.0f);
    EXPECT_EQ(none.r, 0.0f);
    list.SetBoolAsYesNo(true);
    EXPECT_STREQ(list.GetValS("C", "b"), "Yes");
}

TEST(CObjectProperties, SettersConvertByTypeAndFlagOnlyRealChanges)
{
    CObjectProperties list;
    list.AddB("C", "b", true, 0);
    list.AddI("C", "i", 1, 0);
    list.AddF("C", "f", 1.0f, 0);
    list.AddS("C", "s", "x", 0);
    list.AddVec3("C", "v", vector3(1, 2, 3), 0);
    list.AddColor("C", "c", color4(1, 1, 1, 1), 0);
    list.AddRot("C", "r", vector3(1, 2, 3), 0);

    // Same values: nothing is flagged.
    list.SetValB("C", "b", true);
    list.SetValI("C", "i", 1);
    list.SetValF("C", "f", 1.0f);
    list.SetValS("C", "s", "x");
    list.SetValVec3("C", "v", vector3(1, 2, 3));
    for (int n = 0; n < list.GetPropertiesNum(); ++n)
        EXPECT_FALSE(list.IsModified(n)) << list.GetPropertyName(n);

    list.SetValF("C", "i", 7.9f); // int takes the value truncated
    EXPECT_EQ(list.GetValI("C", "i"), 7);
    list.SetValB("C", "f", false); // float takes 0.0
    EXPECT_EQ(list.GetValF("C", "f"), 0.0f);
    list.SetValI("C", "s", 3); // string: not an int target
    EXPECT_STREQ(list.GetValS("C", "s"), "x");
    EXPECT_FALSE(list.IsModified("C", "s"));
    list.SetValS("C", "s", nullptr);
    EXPECT_FALSE(list.IsModified("C", "s"));

    // A vec2 set on a vec3 zeroes the rest; a vec3 set on a colour zeroes alpha.
    list.SetValVec2("C", "v", vector2(5, 6));
    EXPECT_EQ(list.GetValVec3("C", "v"), vector3(5, 6, 0));
    list.SetValVec3("C", "c", vector3(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(list.GetValColor("C", "c").a, 0.0f);
    // Vec4 and colour setters stop at the colour type; rotations take vec3 only.
    list.SetValVec4("C", "r", vector4(9, 9, 9, 9));
    EXPECT_EQ(list.GetValRot("C", "r"), vector3(1, 2, 3));
    list.SetValRot("C", "r", vector3(4, 5, 6));
    EXPECT_EQ(list.GetValRot("C", "r"), vector3(4, 5, 6));
    EXPECT_TRUE(list.IsModified("C", "r"));
}

TEST(CObjectProperties, EnumSelection)
{
    CObjectProperties list;
    CPropertyEnum names;
    AddNames(names, {"Local", "Object", "World"});
    list.AddEnum("C", "e", &names, 0);
    list.AddI("C", "i", 0, 0);
    list.AddB("C", "b", false, 0);

    list.SetValEnum("C", "e", 5); // outside the names: nothing
    EXPECT_EQ(list.GetValEnumI("C", "e"), 0);
    EXPECT_FALSE(list.IsModified("C", "e"));
    list.SetValEnum("C", "e", "world"); // names compare without case
    EXPECT_EQ(list.GetValEnumI("C", "e"), 2);
    list.SetValEnum("C", "e", "Nowhere");
    EXPECT_EQ(list.GetValEnumI("C", "e"), -1);
    EXPECT_EQ(list.GetValEnum("C", "e"), nullptr);
    EXPECT_TRUE(list.IsModified("C", "e"));

    list.SetValEnum("C", "i", 4);
    EXPECT_EQ(list.GetValI("C", "i"), 4);
    list.SetValEnum("C", "b", 1); // bools are not enum targets
    EXPECT_FALSE(list.GetValB("C", "b"));
}

TEST(CObjectProperties, AddRefusesRepeatsAndRemoveMovesTheLast)
{
    CObjectProperties list;
    EXPECT_TRUE(list.AddI("Cat", "first", 1, 0));
    EXPECT_FALSE(list.AddI("cat", "FIRST", 2, 0));
    EXPECT_FALSE(list.AddS("Cat", "text", nullptr, 0));
    EXPECT_TRUE(list.AddI("Other", "first", 3, 0)); // another category
    EXPECT_TRUE(list.AddI("Cat", "third", 4, 0));

    list.Remove("Cat", "first");
    ASSERT_EQ(list.GetPropertiesNum(), 2);
    EXPECT_STREQ(list.GetPropertyName(0), "third");
    EXPECT_STREQ(list.GetPropertyCategory(1), "Other");
    EXPECT_EQ(list.GetPropertyType(2), -1);
    EXPECT_EQ(list.GetPropertyFlags(-1), -1);
    EXPECT_EQ(list.GetPropertyName(2), nullptr);
    list.RemoveAll();
    EXPECT_EQ(list.GetPropertiesNum(), 0);
}

TEST(CPropertyEnum, UniqueNamesAndRemoval)
{
    CPropertyEnum e;
    AddNames(e, {"One", "Two", "one", "Three"});
    EXPECT_EQ(e.GetCount(), 3);
    EXPECT_EQ(e.GetIndex("THREE"), 2);
    e.Remove("One");
    EXPECT_STREQ(e.Get(0), "Three");
    EXPECT_EQ(e.Get(2), nullptr);
    EXPECT_EQ(e.GetIndex("One"), -1);
    std::string longName(80, 'n');
    e.Add(longName.c_str());
    EXPECT_EQ(std::string(e.Get(2)).size(), 63u);
    EXPECT_EQ(e.GetIndex(longName.c_str()), 2);
    CPropertyEnum copy;
    copy.Copy(&e);
    EXPECT_EQ(copy.GetCount(), 3);
}

// Every cut of a valid block, and counts that do not fit, fail with a message.
TEST(CObjectProperties, BadBlocksFailWithoutCrashing)
{
    CaptureLog log;
    CObjectProperties list;
    list.AddS("C", "s", "text", PROPERTY_ARCHIVE);
    CPropertyEnum names;
    AddNames(names, {"A", "B"});
    list.AddEnum("C", "e", &names, PROPERTY_ARCHIVE);
    list.AddVec4("C", "v", vector4(1, 2, 3, 4), PROPERTY_ARCHIVE);
    std::string block = Block(list);
    CObjectProperties loaded;
    CStoreBuffer buffer;
    for (size_t cut = 0; cut < block.size(); ++cut)
    {
        Fill(buffer, block.substr(0, cut));
        EXPECT_FALSE(loaded.Load(&buffer)) << cut;
    }
    EXPECT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back(), "Failed to load a 'CObjectProperty' object\n");

    const std::string bad[] = {
        Bytes().Int(-1).data,
        Bytes().Int(0x7FFFFFFF).data,
        Bytes().Int(1).Int(PROPTYPE_Enum).Text("e").Text("C").Int(1).Byte(0).Int(0).Int(-3).data,
        Bytes()
            .Int(1)
            .Int(PROPTYPE_Enum)
            .Text("e")
            .Text("C")
            .Int(1)
            .Byte(0)
            .Int(0)
            .Int(1 << 30)
            .data,
    };
    for (const std::string& b : bad)
    {
        Fill(buffer, b);
        EXPECT_FALSE(loaded.Load(&buffer));
    }
    // Unknown types above the abstract one read no value.
    Fill(buffer, Bytes().Int(1).Int(42).Text("x").Text("C").Int(1).Byte(1).data);
    ASSERT_TRUE(loaded.Load(&buffer));
    EXPECT_EQ(loaded.GetPropertyType(0), 42);
}
