// The editor's entities by entity id on the map world.
#include "EditorInputFixture.h"

#include "editor/EditorEntity.h"
#include "world/Entity.h"

#include <cmath>

namespace
{
class EditorEntitiesTest : public EditorInputTest
{
protected:
    void SetUp() override
    {
        core.varSystem.CreateVar("sv_maxclients", "4", 0, nullptr);
        EditorInputTest::SetUp();
    }
};

TEST_F(EditorEntitiesTest, CreateTakesTheFirstIdAfterThePlayersAndSelectsTheEntity)
{
    const int id = editor.EntCreate("monster_with_a_class_name_longer_than_its_field_holds");
    ASSERT_EQ(id, 5);
    CEntity* e = map->GetEntityByIndex(id);
    ASSERT_NE(e, nullptr);
    EXPECT_NE(dynamic_cast<CEditorEntity*>(e), nullptr);
    EXPECT_EQ(e->entityIndex, id);
    EXPECT_EQ(std::string(e->GetClassName()), "monster_with_a_class_name_longer_than_its_field");
    EXPECT_EQ(editor.GetSelectedObject(), e);
    EXPECT_EQ(editor.ObjGetType(), WorldObj_Entity);
    EXPECT_EQ(editor.ObjEntityGetId(), id);
    EXPECT_TRUE(e->linked);
    EXPECT_EQ(editor.EntCreate("second"), 6);
    EXPECT_EQ(editor.EntCreate(nullptr), 0);
    EXPECT_EQ(map->GetEntityCount(), 2);
    // Destroying the selected entity clears the selection and frees its id.
    editor.EntDestroy(6);
    EXPECT_EQ(editor.GetSelection(), nullptr);
    EXPECT_EQ(editor.ObjGetType(), 0);
    EXPECT_EQ(editor.ObjEntityGetId(), 0);
    // Another kind selected: its type, no entity id.
    editor.SelectObject(map->CreateLight("lamp", LIGHT_POINT, true));
    EXPECT_EQ(editor.ObjGetType(), WorldObj_Light);
    EXPECT_EQ(editor.ObjEntityGetId(), 0);
    EXPECT_EQ(map->GetEntityByIndex(6), nullptr);
    EXPECT_EQ(editor.EntCreate("third"), 6);
}

TEST_F(EditorEntitiesTest, CreateWithEveryIdTakenMakesNothing)
{
    CEntity* holder = map->CreateEntity("holder", true);
    for (int slot = 4; slot < 6000; ++slot)
        map->SetEntitySlot(slot, holder);
    const int before = map->GetEntityCount();
    editor.SelectObject(holder);
    EXPECT_EQ(editor.EntCreate("late"), 0);
    EXPECT_EQ(map->GetEntityCount(), before);
    EXPECT_EQ(map->GetEntityByIndex(6001), nullptr);
    for (int i = 0; i < map->GetEntityCount(); ++i)
        EXPECT_STRNE(map->GetEntityAt(i)->GetClassName(), "late");
    EXPECT_EQ(editor.GetSelectedObject(), holder);
    for (int slot = 4; slot < 6000; ++slot)
        map->SetEntitySlot(slot, nullptr);
}

TEST_F(EditorEntitiesTest, PositionsAndRotationsGoByIdAndUnknownIdsChangeNothing)
{
    const int id = editor.EntCreate("thing");
    ASSERT_GT(id, 0);
    const vector3 at(10, 20, 30);
    editor.EntSetPos(id, &at);
    vector3 out(-1, -1, -1);
    ASSERT_TRUE(editor.EntGetPos(id, &out));
    EXPECT_EQ(out, at);
    const vector3 turn(0, 90, 0);
    editor.EntSetRot(id, &turn);
    ASSERT_TRUE(editor.EntGetRot(id, &out));
    EXPECT_NEAR(out.x, 0.0f, 1e-3f);
    EXPECT_NEAR(out.y, 90.0f, 1e-3f);
    EXPECT_EQ(out.z, 0.0f);
    editor.EntSetClientServerType(id, EntCLSV_ClientOnly);
    EXPECT_EQ(map->GetEntityByIndex(id)->clsvType, EntCLSV_ClientOnly);
    EXPECT_TRUE(editor.EntInsertIntoWorld(id));

    // Unknown ids and null vectors: nothing happens, getters leave the output alone.
    const vector3 elsewhere(1, 2, 3);
    for (int unknown : {0, -1, 1, id + 1, 6000, 8001})
    {
        SCOPED_TRACE(unknown);
        vector3 untouched(7, 7, 7);
        editor.EntSetPos(unknown, &elsewhere);
        editor.EntSetRot(unknown, &elsewhere);
        editor.EntSetClientServerType(unknown, EntCLSV_ServerOnly);
        editor.EntDestroy(unknown);
        EXPECT_FALSE(editor.EntInsertIntoWorld(unknown));
        EXPECT_FALSE(editor.EntGetPos(unknown, &untouched));
        EXPECT_FALSE(editor.EntGetRot(unknown, &untouched));
        EXPECT_EQ(untouched, vector3(7, 7, 7));
    }
    editor.EntSetPos(id, nullptr);
    editor.EntSetRot(id, nullptr);
    EXPECT_FALSE(editor.EntGetPos(id, nullptr));
    ASSERT_TRUE(editor.EntGetPos(id, &out));
    EXPECT_EQ(out, at);
    EXPECT_EQ(map->GetEntityByIndex(id)->clsvType, EntCLSV_ClientOnly);
    EXPECT_EQ(map->GetEntityCount(), 1);
}

TEST_F(EditorEntitiesTest, WithoutAMapNoEntityIsMade)
{
    editor.CloseMap();
    EXPECT_EQ(editor.EntCreate("thing"), 0);
    vector3 out;
    EXPECT_FALSE(editor.EntGetPos(5, &out));
}
} // namespace
