// Drawing vertex blocks on a live window: the same pixels from memory and from buffer
// objects, contents kept through storage switches and vid_restart, and the GL arrays a
// stream binding switches on and off.
#include "DeviceFixture.h"

#include "gfx/GLExtensions.h"
#include "gfx/IndexBuffer.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexPool.h"

#include <algorithm>
#include <cstring>

namespace
{
using Calls = std::vector<std::string>;
using Pixels = std::vector<unsigned char>;

std::string E(GLenum e)
{
    return std::to_string(e);
}

class VertexPoolDrawTest : public DeviceFixture
{
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        g_RenderDevice = &device;
        ASSERT_TRUE(g_HasVertexBufferObject);
    }
    void TearDown() override
    {
        device.ReleaseVertexBuffer(vb);
        device.ReleaseIndexBuffer(ib);
        g_RenderDevice = nullptr;
        DeviceFixture::TearDown();
    }

    // Four coloured triangles in pixel coordinates, textured with coordinates that the
    // draw does not use.
    void MakeScene()
    {
        vb = device.CreateVertexBuffer(VP_STATIC, VF_POSITION_COLOR_TEX, 12);
        ib = device.CreateIndexBuffer(IK_TRIANGLES, 12);
        ASSERT_TRUE(vb && ib);
        ASSERT_TRUE(vb->Lock(LOCK_WRITE));
        const color4 colours[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}};
        for (int t = 0; t < 4; ++t)
        {
            float x = 20.0f + 150.0f * t, y = 40.0f + 60.0f * t;
            const vector3 corners[3] = {{x, y, 0}, {x + 120, y, 0}, {x + 30, y + 200, 0}};
            for (int k = 0; k < 3; ++k)
            {
                vb->SetPosition(3 * t + k, corners[k]);
                vb->SetColor(3 * t + k, colours[t]);
                vb->SetTexCoord(3 * t + k, 0, vector2(float(k), float(t)));
            }
        }
        vb->Unlock();
        // Indices in reverse triangle order, so a range is not the block's prefix.
        const uint16_t indices[12] = {9, 10, 11, 6, 7, 8, 3, 4, 5, 0, 1, 2};
        ASSERT_TRUE(ib->Lock(LOCK_WRITE));
        ib->SetData(indices);
        ib->Unlock();
    }

    Pixels Draw(int first, int count)
    {
        g_GL.MatrixMode(GL_PROJECTION);
        g_GL.LoadIdentity();
        g_GL.Ortho(0, 640, 0, 480, -1, 1);
        g_GL.MatrixMode(GL_MODELVIEW);
        g_GL.LoadIdentity();
        device.SetDepthTestEnable(false);
        device.SetCullMode(0);
        device.DisableAllTextureUnits();
        g_GL.ClearColor(0, 0, 0, 1);
        g_GL.Clear(GL_COLOR_BUFFER_BIT);
        StreamBinding binding;
        binding.entry[SB_POSITION] = VS_POSITION;
        binding.entry[SB_COLOR] = VS_COLOR;
        vb->GetBubble()->pool->Draw(vb->GetBubble(), ib, &binding, first, count);
        Pixels pixels(640 * 480 * 4);
        g_GL.ReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return pixels;
    }

    void Storage(int vertexObjects, int indexObjects)
    {
        Run("set gl_vb_use_vbo " + std::to_string(vertexObjects));
        Run("set gl_ib_use_vbo " + std::to_string(indexObjects));
        device.Tick(0.0f);
        ASSERT_EQ(vb->GetBubble()->pool->GetBufferObject() != 0, vertexObjects != 0);
        ASSERT_EQ(ib->GetBufferObject() != 0, indexObjects != 0);
    }

    std::vector<float> VertexBytes()
    {
        EXPECT_TRUE(vb->Lock(LOCK_READ));
        std::vector<float> out(vb->GetData(), vb->GetData() + 12 * vb->GetFloatStride());
        vb->Unlock();
        return out;
    }
    std::vector<uint16_t> IndexValues()
    {
        EXPECT_TRUE(ib->Lock(LOCK_READ));
        std::vector<uint16_t> out(ib->GetData(), ib->GetData() + 12);
        ib->Unlock();
        return out;
    }

    CVertexBuffer* vb = nullptr;
    CIndexBuffer* ib = nullptr;
};

size_t Lit(const Pixels& p)
{
    size_t n = 0;
    for (size_t i = 0; i < p.size(); i += 4)
        n += p[i] || p[i + 1] || p[i + 2];
    return n;
}
} // namespace

TEST_F(VertexPoolDrawTest, MemoryAndBufferObjectsDrawTheSamePixels)
{
    MakeScene();
    Pixels whole = Draw(0, -1);
    Pixels range = Draw(3, 6);  // triangles 2 and 1
    Pixels prefix = Draw(0, 3); // triangle 3 alone
    EXPECT_GT(Lit(whole), Lit(range));
    EXPECT_GT(Lit(range), Lit(prefix));
    EXPECT_GT(Lit(prefix), 0u);
    for (auto [v, i] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{0, 1}, std::pair{1, 0}})
    {
        Storage(v, i);
        EXPECT_TRUE(Draw(0, -1) == whole) << v << i;
        EXPECT_TRUE(Draw(3, 6) == range) << v << i;
        EXPECT_TRUE(Draw(0, 3) == prefix) << v << i;
        EXPECT_TRUE(Draw(0, 12) == whole) << v << i;
        // A range past the end stops at it.
        EXPECT_TRUE(Draw(3, 100) == Draw(3, 9)) << v << i;
    }
}

TEST_F(VertexPoolDrawTest, ContentsSurviveStorageSwitchesAndModeChanges)
{
    MakeScene();
    std::vector<float> vertices = VertexBytes();
    std::vector<uint16_t> indices = IndexValues();
    Pixels whole = Draw(0, -1);
    auto same = [&](const char* after)
    {
        EXPECT_EQ(VertexBytes(), vertices) << after;
        EXPECT_EQ(IndexValues(), indices) << after;
    };
    auto modes = [&]
    {
        return std::count_if(log.lines.begin(), log.lines.end(),
                             [](const std::string& line)
                             { return line.find("...video mode set to") != std::string::npos; });
    };
    long before = modes();
    Storage(0, 1);
    same("vertices to memory, indices to a buffer object");
    Storage(1, 0);
    same("and back");
    for (auto [v, i] : {std::pair{1, 1}, std::pair{0, 0}})
    {
        Storage(v, i);
        Run("set vid_bitdepth 16");
        Run("vid_restart");
        same("a 16-bit window");
        Run("set vid_bitdepth 32");
        Run("vid_restart");
        same("a 32-bit window again");
        EXPECT_EQ(vb->GetBubble()->pool->GetBufferObject() != 0, v != 0);
        EXPECT_EQ(ib->GetBufferObject() != 0, i != 0);
        EXPECT_TRUE(Draw(0, -1) == whole) << v << i;
    }
    EXPECT_EQ(modes(), before + 4) << "each vid_restart made a new window";
    EXPECT_FALSE(LogHas("Failed to validate"));
}

TEST_F(VertexPoolDrawTest, StreamsTheFormatLacksAreSwitchedOff)
{
    // Positions only; the binding asks for normals, colours, texture set 0 on unit 0 and
    // object-linear coordinates on unit 1.
    vb = device.CreateVertexBuffer(VP_DYNAMIC, VF_POSITION, 3);
    ib = device.CreateIndexBuffer(IK_TRIANGLES, 3);
    ASSERT_TRUE(vb && ib);
    StreamBinding binding;
    binding.entry[SB_POSITION] = VS_POSITION;
    binding.entry[SB_NORMAL] = VS_NORMAL;
    binding.entry[SB_COLOR] = VS_COLOR;
    binding.entry[SB_TEXTURE_UNIT0] = VS_TEXCOORD0;
    binding.entry[SB_TEXTURE_UNIT0 + 1] = STREAM_TEXGEN_OBJECT_LINEAR;
    GLRecorder gl;
    vb->GetBubble()->pool->Draw(vb->GetBubble(), ib, &binding, 0, -1);
    Calls calls = gl.Take();
    auto draw = std::find_if(calls.begin(), calls.end(),
                             [](const std::string& c) { return c.rfind("DrawElements(", 0) == 0; });
    ASSERT_NE(draw, calls.end());
    Calls before(calls.begin(), draw), after(draw + 1, calls.end());
    auto has = [](const Calls& list, const std::string& call)
    { return std::find(list.begin(), list.end(), call) != list.end(); };
    auto any = [](const Calls& list, const std::string& prefix)
    {
        return std::any_of(list.begin(), list.end(),
                           [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    };
    EXPECT_TRUE(has(before, "DisableClientState(" + E(GL_NORMAL_ARRAY) + ")"));
    EXPECT_TRUE(has(before, "DisableClientState(" + E(GL_COLOR_ARRAY) + ")"));
    EXPECT_TRUE(has(before, "VertexPointer(3," + E(GL_FLOAT) + ",12,p)"));
    EXPECT_TRUE(has(before, "EnableClientState(" + E(GL_VERTEX_ARRAY) + ")"));
    // Unit 0 keeps its arrays while the draw binds; unit 1 generates coordinates.
    EXPECT_FALSE(any(before, "TexCoordPointer("));
    EXPECT_FALSE(any(before, "ClientActiveTextureARB("));
    EXPECT_TRUE(has(before, "ActiveTextureARB(" + E(GL_TEXTURE1) + ")"));
    EXPECT_TRUE(has(before, "TexGeni(" + E(GL_S) + "," + E(GL_TEXTURE_GEN_MODE) + "," +
                                E(GL_OBJECT_LINEAR) + ")"));
    // Clean-up switches off every array the binding names, unit by unit.
    EXPECT_EQ(after, (Calls{"DisableClientState(" + E(GL_VERTEX_ARRAY) + ")",
                            "DisableClientState(" + E(GL_NORMAL_ARRAY) + ")",
                            "DisableClientState(" + E(GL_COLOR_ARRAY) + ")",
                            "ClientActiveTextureARB(" + E(GL_TEXTURE0) + ")",
                            "DisableClientState(" + E(GL_TEXTURE_COORD_ARRAY) + ")",
                            "ClientActiveTextureARB(" + E(GL_TEXTURE1) + ")",
                            "DisableClientState(" + E(GL_TEXTURE_COORD_ARRAY) + ")"}));
    GLint mode = 0;
    glActiveTextureARB(GL_TEXTURE1);
    glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode);
    EXPECT_EQ(mode, GL_OBJECT_LINEAR);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
    glActiveTextureARB(GL_TEXTURE0);
}

TEST_F(VertexPoolDrawTest, WithoutABindingOnlyPositionsAreDrawn)
{
    // A format without positions still issues its draw, with the vertex array off.
    vb = device.CreateVertexBuffer(VP_STATIC, StreamBit(VS_NORMAL), 3);
    ib = device.CreateIndexBuffer(IK_TRIANGLES, 3);
    ASSERT_TRUE(vb && ib);
    CVertexBubble* bubble = vb->GetBubble();
    GLRecorder gl;
    bubble->pool->Draw(bubble, ib, nullptr, 0, -1);
    const std::string off = "DisableClientState(" + E(GL_VERTEX_ARRAY) + ")";
    EXPECT_EQ(gl.Take(),
              (Calls{"BindBufferARB(" + E(GL_ARRAY_BUFFER) + "," +
                         std::to_string(bubble->pool->GetBufferObject()) + ")",
                     off, "DrawElements(" + E(GL_TRIANGLES) + ",3," + E(GL_UNSIGNED_SHORT) + ",p)",
                     off}));

    // Without an index buffer the block's vertices draw as a triangle list.
    CVertexBuffer* second = device.CreateVertexBuffer(VP_STATIC, VF_POSITION, 6);
    CVertexBuffer* third = device.CreateVertexBuffer(VP_STATIC, VF_POSITION, 6);
    ASSERT_TRUE(second && third);
    third->GetBubble()->pool->Draw(third->GetBubble(), nullptr, nullptr, 0, -1);
    Calls calls = gl.Take();
    EXPECT_TRUE(std::find(calls.begin(), calls.end(),
                          "DrawArrays(" + E(GL_TRIANGLES) + "," +
                              std::to_string(third->GetBubble()->first) + ",6)") != calls.end());
    device.ReleaseVertexBuffer(second);
    device.ReleaseVertexBuffer(third);
}

namespace
{
std::vector<std::string> s_exitRequests;
void RecordExit(const char* message, const char* source, int line)
{
    s_exitRequests.push_back(std::string(message) + "|" + source + "|" + std::to_string(line));
}
void* MapFails(GLenum, GLenum)
{
    return nullptr;
}
} // namespace

TEST_F(VertexPoolDrawTest, AMappingThatFailsIsReported)
{
    MakeScene();
    Storage(1, 1);
    GLDispatch saved = g_GL;
    g_GL.MapBufferARB = MapFails;
    // Locks fail and leave the buffers unlocked.
    EXPECT_FALSE(vb->Lock(LOCK_READ));
    EXPECT_EQ(vb->GetLockCount(), 0);
    EXPECT_EQ(vb->GetData(), nullptr);
    EXPECT_FALSE(ib->Lock(LOCK_WRITE));
    EXPECT_FALSE(ib->IsLocked());
    // An index buffer that cannot come back to memory before a mode change cannot be
    // restored after it: the engine is asked to exit.
    s_exitRequests.clear();
    SetRequestExitHandler(RecordExit);
    Run("set vid_bitdepth 16");
    Run("vid_restart");
    SetRequestExitHandler(nullptr);
    g_GL = saved;
    EXPECT_EQ(s_exitRequests, std::vector<std::string>{
                                  "Failed to validate index buffer\n|..\\gfx\\RenderDevice|1902"});
    // The new size is announced all the same.
    EXPECT_EQ(queued.lines, std::vector<std::string>{"vidreschanged"});
}
