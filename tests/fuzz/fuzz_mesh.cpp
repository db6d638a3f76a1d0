// links: tnh_gfx
// Arbitrary bytes as one mesh record. There is no GL context: buffers live in system
// memory, every GL entry the device might reach answers zero without doing anything,
// textures are stand-ins that load without GL, and the script function "CreateShader"
// defines any shader it is asked for with one "Base Texture" layer. A load must end
// without reading outside the record; a mesh that loads saves to a record that loads
// again, makes its light-mapped copy, and gives every buffer and record back.
#include "FuzzRenderer.h"

#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/ResourceFactory.h"
#include "common/ResourceManager.h"
#include "common/StoreBuffer.h"
#include "common/VarSystem.h"
#include "gfx/GLDispatch.h"
#include "gfx/Mesh.h"
#include "gfx/RenderDevice.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"
#include "gfx/VertexPool.h"
#include "script/ScriptSubsystem.h"

#include <cstdint>
#include <cstdlib>
#include <lua.hpp>

// The device's pool managers come with its Init, which needs a window; this reaches them.
class RenderDeviceTest
{
public:
    static bool MakePools(CRenderDevice& device) { return device.CreateVertexPoolManagers(); }
};

namespace
{
using fuzzrenderer::StandInFactory;

int DefineShader(lua_State* L)
{
    return fuzzrenderer::DefineShader(L, nullptr);
}

struct World
{
    CCmdSystem cmdSystem;
    CVarSystem varSystem;
    CCmdBuffer cmdBuffer;
    CResourceManager manager;
    StandInFactory factory;
    CRenderDevice device;
    CScriptSubsystem script;

    World()
    {
        fuzzrenderer::SilenceGL();
        g_CmdSystem = &cmdSystem;
        g_VarSystem = &varSystem;
        g_CmdBuffer = &cmdBuffer;
        varSystem.CreateVar("texdir", "\\textures\\", 0, nullptr);
        varSystem.CreateVar("r_lightmapping", "1", 0, nullptr);
        varSystem.CreateVar("r_reflections_rtsize", "16", 0, nullptr);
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
        lua_register(script.GetState(), "DefineShader", DefineShader);
        luaL_dostring(script.GetState(), "function CreateShader(name)\n"
                                         "  if name == 'none' then return 1 end\n"
                                         "  return DefineShader(name)\n"
                                         "end\n");
    }

    bool Empty()
    {
        for (int kind = 0; kind < VP_KIND_COUNT; ++kind)
            if (!device.GetVertexPoolManager(kind)->GetPools().IsEmpty())
                return false;
        return device.GetIndexBuffers().IsEmpty() && device.GetOcclusionQueryCount() == 0;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World* world = new World;
    CStoreBuffer in;
    if (size > 0 && !in.WriteData(data, int(size)))
        return 0;
    in.SetReadPos(0);
    {
        CMesh mesh;
        bool loaded = mesh.Load(&in);
        if (in.GetReadPos() > int(size))
            std::abort();
        if (loaded)
        {
            CStoreBuffer out;
            if (!mesh.Save(&out))
                std::abort();
            out.SetReadPos(0);
            CMesh again;
            if (!again.Load(&out) || out.GetRemaining() != 0)
                std::abort();
            again.lightmapped = 1;
            again.UpdateLightmapping();
            again.UseLightmapBuffers();
            again.SetShadowMode(SHADOW_VOLUME);
        }
    }
    if (!world->Empty())
        std::abort();
    world->manager.UnloadUnreferenced();
    if (world->manager.GetCount(RES_TEXTURES) != 0)
        std::abort();
    return 0;
}
