// The Client package's lights, particle systems and FX systems on client entities, against
// a client with a map loaded and its object pools: colours in both forms, range and flags;
// ".psys" and ".fx" files the tests write, attached with the world's ids, the pooled
// system reused without a read, and each way an attach fails; pausing, line emitters,
// playing and stopping; and every function on an attachment of another kind.
#include "CoreFixture.h"
#include "../server/ServerMaps.h"
#include "MapWriter.h"

#include "../world/SystemMemoryDevice.h"

#include "bindings/ScriptObjectFile.h"
#include "client/Client.h"
#include "common/EngineTimer.h"
#include "common/ResourceManager.h"
#include "editor/Editor.h"
#include "fx/FXFamily.h"
#include "fx/FXSystem.h"
#include "fx/ParticleEmitter.h"
#include "fx/ParticleFamily.h"
#include "fx/ParticleSystem.h"
#include "misc/ObjectResource.h"
#include "world/Entity.h"
#include "world/Light.h"
#include "world/ObjectFile.h"
#include "world/WorldRenderable.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class ClientFX : public CoreTest
{
protected:
    ClientFX()
    {
        InstallParticleSystemFamily();
        InstallFXSystemFamily();
        InstallParticleSystemPool(&client.objectPools);
        InstallFXSystemPool(&client.objectPools);
        g_EngineTimer = &timer;
        g_ResourceManager = &resources;
        InstallObjectResourceFactory(&resources);
        core.varSystem.CreateVar("w_usepool", "1", 0, &client);
        dir.MakeDir("maps");
        dir.MakeDir("objects/fx");
        std::vector<MapLump> lumps = EmptyMapLumps();
        ReplaceLump(lumps, GlobalSectorLump(1000));
        EXPECT_TRUE(WriteBytes(dir.Join("maps/room.map"), MapFile(0, lumps)));
        started = client.Init();
        EXPECT_TRUE(started);
        g_Client = &client;
        EXPECT_TRUE(client.LoadMap((dir.EngineJoin("maps") + "\\").c_str(), "room", false));
        EXPECT_EQ(Run("function V(x, y, z) local v = vector3:new(x, y, z) "
                      "tolua.takeownership(v) return v end "
                      "function C(r, g, b, a) local c = color4:new(r, g, b, a) "
                      "tolua.takeownership(c) return c end "
                      "assert(lCL_EntCreate(0, 'thing') == 6001)"),
                  "");
    }
    ~ClientFX() override
    {
        g_Client = nullptr;
        client.CloseMap();
        if (started)
            client.Shutdown();
        core.varSystem.ReleaseOwner(&client);
        resources.DeleteAll();
        RemoveObjectResourceFactory(&resources);
        g_ResourceManager = nullptr;
        g_EngineTimer = nullptr;
    }

    CWorldRenderable* World() { return static_cast<CWorldRenderable*>(client.GetWorld()); }
    CEntity* Entity() { return client.GetEntity(6001); }
    CWorldObject* Attached(const char* name)
    {
        CEntityObject* attachment = Entity()->FindObject(name);
        return attachment ? attachment->object : nullptr;
    }

    // A point light attached to entity 6001 under the name, made in C++ (the light
    // attach function is not part of these tests).
    CLight* AttachLight(const char* name)
    {
        CLight* light = World()->CreateLight(name, LIGHT_POINT, true);
        CEntityObject* attachment = Entity()->CreateObject(name);
        EXPECT_TRUE(light && attachment);
        attachment->AttachObject(light);
        EXPECT_TRUE(Entity()->AttachObject(attachment));
        return light;
    }

    // objects/<name>.psys: a particle system with the line emitter "Line1" (start
    // (1, 2, 3)) and the box emitter "Box2", stored under the id 777.
    void WriteSparks(const std::string& name)
    {
        CParticleSystem system;
        system.SetName((name + ".psys").c_str());
        ASSERT_TRUE(system.SetMaxParticles(50, false));
        CParticleEmitter* line = system.CreateEmitter(PEMITTER_LINE);
        ASSERT_NE(system.CreateEmitter(PEMITTER_BOX), nullptr);
        ASSERT_STREQ(line->GetName(), "Line1");
        static_cast<CLineEmitter*>(line)->start = vector3(1, 2, 3);
        system.id = 777;
        std::string path;
        ASSERT_TRUE(ObjectFilePath(name.c_str(), ".psys", path));
        ASSERT_TRUE(SaveObjectFile(&system, path));
        system.Reset();
    }

    // objects/<name>.fx: the stages (delay 0, duration 1) and (0.5, 2), stored under 778.
    void WriteBoom(const std::string& name)
    {
        CFXSystemObject system;
        system.SetName("boom");
        ASSERT_NE(system.AddStage(), nullptr);
        CFXSystemStage* second = system.AddStage();
        ASSERT_NE(second, nullptr);
        second->SetDelay(0.5f);
        second->SetDuration(2.0f);
        system.id = 778;
        std::string path;
        ASSERT_TRUE(ObjectFilePath(name.c_str(), ".fx", path));
        ASSERT_TRUE(SaveObjectFile(&system, path));
        system.Reset();
    }

    // The first results of a Lua expression list, as text joined by spaces.
    std::string Results(const std::string& expressions)
    {
        const std::string error = Run("results = {" + expressions +
                                      "} local out = {} "
                                      "for i = 1, table.maxn(results) do "
                                      "out[#out + 1] = tostring(results[i]) end "
                                      "resultText = table.concat(out, ' ')");
        if (!error.empty())
            return error;
        lua_State* L = script.GetState();
        lua_getglobal(L, "resultText");
        std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        return text;
    }
    double Number(const std::string& expression)
    {
        const std::string text = Results(expression);
        if (text == "true" || text == "false")
            return text == "true";
        return std::stod(text);
    }
    bool Logged(const std::string& text) const
    {
        for (const std::string& line : log.lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    SystemMemoryDevice device;
    CEngineTimer timer;
    CResourceManager resources;
    CClient client;
    bool started = false;
};

// Both colour forms write and read the same colour; three numbers set the alpha to 1 and
// the getter's numbers passed in are ignored; range and the two flags read back.
TEST_F(ClientFX, LightColoursRangeAndFlagsReadBack)
{
    CLight* light = AttachLight("lamp");
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(Results("lCL_EntLightSetDiffColor(6001, 'lamp', C(0.1, 0.2, 0.3, 0.5))"), "true");
    EXPECT_FLOAT_EQ(light->diffuse.a, 0.5f);
    EXPECT_EQ(Results("lCL_EntLightSetDiffColor(6001, 'lamp', 0.25, 0.5, 0.75)"), "true");
    EXPECT_EQ(Results("lCL_EntLightGetDiffColor(6001, 'lamp', 9, 9, 9)"), "true 0.25 0.5 0.75");
    EXPECT_FLOAT_EQ(light->diffuse.a, 1.0f) << "three numbers give alpha 1";
    EXPECT_EQ(Results("lCL_EntLightSetSpecColor(6001, 'lamp', C(0.125, 0.25, 0.375, 0.5))"),
              "true");
    EXPECT_EQ(Results("(function() local c = C(9, 9, 9, 9) "
                      "local ok = lCL_EntLightGetSpecColor(6001, 'lamp', c) "
                      "return ok, c.r, c.g, c.b, c.a end)()"),
              "true 0.125 0.25 0.375 0.5");
    EXPECT_EQ(Results("lCL_EntLightSetSpecColor(6001, 'lamp', 1, 0.5, 0)"), "true");
    EXPECT_EQ(Results("lCL_EntLightGetSpecColor(6001, 'lamp', 0, 0, 0)"), "true 1 0.5 0");
    EXPECT_FLOAT_EQ(light->specular.a, 1.0f);
    EXPECT_EQ(Results("lCL_EntLightSetDiffColor(6001, 'lamp', nil)"), "false");

    EXPECT_EQ(Results("lCL_EntLightSetRange(6001, 'lamp', 42), lCL_EntLightGetRange(6001, 'lamp')"),
              "true 42");
    EXPECT_FLOAT_EQ(light->range, 42.0f);
    EXPECT_FLOAT_EQ(light->boundsMax.x, 42.0f) << "the derived values follow";
    for (const char* on : {"true", "false"})
    {
        SCOPED_TRACE(on);
        const std::string set = std::string("lCL_EntLightSetCastShadows(6001, 'lamp', ") + on +
                                "), lCL_EntLightSetLocal(6001, 'lamp', " + on + "), " +
                                "lCL_EntLightGetCastShadows(6001, 'lamp'), " +
                                "lCL_EntLightIsLocal(6001, 'lamp')";
        EXPECT_EQ(Results(set), std::string("true true ") + on + " " + on);
        EXPECT_EQ(light->castShadows != 0, std::string(on) == "true");
        EXPECT_EQ(light->localLight != 0, std::string(on) == "true");
    }
}

// Every function of the three kinds answers its failure value for a light, a particle
// system or an FX system where it wants another kind, and for no entity, no name and a
// missing name; nothing it finds is changed.
TEST_F(ClientFX, EachFunctionFailsOnAnotherKindAndOnNothing)
{
    CLight* light = AttachLight("lamp");
    WriteSparks("sparks");
    WriteBoom("boom");
    ASSERT_GT(Number("lCL_EntAttachPSys(6001, 'sparks', 'sparks')"), 0);
    ASSERT_GT(Number("lCL_EntAttachFXSys(6001, 'boom', 'boom')"), 0);
    const color4 before = light->diffuse;

    const char* const lightCalls =
        "lCL_EntLightSetDiffColor(E, N, 0.5, 0.5, 0.5), lCL_EntLightSetDiffColor(E, N, C(1, 1, 1, "
        "1)), "
        "lCL_EntLightGetDiffColor(E, N, 7, 7, 7), lCL_EntLightGetDiffColor(E, N, C(1, 1, 1, 1)), "
        "lCL_EntLightSetSpecColor(E, N, 0.5, 0.5, 0.5), lCL_EntLightGetSpecColor(E, N, 7, 7, 7), "
        "lCL_EntLightSetRange(E, N, 5), lCL_EntLightGetRange(E, N), "
        "lCL_EntLightSetCastShadows(E, N, true), lCL_EntLightGetCastShadows(E, N), "
        "lCL_EntLightSetLocal(E, N, true), lCL_EntLightIsLocal(E, N)";
    // A table constructor keeps only the last call's every result, so the first
    // getter gives its flag alone here; its out values are checked below.
    const char* const lightFailures = "false false false false false false false 0 false false "
                                      "false false";
    const char* const psysCalls =
        "lCL_EntPSysReset(E, N), lCL_EntPSysPause(E, N), lCL_EntPSysUnPause(E, N), "
        "lCL_EntPSysIsPaused(E, N), lCL_EntPSysPauseEmitters(E, N), "
        "lCL_EntPSysUnPauseEmitters(E, N), lCL_EntPSysAreEmittersPaused(E, N), "
        "lCL_EntPSysLineEmitterSetStartPos(E, N, 'Line1', 1, 2, 3), "
        "lCL_EntPSysLineEmitterSetStartPos(E, N, 'Line1', V(1, 2, 3)), "
        "lCL_EntPSysLineEmitterSetEndPos(E, N, 'Line1', 1, 2, 3), "
        "lCL_EntPSysLineEmitterSetEndPos(E, N, 'Line1', V(1, 2, 3))";
    const char* const psysFailures = "false false false false false false false false false false "
                                     "false";
    const char* const fxCalls = "lCL_EntFXSysPlay(E, N), lCL_EntFXSysStop(E, N, true), "
                                "lCL_EntFXSysIsPlaying(E, N), lCL_EntFXSysGetPlayLength(E, N)";
    const char* const fxFailures = "false false false -1";

    struct Case
    {
        const char* entity;
        const char* name;
        bool light, psys, fx; // which kinds it is
    } cases[] = {
        {"6001", "'lamp'", true, false, false}, {"6001", "'sparks'", false, true, false},
        {"6001", "'boom'", false, false, true}, {"6001", "'missing'", false, false, false},
        {"6001", "nil", false, false, false},   {"6002", "'lamp'", false, false, false},
        {"0", "'lamp'", false, false, false},   {"-1", "'lamp'", false, false, false},
        {"'x'", "'lamp'", false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.entity) + ", " + c.name);
        ASSERT_EQ(Run(std::string("E = ") + c.entity + " N = " + c.name), "");
        if (!c.light)
        {
            EXPECT_EQ(Results(lightCalls), lightFailures);
            // A string for the index fails the three-number form's check, so the color4
            // form answers, with its flag alone.
            const char* outs = c.entity[0] == '\'' ? "false" : "false 0 0 0";
            EXPECT_EQ(Results("lCL_EntLightGetDiffColor(E, N, 7, 7, 7)"), outs);
            EXPECT_EQ(Results("lCL_EntLightGetSpecColor(E, N, 7, 7, 7)"), outs);
        }
        if (!c.psys)
            EXPECT_EQ(Results(psysCalls), psysFailures);
        if (!c.fx)
            EXPECT_EQ(Results(fxCalls), fxFailures);
    }
    EXPECT_FLOAT_EQ(light->diffuse.r, before.r);
    EXPECT_FLOAT_EQ(light->range, CLight::DEFAULT_RANGE);
    EXPECT_FALSE(light->castShadows);
}

// The attached system is the file's with the world's next id; its line emitter moves by
// name in both forms, a box emitter or a missing one refuses; pause, emitter pause and
// restart.
TEST_F(ClientFX, AParticleSystemAttachesAndItsLineEmitterMoves)
{
    WriteSparks("fx\\sparks");
    const int counter = World()->idCounter;
    const int depth = timer.pauseDepth;
    // The file loads with the entity's unload flag; the manager's own comes back after.
    ASSERT_EQ(Run("lCL_EntSetAutoUnloadResources(6001, false)"), "");
    const double id = Number("lCL_EntAttachPSys(6001, 'smoke', 'fx\\\\sparks.lua')");
    EXPECT_EQ(timer.pauseDepth, depth);
    EXPECT_EQ(resources.unloadDefault, 1);
    auto* system = dynamic_cast<CParticleSystem*>(Attached("smoke"));
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(id, system->id);
    EXPECT_NE(system->id, 777) << "the world's id, not the file's";
    EXPECT_GE(system->id, counter);
    EXPECT_STREQ(system->GetName(), "fx\\sparks.psys");
    EXPECT_EQ(system->GetEmitterCount(), 2);
    EXPECT_TRUE(system->loaded && system->loadedFromResource && system->objectResource);
    EXPECT_FALSE(system->objectResource->unloadWhenUnreferenced);

    auto* line = static_cast<CLineEmitter*>(system->FindEmitterByName("Line1"));
    ASSERT_NE(line, nullptr);
    EXPECT_FLOAT_EQ(line->start.y, 2.0f);
    EXPECT_EQ(Results("lCL_EntPSysLineEmitterSetStartPos(6001, 'smoke', 'Line1', 4, 5, 6), "
                      "lCL_EntPSysLineEmitterSetEndPos(6001, 'smoke', 'Line1', V(7, 8, 9)), "
                      "lCL_EntPSysLineEmitterSetStartPos(6001, 'smoke', 'Box2', 1, 1, 1), "
                      "lCL_EntPSysLineEmitterSetEndPos(6001, 'smoke', 'Box2', V(1, 1, 1)), "
                      "lCL_EntPSysLineEmitterSetStartPos(6001, 'smoke', 'Line9', 1, 1, 1), "
                      "lCL_EntPSysLineEmitterSetStartPos(6001, 'smoke', nil, 1, 1, 1), "
                      "lCL_EntPSysLineEmitterSetEndPos(6001, 'smoke', 'Line1', nil)"),
              "true true false false false false false");
    EXPECT_EQ(line->start, vector3(4, 5, 6));
    EXPECT_EQ(line->end, vector3(7, 8, 9));
    CParticleEmitter* box = system->FindEmitterByName("Box2");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->position, vector3(0, 0, 0));

    EXPECT_EQ(
        Results("lCL_EntPSysIsPaused(6001, 'smoke'), lCL_EntPSysPause(6001, 'smoke'), "
                "lCL_EntPSysIsPaused(6001, 'smoke'), lCL_EntPSysAreEmittersPaused(6001, 'smoke')"),
        "false true true false");
    EXPECT_TRUE(system->simulationPaused);
    EXPECT_EQ(Results("lCL_EntPSysPauseEmitters(6001, 'smoke'), "
                      "lCL_EntPSysAreEmittersPaused(6001, 'smoke'), "
                      "lCL_EntPSysUnPause(6001, 'smoke'), lCL_EntPSysIsPaused(6001, 'smoke')"),
              "true true true false");
    EXPECT_TRUE(system->emittersPaused);
    EXPECT_EQ(Results("lCL_EntPSysUnPauseEmitters(6001, 'smoke'), "
                      "lCL_EntPSysAreEmittersPaused(6001, 'smoke')"),
              "true false");
    system->firstUpdate = 0;
    system->liveCount = 3;
    EXPECT_EQ(Results("lCL_EntPSysReset(6001, 'smoke')"), "true");
    EXPECT_EQ(system->liveCount, 0);
    EXPECT_TRUE(system->firstUpdate);

    // The minimum update rate by world id: only a particle system of the client's world.
    EXPECT_EQ(Run("lCL_PSysSetMinUpdateFPS(" + std::to_string(system->id) + ", 30)"), "");
    EXPECT_FLOAT_EQ(system->minUpdateRate, 30.0f);
    CLight* light = AttachLight("lamp");
    EXPECT_EQ(Run("lCL_PSysSetMinUpdateFPS(" + std::to_string(light->id) +
                  ", 5) lCL_PSysSetMinUpdateFPS(0, 5) lCL_PSysSetMinUpdateFPS(-1, 5) "
                  "lCL_PSysSetMinUpdateFPS(99999, 5) lCL_PSysSetMinUpdateFPS(nil, nil)"),
              "");
    EXPECT_FLOAT_EQ(system->minUpdateRate, 30.0f);
    g_Client = nullptr;
    EXPECT_EQ(Run("lCL_PSysSetMinUpdateFPS(" + std::to_string(system->id) + ", 60)"), "");
    g_Client = &client;
    EXPECT_FLOAT_EQ(system->minUpdateRate, 30.0f) << "the client's world only";
}

// Detached, the system goes back to its pool still loaded; the next attach of the file
// takes it as it is (what a script changed stays, the file is not read again) and holds
// the file's resource once, not once per attach.
TEST_F(ClientFX, APooledSystemIsReusedWithoutARead)
{
    WriteSparks("sparks");
    const double first = Number("lCL_EntAttachPSys(6001, 'a', 'sparks')");
    ASSERT_GT(first, 0);
    auto* system = static_cast<CParticleSystem*>(Attached("a"));
    CResource* resource = system->objectResource;
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->refCount, 1);
    ASSERT_TRUE(Results("lCL_EntPSysLineEmitterSetStartPos(6001, 'a', 'Line1', 7, 7, 7)") ==
                "true");
    Entity()->DetachObject("a");
    EXPECT_EQ(resource->refCount, 1) << "kept by the pooled system";
    // A read now would fail.
    dir.WriteFile("objects/sparks.psys", "sparks.psys");

    const double second = Number("lCL_EntAttachPSys(6001, 'b', 'sparks')");
    ASSERT_GT(second, 0);
    EXPECT_EQ(Attached("b"), system);
    EXPECT_EQ(second, system->id);
    EXPECT_NE(second, first) << "a new id from the world";
    EXPECT_EQ(static_cast<CLineEmitter*>(system->FindEmitterByName("Line1"))->start,
              vector3(7, 7, 7));
    EXPECT_EQ(system->objectResource, resource);
    EXPECT_EQ(resource->refCount, 1);
    EXPECT_FALSE(Logged("Couldn't load"));

    // A second system of the same file while the first is attached is read anew.
    EXPECT_GT(Number("lCL_EntAttachPSys(6001, 'c', 'sparks')"), 0) << "the resource is loaded";
    EXPECT_NE(Attached("c"), system);
    EXPECT_EQ(resource->refCount, 2);
}

// Each way an attach fails answers 0, keeps no attachment of the name, resumes the clock
// and says what the table says: a file cut short, a taken name, a missing or refused file,
// no entity, no name; the resource of a failed read is given back.
TEST_F(ClientFX, FailedAttachesAnswerZero)
{
    WriteSparks("sparks");
    WriteBoom("boom");
    const std::string sparks = dir.ReadFile("objects/sparks.psys");
    const std::string boom = dir.ReadFile("objects/boom.fx");
    dir.WriteFile("objects/cut.psys", sparks.substr(0, sparks.size() - 5));
    dir.WriteFile("objects/cut.fx", boom.substr(0, boom.size() - 3));
    dir.WriteFile("objects/noname.psys", "sparks");
    dir.WriteFile("objects/noname.fx", "boom");
    dir.WriteFile("sparks.psys", sparks);
    ASSERT_GT(Number("lCL_EntAttachPSys(6001, 'taken', 'sparks')"), 0);
    ASSERT_GT(Number("lCL_EntAttachFXSys(6001, 'takenfx', 'boom')"), 0);
    CWorldObject* taken = Attached("taken");
    const int psysBefore = World()->particleSystems.GetCount();
    const int fxBefore = World()->fxSystems.GetCount();

    const struct
    {
        const char* call;
        const char* attachment; // which must not exist afterwards
        const char* message;    // logged, or "" for nothing
    } cases[] = {
        {"lCL_EntAttachPSys(6001, 'x', 'cut')", "x", "Couldn't load particle system: 'cut'"},
        {"lCL_EntAttachPSys(6001, 'x', 'cut.psys')", "x",
         "Couldn't load particle system: 'cut.psys'"},
        {"lCL_EntAttachFXSys(6001, 'x', 'cut.fx')", "x", "Couldn't load fx system: 'cut.fx'"},
        {"lCL_EntAttachPSys(6001, 'x', 'noname')", "x", ""},
        {"lCL_EntAttachFXSys(6001, 'x', 'noname')", "x", ""},
        {"lCL_EntAttachPSys(6001, 'taken', 'sparks')", nullptr, ""},
        {"lCL_EntAttachFXSys(6001, 'taken', 'boom')", nullptr, ""},
        // The resource manager says what it could not open.
        {"lCL_EntAttachPSys(6001, 'x', 'nothere')", "x", "Failed to open"},
        {"lCL_EntAttachFXSys(6001, 'x', 'nothere')", "x", "Failed to open"},
        {"lCL_EntAttachPSys(6001, 'x', '..\\\\sparks')", "x", "Object file name refused"},
        {"lCL_EntAttachPSys(6001, 'x', 'sub\\\\..\\\\..\\\\sparks')", "x",
         "Object file name refused"},
        {"lCL_EntAttachFXSys(6001, 'x', '/boom')", "x", "Object file name refused"},
        {"lCL_EntAttachFXSys(6001, 'x', 'C:\\\\boom')", "x", "Object file name refused"},
        {"lCL_EntAttachPSys(6001, 'x', '')", "x", "Object file name refused"},
        {"lCL_EntAttachPSys(6001, 'x', nil)", "x", ""},
        {"lCL_EntAttachFXSys(6001, 'x', false)", "x", ""},
        {"lCL_EntAttachPSys(6001, nil, 'sparks')", nullptr, ""},
        {"lCL_EntAttachPSys(0, 'x', 'sparks')", nullptr, ""},
        {"lCL_EntAttachFXSys(-1, 'x', 'boom')", nullptr, ""},
        {"lCL_EntAttachPSys(6002, 'x', 'sparks')", nullptr, ""},
        {"lCL_EntAttachFXSys(8001, 'x', 'boom')", nullptr, ""},
        {"lCL_EntAttachPSys()", nullptr, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        log.lines.clear();
        const int depth = timer.pauseDepth;
        EXPECT_EQ(Number(c.call), 0);
        EXPECT_EQ(timer.pauseDepth, depth);
        EXPECT_EQ(resources.unloadDefault, 1);
        if (c.attachment)
            EXPECT_EQ(Entity()->FindObject(c.attachment), nullptr);
        if (*c.message)
            EXPECT_TRUE(Logged(c.message)) << (log.lines.empty() ? "" : log.lines[0]);
        else
            EXPECT_TRUE(log.lines.empty()) << log.lines[0];
    }
    EXPECT_EQ(Attached("taken"), taken) << "the first attachment untouched";
    EXPECT_EQ(World()->particleSystems.GetCount(), psysBefore);
    EXPECT_EQ(World()->fxSystems.GetCount(), fxBefore);
    ASSERT_NE(resources.FindByName(RES_OBJECT_RESOURCES, "sparks.psys", false), nullptr);
    EXPECT_EQ(resources.FindByName(RES_OBJECT_RESOURCES, "cut.psys", false), nullptr)
        << "the failed read's resource given back";
}

// The FX system of a file with the stages (0, 1) and (0.5, 2): the world's id, a play
// length of 3.5 (delay plus duration of each stage), playing after a play and stopped at
// once by an immediate stop; a system without stages has length 0 and never plays.
TEST_F(ClientFX, AnFXSystemAttachesPlaysAndStops)
{
    WriteBoom("boom");
    const double id = Number("lCL_EntAttachFXSys(6001, 'boom', 'boom.fx')");
    auto* system = dynamic_cast<CFXSystemObject*>(Attached("boom"));
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(id, system->id);
    EXPECT_NE(system->id, 778);
    EXPECT_EQ(system->GetStageCount(), 2);
    EXPECT_EQ(std::string(system->GetName()).rfind("fx", 0), 0u) << system->GetName();
    EXPECT_NE(system->objectResource, nullptr);
    EXPECT_EQ(
        Results("lCL_EntFXSysGetPlayLength(6001, 'boom'), lCL_EntFXSysIsPlaying(6001, 'boom'), "
                "lCL_EntFXSysPlay(6001, 'boom'), lCL_EntFXSysIsPlaying(6001, 'boom'), "
                "lCL_EntFXSysStop(6001, 'boom', true), lCL_EntFXSysIsPlaying(6001, 'boom')"),
        "3.5 false true true true false");
    EXPECT_TRUE(system->playQueue.empty());

    CWorldObject* empty = World()->CreateFXSys("fx0", true);
    CEntityObject* attachment = Entity()->CreateObject("empty");
    attachment->AttachObject(empty);
    ASSERT_TRUE(Entity()->AttachObject(attachment));
    EXPECT_EQ(Results("lCL_EntFXSysGetPlayLength(6001, 'empty'), lCL_EntFXSysPlay(6001, 'empty'), "
                      "lCL_EntFXSysIsPlaying(6001, 'empty')"),
              "0 true false");
}
// Without a client the attach and the functions reach the editor's world; the minimum
// update rate, a client-world function, does not.
TEST_F(ClientFX, TheEditorsWorldAnswersWithoutAClient)
{
    WriteSparks("sparks");
    WriteBoom("boom");
    CEditor editor;
    InstallParticleSystemPool(&editor.objectPools);
    InstallFXSystemPool(&editor.objectPools);
    ASSERT_TRUE(editor.Init());
    // Shut down and the client back on every way out.
    struct Restore
    {
        CEditor& editor;
        CClient& client;
        ~Restore()
        {
            g_Client = &client;
            g_Editor = nullptr;
            editor.Shutdown();
        }
    } restore{editor, client};
    g_Editor = &editor;
    ASSERT_TRUE(editor.NewMap());
    CEntity* placed = editor.GetWorld()->CreateEntity("placed", true);
    ASSERT_NE(placed, nullptr);
    placed->entityIndex = 5;
    editor.GetWorld()->SetEntitySlot(4, placed);
    g_Client = nullptr;

    const double id = Number("lCL_EntAttachPSys(5, 'smoke', 'sparks')");
    ASSERT_GT(id, 0);
    CWorldObject* system = placed->FindObject("smoke")->object;
    EXPECT_EQ(system->GetWorld(), editor.GetWorld());
    EXPECT_EQ(system->id, id);
    EXPECT_GT(Number("lCL_EntAttachFXSys(5, 'boom', 'boom')"), 0);
    EXPECT_EQ(placed->FindObject("boom")->object->GetWorld(), editor.GetWorld());
    EXPECT_EQ(Results("lCL_EntPSysPause(5, 'smoke'), "
                      "lCL_EntPSysLineEmitterSetStartPos(5, 'smoke', 'Line1', 1, 1, 1), "
                      "lCL_EntFXSysGetPlayLength(5, 'boom')"),
              "true true 3.5");
    EXPECT_EQ(Run("lCL_PSysSetMinUpdateFPS(" + std::to_string(system->id) + ", 25)"), "");
    EXPECT_FLOAT_EQ(static_cast<CParticleSystem*>(system)->minUpdateRate, 0.0f);
}
// Wrong, missing and extra arguments against attachments that exist, of every kind: no
// call raises or reaches past what it was given (the first form of a name reads its
// arguments unchecked, so what it stores here is the conversions' zeros).
TEST_F(ClientFX, BadArgumentsAgainstRealObjects)
{
    ASSERT_NE(AttachLight("lamp"), nullptr);
    WriteSparks("sparks");
    WriteBoom("boom");
    ASSERT_GT(Number("lCL_EntAttachPSys(6001, 'sparks', 'sparks')"), 0);
    ASSERT_GT(Number("lCL_EntAttachFXSys(6001, 'boom', 'boom')"), 0);
    const char* const sweep = R"(
        local names = {
            'lCL_EntLightSetDiffColor', 'lCL_EntLightGetDiffColor', 'lCL_EntLightSetSpecColor',
            'lCL_EntLightGetSpecColor', 'lCL_EntLightSetRange', 'lCL_EntLightGetRange',
            'lCL_EntLightSetCastShadows', 'lCL_EntLightGetCastShadows', 'lCL_EntLightSetLocal',
            'lCL_EntLightIsLocal', 'lCL_EntPSysReset', 'lCL_EntPSysPause',
            'lCL_EntPSysUnPause', 'lCL_EntPSysIsPaused', 'lCL_EntPSysPauseEmitters',
            'lCL_EntPSysUnPauseEmitters', 'lCL_EntPSysAreEmittersPaused',
            'lCL_EntPSysLineEmitterSetStartPos', 'lCL_EntPSysLineEmitterSetEndPos',
            'lCL_EntFXSysPlay', 'lCL_EntFXSysStop', 'lCL_EntFXSysIsPlaying',
            'lCL_EntFXSysGetPlayLength', 'lCL_EntAttachPSys', 'lCL_EntAttachFXSys',
            'lCL_PSysSetMinUpdateFPS'}
        local c = C(0.5, 0.5, 0.5, 0.5)
        local v = V(1, 2, 3)
        for _, name in ipairs(names) do
            local f = _G[name]
            for _, target in ipairs({'lamp', 'sparks', 'boom'}) do
                f(6001, target)
                f(6001, target, nil, nil, nil, nil)
                f(6001, target, 'Line1', nil)
                f(6001, target, 'Line1', 'a', {}, true)
                f(6001, target, 'Line1', v, v, v, v)
                f(6001, target, c, 1, 2, 3, 4, 5, 6)
                f(6001, target, {}, {}, {})
                f(6001, target, v)
                f(6001, target, c)
                f(target, 6001)
                f()
            end
        end)";
    EXPECT_EQ(Run(sweep), "");
    EXPECT_EQ(
        Results("lCL_EntLightGetRange(6001, 'lamp'), lCL_EntFXSysGetPlayLength(6001, 'boom')"),
        "0 3.5");
}
} // namespace
