// The key-framed curve: evaluation by interpolation and repeat type, time scale and
// offset, the curves that never evaluate, key edits, copying, and the curve record.
#include "CaptureConsole.h"

#include "common/Ipol.h"
#include "common/StoreBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct Key
{
    float time;
    float value;
};

void AddKeys(CIpol& curve, const std::vector<Key>& keys)
{
    for (const Key& k : keys)
        curve.AddKey1f(k.time, k.value);
}

std::vector<uint8_t> Bytes(const CStoreBuffer& buffer)
{
    return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetLength());
}

void PutLong(std::vector<uint8_t>& out, int32_t v)
{
    uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(u >> (8 * i)));
}

void PutFloat(std::vector<uint8_t>& out, float f)
{
    int32_t v;
    std::memcpy(&v, &f, 4);
    PutLong(out, v);
}

void Fill(CStoreBuffer& buffer, const std::vector<uint8_t>& bytes)
{
    buffer.WriteData(bytes.data(), int(bytes.size()));
}

const std::vector<Key> kRamp = {{0, 0}, {2, 10}};
const std::vector<Key> kLine = {{0, 0}, {1, 10}, {2, 20}, {3, 30}};

struct EvalCase
{
    const char* what;
    int ipolType;
    int repType;
    float timeScale;
    float offset;
    std::vector<Key> keys;
    float time;
    float expected;
    float wrapped;
};

class IpolEvaluate : public ::testing::TestWithParam<EvalCase>
{
};

TEST_P(IpolEvaluate, GivesTheValueOfTheWrappedTime)
{
    const EvalCase& c = GetParam();
    CIpol curve;
    AddKeys(curve, c.keys);
    curve.ipolType = c.ipolType;
    curve.repType = c.repType;
    curve.timeScale = c.timeScale;
    curve.SetTimeOffset(c.offset);
    curve.Evaluate(c.time);
    EXPECT_NEAR(curve.value[0], c.expected, 1e-3f) << c.what;
    EXPECT_NEAR(curve.wrappedTime, c.wrapped, 1e-5f) << c.what;
}

const float kJustBelow2 = 2.0f - CIpol::END_EPSILON;

INSTANTIATE_TEST_SUITE_P(
    Cases, IpolEvaluate,
    ::testing::Values(
        EvalCase{"loop, inside", IPOL_LINEAR, REPTYPE_LOOP, 1, 0, kRamp, 1, 5, 1},
        EvalCase{"loop, second period", IPOL_LINEAR, REPTYPE_LOOP, 1, 0, kRamp, 3, 5, 1},
        EvalCase{"loop wraps exactly at the end", IPOL_LINEAR, REPTYPE_LOOP, 1, 0, kRamp, 2, 0, 0},
        EvalCase{"loop, negative time", IPOL_LINEAR, REPTYPE_LOOP, 1, 0, kRamp, -0.5f, 7.5f, 1.5f},
        EvalCase{"one shot clamps below the end", IPOL_LINEAR, REPTYPE_ONESHOT, 1, 0, kRamp, 5,
                 9.9995f, kJustBelow2},
        EvalCase{"one shot clamps to the start", IPOL_LINEAR, REPTYPE_ONESHOT, 1, 0, kRamp, -3, 0,
                 0},
        EvalCase{"time scale stretches the keys", IPOL_LINEAR, REPTYPE_LOOP, 2, 0, kRamp, 2, 5, 2},
        EvalCase{"ping-pong runs back in the second period", IPOL_LINEAR, REPTYPE_PINGPONG, 1, 0,
                 kRamp, 3, 5, 1},
        EvalCase{"ping-pong at 0 starts from the end", IPOL_LINEAR, REPTYPE_PINGPONG, 1, 0, kRamp,
                 0, 9.9995f, kJustBelow2},
        EvalCase{"ping-pong at the end of the first period", IPOL_LINEAR, REPTYPE_PINGPONG, 1, 0,
                 kRamp, 2, 0, 0},
        EvalCase{"ping-pong forward", IPOL_LINEAR, REPTYPE_PINGPONG, 1, 0, kRamp, 4.5f, 2.5f, 0.5f},
        EvalCase{"offset of half the range", IPOL_LINEAR, REPTYPE_LOOP, 1, 0.5f, kRamp, 0, 5, 1},
        EvalCase{"offset of 1.5 is refused", IPOL_LINEAR, REPTYPE_LOOP, 1, 1.5f, kRamp, 0.5f, 2.5f,
                 0.5f},
        EvalCase{"step keeps the earlier key", IPOL_STEP, REPTYPE_LOOP, 1, 0, kRamp, 1.9f, 0, 1.9f},
        EvalCase{"step in a later segment", IPOL_STEP, REPTYPE_LOOP, 1, 0, kLine, 2.5f, 20, 2.5f},
        EvalCase{"cubic ease", IPOL_CUBIC, REPTYPE_LOOP, 1, 0, kRamp, 0.5f, 1.5625f, 0.5f},
        EvalCase{"spline, middle segment of a straight line", IPOL_SPLINE, REPTYPE_LOOP, 1, 0,
                 kLine, 1.5f, 15, 1.5f},
        EvalCase{"spline, first segment", IPOL_SPLINE, REPTYPE_LOOP, 1, 0, kLine, 0.5f, 4.375f,
                 0.5f},
        EvalCase{"spline, last segment", IPOL_SPLINE, REPTYPE_LOOP, 1, 0, kLine, 2.5f, 25.625f,
                 2.5f},
        EvalCase{"spline, scaled times give the same value", IPOL_SPLINE, REPTYPE_LOOP, 2, 0, kLine,
                 1.0f, 4.375f, 1.0f},
        EvalCase{"linear, several segments",
                 IPOL_LINEAR,
                 REPTYPE_LOOP,
                 1,
                 0,
                 {{0, 0}, {1, 4}, {3, 0}},
                 2.5f,
                 1,
                 2.5f}));

TEST(Ipol, CurvesThatDoNotEvaluateKeepTheirValue)
{
    struct Case
    {
        const char* what;
        std::vector<Key> keys;
        float timeScale;
    } cases[] = {
        {"no keys", {}, 1},
        {"one key", {{0, 7}}, 1},
        {"first key after 0", {{1, 0}, {3, 10}}, 1},
        {"all keys at 0", {{0, 0}, {0, 10}}, 1},
        {"negative time scale", {{0, 0}, {2, 10}}, -1},
        {"zero time scale", {{0, 0}, {2, 10}}, 0},
    };
    for (const Case& c : cases)
        for (int rep : {REPTYPE_ONESHOT, REPTYPE_LOOP, REPTYPE_PINGPONG})
        {
            CIpol curve;
            AddKeys(curve, c.keys);
            curve.timeScale = c.timeScale;
            curve.repType = rep;
            curve.value[0] = 42;
            curve.Evaluate(1.0f);
            EXPECT_EQ(curve.value[0], 42) << c.what << " rep " << rep;
            // A range that ends at or before 0 is not wrapped (no division by it).
            EXPECT_TRUE(std::isfinite(curve.wrappedTime)) << c.what << " rep " << rep;
        }
}

TEST(Ipol, UnknownInterpolationTypeLeavesTheValue)
{
    CIpol curve;
    AddKeys(curve, kRamp);
    curve.ipolType = 5;
    curve.value[0] = -3;
    curve.Evaluate(1);
    EXPECT_EQ(curve.value[0], -3);
    EXPECT_FLOAT_EQ(curve.wrappedTime, 1);
}

TEST(Ipol, PingPongFlagFollowsTheDirection)
{
    CIpol curve;
    AddKeys(curve, kRamp);
    curve.repType = REPTYPE_PINGPONG;
    curve.Evaluate(3);
    EXPECT_EQ(curve.reverse, 1);
    curve.Evaluate(1);
    EXPECT_EQ(curve.reverse, 0);
    // A time far beyond any int period count still wraps into the range.
    curve.Evaluate(3e12f);
    EXPECT_GE(curve.wrappedTime, 0.0f);
    EXPECT_LT(curve.wrappedTime, 2.0f);
}

TEST(Ipol, AllFourValuesInterpolate)
{
    CIpol curve;
    curve.AddKey3f(0, 0, 10, -4);
    curve.AddKey3f(1, 2, 20, 4);
    curve.Evaluate(0.25f);
    EXPECT_FLOAT_EQ(curve.value[0], 0.5f);
    EXPECT_FLOAT_EQ(curve.value[1], 12.5f);
    EXPECT_FLOAT_EQ(curve.value[2], -2.0f);
    EXPECT_FLOAT_EQ(curve.value[3], 0.0f);
    float a, b, c;
    curve.GetVal3f(a, b, c);
    EXPECT_FLOAT_EQ(b, 12.5f);
}

TEST(Ipol, QuaternionKeysSlerp)
{
    // Keys hold (x, y, z, w): no rotation, then a quarter turn about z.
    const float h = std::sqrt(0.5f);
    CIpol curve;
    curve.AddKey4f(0, 0, 0, 0, 1);
    curve.AddKey4f(1, 0, 0, h, h);
    curve.ipolType = IPOL_QUATERNION;
    curve.repType = REPTYPE_ONESHOT;
    curve.Evaluate(0.5f);
    const float half = 3.14159265f / 8; // an eighth turn, halved
    EXPECT_NEAR(curve.value[0], 0, 1e-5f);
    EXPECT_NEAR(curve.value[1], 0, 1e-5f);
    EXPECT_NEAR(curve.value[2], std::sin(half), 1e-4f);
    EXPECT_NEAR(curve.value[3], std::cos(half), 1e-4f);
}

TEST(Ipol, ConstructionAndClear)
{
    CIpol curve;
    EXPECT_EQ(curve.ipolType, IPOL_LINEAR);
    EXPECT_EQ(curve.repType, REPTYPE_LOOP);
    EXPECT_EQ(curve.timeScale, 1.0f);
    EXPECT_EQ(curve.numKeys, 0);
    EXPECT_EQ(curve.keys, nullptr);

    curve.AddKey2f(0, 1, 2);
    curve.AddKey2f(1, 3, 4);
    curve.ipolType = IPOL_SPLINE;
    curve.repType = REPTYPE_PINGPONG;
    curve.timeScale = 3;
    curve.SetTimeOffset(0.25f);
    curve.Evaluate(4); // the second period: running backwards
    ASSERT_EQ(curve.reverse, 1);
    curve.Clear();
    EXPECT_EQ(curve.numKeys, 0);
    EXPECT_EQ(curve.keyCapacity, 0);
    EXPECT_EQ(curve.keys, nullptr);
    EXPECT_EQ(curve.ipolType, IPOL_LINEAR);
    EXPECT_EQ(curve.repType, REPTYPE_LOOP);
    EXPECT_EQ(curve.timeScale, 1.0f);
    EXPECT_EQ(curve.wrappedTime, 0.0f);
    EXPECT_EQ(curve.value[0], 0.0f);
    EXPECT_EQ(curve.value[1], 0.0f);
    // These survive a clear.
    EXPECT_EQ(curve.numComponents, 2);
    EXPECT_EQ(curve.timeOffset, 0.25f);
    EXPECT_EQ(curve.reverse, 1);
}

TEST(Ipol, TimeOffsetAcceptsOnlyFractions)
{
    CIpol curve;
    for (float f : {0.0f, 1.0f, 0.5f})
    {
        curve.SetTimeOffset(f);
        EXPECT_EQ(curve.timeOffset, f);
    }
    for (float f : {1.5f, -0.1f, NAN})
    {
        curve.SetTimeOffset(f);
        EXPECT_EQ(curve.timeOffset, 0.5f) << f;
    }
}

TEST(Ipol, KeyArrayDoublesFromEight)
{
    CIpol curve;
    std::vector<int> capacities;
    for (int i = 0; i < 17; ++i)
    {
        curve.AddKey1f(float(i), float(i));
        capacities.push_back(curve.keyCapacity);
    }
    EXPECT_EQ(capacities[0], 8);
    EXPECT_EQ(capacities[7], 8);
    EXPECT_EQ(capacities[8], 16);
    EXPECT_EQ(capacities[16], 32);
    EXPECT_EQ(curve.numKeys, 17);
    // The old keys moved with the growth.
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(curve.keys[i].value[0], float(i));
}

TEST(Ipol, AddKeySetsComponentsAndZeroesTheRest)
{
    CIpol curve;
    IpolKey* key = curve.AddKey4f(1, 1, 2, 3, 4);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(curve.numComponents, 4);
    key = curve.AddKey2f(2, 5, 6);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(curve.numComponents, 2);
    EXPECT_EQ(key->components, 2);
    EXPECT_EQ(key->time, 2);
    EXPECT_EQ(key->value[1], 6);
    EXPECT_EQ(key->value[2], 0);
    EXPECT_EQ(key->value[3], 0);
    float t, a, b, c, d;
    ASSERT_TRUE(curve.GetKey4f(0, t, a, b, c, d));
    EXPECT_EQ(t, 1);
    EXPECT_EQ(d, 4);
    int keys, components;
    curve.GetKeyInfo(keys, components);
    EXPECT_EQ(keys, 2);
    EXPECT_EQ(components, 2);
    t = a = -1;
    EXPECT_FALSE(curve.GetKey1f(2, t, a));
    EXPECT_FALSE(curve.GetKey1f(-1, t, a));
    EXPECT_EQ(t, -1);
}

TEST(Ipol, BeginKeysThenSetKeys)
{
    CIpol curve;
    AddKeys(curve, kLine);
    curve.BeginKeys(3, 2);
    EXPECT_EQ(curve.numKeys, 3);
    EXPECT_EQ(curve.keyCapacity, 3);
    EXPECT_EQ(curve.numComponents, 2);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(curve.keys[i].time, 0);
        EXPECT_EQ(curve.keys[i].components, 0);
        EXPECT_EQ(curve.keys[i].value[0], 0);
    }
    EXPECT_TRUE(curve.SetKey3f(1, 0.5f, 1, 2, 3));
    EXPECT_EQ(curve.keys[1].components, 3);
    EXPECT_EQ(curve.keys[1].value[2], 3);
    EXPECT_EQ(curve.numComponents, 2); // the curve's count stays
    // Shorter values zero what the key held before.
    EXPECT_TRUE(curve.SetKey1f(1, 0.75f, 9));
    EXPECT_EQ(curve.keys[1].value[1], 0);
    EXPECT_FALSE(curve.SetKey1f(3, 1, 1));
    EXPECT_FALSE(curve.SetKey4f(-1, 1, 1, 1, 1, 1));
    curve.BeginKeys(-2, 1);
    EXPECT_EQ(curve.numKeys, 0);
    EXPECT_EQ(curve.keys, nullptr);
}

TEST(Ipol, DeleteKey)
{
    CIpol curve;
    AddKeys(curve, {{0, 1}, {1, 2}, {2, 3}});
    curve.DeleteKey(3);
    curve.DeleteKey(-1);
    EXPECT_EQ(curve.numKeys, 3);

    curve.DeleteKey(0);
    ASSERT_EQ(curve.numKeys, 2);
    EXPECT_EQ(curve.keyCapacity, 7);
    EXPECT_EQ(curve.keys[0].time, 0); // was 1
    EXPECT_EQ(curve.keys[0].value[0], 2);
    EXPECT_EQ(curve.keys[1].time, 2);

    curve.DeleteKey(1);
    ASSERT_EQ(curve.numKeys, 1);
    EXPECT_EQ(curve.keys[0].value[0], 2);

    curve.repType = REPTYPE_PINGPONG;
    curve.DeleteKey(0);
    EXPECT_EQ(curve.numKeys, 0);
    EXPECT_EQ(curve.keys, nullptr);
    EXPECT_EQ(curve.repType, REPTYPE_LOOP); // the last key clears the curve
}

TEST(Ipol, CopyTo)
{
    CIpol source;
    source.AddKey2f(0, 1, 2);
    source.AddKey2f(1, 3, 4);
    source.AddKey2f(2, 5, 6);
    source.keys[1].components = 7; // a key no AddKey can copy
    source.ipolType = IPOL_CUBIC;
    source.repType = REPTYPE_ONESHOT;
    source.timeScale = 0.5f;
    source.SetTimeOffset(0.5f);
    source.value[0] = 9;

    CIpol copy;
    AddKeys(copy, kLine);
    copy.SetTimeOffset(0.25f);
    EXPECT_TRUE(source.CopyTo(&copy));
    EXPECT_EQ(copy.ipolType, IPOL_CUBIC);
    EXPECT_EQ(copy.repType, REPTYPE_ONESHOT);
    EXPECT_EQ(copy.timeScale, 0.5f);
    ASSERT_EQ(copy.numKeys, 2);
    EXPECT_EQ(copy.numComponents, 2);
    EXPECT_EQ(copy.keys[1].time, 2);
    EXPECT_EQ(copy.keys[1].value[1], 6);
    EXPECT_EQ(copy.timeOffset, 0.25f);
    EXPECT_EQ(copy.value[0], 0);

    // Onto itself: the keys must survive.
    EXPECT_TRUE(source.CopyTo(&source));
    EXPECT_EQ(source.numKeys, 3);
    EXPECT_EQ(source.keys[2].value[0], 5);
    EXPECT_FALSE(source.CopyTo(nullptr));
}

TEST(Ipol, RecordBytes)
{
    CIpol curve;
    curve.AddKey2f(0, 1, 2);
    curve.AddKey2f(1.5f, 3, 4);
    curve.ipolType = IPOL_SPLINE;
    curve.repType = REPTYPE_PINGPONG;
    curve.timeScale = 0.25f;
    CStoreBuffer buffer;
    ASSERT_TRUE(curve.Save(&buffer));
    std::vector<uint8_t> expected;
    PutLong(expected, 4);
    PutLong(expected, 2);
    PutFloat(expected, 0.25f);
    PutLong(expected, 2);
    PutLong(expected, 2);
    for (float f : {0.0f, 1.0f, 2.0f, 1.5f, 3.0f, 4.0f})
        PutFloat(expected, f);
    EXPECT_EQ(Bytes(buffer), expected);

    CIpol back;
    ASSERT_TRUE(back.Load(&buffer));
    EXPECT_EQ(buffer.GetRemaining(), 0);
    EXPECT_EQ(back.ipolType, IPOL_SPLINE);
    EXPECT_EQ(back.repType, REPTYPE_PINGPONG);
    EXPECT_EQ(back.timeScale, 0.25f);
    ASSERT_EQ(back.numKeys, 2);
    EXPECT_EQ(back.numComponents, 2);
    EXPECT_EQ(back.keys[1].time, 1.5f);
    EXPECT_EQ(back.keys[1].components, 2);
    EXPECT_EQ(back.keys[1].value[1], 4);
    EXPECT_EQ(back.keys[1].value[2], 0);
}

TEST(Ipol, LoadOfAShortRecordFailsKeepingWhatItRead)
{
    CIpol curve;
    curve.AddKey1f(0, 5);
    curve.AddKey1f(1, 6);
    curve.ipolType = IPOL_STEP;
    curve.repType = REPTYPE_ONESHOT;
    curve.timeScale = 2;
    CStoreBuffer whole;
    ASSERT_TRUE(curve.Save(&whole));
    const std::vector<uint8_t> bytes = Bytes(whole);
    ASSERT_EQ(bytes.size(), 20u + 2 * 8);
    for (size_t cut = 0; cut < bytes.size(); ++cut)
    {
        CStoreBuffer buffer;
        buffer.WriteData(bytes.data(), int(cut));
        CIpol back;
        EXPECT_FALSE(back.Load(&buffer)) << cut;
        // Each header field read in full has been taken over.
        EXPECT_EQ(back.ipolType, cut >= 4 ? IPOL_STEP : IPOL_LINEAR) << cut;
        EXPECT_EQ(back.repType, cut >= 8 ? REPTYPE_ONESHOT : REPTYPE_LOOP) << cut;
        EXPECT_EQ(back.timeScale, cut >= 12 ? 2.0f : 1.0f) << cut;
    }
}

TEST(Ipol, LoadRefusesKeyCountsTheRecordCannotHold)
{
    for (int32_t count : {-1, 3, 1000000000})
    {
        std::vector<uint8_t> bytes;
        PutLong(bytes, 1);
        PutLong(bytes, 1);
        PutFloat(bytes, 1);
        PutLong(bytes, count);
        PutLong(bytes, 4);
        for (int i = 0; i < 2 * 5; ++i) // two keys of four values
            PutFloat(bytes, 1);
        CStoreBuffer buffer;
        Fill(buffer, bytes);
        CIpol curve;
        EXPECT_FALSE(curve.Load(&buffer)) << count;
        EXPECT_EQ(curve.numKeys, 0) << count;
    }
}

// No script or file makes a curve of more than MAX_KEYS keys: BeginKeys refuses with a
// message and keeps the keys, appending stops at the limit, and a record of more fails.
TEST(Ipol, KeyCountsAboveTheLimitAreRefused)
{
    CaptureLog log;
    CIpol curve;
    curve.BeginKeys(3, 2);
    curve.BeginKeys(CIpol::MAX_KEYS + 1, 4);
    EXPECT_EQ(curve.numKeys, 3);
    EXPECT_EQ(curve.numComponents, 2);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("BeginKeys"), std::string::npos) << log.lines[0];

    curve.BeginKeys(CIpol::MAX_KEYS, 1);
    EXPECT_EQ(curve.numKeys, CIpol::MAX_KEYS);
    EXPECT_EQ(curve.AddKey1f(1, 1), nullptr);
    EXPECT_EQ(curve.numKeys, CIpol::MAX_KEYS);

    CIpol grown;
    for (int i = 0; i < CIpol::MAX_KEYS; ++i)
        ASSERT_NE(grown.AddKey1f(float(i), 0), nullptr) << i;
    EXPECT_EQ(grown.AddKey1f(0, 0), nullptr);
    EXPECT_EQ(grown.keyCapacity, CIpol::MAX_KEYS);

    std::vector<uint8_t> bytes;
    PutLong(bytes, 1);
    PutLong(bytes, 1);
    PutFloat(bytes, 1);
    PutLong(bytes, CIpol::MAX_KEYS + 1);
    PutLong(bytes, 1);
    for (int i = 0; i < 2 * (CIpol::MAX_KEYS + 1); ++i)
        PutFloat(bytes, 0);
    CStoreBuffer buffer;
    Fill(buffer, bytes);
    CIpol loaded;
    EXPECT_FALSE(loaded.Load(&buffer));
    EXPECT_EQ(loaded.numKeys, 0);
}

TEST(Ipol, ComponentCountOutsideOneToFourStaysInStep)
{
    // Such a curve stores one value per key; reading it back must consume exactly that,
    // so a record that follows the curve is read from the right place.
    for (int components : {0, 5, -3})
    {
        CIpol curve;
        curve.BeginKeys(2, components);
        curve.SetKey1f(0, 0, 7);
        curve.SetKey1f(1, 1, 8);
        CStoreBuffer buffer;
        ASSERT_TRUE(curve.Save(&buffer));
        EXPECT_EQ(buffer.GetLength(), 20 + 2 * 8) << components;
        buffer.WriteLong(0x12345678);

        CIpol back;
        ASSERT_TRUE(back.Load(&buffer)) << components;
        EXPECT_EQ(back.numComponents, components);
        ASSERT_EQ(back.numKeys, 2);
        EXPECT_EQ(back.keys[1].time, 1);
        EXPECT_EQ(back.keys[1].value[0], 8);
        int32_t next = 0;
        ASSERT_TRUE(buffer.ReadLong(next));
        EXPECT_EQ(next, 0x12345678) << components;
    }
}

TEST(Ipol, NullBuffersFail)
{
    CIpol curve;
    EXPECT_FALSE(curve.Save(nullptr));
    EXPECT_FALSE(curve.Load(nullptr));
}
} // namespace
