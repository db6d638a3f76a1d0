// Field-by-field comparison of what the reader made with what the test writer wrote.
#pragma once

#include "VxmWriter.h"
#include "vxmfile/VXMFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vxmtest
{
inline uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Words compare as unsigned, floats bit for bit.
inline uint32_t Value(int32_t v)
{
    return uint32_t(v);
}
inline uint32_t Value(uint32_t v)
{
    return v;
}
inline uint32_t Value(uint8_t v)
{
    return v;
}
inline uint32_t Value(float v)
{
    return Bits(v);
}

template <typename A, typename B>
void ExpectRun(const A* got, const B* want, size_t n, const std::string& what)
{
    for (size_t i = 0; i < n; ++i)
        EXPECT_EQ(Value(got[i]), Value(want[i])) << what << "[" << i << "]";
}

template <typename A, typename B>
void ExpectVector(const std::vector<A>& got, const std::vector<B>& want, const std::string& what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    ExpectRun(got.data(), want.data(), got.size(), what);
}

inline void ExpectVectors(const std::vector<vector3>& got, const std::vector<float>& want,
                          const std::string& what)
{
    ASSERT_EQ(got.size() * 3, want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
    {
        const float xyz[3] = {got[i].x, got[i].y, got[i].z};
        ExpectRun(xyz, want.data() + 3 * i, 3, what);
    }
}

inline void ExpectTexts(const std::vector<String>& got, const std::vector<std::string>& want,
                        const std::string& what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_STREQ(got[i].Get(), want[i].c_str()) << what << "[" << i << "]";
}

inline void ExpectVec3(const vector3& got, const float* want, const char* what)
{
    const float xyz[3] = {got.x, got.y, got.z};
    ExpectRun(xyz, want, 3, what);
}

// The file order of a rotation is x, y, z, w.
inline void ExpectRotation(const quaternion& got, const float* want, const char* what)
{
    const float xyzw[4] = {got.x, got.y, got.z, got.w};
    ExpectRun(xyzw, want, 4, what);
}

void ExpectHeader(const CVXMObject& o, const vxmw::Header& h);
void ExpectMesh(const CVXMMesh& m, const vxmw::Mesh& w);
void ExpectCamera(const CVXMCamera& c, const vxmw::Camera& w);
void ExpectLight(const CVXMLight& l, const vxmw::Light& w);
void ExpectShape(const CVXMShape& s, const vxmw::Shape& w);
void ExpectHelper(const CVXMHelper& h, const vxmw::Helper& w);
void ExpectSpaceWarp(const CVXMSpaceWarp& s, const vxmw::SpaceWarp& w);
void ExpectTexture(const CVXMTexture& t, const vxmw::Texture& w);
void ExpectMaterial(const CVXMMaterial& m, const vxmw::Material& w);
void ExpectController(const CVXMController& c, const vxmw::Controller& w);
void ExpectMotion(const CVXMMotion& m, const vxmw::Motion& w);
// The whole file: header, main chunk and every list, record by record.
void ExpectScene(const CVXMFile& f, const vxmw::Scene& s);
} // namespace vxmtest
