// links: tnh_fx
// Particle quads on a live window (run under Xvfb): 10,000 particles a frame drawn by
// CParticleSystem::DrawQuads ("View" quads in world space, textured, additive) beside a
// plain loop that writes the same corners, colours and texture coordinates into a
// client-side array and draws it with one glDrawElements over a prepared index array.
// The particles are a pixel or less across, so the GL's filling costs little on both
// sides; every frame ends with glFinish. Given in seconds per quad (per_quad), wall time.
//
// The gravitate affector on 1,000 particles, one sub-step per iteration (every pair i < j
// attracts), beside a plain loop over arrays of floats doing the same arithmetic in the
// same pair order; both given in seconds per pair (per_pair). The particles stand still
// (only the affector runs, positions do not move), so every step does the same work.
// The case needs no render device: the particles go straight into the system's store.
#include "WindowDevice.h"

#include "fx/ParticleForceAffectors.h"
#include "fx/ParticleSystem.h"
#include "gfx/GLDispatch.h"
#include "gfx/Texture.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <vector>

namespace
{
constexpr int QUADS = 10000;

benchwindow::WindowDevice& TheDevice()
{
    // The software rasteriser allocates and frees a large block for every draw; with
    // glibc's default thresholds that block goes back to the system and returns as fresh
    // pages, more or less often depending on what else the heap holds, not on the draw.
    // Freed memory is kept, so both sides pay only for their work.
    static const bool kept =
        mallopt(M_MMAP_THRESHOLD, 32 << 20) == 1 && mallopt(M_TRIM_THRESHOLD, 256 << 20) == 1;
    // The default configuration: vertex buffers in buffer objects, indices in memory.
    static benchwindow::WindowDevice device;
    if (!kept)
        std::fprintf(stderr, "the allocator's thresholds were not set\n");
    return device;
}

// A white texture, an orthographic view of 200 by 150 units, and the particles: a grid
// in world space, each turned by its emission orientation and placed at its origin.
struct Scene
{
    CTexture2d white;
    CParticleSystem system;
    const vector3 right{1.0f, 0.0f, 0.0f}, up{0.0f, 1.0f, 0.0f};

    Scene()
    {
        if (!white.CreateEmpty(4, 4, 0) || !system.SetMaxParticles(QUADS, true))
            std::abort();
        const std::vector<uint8_t> pixels(4 * 4 * 4, 255);
        glBindTexture(GL_TEXTURE_2D, white.GetGLName());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        system.material.SetTextureLayer(0, 2, "", "Base Texture", 0.0f, 0.0f, 0.0f);
        system.material.GetTextureLayer(0)->texture = &white;
        system.SetCameraAxes(right, up, vector3(0.0f, 0.0f, 1.0f));
        quaternion turn;
        turn.FromAngleAxis(0.3f, vector3(0.0f, 0.0f, 1.0f));
        for (int i = 0; i < QUADS; ++i)
        {
            CParticle& p = system.store[size_t(i)];
            p = CParticle();
            p.position = vector3(float(i % 100) - 50.0f, float(i / 100) - 50.0f, 0.0f);
            p.origin = vector3(0.5f, -0.25f, 0.0f);
            p.orientation = turn;
            p.size = 0.2f + 0.1f * float(i % 3);
            p.color = color4{1.0f, 0.5f + 0.005f * float(i % 100), 0.25f, 0.5f};
        }
        system.liveCount = QUADS;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-100.0, 100.0, -75.0, 75.0, -10.0, 10.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void Per(benchmark::State& state)
{
    state.counters["per_quad"] = benchmark::Counter(
        QUADS, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DrawQuads(benchmark::State& state)
{
    if (!TheDevice().ok)
        return state.SkipWithError("no device");
    Scene& scene = TheScene();
    for (auto _ : state)
    {
        scene.system.DrawQuads();
        g_GL.Finish();
    }
    Per(state);
}
// The GL's rasteriser runs on threads of its own: wall time, not this thread's.
BENCHMARK(BM_DrawQuads)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same state as the fixed-function path, once; then per frame the corners, colours
// (alpha times a factor of 1) and texture coordinates of every particle, interleaved as
// the vertex format orders them, and one draw.
void BM_PlainQuads(benchmark::State& state)
{
    if (!TheDevice().ok)
        return state.SkipWithError("no device");
    Scene& scene = TheScene();
    CRenderDevice& device = TheDevice().device;
    scene.system.DrawQuads(); // leaves the device's state as the particle pass sets it
    device.SetCullMode(0);
    device.SetActiveTextureUnit(0);
    device.BindTexture(&scene.white);
    g_GL.BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    g_GL.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    constexpr int STRIDE = 9; // position 3, colour 4, texture 2
    std::vector<float> vertices(size_t(4 * QUADS * STRIDE));
    std::vector<uint16_t> indices(size_t(4 * QUADS));
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = uint16_t(i);
    const float uv[4][2] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
    const float alphaFactor = 1.0f;
    const CParticle* particles = scene.system.store.data();
    const vector3 r = scene.right, u = scene.up;
    for (auto _ : state)
    {
        float* out = vertices.data();
        for (int i = 0; i < QUADS; ++i)
        {
            const CParticle& p = particles[i];
            const vector3 c = p.orientation.RotateVector(p.position) + p.origin;
            const float s = p.size;
            const vector3 corners[4] = {c + (r + u) * s, c + (u - r) * s, c + (r + u) * -s,
                                        c + (r - u) * s};
            for (int k = 0; k < 4; ++k, out += STRIDE)
            {
                out[0] = corners[k].x, out[1] = corners[k].y, out[2] = corners[k].z;
                out[3] = p.color.r, out[4] = p.color.g, out[5] = p.color.b;
                out[6] = p.color.a * alphaFactor;
                out[7] = uv[k][0], out[8] = uv[k][1];
            }
        }
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(3, GL_FLOAT, STRIDE * 4, vertices.data());
        glColorPointer(4, GL_FLOAT, STRIDE * 4, vertices.data() + 3);
        glTexCoordPointer(2, GL_FLOAT, STRIDE * 4, vertices.data() + 7);
        glDrawElements(GL_QUADS, 4 * QUADS, GL_UNSIGNED_SHORT, indices.data());
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        g_GL.Finish();
    }
    benchmark::DoNotOptimize(vertices.data());
    Per(state);
}
BENCHMARK(BM_PlainQuads)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace

namespace
{
constexpr int GRAVITATE_PARTICLES = 1000;
constexpr float GRAVITATE_H = 1.0f / 60.0f;
constexpr double GRAVITATE_PAIRS = GRAVITATE_PARTICLES * (GRAVITATE_PARTICLES - 1) / 2.0;

// A cube of 10 by 10 by 10 particles, 15 units apart: some pairs lie beyond the
// default MaxRadius of 100.
vector3 GravitateStart(int i)
{
    return vector3(float(i % 10) * 15.0f, float(i / 10 % 10) * 15.0f, float(i / 100) * 15.0f);
}

void PerPair(benchmark::State& state)
{
    state.counters["per_pair"] =
        benchmark::Counter(GRAVITATE_PAIRS, benchmark::Counter::kIsIterationInvariantRate |
                                                benchmark::Counter::kInvert);
}

void BM_PSysGravitate(benchmark::State& state)
{
    CParticleSystem system;
    system.store.resize(GRAVITATE_PARTICLES);
    for (int i = 0; i < GRAVITATE_PARTICLES; ++i)
    {
        system.store[size_t(i)].position = GravitateStart(i);
        system.store[size_t(i)].velocity = vector3();
    }
    system.liveCount = GRAVITATE_PARTICLES;
    CParticleAffector* gravitate = system.CreateAffector(PAFFECTOR_PARTICLE_GRAVITATE);
    for (auto _ : state)
    {
        gravitate->Affect(&system, GRAVITATE_H);
        benchmark::DoNotOptimize(system.store.data());
        benchmark::ClobberMemory();
    }
    PerPair(state);
    system.Reset();
}
BENCHMARK(BM_PSysGravitate);

void BM_PlainGravitate(benchmark::State& state)
{
    std::vector<float> px(GRAVITATE_PARTICLES), py(GRAVITATE_PARTICLES), pz(GRAVITATE_PARTICLES);
    std::vector<float> vx(GRAVITATE_PARTICLES), vy(GRAVITATE_PARTICLES), vz(GRAVITATE_PARTICLES);
    for (int i = 0; i < GRAVITATE_PARTICLES; ++i)
    {
        const vector3 p = GravitateStart(i);
        px[size_t(i)] = p.x;
        py[size_t(i)] = p.y;
        pz[size_t(i)] = p.z;
    }
    const float magnitude = 30.0f, epsilon = 0.1f, maxRadius = 100.0f;
    const int n = GRAVITATE_PARTICLES;
    for (auto _ : state)
    {
        const float magdt = magnitude * GRAVITATE_H;
        const float maxSq = maxRadius * maxRadius;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
            {
                const float tx = px[size_t(j)] - px[size_t(i)];
                const float ty = py[size_t(j)] - py[size_t(i)];
                const float tz = pz[size_t(j)] - pz[size_t(i)];
                const float d2 = tx * tx + ty * ty + tz * tz;
                if (!(d2 < maxSq) || d2 == 0.0f)
                    continue;
                const float f = magdt / (std::sqrt(d2) * (d2 + epsilon));
                vx[size_t(i)] += tx * f;
                vy[size_t(i)] += ty * f;
                vz[size_t(i)] += tz * f;
                vx[size_t(j)] -= tx * f;
                vy[size_t(j)] -= ty * f;
                vz[size_t(j)] -= tz * f;
            }
        benchmark::DoNotOptimize(vx.data());
        benchmark::DoNotOptimize(vy.data());
        benchmark::DoNotOptimize(vz.data());
        benchmark::ClobberMemory();
    }
    PerPair(state);
}
BENCHMARK(BM_PlainGravitate);
} // namespace

BENCHMARK_MAIN();
