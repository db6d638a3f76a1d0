// links: tnh_world
// Arbitrary bytes as a renderable object record, the first byte choosing the reader: 0 a
// light, 1 a billboard, 2 the content of a ".bbrd" billboard file, 3 a static mesh. There
// is no GL context (see FuzzRenderer.h). Each object is read inside a world. A reader
// either refuses the bytes or leaves an object that saves to a record reading back to
// the same bytes; resetting the objects gives back every buffer, query and path.
#include "FuzzRenderer.h"

#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/ResourceManager.h"
#include "common/StoreBuffer.h"
#include "common/VarSystem.h"
#include "gfx/VertexPool.h"
#include "script/ScriptSubsystem.h"
#include "world/Billboard.h"
#include "world/Light.h"
#include "world/MeshObject.h"
#include "world/World.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

// The device's pool managers come with its Init, which needs a window; this reaches them.
class RenderDeviceTest
{
public:
    static bool MakePools(CRenderDevice& device) { return device.CreateVertexPoolManagers(); }
};

namespace
{
int DefineShader(lua_State* L)
{
    return fuzzrenderer::DefineShader(L, nullptr);
}

struct Systems
{
    CCmdSystem cmdSystem;
    CVarSystem varSystem;
    CCmdBuffer cmdBuffer;
    CResourceManager manager;
    fuzzrenderer::StandInFactory factory;
    CRenderDevice device;
    CScriptSubsystem script;

    Systems()
    {
        fuzzrenderer::SilenceGL();
        g_CmdSystem = &cmdSystem;
        g_VarSystem = &varSystem;
        g_CmdBuffer = &cmdBuffer;
        varSystem.CreateVar("texdir", "\\textures\\", 0, nullptr);
        varSystem.CreateVar("r_lightmapping", "0", 0, nullptr);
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

bool SameBytes(const CStoreBuffer& a, const CStoreBuffer& b)
{
    return a.GetLength() == b.GetLength() &&
           (a.GetLength() == 0 ||
            std::memcmp(a.GetData(), b.GetData(), size_t(a.GetLength())) == 0);
}

// Reads the record into a fresh object; one that loads must save, read back and save
// the same bytes again.
template <typename Make, typename Read, typename Write>
void Check(CWorld& world, CStoreBuffer& in, int size, Make make, Read read, Write write)
{
    std::unique_ptr<CWorldObject> object(make());
    object->world = &world;
    const bool loaded = read(object.get(), &in);
    if (in.GetReadPos() > size)
        std::abort();
    if (loaded)
    {
        CStoreBuffer first;
        if (!write(object.get(), &first))
            std::abort();
        std::unique_ptr<CWorldObject> again(make());
        again->world = &world;
        first.SetReadPos(0);
        CStoreBuffer second;
        if (!read(again.get(), &first) || first.GetRemaining() != 0 ||
            !write(again.get(), &second) || !SameBytes(first, second))
            std::abort();
        again->Update(1, 0.1f);
        again->Reset();
    }
    object->Reset();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Systems* systems = new Systems;
    if (size < 1 || size > (1u << 20))
        return 0;
    CStoreBuffer in;
    if (size > 1 && !in.WriteData(data + 1, int(size - 1)))
        return 0;
    in.SetReadPos(0);
    const int length = int(size - 1);
    {
        CWorld world;
        auto load = [](CWorldObject* o, CStoreBuffer* b) { return o->Load(b); };
        auto save = [](CWorldObject* o, CStoreBuffer* b) { return o->Save(b); };
        switch (data[0] % 4)
        {
        case 0:
            Check(
                world, in, length, [] { return new CPointLight; }, load, save);
            break;
        case 1:
            Check(
                world, in, length, [] { return new CBillboard; }, load, save);
            break;
        case 2:
            Check(
                world, in, length, [] { return new CBillboard; },
                [](CWorldObject* o, CStoreBuffer* b)
                { return static_cast<CBillboard*>(o)->LoadObjectFile(b); },
                [](CWorldObject* o, CStoreBuffer* b)
                { return static_cast<CBillboard*>(o)->SaveObjectFile(b); });
            break;
        default:
            Check(
                world, in, length, [] { return new CStaticMesh; }, load, save);
            break;
        }
        if (world.GetPathCount() != 0)
            std::abort();
    }
    if (!systems->Empty())
        std::abort();
    systems->manager.UnloadUnreferenced();
    return 0;
}
