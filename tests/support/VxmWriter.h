// A VXM scene writer for the tests: its own plain description of a scene, written from
// the record tables of the format, field by field, little-endian. It shares nothing with
// the engine's reader, so a width or an order the reader gets wrong shows up as a failed
// load or as a value that differs. Counts are derived from the vectors unless a test sets
// an override to make a bad file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vxmw
{
// The mesh flags of the format (F of the native mesh).
enum : uint32_t
{
    F_TEXCOORDS = 0x8,
    F_TEXCOORDS_2D = 0x10,
    F_CHANNEL = 0x20,
    F_VERTEX_CHANNELS = 0x40,
    F_EXTRA_LISTS = 0x80,
    F_VALUES4 = 0x100,
    F_VALUES22 = 0x200,
    F_CONSOLIDATED = 0x10000,
    F_TRIANGLE_VECTORS = 0x20000,
    F_VECTOR_CHANNEL = 0x40000,
    F_CHANNEL_INDICES = 0x80000,
    F_CHANNEL_WORDS = 0x200000,
};

// Little-endian bytes, built field by field.
class Bytes
{
public:
    void U8(uint8_t v) { data.push_back(char(v)); }
    void U32(uint32_t v);
    void F32(float f);
    void Text(const std::string& text);
    void Tag(const char* tag); // nine characters, no terminator
    template <size_t N> void U8s(const uint8_t (&v)[N])
    {
        for (uint8_t x : v)
            U8(x);
    }
    template <size_t N> void U32s(const uint32_t (&v)[N])
    {
        for (uint32_t x : v)
            U32(x);
    }
    template <size_t N> void F32s(const float (&v)[N])
    {
        for (float x : v)
            F32(x);
    }
    void U32s(const std::vector<uint32_t>& v);
    void F32s(const std::vector<float>& v);

    std::string data;
};

// A deterministic source of distinct field values, so that a field read from the wrong
// place never matches by chance.
class Seq
{
public:
    explicit Seq(uint32_t start = 1) : next(start) {}
    uint32_t Word() { return 0x01000000u + next++ * 7u; }
    float Float() { return float(next++) * 0.25f + 0.5f; }
    uint8_t Byte() { return uint8_t(0x40 + (next++ % 150)); }
    std::string Text(const char* stem) { return std::string(stem) + std::to_string(next++); }
    template <size_t N> void Fill(uint32_t (&v)[N])
    {
        for (auto& x : v)
            x = Word();
    }
    template <size_t N> void Fill(float (&v)[N])
    {
        for (auto& x : v)
            x = Float();
    }
    template <size_t N> void Fill(uint8_t (&v)[N])
    {
        for (auto& x : v)
            x = Byte();
    }
    std::vector<float> Floats(size_t n);
    std::vector<uint32_t> Words(size_t n);

private:
    uint32_t next;
};

// The header of every placed object. Rotations are in file order: x, y, z, w.
struct Header
{
    std::string name, name2;
    uint32_t id = 0;
    uint32_t words[3] = {};
    uint8_t flags[2] = {};
    float position[3] = {}, rotation[4] = {0, 0, 0, 1}, third[3] = {};
    uint32_t word = 0;
    uint8_t flags2[2] = {};
    std::string text;
    float position2[3] = {}, rotation2[4] = {0, 0, 0, 1}, third2[3] = {};
};

struct Camera
{
    Header h;
    uint8_t b = 0;
    float f = 0;
    uint32_t w3[3] = {};
    float f2[2] = {};
    uint32_t w2[2] = {};
    float f3[3] = {};
};

struct Light
{
    Header h;
    uint32_t kind = 0;
    uint8_t b1 = 0;
    float f1 = 0;
    float f3a[3] = {};
    uint8_t b2 = 0;
    float f3b[3] = {};
    float color[3] = {};
    uint8_t b5[5] = {};
    float f2[2] = {};
    uint8_t b2a[2] = {};
    float f = 0, range = 0;
    uint8_t b3 = 0;
    uint8_t b2b[2] = {};
    // Written only for a kind other than 0.
    float kf3[3] = {};
    uint32_t kw2[2] = {};
    uint8_t kb = 0;
    float kf = 0;
    uint32_t tail[2] = {};
};

struct Spline
{
    uint8_t flag = 0;
    std::vector<float> points; // x, y, z per point
};

struct Shape
{
    Header h;
    uint32_t word1 = 0, word2 = 0;
    std::vector<Spline> splines;
};

struct Helper
{
    Header h;
    uint32_t kind = 0;
    uint8_t listFlag = 0;
    std::vector<uint32_t> members; // written as m and the ids when the flag is set
    float f[3] = {};               // as many as the kind takes
    uint8_t b = 0;                 // kind 3
};

struct SpaceWarp
{
    Header h;
    uint32_t kind = 0;
    float f[3] = {};
    float f2[3] = {}; // kind 2
};

struct Texture
{
    std::string name;
    uint32_t id = 0;
    float params[16] = {};
    uint32_t w2[2] = {};
};

struct Material
{
    std::string name;
    uint32_t id = 0;
    uint32_t w1 = 0;
    int32_t baseTexture = -1;
    uint32_t w6[6] = {};
    int32_t normalTexture = -1;
    uint32_t w3[3] = {};
    float f24[24] = {};
    uint32_t w39 = 0;
    uint8_t b6[6] = {};
    uint32_t w46 = 0;
    float f10[10] = {};
    float offset[2] = {}, tiling[2] = {1, 1};
    float matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    uint32_t w73[2] = {};
    uint8_t b75 = 0;
    float f4[4] = {};
    std::string shader, text;
    uint32_t w82[3] = {};
};

struct Face
{
    uint32_t w[11] = {};
    uint8_t b = 0;
};

struct MaterialGroup
{
    int32_t material = -1;
    uint32_t triangles = 0, corners = 0, word = 0;
};

struct Consolidated
{
    int64_t triangleCount = -1; // -1: the sum of the groups' triangles
    std::vector<std::array<uint32_t, 5>> groups;
    std::vector<std::vector<uint32_t>> groupTriangles; // per group, three corners each
    std::vector<float> triangleVectors;                // F & 0x20000: TC x 3
    uint32_t word = 0, word2 = 0;
    uint32_t corners = 0;                // N
    std::vector<uint32_t> positionIndex; // N entries when N > 0
    std::vector<float> positions;        // P x 3
    std::vector<uint32_t> texIndex;      // F & 0x8: N entries
    std::vector<float> texCoords;        // Q x 2 (F & 0x10) or Q x 3
    std::vector<float> vectorChannel;    // F & 0x40000: R x 3
    uint32_t channelCount = 0;           // F & 0x20: C
    std::vector<uint32_t> channelWords;  // F & 0x200000: C
    std::vector<float> channelVectors;   // otherwise C x 3
    std::vector<uint32_t> channelIndex;  // F & 0x80000: D
    std::vector<MaterialGroup> materials;
};

struct Native
{
    int64_t vertexCount = -1; // -1: positions / 3
    uint32_t flags = 0;
    uint8_t nativeFlag = 0;
    std::vector<float> positions;
    // b6 with F & 0x40.
    std::vector<float> chanVectors;
    std::vector<uint32_t> chanWords;
    uint32_t chanWords2Present = 0;
    std::vector<uint32_t> chanWords2;
    uint32_t chanTextsPresent = 0;
    std::vector<std::string> chanTexts;
    // b6 without F & 0x40: per-vertex counts, then five optional arrays of their sum.
    std::vector<uint32_t> vertexCounts;
    uint32_t present[5] = {};
    std::vector<uint32_t> s1, s2;
    std::vector<std::string> s3;
    std::vector<float> s4, s5; // S floats, S x 3 floats
    // b6, either layout.
    uint32_t pairsPresent = 0;
    std::vector<uint32_t> pairs; // two per pair
    std::vector<float> vectors1, vectors2;
    uint32_t valuesPresent = 0;
    std::vector<float> values; // V
    std::vector<Face> faces;
    std::vector<float> extraVectors; // F & 0x80
    std::vector<uint32_t> extraTriples;
    float f4[4] = {};          // F & 0x100
    float f22[22] = {};        // F & 0x200
    Consolidated consolidated; // F & 0x10000
};

struct Mesh
{
    Header h;
    uint8_t b[9] = {};
    uint32_t word1 = 0; // b2 or b6
    uint32_t word2 = 0; // b2
    Native native;      // when b3 is 0
};

struct Key
{
    uint32_t dropped = 0;
    uint32_t w[2] = {};
    std::vector<float> floats; // as many as the name and kind take
};

struct Controller
{
    std::string name;
    uint32_t words[3] = {};
    uint32_t valueType = 0, storage = 0;
    uint32_t a = 0;             // value type 7
    uint32_t n = 0;             // samples (storage 1)
    uint32_t word = 0;          // track word or key kind
    std::vector<float> samples; // storage 1: n x d, or a x n x 3
    std::vector<Key> keys;      // storage 2: count written is keys.size()
};

struct MotionEntry
{
    uint32_t id = 0;
    std::vector<float> keys; // k x 7
};

struct Motion
{
    uint32_t w1 = 0, w2 = 0;
    uint8_t flags[2] = {};
    std::string name, text;
    std::vector<MotionEntry> entries;
    int64_t wordCount = -1; // -1: what the entries take
};

struct Scene
{
    uint32_t version = 1;
    uint32_t headerWord = 0;
    uint32_t sceneWords[5] = {};
    float colorA[3] = {}, colorB[3] = {};
    std::string text;
    float value = 0;
    uint32_t keptCounts[3] = {};           // main chunk fields 15, 24, 25
    std::array<int64_t, 12> countOverride; // -1: the list's size
    std::vector<Mesh> meshes;
    std::vector<Camera> cameras;
    std::vector<Light> lights;
    std::vector<Shape> shapes;
    std::vector<Helper> helpers;
    std::vector<Texture> textures;
    std::vector<Material> materials;
    std::vector<Controller> controllers;
    std::vector<SpaceWarp> spaceWarps;
    bool motionPresent = false;
    Motion motion;

    Scene() { countOverride.fill(-1); }
};

// The writer's own rules of the format, from its tables.
int SampleFloats(uint32_t valueType);
int KeyFloats(const std::string& name, uint32_t kind);
int HelperFloats(uint32_t kind);

std::string Write(const Scene& scene);
} // namespace vxmw
