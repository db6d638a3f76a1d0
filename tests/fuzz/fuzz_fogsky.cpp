// links: tnh_world
// Arbitrary bytes as the record of a fog or sky object, the first byte choosing the kind:
// 0 layered fog, 1 fog of war, 2 fog sphere, 3 fog cube, 4 sky box, 5 sky sphere, 6 sky
// patch, 7 sky mesh (whose record embeds a mesh record). The material is loaded first,
// as the world's factories do, against shaders the script function "CreateShader"
// defines with the techniques and constants the kinds ask for. There is no GL context:
// buffers live in system memory and the GL entries the device reaches do nothing. A
// record either fails or gives an object whose saved record loads again and saves the
// same bytes; resetting the object gives back every buffer, record and texture.
#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/ResourceFactory.h"
#include "common/ResourceManager.h"
#include "common/StoreBuffer.h"
#include "common/VarSystem.h"
#include "gfx/GLDispatch.h"
#include "gfx/RenderDevice.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"
#include "gfx/VertexPool.h"
#include "script/ScriptSubsystem.h"
#include "world/SceneFog.h"
#include "world/SkyObject.h"
#include "world/VolumetricFog.h"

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
class StandInTexture : public CTexture2d
{
public:
    bool Load() override
    {
        loaded = 1;
        return true;
    }
    void Unload() override { loaded = 0; }
};

class StandInFactory : public CResourceFactory
{
public:
    CResource* Create(const ResourceRequest&) override { return new StandInTexture; }
    void Describe(const CResource* r, ResourceInfo* info) const override
    {
        info->textureKind = static_cast<const CTexture*>(r)->textureKind;
    }
};

struct Definition
{
    const char* shader;
    const char* techniques[4];
    const char* constants[3];
};

const Definition DEFINITIONS[] = {
    {"LayeredFog", {"fog"}, {"FogParams", "FogColorAndDensity", "CameraDensity"}},
    {"FogOfWar", {"fog", "fogA"}, {"FogParams", "FogColorAndDensity"}},
    {"VolFogSimple", {"objdist", "volfogdist", "volfog_in", "volfog_out"}, {"FogParams"}},
};

// Any other shader (a record's material names its own) gets "ambient".
const Definition OTHER = {"", {"ambient"}, {}};

int DefineShader(lua_State* L)
{
    const char* name = lua_tostring(L, 1);
    CShader* shader = g_RenderDevice->GetShaderBeingDefined();
    if (!shader || !name)
    {
        lua_pushinteger(L, 1);
        return 1;
    }
    const Definition* d = &OTHER;
    for (const Definition& entry : DEFINITIONS)
        if (std::strcmp(entry.shader, name) == 0)
            d = &entry;
    shader->BeginDefinition();
    for (const char* constant : d->constants)
        if (constant)
            shader->AddConstant(constant, 0, 0, 0, 0);
    for (const char* technique : d->techniques)
    {
        if (!technique)
            continue;
        if (CShaderTechnique* t = shader->BeginNewTechnique(technique, 1))
        {
            t->BeginRenderPass(0);
            t->EndRenderPass();
        }
        shader->EndTechnique();
    }
    shader->SetActiveTechnique(d->techniques[0]);
    shader->EndDefinition();
    lua_pushinteger(L, 0);
    return 1;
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
        g_GL.Enable = [](GLenum) {};
        g_GL.Disable = [](GLenum) {};
        g_GL.BindTexture = [](GLenum, GLuint) {};
        g_GL.TexEnvi = [](GLenum, GLenum, GLint) {};
        g_GL.TexGeni = [](GLenum, GLenum, GLint) {};
        g_GL.TexParameteri = [](GLenum, GLenum, GLint) {};
        g_GL.TexParameterf = [](GLenum, GLenum, GLfloat) {};
        g_GL.MatrixMode = [](GLenum) {};
        g_GL.LoadIdentity = []() {};
        g_GL.LoadMatrixf = [](const GLfloat*) {};
        g_GL.GetError = []() -> GLenum { return GL_NO_ERROR; };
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

std::unique_ptr<CVisualFXObject> Make(int kind)
{
    switch (kind)
    {
    case 0:
        return std::make_unique<CLayeredFog>();
    case 1:
        return std::make_unique<CFogOfWar>();
    case 2:
        return std::make_unique<CVolumetricFogSphere>();
    case 3:
        return std::make_unique<CVolumetricFogCube>();
    case 4:
        return std::make_unique<CSkyBox>();
    case 5:
        return std::make_unique<CSkySphere>();
    case 6:
        return std::make_unique<CSkyPatch>();
    default:
        return std::make_unique<CSkyMesh>();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World* world = new World;
    if (size < 1 || size > (1u << 20))
        return 0;
    const int kind = data[0] % 8;
    CStoreBuffer in;
    if (size > 1 && !in.WriteData(data + 1, int(size - 1)))
        return 0;
    in.SetReadPos(0);
    {
        std::unique_ptr<CVisualFXObject> object = Make(kind);
        if (!object->LoadMaterial())
            std::abort();
        const bool loaded = object->Load(&in);
        if (in.GetReadPos() > int(size - 1))
            std::abort();
        if (loaded)
        {
            CStoreBuffer out;
            if (!object->Save(&out))
                std::abort();
            out.SetReadPos(0);
            std::unique_ptr<CVisualFXObject> again = Make(kind);
            if (!again->LoadMaterial() || !again->Load(&out) || out.GetRemaining() != 0)
                std::abort();
            CStoreBuffer twice;
            if (!again->Save(&twice) || twice.GetLength() != out.GetLength() ||
                std::memcmp(twice.GetData(), out.GetData(), size_t(out.GetLength())) != 0)
                std::abort();
            again->Update(1, 0.1f);
            again->Reset();
        }
        object->Reset();
    }
    if (!world->Empty())
        std::abort();
    world->manager.UnloadUnreferenced();
    if (world->manager.GetCount(RES_TEXTURES) != 0)
        std::abort();
    return 0;
}
