// The heavy records of a VXM scene: meshes (the modelling package's own mesh and, when
// exported, one consolidated triangle list with material groups), animation controllers
// and the motion. Ownership as in VXMScene.h: every array is a std::vector of its record.
#pragma once

#include "vxmfile/VXMScene.h"

#include <memory>

// The mesh flags (F) that decide which parts of a mesh record are present.
enum
{
    VXM_MESH_TEXCOORDS = 0x8,        // consolidated: texture coordinates and their indices
    VXM_MESH_TEXCOORDS_2D = 0x10,    // two floats per coordinate, else three
    VXM_MESH_CHANNEL = 0x20,         // consolidated: the optional channel
    VXM_MESH_VERTEX_CHANNELS = 0x40, // native: per-vertex channel layout
    VXM_MESH_EXTRA_LISTS = 0x80,     // native: vector and triple lists
    VXM_MESH_VALUES4 = 0x100,        // native: f32 x 4
    VXM_MESH_VALUES22 = 0x200,       // native: f32 x 22
    VXM_MESH_CONSOLIDATED = 0x10000, // the consolidated block follows
    VXM_MESH_TRIANGLE_VECTORS = 0x20000,
    VXM_MESH_VECTOR_CHANNEL = 0x40000,
    VXM_MESH_CHANNEL_INDICES = 0x80000,
    VXM_MESH_CHANNEL_WORDS = 0x200000, // the optional channel holds words, else vectors
};

// One face record of the native mesh: u32 x 11, byte.
struct CVXMFace
{
    static constexpr int WORDS = 11;
    int32_t words[WORDS] = {};
    uint8_t flag = 0;
};

// The native mesh, present when b3 is 0:
//   u32 A faces, u32 V vertices, u32 T1, u32 T2, u32 F flags, byte
//   V x f32 x 3 positions
//   when b6: the vertex channels
//     F & 0x40: V x f32 x 3, V x u32, u32 presence [V x u32], u32 presence [V x text]
//     else:     V x u32 counts (sum S), five arrays each after a u32 presence:
//               S x u32, S x u32, S x text, S x f32, S x f32 x 3
//     then:     u32 presence [u32 n, n x (u32, u32)]
//   T1 x f32 x 3, T2 x f32 x 3
//   u32 presence [V x f32]
//   A x face record
//   F & 0x80: u32 n, u32 m, n x f32 x 3, m x u32 x 3
//   F & 0x100: f32 x 4;  F & 0x200: f32 x 22
//   F & 0x10000: the consolidated block (held by the mesh)
class CVXMMAXNativeMesh
{
public:
    uint32_t faceCount = 0;
    uint32_t vertexCount = 0;
    uint32_t vectorCount1 = 0;
    uint32_t vectorCount2 = 0;
    uint32_t flags = 0;
    uint8_t nativeFlag = 0;
    std::vector<vector3> positions;

    // The vertex channels with F & 0x40.
    std::vector<vector3> channelVectors;
    std::vector<int32_t> channelWords;
    uint32_t channelWords2Present = 0;
    std::vector<int32_t> channelWords2;
    uint32_t channelTextsPresent = 0;
    std::vector<String> channelTexts;

    // The vertex channels without F & 0x40: per-vertex counts and five arrays of S.
    std::vector<uint32_t> vertexCounts;
    uint32_t sampleWordsPresent = 0;
    std::vector<int32_t> sampleWords;
    uint32_t sampleWords2Present = 0;
    std::vector<int32_t> sampleWords2;
    uint32_t sampleTextsPresent = 0;
    std::vector<String> sampleTexts;
    uint32_t sampleValuesPresent = 0;
    std::vector<float> sampleValues;
    uint32_t sampleVectorsPresent = 0;
    std::vector<vector3> sampleVectors;

    // The pair list of either layout.
    uint32_t pairsPresent = 0;
    std::vector<int32_t> pairs; // n pairs, two words each

    std::vector<vector3> vectors1;
    std::vector<vector3> vectors2;
    uint32_t vertexValuesPresent = 0;
    std::vector<float> vertexValues;
    std::vector<CVXMFace> faces;

    // F & 0x80.
    std::vector<vector3> extraVectors;
    std::vector<int32_t> extraTriples; // m triples
    // F & 0x100, F & 0x200.
    float values4[4] = {};
    float values22[22] = {};
};

// The consolidated block:
//   u32 TC triangles, u32 G groups, G x (u32 x 5) group records,
//   G x (u32 k, k x u32 x 3 corners): the triangles group after group (the k add up to TC)
//   F & 0x20000: TC x f32 x 3
//   u32 word, u32 N corners, u32 word, [N x u32 position index when N > 0]
//   u32 P, P x f32 x 3 positions
//   F & 0x8: N x u32 texture coordinate index, u32 Q, Q x (2 f32 with F & 0x10, else 3)
//   F & 0x40000: u32 R, R x f32 x 3
//   F & 0x20: u32 C, C x u32 with F & 0x200000 else C x f32 x 3; F & 0x80000: u32 D, D x u32
//   u32 M, M x (material id, triangle count, corner count, word)
// Corner i takes position index i and texture coordinate index i; the material groups
// take the corners and the triangles in order.
class CVXMConsolidatedMesh
{
public:
    struct Group
    {
        int32_t words[5] = {};
    };
    struct MaterialGroup
    {
        int32_t materialId = -1;
        uint32_t triangleCount = 0;
        uint32_t cornerCount = 0;
        int32_t word = 0;
    };

    uint32_t triangleCount = 0;
    std::vector<Group> groups;
    std::vector<int32_t> groupWords;           // the third word of each group record
    std::vector<uint32_t> groupTriangleCounts; // each group's k
    std::vector<uint32_t> triangles;           // TC x 3 corner indices, group after group
    std::vector<vector3> triangleVectors;
    int32_t word = 0;
    uint32_t cornerCount = 0;
    int32_t word2 = 0;
    std::vector<uint32_t> positionIndices;
    std::vector<vector3> positions;
    bool hasTexCoords = false;
    std::vector<uint32_t> texCoordIndices;
    uint32_t texCoordCount = 0;
    int texCoordSize = 0; // floats per coordinate: 2 or 3
    std::vector<float> texCoords;
    std::vector<vector3> channelVectors; // F & 0x40000
    uint32_t channelCount = 0;           // F & 0x20
    std::vector<int32_t> channelWords;
    std::vector<vector3> channelVectors2;
    std::vector<uint32_t> channelIndices;
    std::vector<MaterialGroup> materialGroups;
};

// A mesh record: the object header, nine flags b1..b9, u32 word 1 when b2 or b6,
// u32 word 2 when b2, and the native mesh when b3 is 0.
class CVXMMesh : public CVXMObject
{
public:
    uint8_t b[9] = {};
    int32_t meshWord1 = 0;
    int32_t meshWord2 = 0;
    CVXMMAXNativeMesh native;
    std::unique_ptr<CVXMConsolidatedMesh> consolidated;

    bool HasNativeMesh() const { return b[2] == 0; }
};

// A controller's track:
//   u32 value type, u32 storage
//   storage 1, value type 7: u32 a, u32 n, u32 word, a x n x f32 x 3
//   storage 1, other types:  u32 n, u32 word, n x d floats (d by value type)
//   storage 2:               u32 n, u32 key kind, n keys of u32 (dropped), u32 x 2 and
//                            the floats the controller's name and key kind give
// data holds the 32-bit values as read: sample floats, or per key its two words and
// its floats. A keyed track whose name and kind give no key size reads no keys: its
// count is kept, its data stays empty.
class CVXMTrack
{
public:
    uint32_t valueType = 0;
    uint32_t storage = 0;
    uint32_t count = 0;
    uint32_t keyKind = 0; // the track word for samples
    uint32_t count7 = 0;  // a of value type 7
    int keySize = 0;      // floats per key
    std::vector<uint32_t> data;

    float GetFloat(size_t i) const;
    // Floats per sample of a value type (value type 7 has three per sample and a).
    static int SampleSize(uint32_t valueType);
    // Floats per key for a controller name and key kind; 0 when none are read.
    static int KeySize(const char* name, uint32_t keyKind);
};

// A controller record: text name, u32 x 3 words, the track.
class CVXMController : public CNode
{
public:
    CVXMController() = default;
    CVXMController(const CVXMController&) = delete;
    CVXMController& operator=(const CVXMController&) = delete;
    virtual ~CVXMController() = default;

    String name;
    int32_t words[3] = {};
    std::unique_ptr<CVXMTrack> track;
};

// The motion record: u32 word, u32 E entries, u32 word, byte x 2, text name (held as the
// resource name), text (held as the second name), u32 W, then the E entries in W words:
// u32 id, u32 k, k x f32 x 7. Words beyond the entries stay 0.
class CVXMMotion : public CVXMObject
{
public:
    static constexpr int KEY_FLOATS = 7;
    int32_t motionWord = 0;
    uint32_t entryCount = 0;
    int32_t motionWord2 = 0;
    uint8_t motionFlags[2] = {};
    std::vector<uint32_t> entries; // W words
};
