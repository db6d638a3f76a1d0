// Gradient noise tables and lookups.
//
// Each table holds NOISE_TABLE entries followed by a copy of its first NOISE_TABLE + 2,
// so the chained lookups perm[perm[x] + y] + z (each index at most 4,095 + 255) never
// run past the end. The lattice is 256 cells per axis; coordinates are offset by
// NOISE_OFFSET so that moderately negative inputs truncate like positive ones.
//
// The tables are drawn in a fixed order from the engine's generator: for each entry
// one 1D gradient, two components of a 2D gradient (normalised), three of a 3D
// gradient (not normalised); then the permutation is shuffled from the top down. The
// same seed therefore always gives the same noise.
#include "shared/noise.h"

#include "platform/Random.h"

#include <cmath>

static const int NOISE_TABLE = 4096;
static const int NOISE_TABLE_TOTAL = NOISE_TABLE + NOISE_TABLE + 2;
static const int NOISE_LATTICE_MASK = 255;
static const float NOISE_OFFSET = 4096.0f;

static int s_perm[NOISE_TABLE_TOTAL];
static float s_g1[NOISE_TABLE_TOTAL];
static float s_g2[NOISE_TABLE_TOTAL][2];
static float s_g3[NOISE_TABLE_TOTAL][3];

// A draw in [-1, 1).
static float RandomGradient()
{
    return static_cast<float>((EngineRandom() % 8192) - 4096) / 4096.0f;
}

void InitPerlinNoise()
{
    for (int i = 0; i < NOISE_TABLE; ++i)
    {
        s_perm[i] = i;
        s_g1[i] = RandomGradient();
        s_g2[i][0] = RandomGradient();
        s_g2[i][1] = RandomGradient();
        float len = std::sqrt(s_g2[i][0] * s_g2[i][0] + s_g2[i][1] * s_g2[i][1]);
        // Both draws can be 0; that gradient stays zero rather than becoming NaN.
        if (len > 0.0f)
        {
            s_g2[i][0] /= len;
            s_g2[i][1] /= len;
        }
        for (int k = 0; k < 3; ++k)
            s_g3[i][k] = RandomGradient();
    }
    for (int i = NOISE_TABLE - 1; i > 0; --i)
    {
        int j = EngineRandom() % NOISE_TABLE;
        int t = s_perm[i];
        s_perm[i] = s_perm[j];
        s_perm[j] = t;
    }
    for (int i = 0; i < NOISE_TABLE + 2; ++i)
    {
        s_perm[NOISE_TABLE + i] = s_perm[i];
        s_g1[NOISE_TABLE + i] = s_g1[i];
        s_g2[NOISE_TABLE + i][0] = s_g2[i][0];
        s_g2[NOISE_TABLE + i][1] = s_g2[i][1];
        for (int k = 0; k < 3; ++k)
            s_g3[NOISE_TABLE + i][k] = s_g3[i][k];
    }
}

namespace
{
struct LatticeCoord
{
    int c0, c1;   // the two lattice cells
    float r0, r1; // offsets from them
};
} // namespace

static LatticeCoord Setup(float c)
{
    float t = c + NOISE_OFFSET;
    int it = static_cast<int>(t);
    LatticeCoord l;
    l.c0 = it & NOISE_LATTICE_MASK;
    l.c1 = (l.c0 + 1) & NOISE_LATTICE_MASK;
    l.r0 = t - static_cast<float>(it);
    l.r1 = l.r0 - 1.0f;
    return l;
}

static float SCurve(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

static float Lerp(float s, float u, float v)
{
    return u + s * (v - u);
}

static float Dot3(int index, float a, float b, float c)
{
    const float* g = s_g3[index];
    return g[0] * a + g[1] * b + g[2] * c;
}

float PerlinNoise3(float x, float y, float z)
{
    LatticeCoord lx = Setup(x);
    LatticeCoord ly = Setup(y);
    LatticeCoord lz = Setup(z);

    int i = s_perm[lx.c0];
    int j = s_perm[lx.c1];
    int b00 = s_perm[i + ly.c0];
    int b10 = s_perm[j + ly.c0];
    int b01 = s_perm[i + ly.c1];
    int b11 = s_perm[j + ly.c1];

    float sx = SCurve(lx.r0);
    float sy = SCurve(ly.r0);
    float sz = SCurve(lz.r0);

    float a = Lerp(
        sy,
        Lerp(sx, Dot3(b00 + lz.c0, lx.r0, ly.r0, lz.r0), Dot3(b10 + lz.c0, lx.r1, ly.r0, lz.r0)),
        Lerp(sx, Dot3(b01 + lz.c0, lx.r0, ly.r1, lz.r0), Dot3(b11 + lz.c0, lx.r1, ly.r1, lz.r0)));
    float b = Lerp(
        sy,
        Lerp(sx, Dot3(b00 + lz.c1, lx.r0, ly.r0, lz.r1), Dot3(b10 + lz.c1, lx.r1, ly.r0, lz.r1)),
        Lerp(sx, Dot3(b01 + lz.c1, lx.r0, ly.r1, lz.r1), Dot3(b11 + lz.c1, lx.r1, ly.r1, lz.r1)));
    return Lerp(sz, a, b);
}

float TileablePerlinNoise3(float x, float y, float z, float w, float h, float d)
{
    float volume = w * h * d;
    if (volume == 0.0f)
        return PerlinNoise3(x, y, z);
    // Each sample is weighted by its distance to the far corners of the period box, so
    // the blend at x = 0 and at x = w reads the same samples with the same weights.
    float wx = w - x, hy = h - y, dz = d - z;
    float sum =
        PerlinNoise3(x, y, z) * wx * hy * dz + PerlinNoise3(x - w, y, z) * x * hy * dz +
        PerlinNoise3(x, y - h, z) * wx * y * dz + PerlinNoise3(x - w, y - h, z) * x * y * dz +
        PerlinNoise3(x, y, z - d) * wx * hy * z + PerlinNoise3(x - w, y, z - d) * x * hy * z +
        PerlinNoise3(x, y - h, z - d) * wx * y * z + PerlinNoise3(x - w, y - h, z - d) * x * y * z;
    return sum / volume;
}

float TileableTurbulence3(float x, float y, float z, float w, float h, float d, float f)
{
    if (f == 0.0f)
        return 0.0f;
    float sum = 0.0f;
    float freq = f;
    do
    {
        sum +=
            TileablePerlinNoise3(freq * x, freq * y, freq * z, freq * w, freq * h, freq * d) / freq;
        freq *= 0.5f;
    } while (freq >= 1.0f);
    return sum;
}
