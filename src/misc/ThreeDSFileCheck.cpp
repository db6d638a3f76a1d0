#include "misc/ThreeDSFileCheck.h"

#include "platform/System.h"

#include <lib3ds/chunk.h>
#include <lib3ds/file.h>
#include <lib3ds/io.h>
#include <lib3ds/node.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace threedscheck
{
namespace
{
constexpr size_t HEADER = 6; // chunk id (word) and length (dword)

// Track keys: the bits of a key's flags that each add one float before its value.
constexpr uint16_t KEY_FLOAT_BITS = 0x1F;

bool IsMaterialContainer(uint16_t id)
{
    switch (id)
    {
    case LIB3DS_MAT_AMBIENT:
    case LIB3DS_MAT_DIFFUSE:
    case LIB3DS_MAT_SPECULAR:
    case LIB3DS_MAT_SHININESS:
    case LIB3DS_MAT_SHIN2PCT:
    case LIB3DS_MAT_TRANSPARENCY:
    case LIB3DS_MAT_XPFALL:
    case LIB3DS_MAT_REFBLUR:
    case LIB3DS_MAT_SELF_ILPCT:
    case LIB3DS_MAT_TEXMAP:
    case LIB3DS_MAT_TEXMASK:
    case LIB3DS_MAT_TEX2MAP:
    case LIB3DS_MAT_TEX2MASK:
    case LIB3DS_MAT_OPACMAP:
    case LIB3DS_MAT_OPACMASK:
    case LIB3DS_MAT_BUMPMAP:
    case LIB3DS_MAT_BUMPMASK:
    case LIB3DS_MAT_SPECMAP:
    case LIB3DS_MAT_SPECMASK:
    case LIB3DS_MAT_SHINMAP:
    case LIB3DS_MAT_SHINMASK:
    case LIB3DS_MAT_SELFIMAP:
    case LIB3DS_MAT_SELFIMASK:
    case LIB3DS_MAT_REFLMAP:
    case LIB3DS_MAT_REFLMASK:
        return true;
    default:
        return false;
    }
}

// Bytes of a track key's value after its frame, flags and floats; -1: a name.
int KeyValueSize(uint16_t track)
{
    switch (track)
    {
    case LIB3DS_POS_TRACK_TAG:
    case LIB3DS_SCL_TRACK_TAG:
    case LIB3DS_COL_TRACK_TAG:
        return 12;
    case LIB3DS_ROT_TRACK_TAG:
        return 16;
    case LIB3DS_FOV_TRACK_TAG:
    case LIB3DS_ROLL_TRACK_TAG:
    case LIB3DS_HOT_TRACK_TAG:
    case LIB3DS_FALL_TRACK_TAG:
        return 4;
    case LIB3DS_MORPH_TRACK_TAG:
        return -1;
    default:
        return 0; // the hide track's keys carry no value
    }
}

class Checker
{
public:
    Checker(const uint8_t* data, size_t size) : data(data), size(size) {}

    std::string Run()
    {
        if (size < HEADER || Word(0) != LIB3DS_M3DMAGIC)
            return "not a 3DS scene";
        const uint32_t length = Dword(2);
        if (length < HEADER || length > size)
            return "the scene's chunk length " + std::to_string(length) + " is not within the " +
                   std::to_string(size) + " bytes of the file";
        if (Children(LIB3DS_M3DMAGIC, HEADER, length))
            Hierarchy();
        return reason;
    }

private:
    struct Mesh
    {
        int pointArrays = 0, faceArrays = 0;
        uint32_t points = 0, faces = 0;
        uint32_t largestIndex = 0;
    };
    struct Node
    {
        uint16_t id = 0, parent = 0; // lib3ds's defaults without the chunks
        bool hasId = false;
    };

    uint16_t Word(size_t at) const { return uint16_t(data[at] | (data[at + 1] << 8)); }
    uint32_t Dword(size_t at) const
    {
        return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
               uint32_t(data[at + 3]) << 24;
    }

    bool Fail(const std::string& why)
    {
        if (reason.empty())
            reason = why;
        return false;
    }

    static std::string Hex(uint16_t id)
    {
        char text[8];
        std::snprintf(text, sizeof(text), "0x%04X", id);
        return text;
    }

    // A NUL-terminated name from `at` within `end`; `at` moves past it.
    bool Name(size_t& at, size_t end, uint16_t chunk)
    {
        const void* nul = std::memchr(data + at, 0, end - at);
        if (!nul)
            return Fail("the name of chunk " + Hex(chunk) + " runs past its end");
        at = size_t(static_cast<const uint8_t*>(nul) - data) + 1;
        return true;
    }

    // The chunks of [begin, end), each inside it and at least a header long.
    bool Children(uint16_t parent, size_t begin, size_t end)
    {
        size_t at = begin;
        while (at < end)
        {
            if (end - at < HEADER)
                return Fail("chunk " + Hex(parent) + " ends inside a chunk header");
            const uint16_t id = Word(at);
            const uint32_t length = Dword(at + 2);
            if (length < HEADER)
                return Fail("chunk " + Hex(id) + " has length " + std::to_string(length));
            if (length > end - at)
                return Fail("chunk " + Hex(id) + " runs past the end of chunk " + Hex(parent));
            if (!Chunk(parent, id, at + HEADER, at + length))
                return false;
            at += length;
        }
        return true;
    }

    bool Chunk(uint16_t parent, uint16_t id, size_t begin, size_t end)
    {
        switch (parent)
        {
        case LIB3DS_M3DMAGIC:
            if (id == LIB3DS_MDATA || id == LIB3DS_KFDATA)
                return Children(id, begin, end);
            return true;
        case LIB3DS_MDATA:
            if (id == LIB3DS_NAMED_OBJECT)
            {
                size_t at = begin;
                return Name(at, end, id) && Children(id, at, end);
            }
            if (id == LIB3DS_MAT_ENTRY)
                return Children(id, begin, end);
            return true;
        case LIB3DS_NAMED_OBJECT:
            if (id == LIB3DS_N_TRI_OBJECT)
            {
                Mesh mesh;
                meshes.push_back(mesh);
                if (!Children(id, begin, end))
                    return false;
                const Mesh& m = meshes.back();
                if (m.faces > 0 && m.largestIndex >= m.points)
                    return Fail("a face names point " + std::to_string(m.largestIndex) + " of " +
                                std::to_string(m.points));
                return true;
            }
            if (id == LIB3DS_N_DIRECT_LIGHT)
                return Prefixed(id, begin, end, 12);
            if (id == LIB3DS_N_CAMERA)
                return Prefixed(id, begin, end, 32);
            return true;
        case LIB3DS_N_DIRECT_LIGHT:
            if (id == LIB3DS_DL_SPOTLIGHT)
                return Prefixed(id, begin, end, 20);
            return true;
        case LIB3DS_N_TRI_OBJECT:
            return MeshChunk(id, begin, end);
        case LIB3DS_FACE_ARRAY:
            return FaceChunk(id, begin, end);
        case LIB3DS_MAT_ENTRY:
            if (IsMaterialContainer(id))
                return Children(id, begin, end);
            return true;
        case LIB3DS_KFDATA:
            if (id >= LIB3DS_AMBIENT_NODE_TAG && id <= LIB3DS_SPOTLIGHT_NODE_TAG)
            {
                nodes.push_back(Node());
                return Children(id, begin, end);
            }
            return true;
        case LIB3DS_AMBIENT_NODE_TAG:
        case LIB3DS_OBJECT_NODE_TAG:
        case LIB3DS_CAMERA_NODE_TAG:
        case LIB3DS_TARGET_NODE_TAG:
        case LIB3DS_LIGHT_NODE_TAG:
        case LIB3DS_L_TARGET_NODE_TAG:
        case LIB3DS_SPOTLIGHT_NODE_TAG:
            return NodeChunk(id, begin, end);
        default:
            return true;
        }
    }

    bool Prefixed(uint16_t id, size_t begin, size_t end, size_t prefix)
    {
        if (end - begin < prefix)
            return Fail("chunk " + Hex(id) + " is too short");
        return Children(id, begin + prefix, end);
    }

    // A count (word) of records of `record` bytes that must fit in the chunk.
    bool Array(uint16_t id, size_t begin, size_t end, size_t record, uint32_t& count)
    {
        if (end - begin < 2)
            return Fail("chunk " + Hex(id) + " is too short for its count");
        count = Word(begin);
        if (2 + size_t(count) * record > end - begin)
            return Fail("chunk " + Hex(id) + " holds fewer than its " + std::to_string(count) +
                        " elements");
        return true;
    }

    bool MeshChunk(uint16_t id, size_t begin, size_t end)
    {
        Mesh& mesh = meshes.back();
        uint32_t count = 0;
        switch (id)
        {
        case LIB3DS_POINT_ARRAY:
            if (++mesh.pointArrays > 1)
                return Fail("a mesh holds two point arrays");
            return Array(id, begin, end, 12, mesh.points);
        case LIB3DS_POINT_FLAG_ARRAY:
            return Array(id, begin, end, 2, count);
        case LIB3DS_TEX_VERTS:
            return Array(id, begin, end, 8, count);
        case LIB3DS_MESH_MATRIX:
            if (end - begin < 48)
                return Fail("chunk " + Hex(id) + " is too short");
            return true;
        case LIB3DS_FACE_ARRAY:
            if (++mesh.faceArrays > 1)
                return Fail("a mesh holds two face arrays");
            if (!Array(id, begin, end, 8, mesh.faces))
                return false;
            for (uint32_t f = 0; f < mesh.faces; ++f)
                for (int k = 0; k < 3; ++k)
                    mesh.largestIndex = std::max<uint32_t>(mesh.largestIndex,
                                                           Word(begin + 2 + 8 * f + 2 * size_t(k)));
            return Children(id, begin + 2 + 8 * size_t(mesh.faces), end);
        default:
            return true;
        }
    }

    bool FaceChunk(uint16_t id, size_t begin, size_t end)
    {
        const uint32_t faces = meshes.back().faces;
        if (id == LIB3DS_MSH_MAT_GROUP)
        {
            size_t at = begin;
            uint32_t count = 0;
            if (!Name(at, end, id) || !Array(id, at, end, 2, count))
                return false;
            for (uint32_t i = 0; i < count; ++i)
                if (Word(at + 2 + 2 * size_t(i)) >= faces)
                    return Fail("a material group names face " +
                                std::to_string(Word(at + 2 + 2 * size_t(i))) + " of " +
                                std::to_string(faces));
            return true;
        }
        if (id == LIB3DS_SMOOTH_GROUP && size_t(faces) * 4 > end - begin)
            return Fail("the smoothing groups are fewer than the faces");
        return true;
    }

    bool NodeChunk(uint16_t id, size_t begin, size_t end)
    {
        Node& node = nodes.back();
        if (id == LIB3DS_NODE_ID)
        {
            if (end - begin < 2)
                return Fail("chunk " + Hex(id) + " is too short");
            node.id = Word(begin);
            node.hasId = true;
            return true;
        }
        if (id == LIB3DS_NODE_HDR)
        {
            size_t at = begin;
            if (!Name(at, end, id))
                return false;
            if (end - at < 6)
                return Fail("chunk " + Hex(id) + " is too short");
            node.parent = Word(at + 4);
            return true;
        }
        if (id >= LIB3DS_POS_TRACK_TAG && id <= LIB3DS_HIDE_TRACK_TAG)
            return Track(id, begin, end);
        return true;
    }

    bool Track(uint16_t id, size_t begin, size_t end)
    {
        if (end - begin < 14)
            return Fail("track chunk " + Hex(id) + " is too short");
        const uint32_t keys = Dword(begin + 10);
        if (keys > MAX_TRACK_KEYS)
            return Fail("a track of " + std::to_string(keys) + " keys is over " +
                        std::to_string(MAX_TRACK_KEYS));
        const int value = KeyValueSize(id);
        size_t at = begin + 14;
        for (uint32_t k = 0; k < keys; ++k)
        {
            if (end - at < 6)
                return Fail("track chunk " + Hex(id) + " holds fewer than its " +
                            std::to_string(keys) + " keys");
            const uint16_t flags = Word(at + 4);
            size_t bytes = 6;
            for (uint16_t bit = 1; bit <= KEY_FLOAT_BITS; bit <<= 1)
                if (flags & bit)
                    bytes += 4;
            if (value > 0)
                bytes += size_t(value);
            if (bytes > end - at)
                return Fail("track chunk " + Hex(id) + " holds fewer than its " +
                            std::to_string(keys) + " keys");
            at += bytes;
            if (value < 0 && !Name(at, end, id))
                return false;
        }
        return true;
    }

    // lib3ds files each node under the first node of its parent's id and then moves the
    // nodes that name it under it: a node whose parent is its own id, with no node of
    // that id before it, is moved under itself forever. Older files leave the ids out
    // (they are 0 then); the ids files give must not repeat or form a cycle.
    bool Hierarchy()
    {
        std::map<uint16_t, uint16_t> parentOf;
        std::vector<char> seen(size_t(LIB3DS_NO_PARENT) + 1, 0);
        for (const Node& node : nodes)
        {
            if (node.id != LIB3DS_NO_PARENT && node.parent == node.id && !seen[node.id])
                return Fail("keyframe node " + std::to_string(node.id) + " is its own parent");
            seen[node.id] = 1;
            if (!node.hasId || node.id == LIB3DS_NO_PARENT)
                continue;
            if (!parentOf.emplace(node.id, node.parent).second)
                return Fail("two keyframe nodes have id " + std::to_string(node.id));
        }
        for (const auto& entry : parentOf)
        {
            uint16_t up = entry.second;
            for (size_t steps = 0; up != LIB3DS_NO_PARENT; ++steps)
            {
                auto next = parentOf.find(up);
                if (next == parentOf.end())
                    break;
                if (steps > parentOf.size())
                    return Fail("keyframe node " + std::to_string(entry.first) +
                                " is among its own ancestors");
                up = next->second;
            }
        }
        return true;
    }

    const uint8_t* data;
    size_t size;
    std::string reason;
    std::vector<Mesh> meshes;
    std::vector<Node> nodes;
};

// lib3ds's reads over the checked bytes, ending at the budget: past it (or past the
// end) a read gives zeros, which ends every chunk loop of lib3ds.
struct Source
{
    const uint8_t* data;
    size_t size;
    long pos = 0;
    size_t budget;
    bool overBudget = false;
    bool failed = false;
};

Lib3dsBool SourceError(void* self)
{
    return static_cast<Source*>(self)->failed ? LIB3DS_TRUE : LIB3DS_FALSE;
}

long SourceSeek(void* self, long offset, Lib3dsIoSeek origin)
{
    auto* s = static_cast<Source*>(self);
    long base = origin == LIB3DS_SEEK_SET ? 0 : origin == LIB3DS_SEEK_CUR ? s->pos : long(s->size);
    if ((offset > 0 && base > LONG_MAX - offset) || base + offset < 0)
    {
        s->failed = true;
        return -1;
    }
    s->pos = base + offset;
    return 0;
}

long SourceTell(void* self)
{
    return static_cast<Source*>(self)->pos;
}

size_t SourceRead(void* self, void* buffer, size_t bytes)
{
    auto* s = static_cast<Source*>(self);
    std::memset(buffer, 0, bytes);
    if (bytes > s->budget)
    {
        s->overBudget = s->failed = true;
        s->budget = 0;
        return 0;
    }
    s->budget -= bytes;
    if (size_t(s->pos) >= s->size)
    {
        s->failed = true;
        return 0;
    }
    const size_t n = std::min(bytes, s->size - size_t(s->pos));
    std::memcpy(buffer, s->data + s->pos, n);
    s->pos += long(n);
    if (n < bytes)
        s->failed = true;
    return n;
}

size_t SourceWrite(void*, const void*, size_t)
{
    return 0;
}

// The scene lib3ds reads from the source, or null; a read past the budget is no scene.
Lib3dsFile* ReadSource(Source* source)
{
    Lib3dsIo* io =
        lib3ds_io_new(source, SourceError, SourceSeek, SourceTell, SourceRead, SourceWrite);
    if (!io)
        return nullptr;
    Lib3dsFile* file = lib3ds_file_new();
    const bool read = file && lib3ds_file_read(file, io);
    lib3ds_io_free(io);
    if (read && !source->overBudget)
        return file;
    if (file)
        lib3ds_file_free(file);
    return nullptr;
}

// lib3ds keeps the nesting of the chunks it reads in a fixed text that grows with every
// chunk a failed read abandons, until it overflows and stops the program; and the
// checks do not model every chunk it reads. A first read in a child process shows that
// the file reads to its end before this process reads it. Empty: it does.
std::string TrialRead(const uint8_t* data, size_t size)
{
    // The child's own exit codes, apart from those a sanitizer's report exits with.
    enum
    {
        READ_WHOLE = 10,
        NOT_READ = 11,
        OVER_BUDGET = 12
    };
    int code = -1;
    bool timedOut = false;
    const bool exited = platform::RunInChildProcess(
        [&]
        {
            Source source{data, size, 0, READ_BUDGET_FACTOR * size + 65536};
            Lib3dsFile* file = ReadSource(&source);
            return file ? READ_WHOLE : source.overBudget ? OVER_BUDGET : NOT_READ;
        },
        TRIAL_SECONDS, &code, &timedOut);
    if (timedOut)
        return LIBRARY_HANGS;
    if (!exited)
        code = -1;
    if (code == READ_WHOLE)
        return std::string();
    if (code == OVER_BUDGET)
        return "its chunks do not end";
    if (code == NOT_READ)
        return "lib3ds cannot read it";
    return LIBRARY_FAILS;
}
} // namespace

std::string Check(const uint8_t* data, size_t size)
{
    return Checker(data, size).Run();
}

Lib3dsFile* Read(const uint8_t* data, size_t size, std::string* why)
{
    std::string reason = Check(data, size);
    if (reason.empty())
        reason = TrialRead(data, size);
    if (reason.empty())
    {
        Source source{data, size, 0, READ_BUDGET_FACTOR * size + 65536};
        Lib3dsFile* file = ReadSource(&source);
        if (file)
            return file;
        reason = "lib3ds cannot read it";
    }
    if (why)
        *why = reason;
    return nullptr;
}
} // namespace threedscheck
