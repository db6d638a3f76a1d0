// The capability flags and limits of the graphics card, and the renderer classes.
// The render device fills the flags once, after its first window exists, from the GL
// extension string and the window system's extension string (GLX, reported under the
// names the renderer tests); a name counts only as one whole blank-separated word, never
// because an entry point resolves (Mesa resolves any name). Everything else reads the
// flags and chooses another path when an extension is missing. Main thread only.
#pragma once

// Renderer classes: the code the device keeps and the name it prints and stores in the
// variable `renderer`. Codes 0, 6 and 9 are unused.
enum RendererClass
{
    RENDERER_NONE = 0,
    RENDERER_DETECTING = 1,
    RENDERER_OBSOLETE = 2,
    RENDERER_GENERIC = 3,
    RENDERER_GENERIC2 = 4,
    RENDERER_GENERIC3 = 5,
    RENDERER_R200 = 7,
    RENDERER_R300 = 8,
    RENDERER_NV10 = 10,
    RENDERER_NV20 = 11,
    RENDERER_NV30 = 12,
};

// The class's name, "" for a code without one.
const char* RendererClassName(int rendererClass);
// Whether the class draws with fragment programs (the lit pass's 4x shadow-map technique).
bool IsFragmentProgramClass(int rendererClass);

// The one mechanism two-sided stencil goes through. Where GL_EXT_stencil_two_side is
// offered its enable gives the back faces a state of their own, which the ATI separate
// calls never reach (they set the one-sided back state), so the EXT face selection serves
// enable and operations alike; the ATI calls serve only where the EXT extension is missing.
enum StencilTwoSideMechanism
{
    STENCIL_TWO_SIDE_NONE = 0,
    STENCIL_TWO_SIDE_EXT = 1,
    STENCIL_TWO_SIDE_ATI = 2,
};
StencilTwoSideMechanism GetStencilTwoSideMechanism();

// The most texture units the device manages.
constexpr int MAX_TEXTURE_UNITS = 32;

extern bool g_HasMultitexture;
extern int g_MaxTextureUnits;
extern bool g_HasTextureEnvAdd;
extern bool g_HasTextureEnvCombine;
extern bool g_HasTextureEnvDot3;
extern bool g_HasTextureEnvCrossbar;
extern bool g_HasAnisotropicFilter;
extern float g_MaxAnisotropy;
extern bool g_HasTextureCompression;
extern bool g_HasCubeMap;
extern bool g_HasEdgeClamp;
extern bool g_HasTexture3D;
extern bool g_HasBlendColor;
extern bool g_HasBlendMinMax;
extern bool g_HasBlendSubtract;
extern bool g_HasBlendFuncSeparate;
extern bool g_HasSecondaryColor;
extern bool g_HasPointParameters;
extern bool g_HasPointSprite;
extern bool g_HasVertexBufferObject;
extern bool g_HasOcclusionQuery;
extern bool g_HasVertexProgram;
extern bool g_HasATIFragmentShader;
extern bool g_HasFragmentProgram;
extern int g_MaxTextureCoords;
extern int g_MaxTextureImageUnits;
extern bool g_HasVertexBlend;
extern bool g_HasStencilWrap;
extern bool g_HasATISeparateStencil;
extern bool g_HasStencilTwoSide;
extern bool g_HasFramebufferObject;
extern bool g_HasDrawRangeElements;
extern bool g_HasRegisterCombiners;
extern int g_MaxGeneralCombiners;
extern bool g_HasRegisterCombiners2;
extern int g_PerStageConstants;
extern bool g_HasTextureShader;
extern bool g_HasTextureShader2;
extern bool g_HasTextureShader3;
extern bool g_HasGenerateMipmap;
extern bool g_HasShadingLanguage100;
extern bool g_HasShaderObjects;
extern bool g_HasFragmentShader;
extern bool g_HasVertexShader;
extern bool g_HasWGLExtensionsString;
extern bool g_HasSwapControl;
extern bool g_HasWGLPixelFormat;
extern bool g_HasWGLMultisample;
extern bool g_HasWGLPbuffer;
extern bool g_HasWGLRenderTexture;

// The program limits, recorded for the log and for the program loaders.
struct VertexProgramLimits
{
    int instructions, nativeInstructions, temporaries, nativeTemporaries, parameters,
        nativeParameters, localParameters, envParameters, attributes, nativeAttributes,
        addressRegisters, nativeAddressRegisters;
};
struct FragmentProgramLimits
{
    int instructions, nativeInstructions, aluInstructions, texInstructions, texIndirections,
        temporaries, nativeTemporaries, parameters, nativeParameters, localParameters,
        envParameters, attributes, nativeAttributes, nativeAluInstructions, nativeTexInstructions,
        nativeTexIndirections;
};
extern VertexProgramLimits g_VertexProgramLimits;
extern FragmentProgramLimits g_FragmentProgramLimits;

// Clears every flag and limit to its value before detection (tests start from it).
void ResetCapabilities();
