/*
 * Tests gradient noise, its tiling form and the turbulence summed from it. The lookup tables are
 * shared global state filled by InitPerlinNoise from the engine's random stream, so the fixture
 * reseeds and rebuilds them before each test. Tests that reseed again must also rebuild before
 * sampling. The checks cover values on and between lattice points, periodicity, repeatability, the
 * number of random draws used and zero arguments.
 */
#include "shared/noise.h"

#include "platform/Random.h"

#include <gtest/gtest.h>

#include <cmath>

class Noise : public ::testing::Test
{
protected:
    static constexpr uint32_t SEED = 1234;
    void SetUp() override
    {
        // The seed has to come first, because building the tables consumes the random stream; in
        // the reverse order they would depend on whatever ran before.
        EngineSeedRandom(SEED);
        InitPerlinNoise();
    }
};

TEST_F(Noise, IsZeroAtEveryLatticePoint)
{
    const float points[][3] = {{0, 0, 0}, {1, 2, 3}, {-5, 7, 100}, {255, 3, 9}, {17, -40, 2}};
    // Exact equality is justified: on a lattice point the offset to that point is zero, so its
    // gradient contributes nothing, and the neighbours have zero weight.
    for (const auto& p : points)
        EXPECT_EQ(PerlinNoise3(p[0], p[1], p[2]), 0.0f) << p[0] << " " << p[1] << " " << p[2];
}

TEST_F(Noise, VariesBetweenLatticePointsWithinBounds)
{
    int nonZero = 0;
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j)
        {
            // The z of 0.5 keeps samples off the lattice, where the noise would be zero regardless
            // of the tables.
            float n = PerlinNoise3(i * 0.37f + 0.1f, j * 0.29f + 0.2f, 0.5f);
            EXPECT_TRUE(std::isfinite(n));
            EXPECT_LT(std::fabs(n), 2.0f);
            if (std::fabs(n) > 1e-3f)
                ++nonZero;
        }
    // More than half of the 400 samples must be clearly nonzero, so constant or mostly empty noise
    // fails.
    EXPECT_GT(nonZero, 200);
}

TEST_F(Noise, RepeatsEvery256Cells)
{
    const float points[][3] = {{0.5f, 0.25f, 0.75f}, {10.3f, 4.7f, 1.1f}, {100.9f, 50.1f, 3.3f}};
    for (const auto& p : points)
    {
        float n = PerlinNoise3(p[0], p[1], p[2]);
        // Adding 256 to a float drops low bits of its fraction, so the shifted sample lands at a
        // slightly different place and needs a loose tolerance.
        EXPECT_NEAR(PerlinNoise3(p[0] + 256.0f, p[1], p[2]), n, 5e-3f);
        EXPECT_NEAR(PerlinNoise3(p[0], p[1] + 256.0f, p[2]), n, 5e-3f);
        EXPECT_NEAR(PerlinNoise3(p[0], p[1], p[2] + 256.0f), n, 5e-3f);
    }
}

TEST_F(Noise, ASeededRunIsReproducible)
{
    const float x = 3.3f, y = 1.7f, z = 8.2f;
    // Both values must be taken before the reseeding below replaces the tables they came from.
    float first = PerlinNoise3(x, y, z);
    float tiled = TileableTurbulence3(x, y, z, 16, 16, 16, 4);

    EngineSeedRandom(SEED + 1);
    InitPerlinNoise();
    float other = PerlinNoise3(x, y, z);
    EXPECT_NE(other, first);

    EngineSeedRandom(SEED);
    InitPerlinNoise();
    EXPECT_EQ(PerlinNoise3(x, y, z), first);
    EXPECT_EQ(TileableTurbulence3(x, y, z, 16, 16, 16, 4), tiled);
}

TEST_F(Noise, TablesTakeSixDrawsPerEntryAndOnePerSwap)
{
    // 4,096 entries of six draws (1D, 2D, 3D gradients) and 4,095 shuffle swaps.
    EngineSeedRandom(77);
    for (int i = 0; i < 4096 * 6 + 4095; ++i)
        EngineRandom();
    // After 4,096 * 6 + 4,095 = 28,671 draws, this is the next number. Initialisation must leave
    // the stream at the same position, because a change in the count would shift later seeded
    // results.
    int expected = EngineRandom();

    EngineSeedRandom(77);
    InitPerlinNoise();
    EXPECT_EQ(EngineRandom(), expected);
}

TEST_F(Noise, TileableNoiseMatchesAcrossEachPeriod)
{
    // The three periods differ, so mixing up two axes would break the match.
    const float w = 4, h = 8, d = 2;
    const float samples[][2] = {{0.3f, 0.7f}, {1.9f, 1.2f}, {0.0f, 0.5f}, {3.1f, 0.1f}};
    for (const auto& s : samples)
    {
        // x = 0 against x = w, then y and z likewise.
        EXPECT_NEAR(TileablePerlinNoise3(0, s[0], s[1], w, h, d),
                    TileablePerlinNoise3(w, s[0], s[1], w, h, d), 1e-5f);
        EXPECT_NEAR(TileablePerlinNoise3(s[0], 0, s[1], w, h, d),
                    TileablePerlinNoise3(s[0], h, s[1], w, h, d), 1e-5f);
        EXPECT_NEAR(TileablePerlinNoise3(s[0], s[1], 0, w, h, d),
                    TileablePerlinNoise3(s[0], s[1], d, w, h, d), 1e-5f);
    }
    // And it is real noise, not a constant.
    EXPECT_NE(TileablePerlinNoise3(0.5f, 0.5f, 0.5f, w, h, d),
              TileablePerlinNoise3(1.5f, 2.5f, 0.5f, w, h, d));
}

TEST_F(Noise, ZeroPeriodsAndFrequencyStayFinite)
{
    // One zero period is enough to give exactly the plain noise, even though the other two are 8.
    EXPECT_EQ(TileablePerlinNoise3(1.3f, 2.1f, 0.4f, 0, 8, 8), PerlinNoise3(1.3f, 2.1f, 0.4f));
    EXPECT_EQ(TileableTurbulence3(1.3f, 2.1f, 0.4f, 8, 8, 8, 0), 0.0f);
    EXPECT_TRUE(std::isfinite(TileableTurbulence3(1.3f, 2.1f, 0.4f, 0, 0, 0, 4)));
}

TEST_F(Noise, TurbulenceSumsHalvingFrequenciesDownToOne)
{
    const float x = 1.3f, y = 2.6f, z = 0.9f, w = 8, h = 8, d = 8;
    // A term scales the periods together with the coordinates, so it still tiles over the original
    // size, and divides by the frequency so that finer detail counts less.
    auto term = [&](float f)
    { return TileablePerlinNoise3(f * x, f * y, f * z, f * w, f * h, f * d) / f; };
    EXPECT_NEAR(TileableTurbulence3(x, y, z, w, h, d, 4), term(4) + term(2) + term(1), 1e-6f);
    // The frequency halves from 3 to 1.5, and the next value, 0.75, is below 1 and ends the sum.
    EXPECT_NEAR(TileableTurbulence3(x, y, z, w, h, d, 3), term(3) + term(1.5f), 1e-6f);
    // Below 1 the first term is still taken.
    EXPECT_NEAR(TileableTurbulence3(x, y, z, w, h, d, 0.5f), term(0.5f), 1e-6f);

    // Every term tiles, so the sum does too.
    EXPECT_NEAR(TileableTurbulence3(0, y, z, w, h, d, 4), TileableTurbulence3(w, y, z, w, h, d, 4),
                1e-4f);
}
