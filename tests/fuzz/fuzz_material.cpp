// links: tnh_gfx
// Arbitrary bytes as a whole ".mat" file. There is no GL context: every GL entry the
// device might reach answers zero without doing anything, textures are stand-ins that
// load without GL, and the script function "CreateShader" defines the shader it is asked
// for with one "Base Texture" layer and a curve constant. A load must end without
// reading outside the record; a material that loads saves to a record that loads again.
#include "FuzzRenderer.h"

#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/ResourceFactory.h"
#include "common/ResourceManager.h"
#include "common/StoreBuffer.h"
#include "common/VarSystem.h"
#include "gfx/GLDispatch.h"
#include "gfx/Material.h"
#include "gfx/RenderDevice.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"
#include "script/ScriptSubsystem.h"

#include <cstdint>
#include <cstdlib>
#include <lua.hpp>

namespace
{
using fuzzrenderer::StandInFactory;

int DefineShader(lua_State* L)
{
    return fuzzrenderer::DefineShader(L, "Tint");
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
        g_ResourceManager = &manager;
        manager.SetFactory(RES_TEXTURES, &factory);
        manager.SetFactory(RES_TEXTURE_ANIMS, &factory);
        g_RenderDevice = &device;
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
        CMaterial material;
        bool loaded = material.Load(&in);
        if (in.GetReadPos() > int(size))
            std::abort();
        if (loaded)
        {
            material.Tick(0.25f);
            CStoreBuffer out;
            if (!material.Save(&out))
                std::abort();
            out.SetReadPos(0);
            CMaterial again;
            if (!again.Load(&out))
                std::abort();
        }
    }
    world->manager.UnloadUnreferenced();
    if (world->manager.GetCount(RES_TEXTURES) != 0)
        std::abort();
    return 0;
}
