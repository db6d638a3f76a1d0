// What the fuzz targets of renderer records share when no GL context exists: GL entries
// the device reaches answering zero without doing anything, textures that load without
// GL, and a definition of any shader "CreateShader" is asked for, with one "Base
// Texture" layer and a one-pass technique "draw".
#pragma once

#include "common/ResourceFactory.h"
#include "gfx/GLDispatch.h"
#include "gfx/RenderDevice.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"

#include <lua.hpp>

namespace fuzzrenderer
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

inline void SilenceGL()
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
}

// The shader being defined gets the layer and the technique, and the constant when one
// is named; the answer is pushed as the script's result.
inline int DefineShader(lua_State* L, const char* constant)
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
    if (constant)
        shader->AddConstant(constant, 1, 1, 1, 1);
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
} // namespace fuzzrenderer
