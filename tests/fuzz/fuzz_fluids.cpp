// links: tnh_world
// Arbitrary bytes as one fluid record, the first byte choosing the kind: 0 advanced
// water, 1 the second advanced water, 2 animated fluid, 3 drop effect. As the world's
// factory does, the animated kinds load their material before the record. There is no
// GL context: buffers live in system memory, GL entries answer zero, textures are
// stand-ins and "CreateShader" defines any shader with one "Base Texture" layer. A load
// must stay inside the record; a fluid that loads saves to the same bytes again, runs a
// few frames of waves, drops and ripples, and gives back every buffer and record.
#include "FuzzRenderer.h"

#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/ResourceManager.h"
#include "common/StoreBuffer.h"
#include "common/VarSystem.h"
#include "gfx/RenderDevice.h"
#include "gfx/VertexPool.h"
#include "script/ScriptSubsystem.h"
#include "world/AdvancedWater.h"
#include "world/Fluid.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <lua.hpp>
#include <memory>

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

std::unique_ptr<CFluidEffect> Make(int kind)
{
    switch (kind)
    {
    case FLUID_ADVANCED_WATER:
        return std::make_unique<CAdvancedWater>();
    case FLUID_ADVANCED_WATER2:
        return std::make_unique<CAdvancedWater2>();
    case FLUID_ANIMATED:
        return std::make_unique<CFluidAnimated>();
    default:
        return std::make_unique<CFluidDropEffect>();
    }
}

// The grid's vertex and index counts when the fluid generates it.
bool GridConsistent(const CFluidEffect& fluid)
{
    if (!fluid.generateMesh)
        return fluid.vertexBuffer && fluid.indexBuffer;
    return fluid.GetVertexCount() == (fluid.tileCountX + 1) * (fluid.tileCountY + 1) &&
           fluid.GetIndexCount() == 6 * fluid.tileCountX * fluid.tileCountY;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World* world = new World;
    if (size < 1 || size > (1u << 20))
        return 0;
    const int kind = data[0] % 4;
    CStoreBuffer in;
    if (size > 1 && !in.WriteData(data + 1, int(size - 1)))
        return 0;
    in.SetReadPos(0);
    {
        std::unique_ptr<CFluidEffect> fluid = Make(kind);
        if (kind >= FLUID_ANIMATED && !fluid->LoadMaterial())
            std::abort();
        const bool loaded = fluid->Load(&in);
        if (in.GetReadPos() > int(size - 1))
            std::abort();
        if (loaded)
        {
            if (!GridConsistent(*fluid))
                std::abort();
            CStoreBuffer out;
            if (!fluid->Save(&out))
                std::abort();
            out.SetReadPos(0);
            std::unique_ptr<CFluidEffect> again = Make(kind);
            if (!again->Load(&out) || out.GetRemaining() != 0)
                std::abort();
            CStoreBuffer twice;
            if (!again->Save(&twice) || twice.GetLength() != out.GetLength() ||
                std::memcmp(twice.GetData(), out.GetData(), size_t(out.GetLength())) != 0)
                std::abort();
            if (kind >= FLUID_ANIMATED)
            {
                auto* animated = static_cast<CFluidAnimated*>(fluid.get());
                animated->animateFluid = 1;
                for (int frame = 1; frame <= 3; ++frame)
                    fluid->Update(frame, 0.6f);
            }
            fluid->UpdateBounds();
        }
        fluid->Reset();
    }
    if (!world->Empty())
        std::abort();
    world->manager.UnloadUnreferenced();
    return 0;
}
