// Checks of Cal3D's binary files (.csf skeletons, .caf animations, .cmf meshes, .crf
// materials) before Cal3D reads them. Cal3D trusts every count and index it reads: a
// damaged file makes it read past its buffer, allocate gigabytes, throw, or build a
// skeleton or mesh whose indices crash the first pose. A file passes when its whole
// layout fits in its bytes, its counts stay within the limits below and every index
// names something that exists; Cal3D then reads it from the checked bytes through
// Cal3DBufferSource, which stops at the end whatever it is asked for.
#pragma once

#include <cal3d/datasource.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace cal3dcheck
{
enum class Kind
{
    Skeleton,
    Animation,
    Mesh,
    Material
};

// Bones of a skeleton: its bone trees are walked recursively, so the depth stays small.
constexpr int MAX_BONES = 4096;
// Texture coordinate sets of a sub-mesh (each one a table, made even for no vertices).
constexpr int MAX_TEXTURE_MAPS = 32;
// Bone names and map file names, terminator included.
constexpr int MAX_STRING = 4096;

// Empty when `data` is a whole Cal3D file of the kind, otherwise why it is not. Bone
// ids of animation tracks and mesh influences must be below `boneCount`.
std::string Check(Kind kind, const uint8_t* data, size_t size, int boneCount);

// A bounded little-endian source for Cal3D's loader over bytes the caller keeps.
class Cal3DBufferSource : public CalDataSource
{
public:
    Cal3DBufferSource(const uint8_t* data, size_t size) : data(data), size(size) {}

    bool ok() const override { return !failed; }
    void setError() const override { failed = true; }
    bool readBytes(void* buffer, int length) override;
    bool readFloat(float& value) override;
    bool readInteger(int& value) override;
    bool readString(std::string& value) override;

private:
    const uint8_t* data;
    size_t size;
    size_t offset = 0;
    mutable bool failed = false;
};
} // namespace cal3dcheck
