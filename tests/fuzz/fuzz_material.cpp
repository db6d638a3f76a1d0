// links: tnh_gfx
// Arbitrary bytes as a whole ".mat" file. There is no GL context: every GL entry the
// device might reach answers zero without doing anything, textures are stand-ins that
// load without GL, and the script function "CreateShader" defines the shader it is asked
// for with one "Base Texture" layer and a curve constant. A load must end without
// reading outside the record; a material that loads saves to a record that loads again.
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

int DefineShader(lua_State* L)
{
    CShader* shader = g_RenderDevice->GetShaderBeingDefined();
    if (!shader)
    {
        lua_pushinteger(L, 3);
        return 1;
    }
    shader->BeginDefinition();
    shader->SetTextureLayer(0, TK_Texture2D, "", "Base Texture", 0, 0, 0);
    shader->UseTextureLayer(0);
    shader->AddConstant("Tint", 1, 1, 1, 1);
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
