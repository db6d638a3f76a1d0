// The scene objects of a VXM file: one node class per record kind, each holding its
// record's fields in file order and width. Fields the exporter gives no meaning to here
// are kept as runs of words (int32), flags (bytes) and values (floats) under neutral
// names, so that nothing read is lost.
//
// Ownership: CVXMFile creates every record while it reads and links it into one of its
// lists; CVXMFile::Clear unlinks and deletes them. A record owns its arrays (std::vector)
// and texts; a mesh owns its consolidated block, a controller its track. The virtual
// destructor is the classes' only virtual operation, so a list is freed through its base.
#pragma once

#include "common/List.h"
#include "common/String.h"
#include "shared/quaternion.h"
#include "shared/vector.h"

#include <cstdint>
#include <vector>

// A named record with an id: textures, materials and every placed object.
class CVXMResource : public CNode
{
public:
    CVXMResource() = default;
    CVXMResource(const CVXMResource&) = delete;
    CVXMResource& operator=(const CVXMResource&) = delete;
    virtual ~CVXMResource() = default;

    String name;
    int32_t id = 0;
};

// The object header every mesh, camera, light, shape, helper and space warp starts with:
//   text name, text second name, u32 id, u32 x 3 words, byte x 2 flags,
//   f32 x 3 position, f32 x 3 rotation x y z, f32 rotation w, f32 x 3 third vector,
//   u32 word, byte x 2 flags, text object text,
//   f32 x 3 second position, f32 x 3 second rotation x y z, f32 w, f32 x 3 third vector
// The rotation is held w, x, y, z; the file carries w last.
class CVXMObject : public CVXMResource
{
public:
    String secondName;
    int32_t words[3] = {};
    uint8_t flags[2] = {};
    vector3 position;
    quaternion rotation;
    vector3 thirdVector;
    int32_t word = 0;
    uint8_t flags2[2] = {};
    String text;
    vector3 position2;
    quaternion rotation2;
    vector3 thirdVector2;
};

// f32 x 16 parameters follow the name and id; then u32 x 2.
class CVXMTexture : public CVXMResource
{
public:
    static constexpr int PARAMS = 16;
    float params[PARAMS] = {};
    int32_t words[2] = {};
};

// Material record: text name, u32 id, u32 word, u32 base texture id, u32 x 6,
// u32 normal map texture id, u32 x 3, f32 x 24, u32, byte x 6, u32, f32 x 10,
// f32 x 2 offset, f32 x 2 tiling, f32 x 12 coordinate matrix (rows of three), u32 x 2,
// byte, f32 x 4, text shader name, text, u32 x 3.
class CVXMMaterial : public CVXMResource
{
public:
    int32_t word = 0;
    int32_t baseTextureId = -1; // negative: none
    int32_t words[6] = {};
    int32_t normalMapTextureId = -1;
    int32_t words2[3] = {};
    float values[24] = {};
    int32_t word2 = 0;
    uint8_t flags[6] = {};
    int32_t word3 = 0;
    float values2[10] = {};
    float offset[2] = {};
    float tiling[2] = {1.0f, 1.0f};
    float matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    int32_t words3[2] = {};
    uint8_t flag = 0;
    float values3[4] = {};
    String shaderName; // "(No shader selected)" or empty: none
    String text;
    int32_t words4[3] = {};
};

// Camera record after the header: byte, f32, u32 x 3, f32 x 2, u32 x 2, f32 x 3.
class CVXMCamera : public CVXMObject
{
public:
    uint8_t flag = 0;
    float value = 0.0f;
    int32_t words[3] = {};
    float values[2] = {};
    int32_t words2[2] = {};
    float values2[3] = {};
};

// Light record after the header: u32 kind, byte, f32, f32 x 3, byte, f32 x 3,
// f32 x 3 colour, byte x 5, f32 x 2, byte x 2, f32, f32 range, byte, byte x 2;
// when the kind is not 0: f32 x 3, u32 x 2, byte, f32; then u32 x 2.
class CVXMLight : public CVXMObject
{
public:
    enum
    {
        KIND_POINT = 0,
        KIND_SPOT = 1,
        KIND_DIRECTIONAL = 2,
    };
    int32_t kind = 0;
    uint8_t flag = 0;
    float value = 0.0f;
    float values[3] = {};
    uint8_t flag2 = 0;
    float values2[3] = {};
    float color[3] = {};
    uint8_t flags[5] = {};
    float values3[2] = {};
    uint8_t flags2[2] = {};
    float value2 = 0.0f;
    float range = 0.0f;
    uint8_t flag3 = 0;
    uint8_t flags3[2] = {};
    // Only read when the kind is not 0.
    float directed[3] = {};
    int32_t directedWords[2] = {};
    uint8_t directedFlag = 0;
    float directedValue = 0.0f;
    int32_t words[2] = {};
};

// Shape record after the header: u32 word, u32 spline count, u32 word, then per spline
// u32 point count, byte flag and the points (f32 x 3 each).
class CVXMShape : public CVXMObject
{
public:
    struct Spline
    {
        uint32_t pointCount = 0;
        uint8_t flag = 0;
    };
    int32_t word = 0;
    int32_t word2 = 0;
    std::vector<Spline> splines;
    // All points of all splines, spline after spline.
    std::vector<vector3> points;

    int GetPointCount() const { return static_cast<int>(points.size()); }
};

// Helper record after the header: u32 kind, byte member-list flag, when set u32 m (at
// least 1) and m member ids, then by kind: 1 f32 x 3; 2 f32 x 2; 3 f32, byte; 11 f32 x 3.
class CVXMHelper : public CVXMObject
{
public:
    int32_t kind = 0;
    uint8_t memberListFlag = 0; // the group flag: set for a group of member objects
    std::vector<int32_t> members;
    float values[3] = {};
    uint8_t valueFlag = 0;

    // Floats the kind carries: 3, 2, 1 or 0.
    static int ValueCount(int32_t kind);
};

// Space warp record after the header: u32 kind, f32 x 3, and f32 x 3 more for kind 2.
class CVXMSpaceWarp : public CVXMObject
{
public:
    int32_t kind = 0;
    float values[3] = {};
    float values2[3] = {};
};
