// links: tnh_editor
// Arbitrary bytes as a VXM scene built into a map: the scene is read (CVXMFile::Load)
// and built (CWorldEditor::BuildWorld) into an editor world holding only its global
// sector. There is no GL context (see FuzzRenderer.h): buffers live in system memory and
// "CreateShader" defines any shader with one "Base Texture" layer. Whatever the bytes,
// every static mesh built keeps its indices inside its vertices and within 16 bits, each
// sub-mesh's indices inside the mesh's, every path blocker and portal inside its arrays,
// every portal between two sectors of the world; clearing the world gives back every
// buffer.
#include "FuzzRenderer.h"

#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/ResourceManager.h"
#include "common/VarSystem.h"
#include "editor/WorldEditor.h"
#include "gfx/IndexBuffer.h"
#include "gfx/Mesh.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexPool.h"
#include "script/ScriptSubsystem.h"
#include "world/ConnectorObject.h"
#include "world/MeshObject.h"
#include "world/PathBlocker.h"
#include "world/Sector.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// The device's pool managers come with its Init, which needs a window; this reaches them.
class RenderDeviceTest
{
public:
    static bool MakePools(CRenderDevice& device) { return device.CreateVertexPoolManagers(); }
};

namespace
{
void Require(bool condition)
{
    if (!condition)
        std::abort();
}

int DefineShader(lua_State* L)
{
    return fuzzrenderer::DefineShader(L, nullptr);
}

struct Host
{
    CCmdSystem cmdSystem;
    CVarSystem varSystem;
    CCmdBuffer cmdBuffer;
    CResourceManager manager;
    fuzzrenderer::StandInFactory factory;
    CRenderDevice device;
    CScriptSubsystem script;

    Host()
    {
        fuzzrenderer::SilenceGL();
        g_CmdSystem = &cmdSystem;
        g_VarSystem = &varSystem;
        g_CmdBuffer = &cmdBuffer;
        varSystem.CreateVar("texdir", "\\textures\\", 0, nullptr);
        // The build's switches as the editor makes them.
        const char* const on[] = {"ed_mapbuild_meshes",
                                  "ed_mapbuild_lights",
                                  "ed_mapbuild_pathblockers",
                                  "ed_mapbuild_replacemesh",
                                  "ed_mapbuild_meshkeepprop",
                                  "ed_mapbuild_replacelight",
                                  "ed_mapbuild_lightkeepprop",
                                  "ed_mapbuild_replacepathblocker",
                                  "ed_mapbuild_pathblockerkeepprop"};
        for (const char* name : on)
            varSystem.CreateVar(name, "1", 0, nullptr);
        varSystem.CreateVar("ed_mapbuild_defshader", "DiffLighting", 0, nullptr);
        g_ResourceManager = &manager;
        manager.SetFactory(RES_TEXTURES, &factory);
        manager.SetFactory(RES_TEXTURE_ANIMS, &factory);
        g_RenderDevice = &device;
        if (!RenderDeviceTest::MakePools(device))
            std::abort();
        g_ScriptSubsystem = &script;
        CScriptSubsystem::debugAttachWaitMs = 0;
        script.Init();
        script.InitVM("editor");
        lua_register(script.GetState(), "CreateShader", DefineShader);
    }

    bool Empty()
    {
        for (int kind = 0; kind < VP_KIND_COUNT; ++kind)
            if (!device.GetVertexPoolManager(kind)->GetPools().IsEmpty())
                return false;
        return device.GetIndexBuffers().IsEmpty();
    }
};

int IndexCount(CIndexBuffer* buffer)
{
    return buffer ? buffer->GetIndexCount() : 0;
}

void CheckMesh(CStaticMesh* object)
{
    Require(object->GetMeshCount() == 1);
    CMesh* mesh = object->GetMesh(0);
    CVertexBuffer* vb = mesh->vertexBuffer;
    CIndexBuffer* ib = mesh->indexBuffer;
    Require(vb && ib);
    const int vertices = vb->GetVertexCount();
    Require(vertices > 0 && vertices <= 65535);
    Require(ib->Lock(LOCK_READ));
    for (int i = 0; i < ib->GetIndexCount(); ++i)
        Require(ib->GetIndex(i) < vertices);
    ib->Unlock();
    int subIndices = 0;
    for (int s = 0; s < mesh->GetSubMeshCount(); ++s)
        subIndices += IndexCount(mesh->GetSubMesh(s)->indexBuffer);
    Require(subIndices <= ib->GetIndexCount());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Host* host = new Host;
    const std::string path = "/tmp/tnh-fuzz-mapbuild-" + std::to_string(getpid()) + ".vxm";
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, out);
    std::fclose(out);
    {
        CWorldEditor world;
        world.Init();
        CSector* global = world.CreateSector(CWorldEditor::GLOBAL_SECTOR);
        CBBox box(vector3(-10000, -10000, -10000), vector3(10000, 10000, 10000));
        Require(global && global->Init(&world, box, 1, 50));
        world.BuildWorld(path.c_str());
        for (CNode* n = world.staticMeshes.GetHead(); n; n = n->GetNext())
            CheckMesh(static_cast<CStaticMesh*>(n));
        for (CNode* n = world.pathBlockers.GetHead(); n; n = n->GetNext())
        {
            auto* blocker = static_cast<CPathBlocker*>(n);
            Require(blocker->numIndices % 3 == 0);
            for (int i = 0; i < blocker->numIndices; ++i)
                Require(blocker->indices[i] >= 0 && blocker->indices[i] < blocker->numVertices);
        }
        for (int i = 0; i < world.GetPortalCount(); ++i)
        {
            CPortal* portal = world.GetPortal(i);
            Require(portal->GetSectorA() && portal->GetSectorB());
            Require(world.FindSector(portal->GetSectorAName()) == portal->GetSectorA());
        }
        world.Clear();
    }
    std::remove(path.c_str());
    Require(host->Empty());
    host->manager.UnloadUnreferenced();
    Require(host->manager.GetCount(RES_TEXTURES) == 0);
    return 0;
}
