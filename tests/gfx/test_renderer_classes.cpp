// The renderer class of every card the table knows, from synthetic extension strings;
// the whole-word extension test; the flags of the window system's extensions.
#include "CaptureConsole.h"

#include "gfx/GLExtensions.h"
#include "gfx/RenderDevice.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Feeds made-up extension strings to a fresh device and checks the renderer class, the capability
// flags and the console text that result. The strings build on one another, from the generic set
// to the NV ones, while the R200 set stands apart. Detect resets the global flags, loads the
// strings and only then asks for the class, so no case inherits from another. The flags keep their
// values after Detect returns, and the window system test reads them there. The remaining tests
// call the device's static helpers and the class lookups directly.
const std::string kGeneric = "GL_ARB_multitexture GL_ARB_texture_env_add "
                             "GL_ARB_texture_env_combine GL_ARB_texture_env_dot3 "
                             "GL_ARB_texture_cube_map GL_EXT_texture_edge_clamp "
                             "GL_EXT_secondary_color";
// Built from kGeneric when the program starts, so the definitions must stay in this order.
const std::string kNV10 = kGeneric + " GL_NV_register_combiners GL_ARB_vertex_program";
// Leaves out GL_NV_texture_shader3, which the NV30 rows add.
const std::string kNV20 =
    kNV10 + " GL_NV_register_combiners2 GL_NV_texture_shader GL_NV_texture_shader2";
// Lacks most of the generic set on purpose: R200 must be found without it.
const std::string kR200 = "GL_ARB_multitexture GL_ATI_fragment_shader GL_ARB_vertex_program";

struct ClassCase
{
    const char* what;
    std::string extensions;
    // What DetectRenderer returns. False does not fix the class: an empty string leaves
    // RENDERER_DETECTING, multitexture alone gives RENDERER_OBSOLETE.
    bool found;
    int rendererClass;
    bool fragmentProgramClass;
};

// Copies of the results, since the device and the console capture end with Detect.
struct Detection
{
    bool found;
    int rendererClass;
    bool fragmentProgramClass;
    std::string console;
};

// A null window string means that the window system reports no extensions.
Detection Detect(const std::string& extensions, const char* windowExtensions = nullptr)
{
    CaptureConsole console;
    // The flags are global; without the reset an extension from an earlier case would still count.
    ResetCapabilities();
    CRenderDevice device;
    device.LoadGLExtensions(extensions.c_str(), windowExtensions, false);
    device.LoadWGLExtensions(windowExtensions);
    // Must follow both loads, because the class is chosen from what they found.
    bool found = device.DetectRenderer();
    return {found, device.GetRendererClass(), device.IsFragmentProgramClass(), console.text};
}
} // namespace

TEST(RendererClassTest, EveryClassOfTheTable)
{
    // Multitexture must stay the first name in kGeneric: it has 19 characters, so substr(20) cuts
    // it and its space. In the last row plain GL_NV_texture_shader is missing; a search for parts
    // of names would find it inside GL_NV_texture_shader2 and report NV20 instead of NV10.
    const ClassCase cases[] = {
        {"nothing", "", false, RENDERER_DETECTING, false},
        {"multitexture alone is never kept", "GL_ARB_multitexture", false, RENDERER_OBSOLETE,
         false},
        {"the generic set without multitexture", kGeneric.substr(20), false, RENDERER_DETECTING,
         false},
        {"generic", kGeneric, true, RENDERER_GENERIC, false},
        {"generic with vertex programs", kGeneric + " GL_ARB_vertex_program", true,
         RENDERER_GENERIC2, false},
        {"generic 3 needs no vertex program",
         kGeneric + " GL_ARB_fragment_program GL_EXT_stencil_two_side", true, RENDERER_GENERIC3,
         true},
        {"generic 3 with vertex programs",
         kGeneric + " GL_ARB_vertex_program GL_ARB_fragment_program GL_EXT_stencil_two_side", true,
         RENDERER_GENERIC3, true},
        {"fragment programs without two-sided stencil",
         kGeneric + " GL_ARB_vertex_program GL_ARB_fragment_program", true, RENDERER_GENERIC2,
         false},
        {"r200", kR200, true, RENDERER_R200, false},
        {"r300", kR200 + " GL_ARB_fragment_program GL_ATI_separate_stencil", true, RENDERER_R300,
         true},
        {"r200 without separate stencil", kR200 + " GL_ARB_fragment_program", true, RENDERER_R200,
         false},
        {"ati shader without vertex programs falls to generic",
         kGeneric + " GL_ATI_fragment_shader", true, RENDERER_GENERIC, false},
        {"nv10", kNV10, true, RENDERER_NV10, false},
        {"nv20", kNV20, true, RENDERER_NV20, false},
        {"nv30", kNV20 + " GL_NV_texture_shader3 GL_ARB_fragment_program GL_EXT_stencil_two_side",
         true, RENDERER_NV30, true},
        {"nv30 set without two-sided stencil stays nv20",
         kNV20 + " GL_NV_texture_shader3 GL_ARB_fragment_program", true, RENDERER_NV20, false},
        {"ati wins over nv", kNV20 + " GL_ATI_fragment_shader", true, RENDERER_R200, false},
        {"a longer name is not the shorter one",
         kNV10 + " GL_NV_register_combiners2 GL_NV_texture_shader2 GL_NV_texture_shader3", true,
         RENDERER_NV10, false},
    };
    for (const ClassCase& c : cases)
    {
        Detection d = Detect(c.extensions);
        EXPECT_EQ(d.found, c.found) << c.what;
        EXPECT_EQ(d.rendererClass, c.rendererClass) << c.what;
        EXPECT_EQ(d.fragmentProgramClass, c.fragmentProgramClass) << c.what;
    }
}

TEST(RendererClassTest, ClassNamesAndFragmentProgramClasses)
{
    // The codes 0, 6 and 9 belong to no class and must give an empty string, not null, which
    // EXPECT_STREQ tells apart.
    const struct
    {
        int code;
        const char* name;
        bool fragment;
    } rows[] = {
        {RENDERER_OBSOLETE, "OBSOLETE", false},
        {RENDERER_GENERIC, "GENERIC", false},
        {RENDERER_GENERIC2, "GENERIC2", false},
        {RENDERER_GENERIC3, "GENERIC3", true},
        {RENDERER_R200, "R200", false},
        {RENDERER_R300, "R300", true},
        {RENDERER_NV10, "NV10", false},
        {RENDERER_NV20, "NV20", false},
        {RENDERER_NV30, "NV30", true},
        {0, "", false},
        {6, "", false},
        {9, "", false},
    };
    for (const auto& r : rows)
    {
        EXPECT_STREQ(RendererClassName(r.code), r.name) << r.code;
        EXPECT_EQ(IsFragmentProgramClass(r.code), r.fragment) << r.code;
    }
}

TEST(RendererClassTest, DetectionReportsWhatItUses)
{
    Detection d = Detect(kR200 + " GL_ARB_fragment_program GL_ATI_separate_stencil "
                                 "GL_ARB_occlusion_query");
    // Each line is looked for anywhere in the text, so their order is not checked. A failure
    // prints the whole console.
    for (const char* line :
         {"Checking for the present renderer...\n", "...using GL_ARB_multitexture\n",
          "...using GL_ARB_occlusion_query\n", "...using GL_ATI_fragment_shader\n",
          "...using GL_ATI_separate_stencil\n", "...found GL_ATI_fragment_shader\n",
          "...no support for GL_EXT_texture3D\n", "...no GLSlang support\n"})
        EXPECT_NE(d.console.find(line), std::string::npos) << line << d.console;
}

TEST(ExtensionTest, NamesAreWholeWords)
{
    // Holds names with a digit or letter added behind or in front. xGL_EXT_a comes before
    // GL_EXT_a, so the search must go on after a false hit, and GL_last ends the text with no
    // space behind it.
    const char* text = "GL_NV_texture_shader2 GL_ARB_multitexturex xGL_EXT_a GL_EXT_a GL_last";
    EXPECT_FALSE(CRenderDevice::HasExtension(text, "GL_NV_texture_shader"));
    EXPECT_TRUE(CRenderDevice::HasExtension(text, "GL_NV_texture_shader2"));
    EXPECT_FALSE(CRenderDevice::HasExtension(text, "GL_ARB_multitexture"));
    EXPECT_TRUE(CRenderDevice::HasExtension(text, "GL_EXT_a"));
    EXPECT_TRUE(CRenderDevice::HasExtension(text, "GL_last"));
    // Case counts.
    EXPECT_FALSE(CRenderDevice::HasExtension(text, "gl_last"));
    // An empty name would match at the start of any text in a plain search, so it needs its own
    // answer; so does a null list.
    EXPECT_FALSE(CRenderDevice::HasExtension(text, ""));
    EXPECT_FALSE(CRenderDevice::HasExtension(nullptr, "GL_last"));
}

TEST(ExtensionTest, WindowSystemFlags)
{
    // Without a window-system string the four flags stay off and nothing is printed.
    Detection none = Detect(kGeneric);
    // These checks must come before the second Detect, which resets the flags.
    EXPECT_FALSE(g_HasWGLExtensionsString);
    EXPECT_FALSE(g_HasWGLMultisample || g_HasWGLPixelFormat || g_HasWGLPbuffer ||
                 g_HasWGLRenderTexture);
    EXPECT_EQ(none.console.find("WGL_EXTENSIONS"), std::string::npos);
    // Swap control is reported as missing even when there is no window string, unlike the heading
    // checked above.
    EXPECT_NE(none.console.find("...no support for WGL_EXT_swap_control\n"), std::string::npos);

    Detection some = Detect(kGeneric, "WGL_ARB_extensions_string WGL_ARB_multisample "
                                      "WGL_EXT_swap_control");
    EXPECT_TRUE(g_HasWGLExtensionsString);
    EXPECT_TRUE(g_HasWGLMultisample);
    EXPECT_TRUE(g_HasSwapControl);
    // Not named in the string, so they stay off although other window extensions were found.
    EXPECT_FALSE(g_HasWGLPbuffer || g_HasWGLRenderTexture || g_HasWGLPixelFormat);
    EXPECT_NE(some.console.find("WGL_EXTENSIONS:\n"), std::string::npos);
    EXPECT_NE(some.console.find("...using WGL_ARB_multisample\n"), std::string::npos);
    EXPECT_NE(some.console.find("...using WGL_EXT_swap_control\n"), std::string::npos);
}

TEST(ExtensionTest, ManagedTextureUnits)
{
    CaptureConsole console;
    ResetCapabilities();
    CRenderDevice device;
    device.LoadGLExtensions((kGeneric + " GL_ARB_fragment_program").c_str(), nullptr, false);
    // ManagedTextureUnits reads this flag, so the four results below depend on it.
    EXPECT_TRUE(g_HasFragmentProgram);
    // With fragment programs the larger of the two counts is taken, up to 32: 8 and 0 give 8, 4
    // and 256 give 32.
    EXPECT_EQ(CRenderDevice::ManagedTextureUnits(8, 32), 32);
    EXPECT_EQ(CRenderDevice::ManagedTextureUnits(8, 0), 8);
    EXPECT_EQ(CRenderDevice::ManagedTextureUnits(256, 16), 32);
    EXPECT_EQ(CRenderDevice::ManagedTextureUnits(4, 256), 32);
    // Without fragment programs the second count is ignored: 4 and 16 give 4.
    g_HasFragmentProgram = false;
    EXPECT_EQ(CRenderDevice::ManagedTextureUnits(4, 16), 4);
}
