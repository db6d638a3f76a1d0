// Looking objects up by name in a world's list: under a name scope (as the lump readers
// make one object after another) the answers are those of comparing every name in list
// order, case ignored, the first of equal names winning.
#include "SpatialObjects.h"

#include "world/World.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
struct NamedList
{
    CList list;
    std::vector<std::unique_ptr<BoxObject>> objects;

    BoxObject* Add(const char* name)
    {
        objects.push_back(std::make_unique<BoxObject>());
        objects.back()->SetName(name);
        list.AddTail(objects.back().get());
        return objects.back().get();
    }
    ~NamedList()
    {
        while (list.RemHead())
        {
        }
    }
};

const char* const NAMES[] = {"box", "Box", "BOX", "lamp", "box2", "", "Lamp", "\xC4rger", "x"};
const char* const ASKED[] = {"box",      "BOX",      "bOx",   "lamp", "LAMP", "box2", "",
                             "\xC4RGER", "\xE4rger", "boxes", "bo",   "none", "X"};
} // namespace

TEST(WorldNames, AScopeFindsWhatTheOneByOneComparisonFinds)
{
    NamedList names;
    for (const char* name : NAMES)
        names.Add(name);
    std::vector<CWorldObject*> expected;
    for (const char* name : ASKED)
        expected.push_back(CWorld::NamedIn(names.list, name));
    EXPECT_EQ(expected[0], names.objects[0].get()) << "the first of equal names";
    EXPECT_EQ(expected[4], names.objects[3].get());
    EXPECT_EQ(expected[6], names.objects[5].get()) << "the empty name";

    CWorld::CNameScope scope(names.list);
    for (size_t i = 0; i < std::size(ASKED); ++i)
        EXPECT_EQ(CWorld::NamedIn(names.list, ASKED[i]), expected[i]) << ASKED[i];
    EXPECT_EQ(CWorld::NamedIn(names.list, nullptr), nullptr);

    // Objects added at the tail while the scope lives are found; a later equal name
    // never hides the first.
    BoxObject* added = names.Add("Crate");
    names.Add("crate");
    names.Add("LAMP");
    EXPECT_EQ(CWorld::NamedIn(names.list, "CRATE"), added);
    EXPECT_EQ(CWorld::NamedIn(names.list, "lamp"), names.objects[3].get());

    // Another list is still compared one by one.
    NamedList other;
    BoxObject* only = other.Add("box");
    EXPECT_EQ(CWorld::NamedIn(other.list, "BOX"), only);
}
