// The scene the frame benchmarks share: the default content's room (data/maps/room.map,
// read from the staged run tree) in a renderable world on a live 640 x 480 window, with
// 200 more boxes on its floor and three more point lights, four in all, seen from
// (0, 350, 350) towards the origin through the world frame renderer. Made once per
// program (a function-local static).
#pragma once

#include "bindings/Packages.h"
#include "common/Camera.h"
#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/EngineTimer.h"
#include "common/FileManager.h"
#include "common/ResourceFactory.h"
#include "common/ResourceManager.h"
#include "common/VarSystem.h"
#include "gfx/GLDispatch.h"
#include "gfx/IndexBuffer.h"
#include "gfx/Mesh.h"
#include "gfx/RenderDevice.h"
#include "gfx/RenderPass.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexPool.h"
#include "gfx/Viewport.h"
#include "misc/ModelResource.h"
#include "misc/ObjectResource.h"
#include "script/ScriptSubsystem.h"
#include "world/FrameRenderer.h"
#include "world/Light.h"
#include "world/MapHandler.h"
#include "world/MeshObject.h"
#include "world/Sector.h"
#include "world/WorldRenderable.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#ifndef TNH_BENCH_DATA_DIR
#define TNH_BENCH_DATA_DIR "data"
#endif

namespace roombench
{
constexpr int EXTRA_MESHES = 200;

class RoomHandler : public CMapHandler
{
public:
    CWorld* CreateWorld() override { return new (std::nothrow) CWorldRenderable; }
};

struct RoomScene
{
    CCmdSystem cmdSystem;
    CVarSystem varSystem;
    CCmdBuffer cmdBuffer;
    CEngineTimer timer;
    CFileManager files;
    CResourceManager resources;
    CScriptSubsystem script;
    CRenderDevice device;
    CViewport viewport;
    CCamera camera{"bench"};
    CWorldFrameRenderer renderer;
    RoomHandler handler;
    CWorldRenderable* world = nullptr;
    // Every mesh once, and per light the meshes it reaches.
    std::vector<CMesh*> meshes;
    std::vector<std::vector<CMesh*>> reached;
    std::vector<CLight*> shadowLights;
    CShader* volumeShader = nullptr;
    bool ok = false;

    // Shadows on: the three shadow variables 1 and lighting 0, the project's shader scripts
    // run and the device post-initialised, every box a stencil-volume caster and every
    // light casting shadows. Off: the shadow variables 0.
    explicit RoomScene(bool shadows)
    {
        g_CmdSystem = &cmdSystem;
        g_VarSystem = &varSystem;
        g_CmdBuffer = &cmdBuffer;
        g_EngineTimer = &timer;
        g_FileManager = &files;
        g_ResourceManager = &resources;
        std::string program = std::string(TNH_BENCH_DATA_DIR) + "/bin/tnh";
        for (char& c : program)
            if (c == '/')
                c = '\\';
        if (!files.Init(program.c_str()))
            return;
        varSystem.CreateVar("engine", "game", 0, nullptr);
        for (auto [name, value] :
             {std::pair{"vid_fullscreen", "0"}, std::pair{"vid_res", "640x480"},
              std::pair{"gl_vb_use_vbo", "1"}, std::pair{"gl_ib_use_vbo", "1"},
              std::pair{"r_worldshadows", shadows ? "1" : "0"},
              std::pair{"r_charactershadows", shadows ? "1" : "0"},
              std::pair{"r_noncharactershadows", shadows ? "1" : "0"}})
        {
            varSystem.CreateVar(name, value, 0, nullptr);
            varSystem.SetVar(name, value);
        }
        if (shadows)
        {
            varSystem.CreateVar("r_lighting", "0", 0, nullptr);
            varSystem.SetVar("r_lighting", "0");
        }
        resources.Init();
        InstallModelResourceFactories(&resources);
        InstallObjectResourceFactory(&resources);
        g_RenderDevice = &device;
        if (!device.Init())
        {
            std::fprintf(stderr, "the render device did not start (no display?)\n");
            return;
        }
        InstallFrameRenderer(&device, &renderer);
        // The project's shader scripts and the device's post-initialisation.
        if (shadows && !RunShaderScripts())
            return;
        handler.Init();
        if (!handler.LoadMap(nullptr, "room", false))
        {
            std::fprintf(stderr, "the room did not load from %s\n", TNH_BENCH_DATA_DIR);
            return;
        }
        world = static_cast<CWorldRenderable*>(handler.GetWorld());
        viewport.UpdatePixelRect(device.GetWidth(), device.GetHeight());
        device.SetViewport(&viewport);
        camera.SetPosition(vector3(0, 350, 350));
        camera.SetDirection(vector3(0, -350, -350));
        camera.aspect = float(device.GetWidth()) / float(device.GetHeight());
        camera.UpdateProjection();
        world->activeCamera = &camera;

        // 200 boxes of 8 units in a grid of 20 x 10, with the box's material.
        CStaticMesh* box = world->FindStaticMesh("box");
        if (!box || box->GetMeshCount() != 1)
            return;
        for (int i = 0; i < EXTRA_MESHES; ++i)
            if (!AddBox(box, i))
                return;
        const vector3 at[3] = {{150, 90, -120}, {-150, 90, 120}, {150, 90, 120}};
        for (int i = 0; i < 3; ++i)
        {
            char name[16];
            std::snprintf(name, sizeof(name), "lamp%d", i);
            CLight* light = world->CreateLight(name, LIGHT_POINT, true);
            if (!light)
                return;
            light->SetPosition(at[i]);
            light->SetRange(220.0f, false);
            light->SetDiffuseColor(color4(0.5f, 0.45f, 0.4f, 1), false);
            world->LinkRenderableObject(light);
        }
        for (CNode* n = world->staticMeshes.GetHead(); n; n = n->GetNext())
            meshes.push_back(static_cast<CStaticMesh*>(n)->GetMesh(0));
        // Every box casts a static stencil volume; the floor only receives.
        for (CMesh* mesh : shadows ? meshes : std::vector<CMesh*>())
        {
            CBBox b;
            mesh->GetWorldBBox(b);
            if (b.max.y - b.min.y < 1.0f)
                continue;
            mesh->shadowMode = SHADOW_NONE;
            mesh->SetShadowMode(SHADOW_VOLUME);
        }
        for (CNode* n = world->lights.GetHead(); n; n = n->GetNext())
        {
            auto* light = static_cast<CLight*>(n);
            std::vector<CMesh*> list;
            for (int l = 0; l < light->GetLitListCount(); ++l)
                for (int m = 0; m < light->GetLitList(l)->meshes.GetCount(); ++m)
                    list.push_back(light->GetLitList(l)->meshes[m]);
            reached.push_back(list);
            if (!shadows)
                continue;
            light->castShadows = 1;
            light->precacheShadowMap = 0;
            shadowLights.push_back(light);
        }
        volumeShader = device.GetShadowVolumeShader();
        ok = true;
    }

    bool RunShaderScripts()
    {
        ScriptPackageOpen openers[SCRIPT_PACKAGE_COUNT] = {};
        openers[SCRIPT_PACKAGE_CORE] = OpenCorePackage;
        openers[SCRIPT_PACKAGE_GFX] = OpenGFXPackage;
        CScriptSubsystem::SetPackageOpeners(openers);
        CScriptSubsystem::debugAttachWaitMs = 0;
        g_ScriptSubsystem = &script;
        if (!script.Init() || !script.InitVM("game") ||
            !script.ExecScript(files.sysdir->value, "tnh.glm") || !device.PostInit() ||
            !device.GetShadowVolumeShader())
        {
            std::fprintf(stderr, "the shader scripts did not run\n");
            return false;
        }
        return true;
    }

    // A copy of the room's box at a place of the grid, a fifth of its size.
    bool AddBox(CStaticMesh* model, int i)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "crate%d", i);
        CStaticMesh* object = world->CreateStaticMesh(name, true);
        if (!object)
            return false;
        CMesh* from = model->GetMesh(0);
        CMesh* mesh = object->CreateMesh();
        CVertexBuffer* src = from->activeVertexBuffer;
        CVertexBuffer* vb =
            device.CreateVertexBuffer(VP_STATIC, src->GetFormat(), src->GetVertexCount());
        CIndexBuffer* ib =
            device.CreateIndexBuffer(IK_TRIANGLES, from->activeIndexBuffer->GetIndexCount());
        if (!mesh || !vb || !ib || !src->Lock(LOCK_READ))
            return false;
        std::vector<vector3> positions, normals;
        std::vector<vector2> uv;
        for (int v = 0; v < src->GetVertexCount(); ++v)
        {
            positions.push_back((src->GetPosition(v) - vector3(0, 20, 0)) * 0.2f);
            normals.push_back(src->GetNormal(v));
            uv.push_back(src->GetTexCoord(v, 0));
        }
        src->Unlock();
        if (!vb->Lock(LOCK_WRITE))
            return false;
        for (int v = 0; v < vb->GetVertexCount(); ++v)
        {
            vb->SetPosition(v, positions[size_t(v)]);
            vb->SetNormal(v, normals[size_t(v)]);
            vb->SetTexCoord(v, 0, uv[size_t(v)]);
        }
        vb->Unlock();
        std::vector<uint16_t> indices(size_t(ib->GetIndexCount()));
        if (!from->activeIndexBuffer->Lock(LOCK_READ))
            return false;
        for (size_t k = 0; k < indices.size(); ++k)
            indices[k] = from->activeIndexBuffer->GetIndex(int(k));
        from->activeIndexBuffer->Unlock();
        if (!ib->Lock(LOCK_WRITE))
            return false;
        ib->SetData(indices.data());
        ib->Unlock();
        mesh->SetBuffers(vb, ib);
        mesh->boundsMin = vector3(-4, -4, -4);
        mesh->boundsMax = vector3(4, 4, 4);
        object->boundsMin = mesh->boundsMin;
        object->boundsMax = mesh->boundsMax;
        CSubMesh* sub = mesh->CreateSubMesh();
        if (!sub || !sub->SetIndices(indices.data(), int(indices.size())) ||
            !from->GetSubMesh(0)->material.CopyTo(&sub->material))
            return false;
        sub->material.LoadTextures();
        object->SetPosition(
            vector3(-190.0f + 20.0f * float(i % 20), 4.0f, -150.0f + 30.0f * float(i / 20)));
        object->SetSectorName("GlobalWorldSector");
        return world->LinkRenderableObject(object);
    }
};

} // namespace roombench
