// links: tnh_vxmfile
// Arbitrary bytes as a VXM scene file: the reader either refuses the file or fills its
// lists with records whose arrays match their counts, and it never allocates more than
// the file could describe. A refused file may keep the records read before the fault.
#include "vxmfile/VXMFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
std::string FuzzFile()
{
    return "/tmp/tnh-fuzz-vxm-" + std::to_string(getpid());
}

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// Elements of every array the scene holds; each came from at least one byte of the file,
// except the zero-filled triangles and motion words, which are bounded by the file too.
uint64_t Elements(const CVXMFile& f)
{
    uint64_t n = 0;
    for (auto* m = VXMFirst<CVXMMesh>(f.meshes); m; m = VXMNext(m))
    {
        const CVXMMAXNativeMesh& x = m->native;
        Require(x.positions.size() == (m->HasNativeMesh() ? x.vertexCount : 0));
        Require(x.faces.size() == x.faceCount);
        Require(x.vectors1.size() == x.vectorCount1 && x.vectors2.size() == x.vectorCount2);
        n += x.positions.size() + x.faces.size() + x.vectors1.size() + x.vectors2.size() +
             x.channelVectors.size() + x.channelWords.size() + x.channelWords2.size() +
             x.channelTexts.size() + x.vertexCounts.size() + x.sampleWords.size() +
             x.sampleWords2.size() + x.sampleTexts.size() + x.sampleValues.size() +
             x.sampleVectors.size() + x.pairs.size() + x.vertexValues.size() +
             x.extraVectors.size() + x.extraTriples.size();
        if (!m->consolidated)
            continue;
        const CVXMConsolidatedMesh& c = *m->consolidated;
        Require(c.triangles.size() == 3 * uint64_t(c.triangleCount));
        uint64_t groupTriangles = 0;
        for (uint32_t k : c.groupTriangleCounts)
            groupTriangles += k;
        Require(groupTriangles <= c.triangleCount);
        Require(c.groups.size() == c.groupWords.size());
        Require(c.positionIndices.size() == c.cornerCount);
        Require(!c.hasTexCoords ||
                (c.texCoordIndices.size() == c.cornerCount &&
                 c.texCoords.size() == uint64_t(c.texCoordCount) * c.texCoordSize));
        n += c.groups.size() + c.triangles.size() / 3 + c.triangleVectors.size() +
             c.positionIndices.size() + c.positions.size() + c.texCoordIndices.size() +
             c.texCoords.size() + c.channelVectors.size() + c.channelWords.size() +
             c.channelVectors2.size() + c.channelIndices.size() + c.materialGroups.size();
    }
    for (auto* s = VXMFirst<CVXMShape>(f.shapes); s; s = VXMNext(s))
    {
        uint64_t points = 0;
        for (const CVXMShape::Spline& spline : s->splines)
            points += spline.pointCount;
        Require(points == s->points.size());
        n += s->splines.size() + s->points.size();
    }
    for (auto* h = VXMFirst<CVXMHelper>(f.helpers); h; h = VXMNext(h))
    {
        Require(h->memberListFlag == 0 || !h->members.empty());
        n += h->members.size();
    }
    for (auto* c = VXMFirst<CVXMController>(f.controllers); c; c = VXMNext(c))
    {
        Require(c->track != nullptr);
        n += c->track->data.size();
    }
    for (auto* m = VXMFirst<CVXMMotion>(f.motions); m; m = VXMNext(m))
        n += m->entries.size();
    return n;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = FuzzFile();
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, out);
    std::fclose(out);

    CVXMFile file;
    file.Load(path.c_str());
    // Each element took at least a byte; the zero-filled arrays are bounded by what was
    // left after them, so they can add at most a fraction of the file once more.
    Require(Elements(file) <= 2 * uint64_t(size) + 16);
    file.Clear();
    Require(file.meshes.IsEmpty() && file.motions.IsEmpty() && file.controllers.IsEmpty());
    std::remove(path.c_str());
    return 0;
}
