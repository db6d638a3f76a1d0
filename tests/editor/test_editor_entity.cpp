#include "CaptureConsole.h"
#include "CoreSystems.h"

#include "../world/RenderableWorldObjects.h"

#include "common/BoundObjects.h"
#include "editor/EditorEntity.h"
#include "editor/WorldEditor.h"
#include "world/Billboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class CEditorEntityTest : public ::testing::Test
{
protected:
    CEditorEntityTest()
    {
        auto* s = static_cast<CSectorRenderable*>(world.CreateSector("room"));
        CBBox box(vector3(0, 0, 0), vector3(100, 100, 100));
        EXPECT_TRUE(s->Init(&world, box, TREE_OCTREE, 10));
        entity = static_cast<CEditorEntity*>(world.CreateEntity("e", true));
        entity->SetPosition(vector3(50, 50, 50));
    }
    ~CEditorEntityTest() override { world.Clear(); }

    CaptureConsole console;
    CoreSystems core;
    CWorldEditor world;
    CEditorEntity* entity = nullptr;
};

TEST_F(CEditorEntityTest, StartsAsAnEditorSideEntityWithEmptyLabels)
{
    EXPECT_EQ(entity->poolKind, ENTITY_POOL_EDITOR);
    EXPECT_STREQ(entity->tagName, "");
    EXPECT_STREQ(entity->eventName, "");
    EXPECT_EQ(entity->spriteTexture, nullptr);
    entity->SetTagName("a tag name well beyond the forty-seven characters of it");
    EXPECT_EQ(std::string(entity->tagName), "a tag name well beyond the forty-seven characte");
    entity->SetEventName(nullptr);
    EXPECT_STREQ(entity->eventName, "");
}

TEST_F(CEditorEntityTest, DrawSizeSetsTheBoxUnlessTheClientModelIsDrawn)
{
    entity->SetEdDrawSize(7);
    EXPECT_EQ(entity->edDrawSize, 7.0f);
    EXPECT_EQ(entity->boundsMin, vector3(-7, -7, -7));
    EXPECT_EQ(entity->boundsMax, vector3(7, 7, 7));

    // The client model's box comes from what is attached: size alone leaves it.
    CBillboard* board = world.CreateBillboard("glow", true);
    board->SetPosition(vector3(50, 50, 50));
    CEntityObject* attachment = entity->CreateObject("glow");
    ASSERT_NE(attachment, nullptr);
    attachment->AttachObject(board);
    ASSERT_TRUE(entity->AttachObject(attachment));
    entity->SetEdDrawType(EdEntDraw_ClientModel);
    EXPECT_TRUE(entity->linked);
    const vector3 min = entity->boundsMin, max = entity->boundsMax;
    entity->SetEdDrawSize(30);
    EXPECT_EQ(entity->edDrawSize, 30.0f);
    EXPECT_EQ(entity->boundsMin, min);
    EXPECT_EQ(entity->boundsMax, max);

    // Back to a sphere, the stored size makes the box again.
    entity->SetEdDrawType(EdEntDraw_Sphere);
    EXPECT_EQ(entity->boundsMin, vector3(-30, -30, -30));
    EXPECT_EQ(entity->boundsMax, vector3(30, 30, 30));
}

TEST_F(CEditorEntityTest, TypeChangeRePlacesTheEntityWithItsNewBox)
{
    ASSERT_TRUE(world.LinkObject(entity, false));
    auto nodes = [this]
    {
        int n = 0;
        for (int i = 0; i < entity->GetWorldNodeCount(); ++i)
            n += entity->GetWorldNode(i)->node != nullptr;
        return n;
    };
    ASSERT_GT(nodes(), 0);
    entity->edDrawSize = 60; // stored only: the box is still the old one
    entity->SetEdDrawType(EdEntDraw_Box);
    EXPECT_TRUE(entity->linked);
    EXPECT_EQ(entity->boundsMax, vector3(60, 60, 60));
    EXPECT_GT(nodes(), 0);
    // An entity not yet inserted is linked by the change.
    CEditorEntity* other = static_cast<CEditorEntity*>(world.CreateEntity("other", true));
    other->SetPosition(vector3(10, 10, 10));
    ASSERT_FALSE(other->linked);
    other->SetEdDrawType(EdEntDraw_Sprite);
    EXPECT_TRUE(other->linked);
}

TEST_F(CEditorEntityTest, SpriteNameSetBeforeTheSpriteTypeLoadsNothing)
{
    entity->SetEdDrawResourceName("flare.tga");
    EXPECT_STREQ(entity->edDrawResource, "flare.tga");
    entity->SetEdDrawType(EdEntDraw_Sprite);
    EXPECT_EQ(entity->spriteTexture, nullptr);
    entity->SetEdDrawResourceName(nullptr);
    EXPECT_STREQ(entity->edDrawResource, "");
}

TEST_F(CEditorEntityTest, TakesNoValuesFromAPropertyList)
{
    entity->SetEdDrawSize(3);
    entity->SetProperties(nullptr, true);
    EXPECT_EQ(entity->edDrawSize, 3.0f);
}

// The whole object's storage is forgotten when it goes, not only its base's.
std::vector<std::pair<const void*, std::size_t>> s_forgotten;

TEST_F(CEditorEntityTest, DestructionForgetsTheWholeObject)
{
    SetBoundObjectForgetter([](const void* o, std::size_t n) { s_forgotten.emplace_back(o, n); });
    const void* address = entity;
    world.DestroyEntity(entity);
    entity = nullptr;
    SetBoundObjectForgetter(nullptr);
    bool whole = false;
    for (const auto& f : s_forgotten)
        whole = whole || (f.first == address && f.second == sizeof(CEditorEntity));
    EXPECT_TRUE(whole);
}
} // namespace
