// The ".fsh" reader without a GL context: the ATI entry points of the GL table record
// their calls, so each case checks exactly which calls a text makes and with what.
#include "gfx/ATIShaderFile.h"
#include "gfx/GLDispatch.h"
#include "gfx/GPUProgram.h"
#include "common/ResourceManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::vector<unsigned>> g_calls;
GLenum g_error = GL_NO_ERROR;

class ATIShaderFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = g_GL;
        g_calls.clear();
        g_error = GL_NO_ERROR;
        g_GL.GetError = []() -> GLenum
        {
            GLenum e = g_error;
            g_error = GL_NO_ERROR;
            return e;
        };
        g_GL.PassTexCoordATI = [](GLuint a, GLuint b, GLenum c) {
            g_calls.push_back({1, a, b, c});
        };
        g_GL.SampleMapATI = [](GLuint a, GLuint b, GLenum c) { g_calls.push_back({2, a, b, c}); };
        g_GL.ColorFragmentOp1ATI = [](GLenum op, GLuint d, GLuint m, GLuint dm, GLuint a1,
                                      GLuint r1, GLuint m1) {
            g_calls.push_back({3, op, d, m, dm, a1, r1, m1});
        };
        g_GL.ColorFragmentOp2ATI = [](GLenum op, GLuint d, GLuint m, GLuint dm, GLuint a1,
                                      GLuint r1, GLuint m1, GLuint a2, GLuint r2, GLuint m2) {
            g_calls.push_back({4, op, d, m, dm, a1, r1, m1, a2, r2, m2});
        };
        g_GL.ColorFragmentOp3ATI = [](GLenum op, GLuint d, GLuint m, GLuint dm, GLuint a1,
                                      GLuint r1, GLuint m1, GLuint a2, GLuint r2, GLuint m2,
                                      GLuint a3, GLuint r3, GLuint m3) {
            g_calls.push_back({5, op, d, m, dm, a1, r1, m1, a2, r2, m2, a3, r3, m3});
        };
        g_GL.AlphaFragmentOp1ATI = [](GLenum op, GLuint d, GLuint dm, GLuint a1, GLuint r1,
                                      GLuint m1) {
            g_calls.push_back({6, op, d, dm, a1, r1, m1});
        };
        g_GL.AlphaFragmentOp2ATI = [](GLenum op, GLuint d, GLuint dm, GLuint a1, GLuint r1,
                                      GLuint m1, GLuint a2, GLuint r2, GLuint m2) {
            g_calls.push_back({7, op, d, dm, a1, r1, m1, a2, r2, m2});
        };
        g_GL.AlphaFragmentOp3ATI = [](GLenum op, GLuint d, GLuint dm, GLuint a1, GLuint r1,
                                      GLuint m1, GLuint a2, GLuint r2, GLuint m2, GLuint a3,
                                      GLuint r3, GLuint m3) {
            g_calls.push_back({8, op, d, dm, a1, r1, m1, a2, r2, m2, a3, r3, m3});
        };
    }
    void TearDown() override { g_GL = saved; }

    static bool Run(const std::string& text)
    {
        return RunATIFragmentShaderText(text.data(), text.size());
    }

    GLDispatch saved;
};

const char* const kMov =
    "glColorFragmentOp1ATI(GL_MOV_ATI,GL_REG_0_ATI,GL_NONE,GL_NONE,GL_CON_0_ATI,GL_NONE,GL_NONE);";

TEST_F(ATIShaderFileTest, AcceptsOrRefusesTextsAsWritten)
{
    const struct
    {
        const char* text;
        bool ok;
        size_t calls;
    } cases[] = {
        // Blanks, tabs and newlines are dropped everywhere, inside names too.
        {"gl Sample\tMapATI (GL_REG_0\n_ATI ,\n\tGL_TEXTURE0_ARB, GL_SWIZZLE_STR_ATI ) ;", true, 1},
        // A comment line between statements, and one that cuts into a statement.
        {"glSampleMapATI(GL_REG_0_ATI,GL_TEXTURE0_ARB,GL_SWIZZLE_STR_ATI);\n# note; here\n"
         "glSampleMapATI(GL_REG_1_ATI,GL_TEXTURE1_ARB,GL_SWIZZLE_STR_ATI);",
         true, 2},
        {"garbage(#\nglSampleMapATI(GL_REG_0_ATI,GL_TEXTURE0_ARB,GL_SWIZZLE_STR_ATI);", true, 1},
        // The statement name ignores case, the GL names do not.
        {"GLSAMPLEMAPATI(GL_REG_0_ATI,GL_TEXTURE0_ARB,GL_SWIZZLE_STR_ATI);", true, 1},
        {"glSampleMapATI(gl_reg_0_ati,GL_TEXTURE0_ARB,GL_SWIZZLE_STR_ATI);", false, 0},
        // An op with its seven argument tokens, and with one missing.
        {kMov, true, 1},
        {"glColorFragmentOp1ATI(GL_MOV_ATI,GL_REG_0_ATI,GL_NONE,GL_NONE,GL_CON_0_ATI,GL_NONE);",
         false, 0},
        // END is accepted with anything, at the end or not; a file may also stop without it.
        {"glSampleMapATI(GL_REG_0_ATI,GL_TEXTURE0_ARB,GL_SWIZZLE_STR_ATI);END;", true, 1},
        {"END(whatever,1,2);glSampleMapATI(GL_REG_0_ATI,GL_TEXTURE0_ARB,GL_SWIZZLE_STR_ATI);", true,
         1},
        // What follows the last ';' is ignored.
        {"glSampleMapATI(GL_REG_0_ATI,GL_TEXTURE0_ARB,GL_SWIZZLE_STR_ATI);glSampleMap", true, 1},
        // An empty statement and an unknown name stop the file as failures.
        {";", false, 0},
        {"glSampleMapATI(GL_REG_0_ATI,GL_TEXTURE0_ARB,GL_SWIZZLE_STR_ATI);;", false, 1},
        {"glBogusATI(GL_REG_0_ATI);", false, 0},
        // Separator runs give no empty tokens.
        {"glSampleMapATI((GL_REG_0_ATI,,GL_TEXTURE0_ARB),GL_SWIZZLE_STR_ATI));", true, 1},
        {"", true, 0},
    };
    for (const auto& c : cases)
    {
        g_calls.clear();
        EXPECT_EQ(Run(c.text), c.ok) << c.text;
        EXPECT_EQ(g_calls.size(), c.calls) << c.text;
    }
}

TEST_F(ATIShaderFileTest, StatementsAreCutAt1023Bytes)
{
    // "END(" + filler + ")" is accepted whatever it holds; only its length counts.
    std::string fits = "END(" + std::string(1023 - 5, 'x') + ")";
    ASSERT_EQ(fits.size(), 1023u);
    EXPECT_TRUE(Run(fits + ";"));
    EXPECT_FALSE(Run("END(" + std::string(1024 - 5, 'x') + ");"));
    // Dropped bytes do not count.
    EXPECT_TRUE(Run(fits + std::string(50, ' ') + ";"));
}

TEST_F(ATIShaderFileTest, ArgumentsReachGLInParameterOrder)
{
    ASSERT_TRUE(Run("glSampleMapATI(GL_REG_5_ATI,GL_REG_2_ATI,GL_SWIZZLE_STRQ_DQ_ATI);"
                    "glPassTexCoordATI(GL_REG_31_ATI,GL_TEXTURE31_ARB,GL_SWIZZLE_STQ_ATI);"));
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0],
              (std::vector<unsigned>{2, GL_REG_5_ATI, GL_REG_2_ATI, GL_SWIZZLE_STRQ_DQ_ATI}));
    EXPECT_EQ(g_calls[1],
              (std::vector<unsigned>{1, GL_REG_31_ATI, GL_TEXTURE0_ARB + 31, GL_SWIZZLE_STQ_ATI}));

    g_calls.clear();
    ASSERT_TRUE(
        Run("glColorFragmentOp3ATI(GL_MAD_ATI,GL_REG_1_ATI,GL_RED_BIT_ATI|GL_GREEN_BIT_ATI,"
            "GL_2X_BIT_ATI|GL_SATURATE_BIT_ATI,"
            "GL_REG_0_ATI,GL_NONE,GL_NEGATE_BIT_ATI,"
            "GL_CON_3_ATI,GL_ALPHA,GL_NONE,"
            "GL_PRIMARY_COLOR,GL_BLUE,GL_COMP_BIT_ATI|GL_BIAS_BIT_ATI);"
            "glAlphaFragmentOp2ATI(GL_DOT2_ADD_ATI,GL_REG_2_ATI,GL_HALF_BIT_ATI,"
            "GL_ZERO,GL_RED,GL_NONE,GL_SECONDARY_INTERPOLATOR_ATI,GL_GREEN,GL_2X_BIT_ATI);"));
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0], (std::vector<unsigned>{5, GL_MAD_ATI, GL_REG_1_ATI, 3,
                                                 GL_2X_BIT_ATI | GL_SATURATE_BIT_ATI, GL_REG_0_ATI,
                                                 GL_NONE, GL_NEGATE_BIT_ATI, GL_CON_3_ATI, GL_ALPHA,
                                                 GL_NONE, GL_PRIMARY_COLOR, GL_BLUE,
                                                 GL_COMP_BIT_ATI | GL_BIAS_BIT_ATI}));
    EXPECT_EQ(g_calls[1], (std::vector<unsigned>{
                              7, GL_DOT2_ADD_ATI, GL_REG_2_ATI, GL_HALF_BIT_ATI, GL_ZERO, GL_RED,
                              GL_NONE, GL_SECONDARY_INTERPOLATOR_ATI, GL_GREEN, GL_2X_BIT_ATI}));
}

TEST_F(ATIShaderFileTest, BitListsNeverFail)
{
    const struct
    {
        const char* mask;
        unsigned value;
    } cases[] = {
        {"GL_NONE", 0},
        {"GL_RED_BIT_ATI|GL_GREEN_BIT_ATI", 3},
        {"GL_RED_BIT_ATI|GL_GREEN_BIT_ATI|GL_BLUE_BIT_ATI", 7},
        // Four parts give nothing at all, an unknown part adds nothing.
        {"GL_RED_BIT_ATI|GL_GREEN_BIT_ATI|GL_BLUE_BIT_ATI|GL_NONE", 0},
        {"GL_BLUE_BIT_ATI|nonsense", 4},
        {"GL_2X_BIT_ATI", 0},
    };
    for (const auto& c : cases)
    {
        g_calls.clear();
        std::string text = std::string("glColorFragmentOp1ATI(GL_MOV_ATI,GL_REG_0_ATI,") + c.mask +
                           ",GL_NONE,GL_CON_0_ATI,GL_NONE,GL_NONE);";
        ASSERT_TRUE(Run(text)) << c.mask;
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0][3], c.value) << c.mask;
    }
}

TEST_F(ATIShaderFileTest, ATokenOutsideItsClassOrAGLErrorFailsTheStatement)
{
    const char* const failing[] = {
        "glColorFragmentOp1ATI(GL_MOVE_ATI,GL_REG_0_ATI,GL_NONE,GL_NONE,GL_CON_0_ATI,GL_NONE,GL_"
        "NONE);",
        "glColorFragmentOp1ATI(GL_MOV_ATI,GL_CON_0_ATI,GL_NONE,GL_NONE,GL_CON_0_ATI,GL_NONE,GL_"
        "NONE);",
        "glColorFragmentOp1ATI(GL_MOV_ATI,GL_REG_32_ATI,GL_NONE,GL_NONE,GL_CON_0_ATI,GL_NONE,GL_"
        "NONE);",
        "glColorFragmentOp1ATI(GL_MOV_ATI,GL_REG_0_ATI,GL_NONE,GL_NONE,GL_TEXTURE0_ARB,GL_NONE,GL_"
        "NONE);",
        "glColorFragmentOp1ATI(GL_MOV_ATI,GL_REG_0_ATI,GL_NONE,GL_NONE,GL_CON_0_ATI,GL_RGB,GL_NONE)"
        ";",
        "glSampleMapATI(GL_REG_0_ATI,GL_CON_0_ATI,GL_SWIZZLE_STR_ATI);",
        "glSampleMapATI(GL_REG_0_ATI,GL_TEXTURE0_ARB,GL_SWIZZLE_RGB_ATI);",
    };
    for (const char* text : failing)
        EXPECT_FALSE(Run(text)) << text;
    EXPECT_TRUE(g_calls.empty());

    // The call is made, then GL refuses it: the file stops there.
    g_GL.SampleMapATI = [](GLuint, GLuint, GLenum) { g_error = GL_INVALID_OPERATION; };
    EXPECT_FALSE(Run(
        std::string("glSampleMapATI(GL_REG_0_ATI,GL_TEXTURE0_ARB,GL_SWIZZLE_STR_ATI);") + kMov));
    EXPECT_TRUE(g_calls.empty());
}

TEST(GPUProgramFileNameTest, NamesWithoutADotTakeTheKindsExtension)
{
    const struct
    {
        bool vertex;
        int kind;
        const char* name;
        const char* file;
    } cases[] = {
        {true, VPRType_ARB, "skin", "skin.vpr"},
        {true, VPRType_CgARB, "skin", "skin.cgv"},
        {true, VPRType_CgNV20, "skin", "skin.cgv"},
        {true, VPRType_CgNV30, "skin", "skin.cgv"},
        {true, VPRType_CgNV40, "skin", "skin"},
        {true, VPRType_GLSlang, "skin", "skin.vert"},
        {false, FPRType_ARB, "water", "water.fpr"},
        {false, FPRType_ATI, "water", "water.fsh"},
        {false, FPRType_ATI, "water.txt", "water.txt"},
        {false, FPRType_CgARB, "water", "water.cgf"},
        {false, FPRType_CgNV30, "water", "water.cgf"},
        {false, FPRType_CgNV40, "water", "water"},
        {false, FPRType_GLSlang, "water", "water.frag"},
        {false, FPRType_nvRC, "water", "water.nvrc"},
    };
    for (const auto& c : cases)
    {
        std::string file = c.vertex ? VertexProgramFileName(c.name, c.kind)
                                    : FragmentProgramFileName(c.name, c.kind);
        EXPECT_EQ(file, c.file) << c.name << " kind " << c.kind;
    }
}
} // namespace
