// Reading the extension strings into the capability flags, and deciding the renderer
// class from the flags alone. The vendor, renderer and version strings are only printed.
#include "gfx/GLExtensions.h"

#include "common/Messages.h"
#include "gfx/GLDispatch.h"
#include "gfx/RenderDevice.h"
#include "platform/GLWindow.h"

#include <SDL/SDL.h>
#include <cstring>
#include <string>

GLDispatch g_GL;

bool g_HasMultitexture, g_HasTextureEnvAdd, g_HasTextureEnvCombine, g_HasTextureEnvDot3,
    g_HasTextureEnvCrossbar, g_HasAnisotropicFilter, g_HasTextureCompression, g_HasCubeMap,
    g_HasEdgeClamp, g_HasTexture3D, g_HasBlendColor, g_HasBlendMinMax, g_HasBlendSubtract,
    g_HasBlendFuncSeparate, g_HasSecondaryColor, g_HasPointParameters, g_HasPointSprite,
    g_HasVertexBufferObject, g_HasOcclusionQuery, g_HasVertexProgram, g_HasATIFragmentShader,
    g_HasFragmentProgram, g_HasVertexBlend, g_HasStencilWrap, g_HasATISeparateStencil,
    g_HasStencilTwoSide, g_HasFramebufferObject, g_HasDrawRangeElements, g_HasRegisterCombiners,
    g_HasRegisterCombiners2, g_HasTextureShader, g_HasTextureShader2, g_HasTextureShader3,
    g_HasGenerateMipmap, g_HasShadingLanguage100, g_HasShaderObjects, g_HasFragmentShader,
    g_HasVertexShader, g_HasWGLExtensionsString, g_HasSwapControl, g_HasWGLPixelFormat,
    g_HasWGLMultisample, g_HasWGLPbuffer, g_HasWGLRenderTexture;
int g_MaxTextureUnits = 1;
float g_MaxAnisotropy = 1.0f;
int g_MaxTextureCoords, g_MaxTextureImageUnits, g_MaxGeneralCombiners, g_PerStageConstants;
VertexProgramLimits g_VertexProgramLimits;
FragmentProgramLimits g_FragmentProgramLimits;

namespace
{
struct ClassInfo
{
    int code;
    const char* name;
    bool fragmentProgramClass;
};

const ClassInfo kClasses[] = {
    {RENDERER_OBSOLETE, "OBSOLETE", false}, {RENDERER_GENERIC, "GENERIC", false},
    {RENDERER_GENERIC2, "GENERIC2", false}, {RENDERER_GENERIC3, "GENERIC3", true},
    {RENDERER_R200, "R200", false},         {RENDERER_R300, "R300", true},
    {RENDERER_NV10, "NV10", false},         {RENDERER_NV20, "NV20", false},
    {RENDERER_NV30, "NV30", true},
};

const ClassInfo* FindClass(int code)
{
    for (const ClassInfo& c : kClasses)
        if (c.code == code)
            return &c;
    return nullptr;
}

void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Print(const char* format, ...)
{
    char text[MESSAGE_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    OutputWriteLine(OUT_BOTH, text, MSG_NONE, SEV_NONE);
}

// Each word of an extension string on a line of its own.
void PrintWords(int flags, const char* text)
{
    std::string word;
    for (const char* c = text ? text : "";; ++c)
    {
        if (*c == ' ' || *c == 0)
        {
            if (!word.empty())
                OutputPrintf(flags, "%s\n", word.c_str());
            word.clear();
            if (*c == 0)
                break;
        }
        else
            word += *c;
    }
}

GLint GetInt(GLenum name)
{
    GLint value = 0;
    g_GL.GetIntegerv(name, &value);
    return value;
}

GLint GetProgramInt(GLenum target, GLenum name)
{
    GLint value = 0;
    if (g_GL.GetProgramivARB)
        g_GL.GetProgramivARB(target, name, &value);
    return value;
}

template <typename T> void Resolve(T& entry, const char* name)
{
    entry = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
}

// Resolves a group of entries when live and the extension is present; clears it else.
#define TNH_GL_RESOLVE(type, name) Resolve(g_GL.name, "gl" #name);
#define TNH_GL_CLEAR(type, name) g_GL.name = nullptr;
#define TNH_GL_LOAD(GROUP, enabled)                                                                \
    do                                                                                             \
    {                                                                                              \
        if (enabled)                                                                               \
        {                                                                                          \
            GROUP(TNH_GL_RESOLVE)                                                                  \
        }                                                                                          \
        else                                                                                       \
        {                                                                                          \
            GROUP(TNH_GL_CLEAR)                                                                    \
        }                                                                                          \
    } while (0)
} // namespace

const char* RendererClassName(int rendererClass)
{
    const ClassInfo* c = FindClass(rendererClass);
    return c ? c->name : "";
}

bool IsFragmentProgramClass(int rendererClass)
{
    const ClassInfo* c = FindClass(rendererClass);
    return c && c->fragmentProgramClass;
}

StencilTwoSideMechanism GetStencilTwoSideMechanism()
{
    if (g_HasStencilTwoSide && g_GL.ActiveStencilFaceEXT)
        return STENCIL_TWO_SIDE_EXT;
    if (g_HasATISeparateStencil && g_GL.StencilOpSeparateATI && g_GL.StencilFuncSeparateATI)
        return STENCIL_TWO_SIDE_ATI;
    return STENCIL_TWO_SIDE_NONE;
}

void ResetCapabilities()
{
    for (bool* flag : {&g_HasMultitexture,        &g_HasTextureEnvAdd,
                       &g_HasTextureEnvCombine,   &g_HasTextureEnvDot3,
                       &g_HasTextureEnvCrossbar,  &g_HasAnisotropicFilter,
                       &g_HasTextureCompression,  &g_HasCubeMap,
                       &g_HasEdgeClamp,           &g_HasTexture3D,
                       &g_HasBlendColor,          &g_HasBlendMinMax,
                       &g_HasBlendSubtract,       &g_HasBlendFuncSeparate,
                       &g_HasSecondaryColor,      &g_HasPointParameters,
                       &g_HasPointSprite,         &g_HasVertexBufferObject,
                       &g_HasOcclusionQuery,      &g_HasVertexProgram,
                       &g_HasATIFragmentShader,   &g_HasFragmentProgram,
                       &g_HasVertexBlend,         &g_HasStencilWrap,
                       &g_HasATISeparateStencil,  &g_HasStencilTwoSide,
                       &g_HasFramebufferObject,   &g_HasDrawRangeElements,
                       &g_HasRegisterCombiners,   &g_HasRegisterCombiners2,
                       &g_HasTextureShader,       &g_HasTextureShader2,
                       &g_HasTextureShader3,      &g_HasGenerateMipmap,
                       &g_HasShadingLanguage100,  &g_HasShaderObjects,
                       &g_HasFragmentShader,      &g_HasVertexShader,
                       &g_HasWGLExtensionsString, &g_HasSwapControl,
                       &g_HasWGLPixelFormat,      &g_HasWGLMultisample,
                       &g_HasWGLPbuffer,          &g_HasWGLRenderTexture})
        *flag = false;
    g_MaxTextureUnits = 1;
    g_MaxAnisotropy = 1.0f;
    g_MaxTextureCoords = g_MaxTextureImageUnits = g_MaxGeneralCombiners = g_PerStageConstants = 0;
    g_VertexProgramLimits = {};
    g_FragmentProgramLimits = {};
    g_GL = GLDispatch();
}

bool CRenderDevice::HasExtension(const char* extensions, const char* name)
{
    if (!extensions || !name || !*name)
        return false;
    size_t length = std::strlen(name);
    for (const char* at = std::strstr(extensions, name); at; at = std::strstr(at + 1, name))
    {
        bool starts = at == extensions || at[-1] == ' ';
        bool ends = at[length] == ' ' || at[length] == 0;
        if (starts && ends)
            return true;
    }
    return false;
}

void CRenderDevice::LoadGLExtensions()
{
    const char* extensions = reinterpret_cast<const char*>(g_GL.GetString(GL_EXTENSIONS));
    Print("GL_VENDOR: %s\n", reinterpret_cast<const char*>(g_GL.GetString(GL_VENDOR)));
    Print("GL_RENDERER: %s\n", reinterpret_cast<const char*>(g_GL.GetString(GL_RENDERER)));
    Print("GL_VERSION: %s\n", reinterpret_cast<const char*>(g_GL.GetString(GL_VERSION)));
    LoadGLExtensions(extensions ? extensions : "", platform::GLWindowExtensionString(), true);
}

void CRenderDevice::LoadGLExtensions(const char* ext, const char* windowExt, bool live)
{
    Print("GL_EXTENSIONS:\n");
    PrintWords(OUT_BOTH, ext);
    Print("Initializing OpenGL extensions...\n");

    // The tests from texture compression on print a found or no-support line; some
    // further ones print only when found.
    auto test = [&](const char* name)
    {
        bool found = HasExtension(ext, name);
        if (found)
            Print("...found %s\n", name);
        else
            Print("...no support for %s\n", name);
        return found;
    };
    auto quiet = [&](const char* name, const char* shown = nullptr)
    {
        bool found = HasExtension(ext, name);
        if (found)
            Print("...found %s\n", shown ? shown : name);
        return found;
    };

    g_HasMultitexture = HasExtension(ext, "GL_ARB_multitexture");
    g_MaxTextureUnits = 1;
    if (g_HasMultitexture)
    {
        Print("...found GL_ARB_multitexture\n");
        TNH_GL_LOAD(TNH_GL_MULTITEXTURE, live);
        if (live)
            g_MaxTextureUnits = GetInt(GL_MAX_TEXTURE_UNITS_ARB);
        Print("   GL_MAX_TEXTURE_UNITS_ARB: %i\n", g_MaxTextureUnits);
        if (live && !g_GL.ActiveTextureARB)
        {
            Print("...failed to obtain proc address for glActiveTextureARB()\n");
            g_HasMultitexture = false;
        }
        else if (live && !g_GL.ClientActiveTextureARB)
        {
            Print("...failed to obtain proc address for glClientActiveTextureARB()\n");
            g_HasMultitexture = false;
        }
    }
    else
    {
        Print("...no support for GL_ARB_multitexture\n");
        TNH_GL_LOAD(TNH_GL_MULTITEXTURE, false);
    }

    g_HasTextureEnvAdd = HasExtension(ext, "GL_ARB_texture_env_add");
    g_HasTextureEnvCombine = HasExtension(ext, "GL_ARB_texture_env_combine");
    g_HasTextureEnvDot3 = HasExtension(ext, "GL_ARB_texture_env_dot3");
    g_HasTextureEnvCrossbar = HasExtension(ext, "GL_ARB_texture_env_crossbar");

    g_HasAnisotropicFilter = test("GL_EXT_texture_filter_anisotropic");
    g_MaxAnisotropy = 1.0f;
    if (g_HasAnisotropicFilter)
    {
        if (live)
            g_GL.GetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &g_MaxAnisotropy);
        Print("   GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT: %f\n", g_MaxAnisotropy);
    }

    g_HasTextureCompression = test("GL_ARB_texture_compression");
    TNH_GL_LOAD(TNH_GL_TEXTURE_COMPRESSION, live && g_HasTextureCompression);
    g_HasCubeMap = test("GL_ARB_texture_cube_map");
    g_HasEdgeClamp = test("GL_EXT_texture_edge_clamp");
    g_HasTexture3D = test("GL_EXT_texture3D");
    TNH_GL_LOAD(TNH_GL_TEXTURE_3D, live && g_HasTexture3D);
    g_HasBlendColor = test("GL_EXT_blend_color");
    TNH_GL_LOAD(TNH_GL_BLEND_COLOR, live && g_HasBlendColor);
    g_HasBlendMinMax = test("GL_EXT_blend_minmax");
    TNH_GL_LOAD(TNH_GL_BLEND_MINMAX, live && g_HasBlendMinMax);
    g_HasBlendSubtract = test("GL_EXT_blend_subtract");
    g_HasBlendFuncSeparate = test("GL_EXT_blend_func_separate");
    TNH_GL_LOAD(TNH_GL_BLEND_FUNC_SEPARATE, live && g_HasBlendFuncSeparate);
    g_HasSecondaryColor = test("GL_EXT_secondary_color");
    TNH_GL_LOAD(TNH_GL_SECONDARY_COLOR, live && g_HasSecondaryColor);
    g_HasPointParameters = test("GL_ARB_point_parameters");
    TNH_GL_LOAD(TNH_GL_POINT_PARAMETERS, live && g_HasPointParameters);
    g_HasPointSprite = test("GL_ARB_point_sprite");
    g_HasVertexBufferObject = test("GL_ARB_vertex_buffer_object");
    TNH_GL_LOAD(TNH_GL_VERTEX_BUFFER_OBJECT, live && g_HasVertexBufferObject);
    g_HasOcclusionQuery = test("GL_ARB_occlusion_query");
    TNH_GL_LOAD(TNH_GL_OCCLUSION_QUERY, live && g_HasOcclusionQuery);
    g_HasVertexProgram = test("GL_ARB_vertex_program");
    TNH_GL_LOAD(TNH_GL_VERTEX_PROGRAM, live && g_HasVertexProgram);

    g_HasATIFragmentShader = quiet("GL_ATI_fragment_shader");
    TNH_GL_LOAD(TNH_GL_ATI_FRAGMENT_SHADER, live && g_HasATIFragmentShader);
    g_HasFragmentProgram = quiet("GL_ARB_fragment_program");
    g_MaxTextureCoords = g_MaxTextureImageUnits = 0;
    if (g_HasFragmentProgram)
    {
        if (live)
        {
            g_MaxTextureCoords = GetInt(GL_MAX_TEXTURE_COORDS_ARB);
            g_MaxTextureImageUnits = GetInt(GL_MAX_TEXTURE_IMAGE_UNITS_ARB);
        }
        Print("   GL_MAX_TEXTURE_COORDS_ARB: %i\n", g_MaxTextureCoords);
        Print("   GL_MAX_TEXTURE_IMAGE_UNITS_ARB: %i\n", g_MaxTextureImageUnits);
    }

    bool programs = g_HasVertexProgram || g_HasFragmentProgram;
    TNH_GL_LOAD(TNH_GL_PROGRAM, live && programs);
    g_VertexProgramLimits = {};
    g_FragmentProgramLimits = {};
    if (live && g_HasVertexProgram)
    {
        const GLenum t = GL_VERTEX_PROGRAM_ARB;
        g_VertexProgramLimits = {
            GetProgramInt(t, GL_MAX_PROGRAM_INSTRUCTIONS_ARB),
            GetProgramInt(t, GL_MAX_PROGRAM_NATIVE_INSTRUCTIONS_ARB),
            GetProgramInt(t, GL_MAX_PROGRAM_TEMPORARIES_ARB),
            GetProgramInt(t, GL_MAX_PROGRAM_NATIVE_TEMPORARIES_ARB),
            GetProgramInt(t, GL_MAX_PROGRAM_PARAMETERS_ARB),
            GetProgramInt(t, GL_MAX_PROGRAM_NATIVE_PARAMETERS_ARB),
            GetProgramInt(t, GL_MAX_PROGRAM_LOCAL_PARAMETERS_ARB),
            GetProgramInt(t, GL_MAX_PROGRAM_ENV_PARAMETERS_ARB),
            GetProgramInt(t, GL_MAX_PROGRAM_ATTRIBS_ARB),
            GetProgramInt(t, GL_MAX_PROGRAM_NATIVE_ATTRIBS_ARB),
            GetProgramInt(t, GL_MAX_PROGRAM_ADDRESS_REGISTERS_ARB),
            GetProgramInt(t, GL_MAX_PROGRAM_NATIVE_ADDRESS_REGISTERS_ARB),
        };
    }
    if (live && g_HasFragmentProgram)
    {
        const GLenum t = GL_FRAGMENT_PROGRAM_ARB;
        g_FragmentProgramLimits = {
            GetProgramInt(t, GL_MAX_PROGRAM_INSTRUCTIONS_ARB),
            GetProgramInt(t, GL_MAX_PROGRAM_NATIVE_INSTRUCTIONS_ARB),
            GetProgramInt(t, GL_MAX_PROGRAM_ALU_INSTRUCTIONS_ARB),
            GetProgramInt(t, GL_MAX_PROGRAM_TEX_INSTRUCTIONS_ARB),
            GetProgramInt(t, GL_MAX_PROGRAM_TEX_INDIRECTIONS_ARB),
            GetProgramInt(t, GL_MAX_PROGRAM_TEMPORARIES_ARB),
            GetProgramInt(t, GL_MAX_PROGRAM_NATIVE_TEMPORARIES_ARB),
            GetProgramInt(t, GL_MAX_PROGRAM_PARAMETERS_ARB),
            GetProgramInt(t, GL_MAX_PROGRAM_NATIVE_PARAMETERS_ARB),
            GetProgramInt(t, GL_MAX_PROGRAM_LOCAL_PARAMETERS_ARB),
            GetProgramInt(t, GL_MAX_PROGRAM_ENV_PARAMETERS_ARB),
            GetProgramInt(t, GL_MAX_PROGRAM_ATTRIBS_ARB),
            GetProgramInt(t, GL_MAX_PROGRAM_NATIVE_ATTRIBS_ARB),
            GetProgramInt(t, GL_MAX_PROGRAM_NATIVE_ALU_INSTRUCTIONS_ARB),
            GetProgramInt(t, GL_MAX_PROGRAM_NATIVE_TEX_INSTRUCTIONS_ARB),
            GetProgramInt(t, GL_MAX_PROGRAM_NATIVE_TEX_INDIRECTIONS_ARB),
        };
    }

    g_HasVertexBlend = quiet("GL_ARB_vertex_blend");
    TNH_GL_LOAD(TNH_GL_VERTEX_BLEND, live && g_HasVertexBlend);
    g_HasStencilWrap = quiet("GL_EXT_stencil_wrap");
    g_HasATISeparateStencil = quiet("GL_ATI_separate_stencil");
    TNH_GL_LOAD(TNH_GL_ATI_SEPARATE_STENCIL, live && g_HasATISeparateStencil);
    g_HasStencilTwoSide = quiet("GL_EXT_stencil_two_side");
    TNH_GL_LOAD(TNH_GL_STENCIL_TWO_SIDE, live && g_HasStencilTwoSide);
    g_HasFramebufferObject = quiet("GL_EXT_framebuffer_object");
    TNH_GL_LOAD(TNH_GL_FRAMEBUFFER_OBJECT, live && g_HasFramebufferObject);
    if (quiet("GL_EXT_draw_range_elements"))
        g_HasDrawRangeElements = true;
    TNH_GL_LOAD(TNH_GL_DRAW_RANGE_ELEMENTS, live && g_HasDrawRangeElements);
    g_HasRegisterCombiners = quiet("GL_NV_register_combiners");
    TNH_GL_LOAD(TNH_GL_REGISTER_COMBINERS, live && g_HasRegisterCombiners);
    g_MaxGeneralCombiners =
        live && g_HasRegisterCombiners ? GetInt(GL_MAX_GENERAL_COMBINERS_NV) : 0;
    g_HasRegisterCombiners2 = quiet("GL_NV_register_combiners2", "NV_register_combiners2");
    g_PerStageConstants = live && g_HasRegisterCombiners2 ? GetInt(GL_PER_STAGE_CONSTANTS_NV) : 0;
    g_HasTextureShader = quiet("GL_NV_texture_shader");
    g_HasTextureShader2 = quiet("GL_NV_texture_shader2");
    g_HasTextureShader3 = quiet("GL_NV_texture_shader3");
    g_HasGenerateMipmap = quiet("GL_SGIS_generate_mipmap");

    g_HasShadingLanguage100 = quiet("GL_ARB_shading_language_100");
    g_HasShaderObjects = quiet("GL_ARB_shader_objects");
    g_HasFragmentShader = quiet("GL_ARB_fragment_shader");
    g_HasVertexShader = quiet("GL_ARB_vertex_shader");
    hasGLSL =
        g_HasShadingLanguage100 && g_HasShaderObjects && g_HasFragmentShader && g_HasVertexShader;
    Print(hasGLSL ? "...enabling GLSlang support\n" : "...no GLSlang support\n");
    TNH_GL_LOAD(TNH_GL_SHADER_OBJECTS, live && hasGLSL);

    // The window system's string exists whenever its layer answers; a resolving entry
    // point proves nothing here, so it is never the test.
    g_HasWGLExtensionsString = HasExtension(ext, "WGL_ARB_extensions_string") ||
                               HasExtension(ext, "WGL_EXT_extensions_string") ||
                               windowExt != nullptr;
    g_HasSwapControl = HasExtension(ext, "WGL_EXT_swap_control") ||
                       HasExtension(windowExt, "WGL_EXT_swap_control");
    Print(g_HasSwapControl ? "...using WGL_EXT_swap_control\n"
                           : "...no support for WGL_EXT_swap_control\n");
}

void CRenderDevice::LoadWGLExtensions()
{
    LoadWGLExtensions(platform::GLWindowExtensionString());
}

void CRenderDevice::LoadWGLExtensions(const char* ext)
{
    g_HasWGLPixelFormat = g_HasWGLMultisample = g_HasWGLPbuffer = g_HasWGLRenderTexture = false;
    if (!g_HasWGLExtensionsString)
        return;
    ConsolePrintf("WGL_EXTENSIONS:\n");
    PrintWords(OUT_CONSOLE, ext);
    Print("Initializing WGL extensions...\n");
    auto test = [&](const char* name)
    {
        bool found = HasExtension(ext, name);
        Print(found ? "...found %s\n" : "...no support for %s\n", name);
        return found;
    };
    // Pixel formats and p-buffers are GLX's own calls here (the window-system layer
    // and the render targets); there are no WGL entry points to load.
    g_HasWGLPixelFormat = test("WGL_ARB_pixel_format");
    g_HasWGLMultisample = test("WGL_ARB_multisample");
    g_HasWGLPbuffer = test("WGL_ARB_pbuffer");
    g_HasWGLRenderTexture = test("WGL_ARB_render_texture");
}

bool CRenderDevice::DetectRenderer()
{
    rendererClass = RENDERER_DETECTING;
    fragmentProgramClass = false;
    Print("Checking for the present renderer...\n");
    if (!g_HasMultitexture)
        return false;
    Print("...using GL_ARB_multitexture\n");
    rendererClass = RENDERER_OBSOLETE;
    const struct
    {
        const bool& flag;
        const char* name;
    } optional[] = {
        {g_HasAnisotropicFilter, "GL_EXT_texture_filter_anisotropic"},
        {g_HasTextureCompression, "GL_ARB_texture_compression"},
        {g_HasVertexBufferObject, "GL_ARB_vertex_buffer_object"},
        {g_HasOcclusionQuery, "GL_ARB_occlusion_query"},
        {g_HasPointParameters, "GL_ARB_point_parameters"},
        {g_HasPointSprite, "GL_ARB_point_sprite"},
        {g_HasGenerateMipmap, "GL_SGIS_generate_mipmap"},
        {g_HasFramebufferObject, "GL_EXT_framebuffer_object"},
        {g_HasWGLMultisample, "WGL_ARB_multisample"},
        {g_HasWGLPbuffer, "WGL_ARB_pbuffer"},
        {g_HasWGLRenderTexture, "WGL_ARB_render_texture"},
    };
    for (const auto& o : optional)
        if (o.flag)
            Print("...using %s\n", o.name);

    bool found = DetectATIRenderer() || DetectNVRenderer() || DetectGenericRenderer();
    fragmentProgramClass = found && ::IsFragmentProgramClass(rendererClass);
    return found;
}

bool CRenderDevice::DetectATIRenderer()
{
    if (!g_HasATIFragmentShader || !g_HasVertexProgram)
        return false;
    Print("...using GL_ATI_fragment_shader\n");
    Print("...using GL_ARB_vertex_program\n");
    rendererClass = RENDERER_R200;
    if (g_HasFragmentProgram && g_HasATISeparateStencil)
    {
        Print("...using GL_ARB_fragment_program\n");
        Print("...using GL_ATI_separate_stencil\n");
        rendererClass = RENDERER_R300;
    }
    return true;
}

namespace
{
// The GENERIC set, in the order its lines are printed.
const char* const kGenericSet[] = {
    "GL_ARB_texture_env_add",  "GL_ARB_texture_env_combine", "GL_ARB_texture_env_dot3",
    "GL_ARB_texture_cube_map", "GL_EXT_texture_edge_clamp",  "GL_EXT_secondary_color",
};

bool HasGenericSet()
{
    return g_HasTextureEnvAdd && g_HasTextureEnvCombine && g_HasTextureEnvDot3 && g_HasCubeMap &&
           g_HasEdgeClamp && g_HasSecondaryColor;
}

void PrintGenericSet()
{
    for (const char* name : kGenericSet)
        Print("...using %s\n", name);
}
} // namespace

bool CRenderDevice::HasNV10Features() const
{
    return HasGenericSet() && g_HasRegisterCombiners && g_HasVertexProgram;
}

bool CRenderDevice::DetectNVRenderer()
{
    if (!HasNV10Features())
        return false;
    PrintGenericSet();
    Print("...using GL_ARB_vertex_program\n");
    Print("...using GL_NV_register_combiners\n");
    rendererClass = RENDERER_NV10;
    if (g_HasRegisterCombiners2 && g_HasTextureShader && g_HasTextureShader2)
    {
        Print("...using GL_NV_register_combiners2\n");
        Print("...using GL_NV_texture_shader\n");
        Print("...using GL_NV_texture_shader2\n");
        rendererClass = RENDERER_NV20;
        if (g_HasTextureShader3 && g_HasFragmentProgram && g_HasStencilTwoSide)
        {
            Print("...using GL_NV_texture_shader3\n");
            Print("...using GL_ARB_fragment_program\n");
            rendererClass = RENDERER_NV30;
        }
    }
    return true;
}

bool CRenderDevice::HasGeneric3Features() const
{
    return HasGenericSet() && g_HasFragmentProgram && g_HasStencilTwoSide;
}

bool CRenderDevice::DetectGenericRenderer()
{
    if (!HasGenericSet())
        return false;
    PrintGenericSet();
    rendererClass = RENDERER_GENERIC;
    if (g_HasVertexProgram)
    {
        Print("...using GL_ARB_vertex_program\n");
        rendererClass = RENDERER_GENERIC2;
    }
    if (HasGeneric3Features())
    {
        Print("...using GL_ARB_fragment_program\n");
        rendererClass = RENDERER_GENERIC3;
    }
    return true;
}
