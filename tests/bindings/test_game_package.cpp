// The Game package against the map handlers that exist by engine kind.
#include "CoreFixture.h"
#include "SectorWorld.h"

#include "client/Client.h"
#include "editor/Editor.h"
#include "server/Server.h"
#include "world/ObjectProperties.h"

#include <gtest/gtest.h>

namespace
{
class GamePackage : public CoreTest
{
protected:
    ~GamePackage() override
    {
        g_Server = nullptr;
        g_Client = nullptr;
        g_Editor = nullptr;
        engine.kind = 1;
    }
};
} // namespace

TEST_F(GamePackage, PlayStateFollowsTheKindServerAndClient)
{
    CServer server;
    CClient client;
    g_Server = &server;
    g_Client = &client;
    engine.kind = 1;
    ASSERT_EQ(Run("assert(lGame_IsSinglePlayer() == false and lGame_IsMultiplayer() == false)"),
              "");
    // A single-player game: the local server plays a map in network mode 1.
    server.playKind = 1;
    server.networkMode = 1;
    EXPECT_EQ(Run("assert(lGame_IsSinglePlayer() == true and lGame_IsMultiplayer() == false)"), "");
    // A client of a remote server.
    server.playKind = 0;
    client.connectionState = 3;
    EXPECT_EQ(Run("assert(lGame_IsSinglePlayer() == false and lGame_IsMultiplayer() == true)"), "");
    // The dedicated kind is multiplayer while its server plays.
    engine.kind = 3;
    server.playKind = 1;
    server.networkMode = 2;
    EXPECT_EQ(Run("assert(lGame_IsMultiplayer() == true)"), "");
    core.varSystem.CreateVar("sv_gametype", "ctf", 0, nullptr);
    EXPECT_EQ(Run("assert(lGame_GetGameMode() == 'ctf')"), "");
    g_Server = nullptr;
    std::snprintf(client.gameType, sizeof(client.gameType), "dm");
    EXPECT_EQ(Run("assert(lGame_GetGameMode() == 'dm')"), "");
    g_Client = nullptr;
    EXPECT_EQ(Run("assert(lGame_GetGameMode() == nil and lGame_GetMapName() == nil)"
                  "assert(lGame_GetMapPlayTimeLimit3() == -1)"),
              "");
}

TEST_F(GamePackage, EditorMapNamePlayTimesAndEntityProperties)
{
    CEditor editor;
    g_Editor = &editor;
    engine.kind = 2;
    std::snprintf(editor.mapName, sizeof(editor.mapName), "town");
    editor.SetPlayTime(2, 90);
    EXPECT_EQ(
        Run("assert(lGame_GetMapName() == 'town')"
            "assert(lGame_GetMapPlayTimeLimit2() == 90 and lGame_GetMapPlayTimeLimit0() == -1)"),
        "");
    // No map is queued in the editor.
    EXPECT_EQ(Run("lGame_PlayMap('town', false)"), "");
    core.cmdBuffer.Execute();
    EXPECT_EQ(console.text.find("gamemap"), std::string::npos);

    auto* world = new SectorWorld(WORLD_EDITOR);
    editor.world = world;
    CEntity* entity = world->CreateEntity("e", true);
    entity->entityIndex = 7;
    world->SetEntitySlot(6, entity);
    ASSERT_EQ(Run("props = CObjectProperties:new() lGame_SetEntityPropertiesObject(7, props, false)"
                  "lGame_SetEntityPropertiesObject(8, props, false)"),
              "");
    EXPECT_NE(entity->properties, nullptr);
    // The script frees its list while the entity holds it: the entity forgets it
    // instead of reading freed memory when it saves.
    ASSERT_EQ(Run("props:delete()"), "");
    EXPECT_EQ(entity->properties, nullptr);

    // A list the world made is freed when a script's replaces it; the script's own
    // stays the script's after the entity goes.
    CEntity* other = world->CreateEntity("f", true);
    other->entityIndex = 8;
    world->SetEntitySlot(7, other);
    other->SetPropertiesObject(new CObjectProperties, true);
    ASSERT_EQ(Run("kept = CObjectProperties:new() lGame_SetEntityPropertiesObject(8, kept, false)"),
              "");
    EXPECT_FALSE(other->ownsProperties);
    world->SetEntitySlot(7, nullptr);
    world->DestroyEntity(other);
    EXPECT_EQ(Run("assert(kept:AddI('Game', 'Hits', 3, 0)) kept:delete()"), "");
    editor.CloseMap();
    EXPECT_EQ(Run("assert(lGame_GetMapName() == '' and lGame_GetMapPlayTimeLimit2() == -1)"), "");
}
