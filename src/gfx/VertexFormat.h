// Vertex formats: a bit mask in which bit n adds stream n (1 to 18) of floats to every
// vertex. Streams are interleaved in increasing stream number, so one set of array
// pointers per draw serves every stream; offsets are counted in floats from the start
// of a vertex, and an absent stream has offset -1. A render pass's stream binding says
// which stream feeds which GL array.
#pragma once

#include <cstdint>

constexpr int VERTEX_STREAM_COUNT = 18;

enum VertexStream
{
    VS_POSITION = 1,
    VS_WEIGHTS = 2,
    VS_NORMAL = 3,
    VS_COLOR = 4,
    VS_SECONDARY_COLOR = 5,
    VS_FLOAT1 = 6,
    VS_TANGENT = 7,
    VS_BINORMAL = 8,
    VS_TEXCOORD0 = 9, // sets 0 to 7 are streams 9 to 16
    VS_MATRIX_INDICES = 17,
    VS_FLOAT4 = 18,
};

constexpr int MAX_TEXCOORD_SETS = 8;

constexpr uint32_t StreamBit(int stream)
{
    return 1u << stream;
}

// The formats the renderer uses.
enum : uint32_t
{
    VF_POSITION = 2,             // shadow volumes
    VF_POSITION_NORMAL = 10,     // static shadow volumes
    VF_POSITION_TEX = 514,       //
    VF_POSITION_COLOR_TEX = 530, // particles, screen geometry
    VF_TANGENT_SPACE = 650,      // position, normal, tangent, set 0
    VF_TANGENT_BINORMAL = 906,   // the same with a binormal
    VF_LIGHTMAPPED = 1546,       // position, normal, sets 0 and 1
    VF_GPU_SKINNED = 131726,     // position, weights, normal, tangent, set 0, matrix indices
};

// Floats of one stream (0 for a number outside 1 to 18).
int StreamFloats(int stream);
bool FormatHasStream(uint32_t format, int stream);
int FormatFloatStride(uint32_t format);
inline int FormatByteStride(uint32_t format)
{
    return FormatFloatStride(format) * 4;
}
// offsets[s - 1] for stream s.
void ComputeStreamOffsets(uint32_t format, int offsets[VERTEX_STREAM_COUNT]);

// A render pass's stream binding: sixteen entries, each 0 (unused) or a stream number.
// Texture-unit entries may instead switch on coordinate generation for their unit.
constexpr int STREAM_BINDING_SIZE = 16;
enum StreamBindingEntry
{
    SB_POSITION = 0,
    SB_WEIGHTS = 1,
    SB_NORMAL = 2,
    SB_COLOR = 3,
    SB_SECONDARY_COLOR = 4,
    SB_UNUSED = 5,
    SB_TEXTURE_UNIT0 = 6, // texture units 0 to 7 are entries 6 to 13
    SB_ATTRIB6 = 14,
    SB_ATTRIB7 = 15,
};
constexpr int MAX_BOUND_TEXTURE_UNITS = 8;
enum
{
    STREAM_TEXGEN_OBJECT_LINEAR = 19,
    STREAM_TEXGEN_EYE_LINEAR = 20,
    STREAM_TEXGEN_SPHERE_MAP = 21,
};

struct StreamBinding
{
    int32_t entry[STREAM_BINDING_SIZE] = {};
};
