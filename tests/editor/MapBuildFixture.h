// The map build over a render device whose buffers live in system memory: an editor with
// a new map, the 3dfiles folder of the fixture's tree, textures that load without GL,
// and a script whose "CreateShader" knows "lit" (layers "Base Texture" and "Normal Map")
// and "plain" (no layers); every other shader fails. Scenes come from the tests' writer;
// the hall scene and the readers of a built map serve the in-process tests and the run.
#pragma once

#include "../fuzz/FuzzRenderer.h"
#include "../world/SystemMemoryDevice.h"
#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "TempDir.h"
#include "VxmWriter.h"

#include "common/FileManager.h"
#include "common/StoreBuffer.h"
#include "common/ResourceManager.h"
#include "editor/Editor.h"
#include "editor/WorldEditor.h"
#include "gfx/Shader.h"
#include "script/ScriptSubsystem.h"
#include "server/SVWorldMesh.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace mapbuild
{
using namespace vxmw;

inline int DefineShaders(lua_State* L)
{
    CShader* shader = g_RenderDevice->GetShaderBeingDefined();
    const std::string name = lua_tostring(L, 1);
    if (!shader || (name != "lit" && name != "plain"))
    {
        lua_pushinteger(L, 1);
        return 1;
    }
    shader->BeginDefinition();
    if (name == "lit")
    {
        shader->SetTextureLayer(0, TK_Texture2D, "", "Base Texture", 0, 0, 0);
        shader->SetTextureLayer(1, TK_Texture2D, "", "Normal Map", 0, 0, 0);
        shader->UseTextureLayer(0);
        shader->UseTextureLayer(1);
    }
    CShaderTechnique* t = shader->BeginNewTechnique("draw", 1);
    if (t)
    {
        t->BeginRenderPass(0);
        t->EndRenderPass();
    }
    shader->EndTechnique();
    shader->SetActiveTechnique("draw");
    shader->EndDefinition();
    lua_pushinteger(L, 0);
    return 1;
}

// A mesh node over its own corners (corner i takes position i and coordinate i), one
// material group over all of them; points are in the scene's axes, three floats each.
inline Mesh MeshNode(const char* name, const std::vector<float>& points,
                     const std::vector<uint32_t>& triangles, int32_t material = -1,
                     std::vector<float> uv = {})
{
    Mesh m;
    m.h.name = name;
    m.h.id = uint32_t(std::hash<std::string>()(name) & 0xFFFF);
    m.b[0] = 1; // casts shadows
    m.native.flags = F_CONSOLIDATED | F_TEXCOORDS | F_TEXCOORDS_2D;
    Consolidated& c = m.native.consolidated;
    const uint32_t corners = uint32_t(points.size() / 3);
    c.groups = {{1, 2, 3, 4, 5}};
    c.groupTriangles = {triangles};
    c.corners = corners;
    c.positions = points;
    if (uv.empty())
        for (uint32_t i = 0; i < corners; ++i)
            uv.insert(uv.end(), {points[i * 3], points[i * 3 + 1]});
    c.texCoords = uv;
    for (uint32_t i = 0; i < corners; ++i)
    {
        c.positionIndex.push_back(i);
        c.texIndex.push_back(i);
    }
    c.materials = {{material, uint32_t(triangles.size() / 3), corners, 0}};
    return m;
}

// A square of side `size` in the scene's xy plane, facing +z (the engine's +y).
inline Mesh SquareNode(const char* name, float size, int32_t material = -1)
{
    return MeshNode(name, {0, 0, 0, size, 0, 0, size, size, 0, 0, size, 0}, {0, 1, 2, 0, 2, 3},
                    material);
}

inline void Place(Header& h, float x, float y, float z)
{
    h.position[0] = x;
    h.position[1] = y;
    h.position[2] = z;
}

inline Helper SectorGroup(const char* name, std::vector<uint32_t> members)
{
    Helper g;
    g.h.name = name;
    g.h.id = 900;
    g.kind = 0;
    g.listFlag = 1;
    g.members = std::move(members);
    return g;
}

inline Shape ShapeNode(const char* name, std::vector<std::vector<float>> lines)
{
    Shape s;
    s.h.name = name;
    for (auto& points : lines)
    {
        Spline line;
        line.points = std::move(points);
        s.splines.push_back(std::move(line));
    }
    return s;
}

inline Light LightNode(const char* name, uint32_t kind)
{
    Light l;
    l.h.name = name;
    l.kind = kind;
    return l;
}

inline Texture TextureNode(const char* file, uint32_t id)
{
    Texture t;
    t.name = file;
    t.id = id;
    return t;
}

inline Material MaterialNode(uint32_t id, const char* shader, int32_t base, int32_t normal = -1)
{
    Material m;
    m.name = "material";
    m.id = id;
    m.shader = shader;
    m.baseTexture = base;
    m.normalTexture = normal;
    return m;
}

// The hall scene: a group "sector Hall" holding the floor, the floor with a textured
// material, a wall in no group, a mesh without consolidated data, a path blocker, two
// portals of which one names missing sectors, and a spot light.
inline Scene HallScene()
{
    Scene scene;
    Mesh floor = SquareNode("floor", 4, 0);
    Place(floor.h, 10, 20, 5);
    floor.h.name2 = "sector Hall";
    Mesh wall = SquareNode("wall", 2);
    Place(wall.h, -50, 0, 0);
    Mesh ghost = SquareNode("ghost", 1);
    ghost.native.flags = 0; // no consolidated block
    Mesh blocker = SquareNode("blocker", 3);
    blocker.h.text = "path_blocker";
    scene.meshes = {floor, wall, ghost, blocker};
    scene.helpers = {SectorGroup("sector Hall", {floor.h.id})};
    const std::vector<float> door = {10, 20, 5, 14, 20, 5, 14, 20, 9, 10, 20, 9};
    scene.shapes = {ShapeNode("portal A B", {door}),
                    ShapeNode("portal Hall GlobalWorldSector", {door})};
    Light spot = LightNode("spot", 1);
    Place(spot.h, 1, 2, 3);
    scene.lights = {spot};
    scene.textures = {TextureNode("C:\\scenes\\rock.tga", 7)};
    scene.materials = {MaterialNode(0, "", 7)};
    return scene;
}

inline int32_t IntAt(const std::string& b, size_t at)
{
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The world-space corners of a mesh's triangles in the server world objects lump.
inline std::set<std::vector<float>> LumpCorners(const std::string& file, const char* meshName)
{
    std::set<std::vector<float>> corners;
    for (size_t at = 232; at + 8 <= file.size();)
    {
        const int32_t type = IntAt(file, at), size = IntAt(file, at + 4);
        if (type == LUMP_SVWORLDOBJECTS)
        {
            CStoreBuffer buffer;
            buffer.WriteData(file.data() + at + 12, size - 4);
            for (int32_t i = 0; i < IntAt(file, at + 8); ++i)
            {
                char name[48] = {};
                int32_t kind = 0;
                CSVWorldMesh mesh;
                if (!buffer.ReadString(name, 47) || !buffer.ReadLong(kind) || !mesh.Load(&buffer))
                    break;
                if (std::strcmp(name, meshName) == 0)
                    for (int v = 0; v < mesh.vertexCount; ++v)
                        corners.insert({mesh.vertices[v * 3], mesh.vertices[v * 3 + 1],
                                        mesh.vertices[v * 3 + 2]});
                mesh.Reset();
            }
        }
        at += 8 + size_t(size);
    }
    return corners;
}

struct Counts
{
    int sectors, meshes, blockers, portals, lights;
    bool operator==(const Counts& o) const
    {
        return sectors == o.sectors && meshes == o.meshes && blockers == o.blockers &&
               portals == o.portals && lights == o.lights;
    }
};

inline Counts CountsOf(CWorldEditor* w)
{
    return {w->GetSectorCount(), w->staticMeshes.GetCount(), w->GetPathBlockerCount(),
            w->GetPortalCount(), w->lights.GetCount()};
}

class MapBuildFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fuzzrenderer::SilenceGL();
        dir.MakeDir("bin");
        dir.MakeDir("maps");
        dir.MakeDir("3dfiles");
        g_FileManager = &files;
        ASSERT_TRUE(files.Init(dir.EngineJoin("bin\\tnh").c_str()));
        core.varSystem.CreateVar("ed_worldsizex", "1000", 0, nullptr);
        core.varSystem.CreateVar("ed_worldsizey", "1000", 0, nullptr);
        core.varSystem.CreateVar("ed_worldsizez", "1000", 0, nullptr);
        g_ResourceManager = &manager;
        manager.SetFactory(RES_TEXTURES, &factory);
        manager.SetFactory(RES_TEXTURE_ANIMS, &factory);
        CScriptSubsystem::debugAttachWaitMs = 0;
        g_ScriptSubsystem = &script;
        ASSERT_TRUE(script.Init());
        ASSERT_TRUE(script.InitVM("editor"));
        lua_register(script.GetState(), "CreateShader", DefineShaders);
        ASSERT_TRUE(editor.Init());
        g_Editor = &editor;
        ASSERT_TRUE(editor.NewMap());
        console.text.clear();
    }
    void TearDown() override
    {
        g_Editor = nullptr;
        editor.Shutdown();
        manager.DeleteAll();
        script.Shutdown();
        g_ScriptSubsystem = nullptr;
        CScriptSubsystem::debugAttachWaitMs = 1000;
        g_ResourceManager = nullptr;
        g_FileManager = nullptr;
    }

    void Put(const char* name, const Scene& scene)
    {
        dir.WriteFile(std::string("3dfiles/") + name + ".vxm", Write(scene));
    }
    bool Build(const char* name, const Scene& scene)
    {
        Put(name, scene);
        return editor.MapBuild(name);
    }
    void Set(const char* variable, const char* value) { core.varSystem.SetVar(variable, value); }
    bool Logged(const std::string& text) const
    {
        return console.text.find(text) != std::string::npos;
    }
    CWorldEditor* Map() const { return editor.GetMapWorld(); }

    CoreSystems core;
    CaptureConsole console;
    TempDir dir;
    CFileManager files;
    SystemMemoryDevice device;
    CResourceManager manager;
    fuzzrenderer::StandInFactory factory;
    CScriptSubsystem script;
    CEditor editor;
};
} // namespace mapbuild
