// The particle system's drawing on a real window: the corners, texture coordinates and
// colours it writes into its vertex buffer, and the pixels its blending leaves.
#include "PSysWindow.h"

#include "fx/ParticleEmitter.h"
#include "gfx/RenderPass.h"
#include "gfx/Shader.h"
#include "gfx/VertexBuffer.h"

#include <cmath>

namespace
{
struct Vertex
{
    vector3 position;
    vector2 uv;
    float alpha;
};

// The first n vertices of a system's buffer, read back from the GL buffer.
std::vector<Vertex> ReadVertices(CParticleSystem& system, int n)
{
    std::vector<Vertex> out;
    CVertexBuffer* vb = system.GetVertexBuffer();
    EXPECT_TRUE(vb && vb->Lock(LOCK_READ));
    if (!vb || !vb->GetData())
        return out;
    for (int i = 0; i < n; ++i)
    {
        const float* colour = vb->GetData() + i * vb->GetFloatStride() + vb->GetOffset(VS_COLOR);
        out.push_back({vb->GetPosition(i), vb->GetTexCoord(i, 0), colour[3]});
    }
    vb->Unlock();
    return out;
}

CParticle At(const vector3& position, float size)
{
    CParticle p;
    p.position = position;
    p.size = size;
    return p;
}

void Place(CParticleSystem& system, const std::vector<CParticle>& particles)
{
    for (size_t i = 0; i < particles.size(); ++i)
        system.store[i] = particles[i];
    system.liveCount = static_cast<int>(particles.size());
}

void ExpectNear(const vector3& got, const vector3& want, const char* what, int k)
{
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what << " corner " << k;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what << " corner " << k;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what << " corner " << k;
}

// Counts the indexed draws the GL receives while it lives.
struct DrawCounter
{
    static inline int calls = 0;
    static inline int indices = 0;
    DrawCounter() : saved(g_GL.DrawElements)
    {
        calls = indices = 0;
        g_GL.DrawElements = [](GLenum mode, GLsizei count, GLenum type, const void* data)
        {
            ++calls;
            indices += count;
            glDrawElements(mode, count, type, data);
        };
    }
    ~DrawCounter() { g_GL.DrawElements = saved; }
    decltype(g_GL.DrawElements) saved;
};
} // namespace

TEST_F(PSysWindow, QuadCornersFollowTheOrientation)
{
    struct Case
    {
        const char* name;
        int orientation;
        vector3 velocity;
        float size;
        vector3 offsets[4]; // corner - centre
    } cases[] = {
        {"View",
         PSYS_ORIENT_VIEW,
         {0, 0, 1},
         0.5f,
         {{0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}}},
        {"outside the table",
         7,
         {0, 0, 1},
         0.5f,
         {{0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}}},
        // Moving along +z: right (-1, 0, 0), and forward x right = (0, -1, 0).
        {"Aimed",
         PSYS_ORIENT_AIMED,
         {0, 0, 5},
         1.0f,
         {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}},
        {"X axis",
         PSYS_ORIENT_X,
         {0, 0, 1},
         2.0f,
         {{0, 2, -2}, {0, 2, 2}, {0, -2, 2}, {0, -2, -2}}},
        {"Y axis",
         PSYS_ORIENT_Y,
         {0, 0, 1},
         2.0f,
         {{2, 0, -2}, {-2, 0, -2}, {-2, 0, 2}, {2, 0, 2}}},
        {"Z axis",
         PSYS_ORIENT_Z,
         {0, 0, 1},
         2.0f,
         {{2, 2, 0}, {-2, 2, 0}, {-2, -2, 0}, {2, -2, 0}}},
    };
    CParticleSystem& system = MakeSystem(4, true);
    const vector3 centre(1.0f, 2.0f, 3.0f);
    for (const Case& c : cases)
    {
        system.particlesOrientation = c.orientation;
        CParticle p = At(centre, c.size);
        p.velocity = c.velocity;
        Place(system, {p});
        system.DrawQuads();
        const std::vector<Vertex> v = ReadVertices(system, 4);
        ASSERT_EQ(v.size(), 4u);
        for (int k = 0; k < 4; ++k)
            ExpectNear(v[size_t(k)].position, centre + c.offsets[k], c.name, k);
    }

    // At rest "Aimed" faces as if moving along +y: the quad lies across y, a square of
    // half-diagonal size * sqrt(2).
    system.particlesOrientation = PSYS_ORIENT_AIMED;
    CParticle still = At(centre, 1.5f);
    still.velocity = vector3(0.0f, 0.0f, 0.0f);
    Place(system, {still});
    system.DrawQuads();
    const std::vector<Vertex> v = ReadVertices(system, 4);
    ASSERT_EQ(v.size(), 4u);
    for (int k = 0; k < 4; ++k)
    {
        // The angles pass through degrees: a little off the exact plane.
        EXPECT_NEAR(v[size_t(k)].position.y, centre.y, 1e-3f) << k;
        EXPECT_NEAR((v[size_t(k)].position - centre).len(), 1.5f * std::sqrt(2.0f), 1e-4f) << k;
    }
    EXPECT_NEAR((v[0].position - v[2].position).len(), 2.0f * 1.5f * std::sqrt(2.0f), 1e-4f);
}

TEST_F(PSysWindow, TextureCoordinatesTurnWithTheParticleAngle)
{
    CParticleSystem& system = MakeSystem(2, true);
    CParticle straight = At(vector3(0, 0, 0), 1.0f);
    CParticle turned = straight;
    turned.angle = 90.0f;
    Place(system, {straight, turned});
    system.DrawQuads();
    const std::vector<Vertex> v = ReadVertices(system, 8);
    ASSERT_EQ(v.size(), 8u);
    const vector2 corners[4] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
    for (int k = 0; k < 4; ++k)
    {
        // Exactly the corner coordinates at angle 0.
        EXPECT_EQ(v[size_t(k)].uv.x, corners[k].x) << k;
        EXPECT_EQ(v[size_t(k)].uv.y, corners[k].y) << k;
        // A quarter turn about (0.5, 0.5): each corner takes the next one's coordinates.
        EXPECT_NEAR(v[size_t(4 + k)].uv.x, corners[(k + 1) % 4].x, 1e-5f) << k;
        EXPECT_NEAR(v[size_t(4 + k)].uv.y, corners[(k + 1) % 4].y, 1e-5f) << k;
    }
}

TEST_F(PSysWindow, QuadsDrawInOneIndexedDrawAndRestoreCulling)
{
    CParticleSystem& system = MakeSystem(8, true);
    Place(system, {At({0, 0, 0}, 1), At({1, 0, 0}, 1), At({2, 0, 0}, 1)});
    device.SetCullMode(0);
    {
        DrawCounter counter;
        system.Render();
        EXPECT_EQ(DrawCounter::calls, 1);
        EXPECT_EQ(DrawCounter::indices, 12);
    }
    EXPECT_EQ(system.drawnPolygons, 3);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));

    // Without live particles nothing is drawn and no state changes.
    system.liveCount = 0;
    device.SetCullMode(0);
    {
        DrawCounter counter;
        system.Render();
        EXPECT_EQ(DrawCounter::calls, 0);
    }
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(system.drawnPolygons, 0);
}

// A shader with a technique of that many passes draws once per pass; a shader that
// cannot begin (no technique) leaves the drawing to the fixed function.
TEST_F(PSysWindow, AShaderDrawsOncePerPassOfItsTechnique)
{
    struct Case
    {
        int passes; // -1: no technique
        int draws;
    } cases[] = {{2, 2}, {1, 1}, {-1, 1}};
    for (const Case& c : cases)
    {
        CParticleSystem& system = MakeSystem(4, true);
        Place(system, {At({0, 0, 0}, 1), At({1, 0, 0}, 1), At({2, 0, 0}, 1)});
        CShader shader;
        shader.material = &system.material;
        ASSERT_TRUE(shader.BeginDefinition());
        if (c.passes >= 0)
        {
            CShaderTechnique* t = shader.BeginNewTechnique("particles", c.passes);
            ASSERT_NE(t, nullptr);
            for (int i = 0; i < c.passes; ++i)
            {
                t->BeginRenderPass(i);
                t->SetVertexAttribSource(VAttrib_Position, VAttribSrc_Position);
                t->EndRenderPass();
            }
            shader.EndTechnique();
        }
        shader.EndDefinition();
        if (c.passes >= 0)
            ASSERT_TRUE(shader.SetActiveTechnique("particles"));
        system.material.shader = &shader;
        {
            DrawCounter counter;
            system.DrawQuads();
            EXPECT_EQ(DrawCounter::calls, c.draws) << c.passes;
            EXPECT_EQ(DrawCounter::indices, 12 * c.draws) << c.passes;
        }
        EXPECT_FALSE(shader.begun) << c.passes;
        system.material.shader = nullptr;
        device.BindShader(nullptr);
    }
}

// A particle of colour 0.2 and alpha 0.5 over grey 0.5: additive gives 0.5 + 0.2 * a,
// alpha blending 0.5 * (1 - a) + 0.2 * a; a curve at 0.5 halves a for quads only.
TEST_F(PSysWindow, BlendingFollowsTransparencyAndTheCurveScalesQuadsOnly)
{
    struct Case
    {
        const char* name;
        bool textured;
        bool transparent;
        bool curve;
        float expected;
    } cases[] = {
        {"additive quads", true, true, false, 0.5f + 0.2f * 0.5f},
        {"alpha-blended quads", true, false, false, 0.5f * 0.5f + 0.2f * 0.5f},
        {"quads under the curve", true, true, true, 0.5f + 0.2f * 0.25f},
        {"points, not transparent", false, false, false, 0.5f + 0.2f * 0.5f},
        {"points under the curve", false, true, true, 0.5f + 0.2f * 0.5f},
    };
    for (const Case& c : cases)
    {
        CParticleSystem& system = MakeSystem(1, c.textured);
        system.transparent = c.transparent ? 1 : 0;
        if (c.curve)
        {
            system.material.transparency = 1;
            system.material.SetTransIpolValue(0.5f);
        }
        CParticle p = At({0, 0, 0}, 1.0f);
        p.color = color4{0.2f, 0.2f, 0.2f, 0.5f};
        Place(system, {p});
        Clear(0.5f);
        // The device smooths points, which changes their coverage alpha; the blending
        // is measured on whole pixels.
        glDisable(GL_POINT_SMOOTH);
        system.Render();
        EXPECT_NEAR(RedAt(0.0f, 0.0f), c.expected * 255.0f, 2.0f) << c.name;
        EXPECT_NEAR(RedAt(5.0f, 5.0f), 0.5f * 255.0f, 1.0f) << c.name; // untouched
        if (c.textured)
        {
            const std::vector<Vertex> v = ReadVertices(system, 4);
            ASSERT_EQ(v.size(), 4u);
            EXPECT_FLOAT_EQ(v[0].alpha, c.curve ? 0.25f : 0.5f) << c.name;
        }
        EXPECT_EQ(system.store[0].color.a, 0.5f) << c.name; // drawing never changes it
    }
}

// Emitted at the origin, then the system moves 4 units along x: particles in world space
// stay, the others go with it, as quads and as points.
TEST_F(PSysWindow, WorldSpaceParticlesStayWhereTheyWereEmitted)
{
    for (bool worldSpace : {true, false})
        for (bool textured : {true, false})
        {
            CParticleSystem& system = MakeSystem(4, textured);
            system.particlesInWorldSpace = worldSpace ? 1 : 0;
            auto* e = static_cast<CPointEmitter*>(system.CreateEmitter(PEMITTER_POINT));
            e->SetDurationRange(0.1f, 0.0f);
            e->SetEmissionRate(1.0f);
            e->SetSpeed(0.0f);
            system.EmitParticles(1.0f);
            ASSERT_EQ(system.GetLiveCount(), 1);
            system.SetPosition(vector3(4.0f, 0.0f, 0.0f));
            const float expectedX = worldSpace ? 0.0f : 4.0f;
            Clear(0.0f);
            system.Render();
            const char* what = worldSpace ? "world space" : "system space";
            EXPECT_GT(RedAt(expectedX, 0.0f), 200) << what << (textured ? " quads" : " points");
            EXPECT_EQ(RedAt(4.0f - expectedX, 0.0f), 0) << what;
            if (textured)
            {
                const std::vector<Vertex> v = ReadVertices(system, 4);
                ASSERT_EQ(v.size(), 4u);
                const vector3 centre = (v[0].position + v[2].position) * 0.5f;
                EXPECT_NEAR(centre.x, expectedX, 1e-5f) << what;
            }
        }
}
