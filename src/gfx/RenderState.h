// RenderState: what the render device last gave OpenGL, one record per GL context (the
// window's, and one for each render target with a context of its own). The device's
// setters compare against it and skip a call that would change nothing, so the record
// must always equal GL's real state: code that calls GL behind the device's back puts
// the state back or resets the cache.
#pragma once

#include "gfx/GLExtensions.h"

#include <GL/gl.h>
#include <cstdint>

class CTexture;
class CShader;
class CVertexProgram;
class CFragmentProgram;
class CGPUProgramObject;

// A texture unit's custom combiner (a render pass holds one per unit for colour and one
// for alpha). Sources are GL source enums, 0 leaves the source alone.
struct TextureCombiner
{
    // Operation codes.
    enum
    {
        OP_NONE = 0,
        OP_REPLACE = 1,
        OP_MODULATE = 2,
        OP_ADD = 3,
        OP_ADD_SIGNED = 4,
        OP_SUBTRACT = 5,
        OP_INTERPOLATE = 6,
        OP_DOT3 = 7,
    };
    // Operand bits: the one-minus form, the alpha channel of a colour operand.
    enum
    {
        OPERAND_ONE_MINUS = 2,
        OPERAND_ALPHA = 8,
    };

    int32_t operation = OP_NONE;
    int32_t source0 = 0, operand0 = 0;
    int32_t source1 = 0, operand1 = 0;
    int32_t source2 = 0, operand2 = 0;
    // 1 doubles, 2 quadruples, anything else keeps the result.
    int32_t scale = 0;
};

// Texture environment presets of a unit's colour or alpha part.
enum
{
    TEXENV_NONE = 0,
    TEXENV_COMBINER = 1,
    TEXENV_MODULATE = 2,
    TEXENV_DOT3 = 3,
    TEXENV_DOT3_UNITS = 4,
    TEXENV_ADD = 5,
    TEXENV_REPLACE_TEXTURE = 6,
    TEXENV_REPLACE_PREVIOUS = 7,
    TEXENV_INTERPOLATE_PRIMARY = 8,
    TEXENV_INTERPOLATE_TEXTURE = 9,
    TEXENV_INTERPOLATE_TEXTURE_ALPHA = 10,
};

struct TextureUnitState
{
    int32_t colorPreset = TEXENV_MODULATE;
    int32_t alphaPreset = TEXENV_MODULATE;
    TextureCombiner colorCombiner;
    TextureCombiner alphaCombiner;
};

struct RenderState
{
    bool blendEnabled = false;
    bool alphaTestEnabled = false;
    GLenum blendSource = GL_ONE;
    GLenum blendDestination = GL_ZERO;
    GLenum blendEquation = 0x8006; // GL_FUNC_ADD
    GLenum alphaFunction = GL_ALWAYS;
    float alphaReference = 0.0f;
    GLenum cullMode = GL_CW; // 0: culling off
    GLenum polygonMode = GL_FILL;
    GLenum shadeModel = GL_SMOOTH;
    bool depthTestEnabled = true;
    bool depthWriteEnabled = true;
    GLenum depthFunction = GL_LESS;
    bool colorWrite[4] = {true, true, true, true};
    bool stencilTestEnabled = false;
    bool stencilTwoSideEnabled = false;
    GLenum frontStencilFunction = GL_ALWAYS;
    int32_t frontStencilReference = 0;
    uint32_t frontStencilMask = 0xFFFFFFFFu;
    GLenum backStencilFunction = GL_ALWAYS;
    int32_t backStencilReference = 0;
    uint32_t backStencilMask = 0xFFFFFFFFu;
    GLenum frontStencilFail = GL_KEEP, frontStencilDepthFail = GL_KEEP,
           frontStencilDepthPass = GL_KEEP;
    GLenum backStencilFail = GL_KEEP, backStencilDepthFail = GL_KEEP,
           backStencilDepthPass = GL_KEEP;
    uint32_t stencilWriteMask = 0xFFFFFFFFu;
    bool polygonOffsetEnabled = false;
    float polygonOffsetFactor = 0.0f, polygonOffsetUnits = 0.0f;
    int32_t activeTextureUnit = 0;
    CTexture* boundTexture[MAX_TEXTURE_UNITS] = {};
    // The GL target each unit has enabled for its texture, 0 when none.
    GLenum enabledTarget[MAX_TEXTURE_UNITS] = {};
    GLenum texGenMode[MAX_TEXTURE_UNITS] = {};
    // 1 when the unit's texture matrix is known to be the identity; every load of a
    // texture matrix goes through SetTextureMatrix or marks the unit here.
    uint8_t textureMatrixIdentity[MAX_TEXTURE_UNITS] = {};
    TextureUnitState units[MAX_TEXTURE_UNITS];
    CShader* shader = nullptr;
    CVertexProgram* vertexProgram = nullptr;
    CFragmentProgram* fragmentProgram = nullptr;
    CGPUProgramObject* programObject = nullptr;

    // The initial values from blend enabled through the polygon offset (the part the
    // cache reset writes back).
    void ResetCommon() { *this = WithCommonReset(*this); }

private:
    static RenderState WithCommonReset(const RenderState& from)
    {
        RenderState fresh;
        fresh.activeTextureUnit = from.activeTextureUnit;
        for (int i = 0; i < MAX_TEXTURE_UNITS; ++i)
        {
            fresh.boundTexture[i] = from.boundTexture[i];
            fresh.enabledTarget[i] = from.enabledTarget[i];
            fresh.texGenMode[i] = from.texGenMode[i];
            fresh.units[i] = from.units[i];
        }
        fresh.shader = from.shader;
        fresh.vertexProgram = from.vertexProgram;
        fresh.fragmentProgram = from.fragmentProgram;
        fresh.programObject = from.programObject;
        return fresh;
    }
};

// What the state cache asks of a texture, installed by the texture classes. Until they
// are, a texture handed to BindTexture is recorded but nothing is bound in GL.
struct TextureBindingHooks
{
    // The texture's GL target (GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP_ARB, ...) and name.
    GLenum (*target)(const CTexture* texture) = nullptr;
    GLuint (*name)(const CTexture* texture) = nullptr;
    // Whether it is a render texture, and its render target's bind and release of it
    // (null hooks, or a texture without a target, do nothing).
    bool (*isRenderTexture)(const CTexture* texture) = nullptr;
    void (*renderTargetBind)(CTexture* texture) = nullptr;
    void (*renderTargetRelease)(CTexture* texture) = nullptr;
};
