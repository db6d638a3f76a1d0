// GPU programs on a real GL context (Xvfb and llvmpipe): each kind loaded through the
// resource manager draws a quad whose colour, read back, is the constant set through
// SetConstant; the binding protocol as seen through the GL table; the failures of Cg,
// register combiners and bad files; everything again after a video mode change.
#include "DeviceFixture.h"

#include "common/ResourceManager.h"
#include "gfx/GLExtensions.h"
#include "gfx/GPUProgram.h"
#include "gfx/GPUProgramFactory.h"

#include <algorithm>

namespace
{
// Each of the constant programs outputs program.local[0] and ignores the incoming colour. The quad
// is drawn in white, so an expected colour can only come from SetConstant with index 0.
const char* const kConstantFP =
    "!!ARBfp1.0\nPARAM c = program.local[0];\nMOV result.color, c;\nEND\n";
// The same program reading local 1. It gives the switching test a second ARB program that is a
// different file and therefore a different object.
const char* const kConstantFP2 =
    "!!ARBfp1.0\nPARAM c = program.local[1];\nMOV result.color, c;\nEND\n";
// An enabled ARB vertex program replaces the fixed-function transform, so the four dot products
// with the rows of state.matrix.mvp must place the vertices themselves. Without them the window
// coordinates passed to glVertex2f would be taken as clip coordinates.
const char* const kPassVP = "!!ARBvp1.0\nDP4 result.position.x, state.matrix.mvp.row[0], "
                            "vertex.position;\nDP4 result.position.y, state.matrix.mvp.row[1], "
                            "vertex.position;\nDP4 result.position.z, state.matrix.mvp.row[2], "
                            "vertex.position;\nDP4 result.position.w, state.matrix.mvp.row[3], "
                            "vertex.position;\nMOV result.color, vertex.color;\nEND\n";
// The text spells out ATI_fragment_shader calls, which are read when the file loads. Colour and
// alpha need separate ops, and the alpha op has no destination mask, hence seven arguments against
// six. The comment line and the CRLF endings check that the parser accepts both.
const char* const kConstantFsh =
    "# colour and alpha from constant 0\r\n"
    "glColorFragmentOp1ATI(GL_MOV_ATI, GL_REG_0_ATI, GL_NONE, GL_NONE,\r\n"
    "                      GL_CON_0_ATI, GL_NONE, GL_NONE);\r\n"
    "glAlphaFragmentOp1ATI(GL_MOV_ATI, GL_REG_0_ATI, GL_NONE, GL_CON_0_ATI, GL_NONE, GL_NONE);\r\n"
    "END;\r\n";
const char* const kVert = "void main() { gl_Position = ftransform(); }\n";
// The uniform's name matters: SetConstant reaches it by the string "color", not by an index.
const char* const kFrag = "uniform vec4 color;\nvoid main() { gl_FragColor = color; }\n";

// The channels are ints, so the differences taken by EXPECT_NEAR can't wrap as bytes would. Alpha
// is read back but dropped.
struct Pixel
{
    int r, g, b;
};

class GPUProgramTest : public DeviceFixture
{
protected:
    // The globals are set before the program kinds are registered, and the files are written
    // before any test asks the manager for them. The base SetUp comes first because it prepares
    // the device that g_RenderDevice points to.
    void SetUp() override
    {
        DeviceFixture::SetUp();
        g_RenderDevice = &device;
        g_ResourceManager = &manager;
        RegisterProgramResources(&manager);
        dir.MakeDir("gfxprogs");
        Write("constant.fpr", kConstantFP);
        Write("constant2.fpr", kConstantFP2);
        Write("pass.vpr", kPassVP);
        Write("constant.fsh", kConstantFsh);
        Write("flat.vert", kVert);
        Write("flat.frag", kFrag);
    }
    // Undoes SetUp in reverse. Everything is unbound before DeleteAll so that the device holds no
    // pointer to a program being deleted, and the GL work is finished before the base TearDown.
    void TearDown() override
    {
        device.BindShader(nullptr);
        device.BindVertexProgram(nullptr);
        device.BindFragmentProgram(nullptr);
        manager.DeleteAll();
        UnregisterProgramResources(&manager);
        g_ResourceManager = nullptr;
        g_RenderDevice = nullptr;
        DeviceFixture::TearDown();
    }
    void Write(const std::string& name, const std::string& text)
    {
        dir.WriteFile("gfxprogs/" + name, text);
    }
    // The cast relies on the name and kind belonging to a vertex program. A failed load comes back
    // as null, which the tests compare against directly.
    CVertexProgram* Vertex(const char* name, int kind)
    {
        return static_cast<CVertexProgram*>(manager.LoadVertexProgram(nullptr, name, kind, 0));
    }
    CFragmentProgram* Fragment(const char* name, int kind)
    {
        return static_cast<CFragmentProgram*>(manager.LoadFragmentProgram(nullptr, name, kind));
    }
    // A window-filling quad drawn with the object current; the centre pixel read back.
    Pixel Draw(CGPUProgramObject* object)
    {
        device.Begin2D();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        // Binds the object even if the caller already has. The callers set constants first, so a
        // drawn colour also shows that the value survived being bound again.
        device.BindShader(object);
        glColor4f(1, 1, 1, 1);
        glBegin(GL_QUADS);
        glVertex2f(0, 0);
        glVertex2f(float(device.GetWidth()), 0);
        glVertex2f(float(device.GetWidth()), float(device.GetHeight()));
        glVertex2f(0, float(device.GetHeight()));
        glEnd();
        // Starts at zero so that a failed read gives black instead of stack contents. Only the
        // centre is sampled, well away from the edges of the quad.
        unsigned char rgba[4] = {};
        glReadPixels(device.GetWidth() / 2, device.GetHeight() / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                     rgba);
        // Leaves no object current, so that the next Draw has to bind its own and can't pass on
        // what the previous one left.
        device.BindShader(nullptr);
        return {rgba[0], rgba[1], rgba[2]};
    }
    // The tolerance of 2 in 255 allows for rounding in the framebuffer and still separates the
    // test colours, which differ by 255 in two channels.
    static void ExpectPixel(const Pixel& p, int r, int g, int b)
    {
        EXPECT_NEAR(p.r, r, 2);
        EXPECT_NEAR(p.g, g, 2);
        EXPECT_NEAR(p.b, b, 2);
    }
    size_t Count(const std::vector<std::string>& calls, const std::string& call)
    {
        return size_t(std::count(calls.begin(), calls.end(), call));
    }

    CResourceManager manager;
};

// Pure primaries, one for each program kind: ARB is given green, ATI blue and GLSL red. If one
// kind's program or constant leaks into another's draw, the wrong channel lights up.
const float kRed[4] = {1.0f, 0.0f, 0.0f, 1.0f};
const float kGreen[4] = {0.0f, 1.0f, 0.0f, 1.0f};
const float kBlue[4] = {0.0f, 0.0f, 1.0f, 1.0f};

TEST_F(GPUProgramTest, EachKindDrawsTheConstantItWasGiven)
{
    // The test fails, not skips, when the context lacks one of the three program kinds.
    ASSERT_TRUE(g_HasFragmentProgram && g_HasATIFragmentShader && device.HasGLSL());

    CGPUProgramObjectStandardGL arb;
    arb.vertexProgram = Vertex("pass.vpr", VPRType_ARB);
    arb.fragmentProgram = Fragment("constant.fpr", FPRType_ARB);
    ASSERT_NE(arb.vertexProgram, nullptr);
    ASSERT_NE(arb.fragmentProgram, nullptr);
    // Bound before SetConstant because ARB local parameters belong to the program that is current
    // when they are set. The GLSL object below needs the same order, since glUniform acts on the
    // current program object.
    device.BindShader(&arb);
    arb.fragmentProgram->SetConstant(kGreen, 0, nullptr);
    ExpectPixel(Draw(&arb), 0, 255, 0);

    CGPUProgramObjectStandardGL ati;
    ati.fragmentProgram = Fragment("constant.fsh", FPRType_ATI);
    ASSERT_NE(ati.fragmentProgram, nullptr) << "the .fsh file failed to load";
    device.BindShader(&ati);
    ati.fragmentProgram->SetConstant(kBlue, 0, nullptr);
    ExpectPixel(Draw(&ati), 0, 0, 255);

    CGPUProgramObjectGL2 glsl;
    glsl.vertexProgram = Vertex("flat.vert", VPRType_GLSlang);
    glsl.fragmentProgram = Fragment("flat.frag", FPRType_GLSlang);
    ASSERT_NE(glsl.fragmentProgram, nullptr);
    // Linking needs both shaders assigned, and a uniform has a location only in a linked program,
    // so Link comes before the bind and SetConstant.
    ASSERT_TRUE(glsl.Link());
    device.BindShader(&glsl);
    // Index 7 matches nothing in the shader. The draw still turns red, so for GLSL the name
    // decides and the index has no say; the mode change test passes 0 for the same uniform.
    glsl.fragmentProgram->SetConstant(kRed, 7, "color");
    ExpectPixel(Draw(&glsl), 255, 0, 0);

    // Back to the ARB object after the GLSL one: the program object must not linger.
    ExpectPixel(Draw(&arb), 0, 255, 0);
}

// Two loads of one name return one object with a count of 2. Releasing through b lowers the count
// seen through a, and a stays valid because its own reference remains; DeleteAll in TearDown
// clears that one.
TEST_F(GPUProgramTest, ProgramsAreSharedByName)
{
    CFragmentProgram* a = Fragment("constant.fpr", FPRType_ARB);
    CFragmentProgram* b = Fragment("constant.fpr", FPRType_ARB);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->refCount, 2);
    manager.ReleaseFragmentProgram(b);
    EXPECT_EQ(a->refCount, 1);
}

TEST_F(GPUProgramTest, SwitchingWithinAKindNeverDisablesTheStage)
{
    CFragmentProgram* first = Fragment("constant.fpr", FPRType_ARB);
    CFragmentProgram* second = Fragment("constant2.fpr", FPRType_ARB);
    CFragmentProgram* ati = Fragment("constant.fsh", FPRType_ATI);
    ASSERT_TRUE(first && second && ati);

    // Created after the three loads, so that the GL calls made while loading aren't counted.
    GLRecorder recorder;
    device.BindFragmentProgram(first);
    device.BindFragmentProgram(second);
    device.BindFragmentProgram(second);
    device.BindFragmentProgram(first);
    std::vector<std::string> calls = recorder.Take();
    // Trace: binding first gives an enable and a bind, second gives a bind, second again gives
    // nothing, and first gives a bind. That makes four calls with no disable between programs of
    // one kind.
    EXPECT_EQ(Count(calls, "Enable(" + std::to_string(GL_FRAGMENT_PROGRAM_ARB) + ")"), 1u);
    EXPECT_EQ(Count(calls, "Disable(" + std::to_string(GL_FRAGMENT_PROGRAM_ARB) + ")"), 0u);
    EXPECT_EQ(calls.size(), 4u); // one enable, three binds: the repeat made no call

    device.BindFragmentProgram(ati);
    calls = recorder.Take();
    // Guards the three index accesses below. Take has emptied the recorder, so index 0 is the
    // first call of the switch to ATI. The old stage must be disabled before the new one is
    // enabled.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "Disable(" + std::to_string(GL_FRAGMENT_PROGRAM_ARB) + ")");
    EXPECT_EQ(calls[1], "Enable(" + std::to_string(GL_FRAGMENT_SHADER_ATI) + ")");
    // Only the prefix is compared, because the shader's number is chosen by GL.
    EXPECT_EQ(calls[2].rfind("BindFragmentShaderATI(", 0), 0u);

    device.BindFragmentProgram(nullptr);
    calls = recorder.Take();
    // The whole list is compared: unbinding costs one disable and no bind of program zero.
    EXPECT_EQ(calls, (std::vector<std::string>{"Disable(" + std::to_string(GL_FRAGMENT_SHADER_ATI) +
                                               ")"}));
    EXPECT_EQ(device.GetRenderState()->fragmentProgram, nullptr);
}

TEST_F(GPUProgramTest, ACompileErrorGoesToTheLogOnly)
{
    Write("broken.frag", "void main() { gl_FragColor = undefined_thing; }\n");
    // Emptied so that the console check below sees only what this load prints.
    console.text.clear();
    EXPECT_EQ(Fragment("broken.frag", FPRType_GLSlang), nullptr);
    EXPECT_TRUE(LogHas("GLSlang fragment shader error: "));
    EXPECT_EQ(console.text.find("GLSlang"), std::string::npos) << console.text;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GPUProgramTest, LinkWithoutProgramsMakesNoProgramObject)
{
    CGPUProgramObjectGL2 empty;
    GLRecorder recorder;
    // Link has to find the missing programs before it creates anything in GL; otherwise each
    // failed call would leave a program object behind.
    EXPECT_FALSE(empty.Link());
    EXPECT_EQ(Count(recorder.Take(), "CreateProgramObjectARB()"), 0u);
    EXPECT_EQ(empty.programObject, 0u);
    EXPECT_FALSE(empty.linked);
}

TEST_F(GPUProgramTest, BadFilesFailAndLeaveNothingBound)
{
    std::string vp = kPassVP;
    Write("cut.vpr", vp.substr(0, vp.size() / 2));
    // The length is given because the text contains zero bytes, at which a plain C string would
    // end; 12 takes in the literal's own terminator. The literal is split after \x7f because the E
    // of ELF would otherwise be read as another hex digit.
    Write("binary.fpr", std::string("\x7f"
                                    "ELF\x02\x01\x01\0\0\xff\xfe",
                                    12));
    Write("cut.frag", "uniform vec4 color;\nvoid main() { gl_FragColor = ");
    Write("binary.vert", std::string("\0\x13\xff\x80 garbage", 12));
    Write("empty.fpr", "");
    EXPECT_EQ(Vertex("cut.vpr", VPRType_ARB), nullptr);
    EXPECT_EQ(Fragment("binary.fpr", FPRType_ARB), nullptr);
    EXPECT_EQ(Fragment("empty.fpr", FPRType_ARB), nullptr);
    EXPECT_EQ(Fragment("cut.frag", FPRType_GLSlang), nullptr);
    EXPECT_EQ(Vertex("binary.vert", VPRType_GLSlang), nullptr);
    EXPECT_EQ(Fragment("missing.fsh", FPRType_ATI), nullptr);
    // The call stops after three arguments and is never closed, so the parser must reject it
    // although the function name and the END are there.
    Write("cut.fsh", "glColorFragmentOp1ATI(GL_MOV_ATI, GL_REG_0_ATI, GL_NONE; END;");
    EXPECT_EQ(Fragment("cut.fsh", FPRType_ATI), nullptr);

    EXPECT_EQ(device.GetRenderState()->vertexProgram, nullptr);
    EXPECT_EQ(device.GetRenderState()->fragmentProgram, nullptr);
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
    EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
    EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_SHADER_ATI));
    // Starts at -1 so that a query which writes nothing can't pass for program 0.
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GPUProgramTest, CgAndRegisterCombinersFailCleanly)
{
    EXPECT_EQ(device.GetCgContext(), nullptr);
    // Real files exist under each requested name, so the failures below come from the missing Cg
    // context and not from a missing file.
    Write("skin.cgv", "float4 main() : POSITION { return 0; }");
    Write("skin", "float4 main() : POSITION { return 0; }");
    Write("tint.cgf", "float4 main() : COLOR { return 1; }");
    Write("tint", "float4 main() : COLOR { return 1; }");
    for (int kind : {VPRType_CgARB, VPRType_CgNV20, VPRType_CgNV30})
        EXPECT_EQ(Vertex("skin.cgv", kind), nullptr) << kind;
    EXPECT_EQ(Vertex("skin", VPRType_CgNV40), nullptr);
    for (int kind : {FPRType_CgARB, FPRType_CgNV20, FPRType_CgNV30})
        EXPECT_EQ(Fragment("tint.cgf", kind), nullptr) << kind;
    EXPECT_EQ(Fragment("tint", FPRType_CgNV40), nullptr);

    Write("combine.nvrc", "!!RC1.0\nout.rgb = tex0;\n");
    // Log and console are cleared after the Cg failures, so that the counts below cover the
    // combiner load alone.
    log.lines.clear();
    console.text.clear();
    GLRecorder recorder;
    EXPECT_EQ(Fragment("combine.nvrc", FPRType_nvRC), nullptr);
    std::vector<std::string> calls = recorder.Take();
    // The load makes a display list before it learns that the text is bad, so the failure path has
    // to delete it again: one GenLists call, one DeleteLists call.
    EXPECT_EQ(Count(calls, "GenLists(1)"), 1u);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& c) { return c.rfind("DeleteLists(", 0) == 0; }),
              1)
        << "the failed load's display list was left behind";
    size_t logged = size_t(std::count_if(
        log.lines.begin(), log.lines.end(),
        [](const std::string& l) { return l.find("nvparse error: ") != std::string::npos; }));
    EXPECT_EQ(logged, 1u);
    size_t first = console.text.find("nvparse error: ");
    ASSERT_NE(first, std::string::npos);
    // Searching on from just past the first hit proves that the console, like the log, got the
    // message once.
    EXPECT_EQ(console.text.find("nvparse error: ", first + 1), std::string::npos);
}

TEST_F(GPUProgramTest, ProgramsBindAndDrawTheSameAfterAVideoModeChange)
{
    CGPUProgramObjectStandardGL arb;
    arb.vertexProgram = Vertex("pass.vpr", VPRType_ARB);
    arb.fragmentProgram = Fragment("constant.fpr", FPRType_ARB);
    CGPUProgramObjectStandardGL ati;
    ati.fragmentProgram = Fragment("constant.fsh", FPRType_ATI);
    CGPUProgramObjectGL2 glsl;
    glsl.vertexProgram = Vertex("flat.vert", VPRType_GLSlang);
    glsl.fragmentProgram = Fragment("flat.frag", FPRType_GLSlang);
    ASSERT_TRUE(arb.fragmentProgram && ati.fragmentProgram && glsl.fragmentProgram);
    ASSERT_TRUE(glsl.Link());
    // No constant has been set yet, and ARB local parameters start at zero, so the quad is black.
    ExpectPixel(Draw(&arb), 0, 0, 0);

    SetVar("vid_res", "800x600");
    // The restart takes up the new vid_res. The test neither reloads nor links anything
    // afterwards, so the same program pointers and the linked object must work in the new mode.
    // Only the constants are set again.
    Run("vid_restart");
    ASSERT_TRUE(LogHas("video mode set to"));

    device.BindShader(&arb);
    arb.fragmentProgram->SetConstant(kGreen, 0, nullptr);
    ExpectPixel(Draw(&arb), 0, 255, 0);
    device.BindShader(&ati);
    ati.fragmentProgram->SetConstant(kBlue, 0, nullptr);
    ExpectPixel(Draw(&ati), 0, 0, 255);
    device.BindShader(&glsl);
    glsl.fragmentProgram->SetConstant(kRed, 0, "color");
    ExpectPixel(Draw(&glsl), 255, 0, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GPUProgramTest, ProgramObjectsReleaseTheirPrograms)
{
    // Allocated on the heap so that the test decides when the destructor runs.
    auto* object = new CGPUProgramObjectStandardGL;
    object->fragmentProgram = Fragment("constant.fpr", FPRType_ARB);
    CFragmentProgram* program = object->fragmentProgram;
    Fragment("constant.fpr", FPRType_ARB); // a second holder keeps it listed
    ASSERT_EQ(program->refCount, 2);
    device.BindShader(object);
    EXPECT_EQ(device.GetRenderState()->fragmentProgram, program);
    // The destructor gives back the object's one reference, taking the count from 2 to 1. The
    // second load above keeps the program alive, so reading refCount through the pointer is still
    // valid.
    delete object; // current when deleted: the device lets go of it first
    EXPECT_EQ(program->refCount, 1);
    EXPECT_EQ(device.GetRenderState()->programObject, nullptr);
    EXPECT_EQ(device.GetRenderState()->fragmentProgram, nullptr);
}
} // namespace
