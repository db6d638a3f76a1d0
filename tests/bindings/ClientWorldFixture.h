// A client with a small map loaded (a player camera, no render or audio device), a clock
// and a resource manager whose pause depth and load flags the tests read, in the game VM
// of the Core fixture. V(x, y, z) and owned(object) give the scripts vectors and objects
// that the collector frees.
#pragma once

#include "CoreFixture.h"
#include "MapWriter.h"

#include "bindings/ClientLookups.h"
#include "client/CLEntity.h"
#include "client/CLWorld.h"
#include "client/Client.h"
#include "common/EngineTimer.h"
#include "common/ResourceManager.h"
#include "world/CameraObject.h"
#include "world/Entity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class ClientWorldTest : public CoreTest
{
protected:
    ClientWorldTest()
    {
        g_EngineTimer = &timer;
        g_ResourceManager = &resources;
        dir.MakeDir("maps");
        std::vector<MapLump> lumps = EmptyMapLumps();
        ReplaceLump(lumps, GlobalSectorLump(1000.0f));
        EXPECT_TRUE(WriteBytes(dir.Join("maps/room.map"), MapFile(0, lumps)));
        started = client.Init();
        EXPECT_TRUE(started);
        g_Client = &client;
        EXPECT_TRUE(client.LoadMap((dir.EngineJoin("maps") + "\\").c_str(), "room", false));
        // Vectors the tests make go to the collector.
        EXPECT_EQ(Run("function V(x, y, z) local v = vector3:new(x, y, z) "
                      "tolua.takeownership(v) return v end "
                      "function EndLoadingScreen() loadingEnded = true end "
                      "function owned(v) tolua.takeownership(v) return v end"),
                  "");
    }
    ~ClientWorldTest() override
    {
        g_Client = nullptr;
        client.CloseMap();
        if (started)
            client.Shutdown();
        core.varSystem.ReleaseOwner(&client);
        g_ResourceManager = nullptr;
        g_EngineTimer = nullptr;
    }

    // The number a Lua expression gives.
    double Number(const std::string& expression)
    {
        lua_State* L = script.GetState();
        const std::string source = "return " + expression;
        if (luaL_loadstring(L, source.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0)
        {
            ADD_FAILURE() << expression << ": " << lua_tostring(L, -1);
            lua_settop(L, 0);
            return -12345;
        }
        const double value =
            lua_isboolean(L, -1) ? double(lua_toboolean(L, -1)) : lua_tonumber(L, -1);
        lua_settop(L, 0);
        return value;
    }

    CEntity* Entity(int index) { return client.GetEntity(index); }

    // An attachment of a new camera object, as the attach functions leave it.
    CEntityObject* AttachCamera(CEntity* entity, const char* name, CWorld* world = nullptr)
    {
        CCameraObject* camera = (world ? world : client.GetWorld())->CreateCameraObject(name, true);
        CEntityObject* attachment = entity->CreateObject(name);
        EXPECT_TRUE(camera && attachment && entity->AttachObject(attachment));
        attachment->AttachObject(camera);
        return attachment;
    }

    CEngineTimer timer;
    CResourceManager resources;
    CClient client;
    bool started = false;
};
