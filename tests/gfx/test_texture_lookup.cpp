// The lookup textures' functions and volume generators, without GL.
#include "gfx/LookupTextures.h"
#include "platform/Random.h"
#include "shared/noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
int Byte(float v)
{
    return int(v * 255.0f);
}

TEST(LookupFunctions, EdgeValuesOfTheMaps)
{
    EXPECT_EQ(Byte(lookup::Attenuation1d(0, 256)), 255);
    EXPECT_EQ(Byte(lookup::Attenuation1d(255, 256)), 255);
    EXPECT_EQ(Byte(lookup::Attenuation1d(128, 256)), 0);
    EXPECT_EQ(Byte(lookup::PointFalloff(0, 64)), 255);
    EXPECT_EQ(Byte(lookup::PointFalloff(63, 64)), 15);
    EXPECT_EQ(Byte(lookup::SpecularNHxK(0, 64, 1)), 0);
    EXPECT_EQ(Byte(lookup::SpecularNHxK(63, 64, 1)), 204);
    EXPECT_EQ(Byte(lookup::DepthToColor(255)), 255);
    EXPECT_EQ(lookup::SpotIntensity(0, 5, 256, 256), 0);
    EXPECT_EQ(Byte(lookup::Power(31, 32, 8)), 255);
    EXPECT_EQ(Byte(lookup::Power(0, 32, 8)), 0);
    EXPECT_FLOAT_EQ(lookup::Attenuation2d(0, 0, 4, 4), 1.0f);
    EXPECT_FLOAT_EQ(lookup::Attenuation2d(2, 2, 4, 4), 0.0f);
}

TEST(LookupFunctions, OneTexelWideMapsAndZeroRowsStayFinite)
{
    for (float v : {lookup::Power(0, 1, 4), lookup::SpecularNHxK(0, 1, 4),
                    lookup::SpecularNHHH(0, 0, 1, 1, 4), lookup::SpecularNHHH(3, 0, 4, 4, 2),
                    lookup::PointFalloff(0, 1)})
    {
        EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << v;
    }
    EXPECT_FLOAT_EQ(lookup::SpecularNHHH(3, 0, 4, 4, 2), 1.0f);
    EXPECT_FLOAT_EQ(lookup::SpecularNHHH(0, 0, 4, 4, 2), 0.0f);
}

TEST(LookupVolumes, GeneratorsFillTheirComponents)
{
    std::vector<uint8_t> v;
    int c = 0;
    const int counts[6] = {1, 1, 1, 4, 4, 1};
    for (int g = 0; g < 6; ++g)
    {
        ASSERT_TRUE(lookup::GenerateVolume(g, 8, 3.0f, v, &c)) << g;
        EXPECT_EQ(c, counts[g]);
        EXPECT_EQ(v.size(), size_t(8 * 8 * 8 * c));
    }
    EXPECT_FALSE(lookup::GenerateVolume(6, 8, 3.0f, v, &c));
    EXPECT_FALSE(lookup::GenerateVolume(-1, 8, 3.0f, v, &c));

    // Attenuation: full at the centre, none in the corner.
    ASSERT_TRUE(lookup::GenerateVolume(TEX3D_AttenuationMap, 16, 0, v, &c));
    EXPECT_EQ(v[(8 * 16 + 8) * 16 + 8], 255);
    EXPECT_EQ(v[0], 0);
    // Distance: 0 at the centre of an odd volume, 255 at the corner.
    ASSERT_TRUE(lookup::GenerateVolume(TEX3D_DistanceMap, 5, 0, v, &c));
    EXPECT_EQ(v[(2 * 5 + 2) * 5 + 2], 0);
    EXPECT_EQ(v[0], 255);
    // Vector field at the exact centre: a zero vector at full attenuation.
    ASSERT_TRUE(lookup::GenerateVolume(TEX3D_VectorField, 5, 0, v, &c));
    const size_t centre = ((2 * 5 + 2) * 5 + 2) * 4;
    EXPECT_EQ(v[centre], 127);
    EXPECT_EQ(v[centre + 3], 255);
    // Entropy: the extra bytes are the neighbours' first bytes.
    EngineSeedRandom(7);
    ASSERT_TRUE(lookup::GenerateVolume(TEX3D_Entropy, 4, 0, v, &c));
    EXPECT_EQ(v[1], v[4]);
    EXPECT_EQ(v[2], v[4 * 4]);
    EXPECT_EQ(v[3], v[5 * 4]);
    EXPECT_EQ(v[3 * 4 + 1], v[0]); // wraps in x
}

TEST(LookupVolumes, NoiseIsStretchedToTheFullRangeAndFlatNoiseIsLeftAlone)
{
    std::vector<uint8_t> v;
    int c = 0;
    EngineSeedRandom(11);
    InitPerlinNoise();
    // Period 0 samples the origin only, a lattice point where noise is 0 whatever the
    // tables hold: nothing to stretch.
    ASSERT_TRUE(lookup::GenerateVolume(TEX3D_Noise, 4, 0.0f, v, &c));
    EXPECT_TRUE(std::all_of(v.begin(), v.end(), [&](uint8_t b) { return b == v[0]; }));
    ASSERT_TRUE(lookup::GenerateVolume(TEX3D_Noise, 16, 3.0f, v, &c));
    EXPECT_EQ(*std::min_element(v.begin(), v.end()), 0);
    EXPECT_EQ(*std::max_element(v.begin(), v.end()), 255);
}

TEST(LookupFunctions, ApproximateInverseSquareRootIsClose)
{
    for (float x : {0.25f, 1.0f, 2.0f, 100.0f, 12345.0f})
        EXPECT_NEAR(lookup::ApproxInvSqrt(x) * std::sqrt(x), 1.0f, 0.002f) << x;
}
} // namespace
