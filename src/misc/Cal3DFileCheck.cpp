#include "misc/Cal3DFileCheck.h"

#include <cal3d/global.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace cal3dcheck
{
namespace
{
// Bytes of the fixed part of each record, for the counts-against-bytes-left checks.
constexpr size_t BONE_FIXED = 4 + 14 * 4 + 4 + 4; // name length, pose, parent, children
constexpr size_t KEYFRAME_SIZE = 8 * 4;
constexpr size_t TRACK_FIXED = 4 + 4;
constexpr size_t SUBMESH_FIXED = 6 * 4;
constexpr size_t VERTEX_FIXED = 8 * 4 + 4; // position, normal, collapse, count, influences
constexpr size_t INFLUENCE_SIZE = 8;
constexpr size_t SPRING_SIZE = 16;
constexpr size_t FACE_SIZE = 12;
constexpr size_t MATERIAL_FIXED = 12 + 4 + 4; // colours, shininess, map count

// Reads the file front to back; the first fault stops it and says why.
class Walker
{
public:
    Walker(const uint8_t* data, size_t size) : data(data), size(size) {}

    size_t Left() const { return size - pos; }
    bool Failed() const { return !reason.empty(); }
    const std::string& Reason() const { return reason; }

    bool Fail(const std::string& why)
    {
        if (reason.empty())
            reason = why;
        return false;
    }

    bool Skip(size_t bytes, const char* what)
    {
        if (bytes > Left())
            return Fail(std::string("the file ends inside ") + what);
        pos += bytes;
        return true;
    }

    bool Int(int32_t& value, const char* what)
    {
        if (Left() < 4)
            return Fail(std::string("the file ends inside ") + what);
        std::memcpy(&value, data + pos, 4);
        pos += 4;
        return true;
    }

    bool Float(float& value, const char* what)
    {
        int32_t bits;
        if (!Int(bits, what))
            return false;
        std::memcpy(&value, &bits, 4);
        return true;
    }

    // A count of records of at least `recordSize` bytes each that must fit in what is left.
    bool Count(int32_t& count, size_t recordSize, int64_t limit, const char* what)
    {
        if (!Int(count, what))
            return false;
        if (count < 0)
            return Fail(std::string("negative ") + what);
        if (count > limit)
            return Fail(std::string(what) + " " + std::to_string(count) + " is over " +
                        std::to_string(limit));
        if (recordSize > 0 && uint64_t(count) * recordSize > Left())
            return Fail(std::string(what) + " " + std::to_string(count) +
                        " is more than the bytes left hold");
        return true;
    }

    bool String(const char* what)
    {
        int32_t length;
        if (!Count(length, 1, MAX_STRING, what))
            return false;
        pos += size_t(length);
        return true;
    }

    bool Index(int32_t value, int32_t count, bool noneAllowed, const char* what)
    {
        if ((noneAllowed && value == -1) || (value >= 0 && value < count))
            return true;
        return Fail(std::string(what) + " " + std::to_string(value) + " is not below " +
                    std::to_string(count));
    }

    bool Header(const char magic[4])
    {
        if (size < 8 || std::memcmp(data, magic, 4) != 0)
            return Fail(std::string("not a binary Cal3D ") + Name(magic) + " file");
        pos = 4;
        int32_t version;
        Int(version, "the header");
        if (version < Cal::EARLIEST_COMPATIBLE_FILE_VERSION || version > Cal::CURRENT_FILE_VERSION)
            return Fail("file version " + std::to_string(version) + " is not one this Cal3D reads");
        return true;
    }

private:
    static const char* Name(const char magic[4])
    {
        switch (magic[1])
        {
        case 'S':
            return "skeleton";
        case 'A':
            return "animation";
        case 'M':
            return "mesh";
        default:
            return "material";
        }
    }

    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    std::string reason;
};

bool CheckSkeleton(Walker& w)
{
    int32_t bones;
    if (!w.Header(Cal::SKELETON_FILE_MAGIC) || !w.Count(bones, BONE_FIXED, MAX_BONES, "bone count"))
        return false;
    std::vector<int32_t> parents(static_cast<size_t>(bones));
    std::vector<std::vector<int32_t>> children(static_cast<size_t>(bones));
    for (int32_t b = 0; b < bones; ++b)
    {
        int32_t childCount;
        if (!w.String("bone name") || !w.Skip(14 * 4, "a bone") ||
            !w.Int(parents[size_t(b)], "a bone") ||
            !w.Index(parents[size_t(b)], bones, true, "parent bone") ||
            !w.Count(childCount, 4, bones, "child count"))
            return false;
        for (int32_t c = 0; c < childCount; ++c)
        {
            int32_t child;
            if (!w.Int(child, "a bone") || !w.Index(child, bones, false, "child bone"))
                return false;
            children[size_t(b)].push_back(child);
        }
    }
    // Cal3D walks the trees from the bones without a parent through the child lists
    // and each bone's pose from its parent's: both must describe the same forest.
    std::vector<char> listed(static_cast<size_t>(bones), 0);
    for (int32_t b = 0; b < bones; ++b)
        for (int32_t child : children[size_t(b)])
        {
            if (parents[size_t(child)] != b)
                return w.Fail("bone " + std::to_string(b) + " lists bone " + std::to_string(child) +
                              " of another parent as its child");
            if (listed[size_t(child)]++)
                return w.Fail("bone " + std::to_string(child) + " is listed twice as a child");
        }
    for (int32_t b = 0; b < bones; ++b)
    {
        int32_t up = b;
        for (int32_t steps = 0; up != -1; ++steps)
        {
            if (steps > bones)
                return w.Fail("bone " + std::to_string(b) + " is its own ancestor");
            up = parents[size_t(up)];
        }
    }
    return true;
}

bool CheckAnimation(Walker& w, int boneCount)
{
    float duration;
    int32_t tracks;
    if (!w.Header(Cal::ANIMATION_FILE_MAGIC) || !w.Float(duration, "the header"))
        return false;
    if (!std::isfinite(duration) || duration < 0)
        return w.Fail("the duration is not a time");
    if (!w.Count(tracks, TRACK_FIXED, INT32_MAX, "track count"))
        return false;
    for (int32_t t = 0; t < tracks; ++t)
    {
        int32_t bone, keyframes;
        if (!w.Int(bone, "a track") || !w.Index(bone, boneCount, false, "track bone") ||
            !w.Count(keyframes, KEYFRAME_SIZE, INT32_MAX, "keyframe count"))
            return false;
        // A track's pose is taken from its keyframes: it needs one at least.
        if (keyframes == 0)
            return w.Fail("a track has no keyframes");
        for (int32_t k = 0; k < keyframes; ++k)
        {
            float time;
            if (!w.Float(time, "a keyframe") || !w.Skip(KEYFRAME_SIZE - 4, "a keyframe"))
                return false;
            if (!std::isfinite(time))
                return w.Fail("a keyframe's time is not a time");
        }
    }
    return true;
}

bool CheckMesh(Walker& w, int boneCount)
{
    int32_t submeshes;
    if (!w.Header(Cal::MESH_FILE_MAGIC) ||
        !w.Count(submeshes, SUBMESH_FIXED, INT32_MAX, "sub-mesh count"))
        return false;
    for (int32_t s = 0; s < submeshes; ++s)
    {
        int32_t thread, vertices, faces, lods, springs, maps;
        if (!w.Int(thread, "a sub-mesh") ||
            !w.Count(vertices, VERTEX_FIXED, INT32_MAX, "vertex count") ||
            !w.Int(faces, "a sub-mesh") || !w.Int(lods, "a sub-mesh") ||
            !w.Int(springs, "a sub-mesh") || !w.Int(maps, "a sub-mesh"))
            return false;
        if (faces < 0 || springs < 0)
            return w.Fail("negative face or spring count");
        if (lods < 0 || lods > vertices)
            return w.Fail("level-of-detail count " + std::to_string(lods) + " is not within " +
                          std::to_string(vertices) + " vertices");
        if (maps < 0 || maps > MAX_TEXTURE_MAPS)
            return w.Fail("map count " + std::to_string(maps) + " is not within " +
                          std::to_string(MAX_TEXTURE_MAPS));
        const size_t vertexSize = VERTEX_FIXED + 8 * size_t(maps) + (springs > 0 ? 4 : 0);
        if (uint64_t(vertices) * vertexSize + uint64_t(springs) * SPRING_SIZE +
                uint64_t(faces) * FACE_SIZE >
            w.Left())
            return w.Fail("the sub-mesh's counts are more than the bytes left hold");
        for (int32_t v = 0; v < vertices; ++v)
        {
            int32_t collapse, faceCollapses, influences;
            if (!w.Skip(6 * 4, "a vertex") || !w.Int(collapse, "a vertex") ||
                !w.Index(collapse, vertices, true, "collapse vertex") ||
                !w.Int(faceCollapses, "a vertex") || !w.Skip(8 * size_t(maps), "a vertex") ||
                !w.Count(influences, INFLUENCE_SIZE, INT32_MAX, "influence count"))
                return false;
            if (faceCollapses < 0 || faceCollapses > faces)
                return w.Fail("face collapse count " + std::to_string(faceCollapses) +
                              " is not within " + std::to_string(faces) + " faces");
            for (int32_t i = 0; i < influences; ++i)
            {
                int32_t bone;
                if (!w.Int(bone, "an influence") ||
                    !w.Index(bone, boneCount, false, "influence bone") ||
                    !w.Skip(4, "an influence"))
                    return false;
            }
            if (springs > 0 && !w.Skip(4, "a vertex"))
                return false;
        }
        for (int32_t p = 0; p < springs; ++p)
        {
            int32_t a, b;
            if (!w.Int(a, "a spring") || !w.Index(a, vertices, false, "spring vertex") ||
                !w.Int(b, "a spring") || !w.Index(b, vertices, false, "spring vertex") ||
                !w.Skip(8, "a spring"))
                return false;
        }
        for (int64_t f = 0; f < int64_t(faces) * 3; ++f)
        {
            int32_t vertex;
            if (!w.Int(vertex, "a face") || !w.Index(vertex, vertices, false, "face vertex"))
                return false;
        }
    }
    return true;
}

bool CheckMaterial(Walker& w)
{
    int32_t maps;
    if (!w.Header(Cal::MATERIAL_FILE_MAGIC) || !w.Skip(MATERIAL_FIXED - 4, "the colours") ||
        !w.Count(maps, 4, INT32_MAX, "map count"))
        return false;
    for (int32_t m = 0; m < maps; ++m)
        if (!w.String("map name"))
            return false;
    return true;
}
} // namespace

std::string Check(Kind kind, const uint8_t* data, size_t size, int boneCount)
{
    Walker w(data, size);
    switch (kind)
    {
    case Kind::Skeleton:
        CheckSkeleton(w);
        break;
    case Kind::Animation:
        CheckAnimation(w, boneCount);
        break;
    case Kind::Mesh:
        CheckMesh(w, boneCount);
        break;
    case Kind::Material:
        CheckMaterial(w);
        break;
    }
    return w.Reason();
}

bool Cal3DBufferSource::readBytes(void* buffer, int length)
{
    if (failed || length < 0 || size_t(length) > size - offset)
    {
        failed = true;
        return false;
    }
    if (length > 0)
        std::memcpy(buffer, data + offset, size_t(length));
    offset += size_t(length);
    return true;
}

bool Cal3DBufferSource::readFloat(float& value)
{
    return readBytes(&value, 4);
}

bool Cal3DBufferSource::readInteger(int& value)
{
    int32_t v = 0;
    if (!readBytes(&v, 4))
        return false;
    value = v;
    return true;
}

bool Cal3DBufferSource::readString(std::string& value)
{
    int32_t length = 0;
    if (!readInteger(length) || length < 0 || size_t(length) > size - offset)
    {
        failed = true;
        return false;
    }
    // The stored length counts the terminator; the text ends at the first one.
    const char* text = reinterpret_cast<const char*>(data + offset);
    value.assign(text, strnlen(text, size_t(length)));
    offset += size_t(length);
    return true;
}
} // namespace cal3dcheck
