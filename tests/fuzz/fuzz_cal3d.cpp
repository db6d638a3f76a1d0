// links: tnh_misc
// Arbitrary bytes as the Cal3D files of one skeletal model: byte 0 holds flags (bit 0:
// the hardware model), the rest splits at each FILE_MARK into the skeleton, mesh,
// animation and material, in that order (a missing or empty one is left out of the
// .cmdl). The model loads or fails with a message; a model that loads poses, skins and
// animates through Cal3D without a fault.
#include "misc/SkeletalModelResource.h"

#include <cal3d/cal3d.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
const char FILE_MARK[] = "#cal3d#";
const char* const FILES[] = {"body.csf", "body.cmf", "walk.caf", "skin.crf"};
const char* const KEYS[] = {"skeleton", "mesh", "animation", "material"};

void Write(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return;
    if (size > 0)
        std::fwrite(data, 1, size, out);
    std::fclose(out);
}

// What the engine does with a loaded model: an instance with every mesh, a cycle of
// each animation, updates, and the vertices skinned on the processor.
void Animate(CalCoreModel* core)
{
    if (!core->getCoreSkeleton())
        return;
    CalModel instance(core);
    for (int i = 0; i < core->getCoreMeshCount(); ++i)
        instance.attachMesh(i);
    instance.disableInternalData();
    instance.setMaterialSet(0);
    instance.setLodLevel(1.0f);
    for (int a = 0; a < core->getCoreAnimationCount(); ++a)
        instance.getMixer()->blendCycle(a, 1.0f, 0.0f);
    instance.update(0.1f);
    instance.update(0.7f);
    std::vector<float> vertices;
    for (CalMesh* mesh : instance.getVectorMesh())
        for (CalSubmesh* sub : mesh->getVectorSubmesh())
        {
            sub->enableTangents(0, true);
            vertices.resize(size_t(sub->getVertexCount()) * 3 + 3);
            instance.getPhysique()->calculateVertices(sub, vertices.data());
            instance.getPhysique()->calculateNormals(sub, vertices.data());
        }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;
    static const std::string folder = []
    {
        char pattern[] = "/tmp/tnh-fuzz-cal3d-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp") + "/";
    }();
    const bool hardware = data[0] & 1;
    std::string cmdl = hardware ? "hardware = 1\n" : "";
    const uint8_t* at = data + 1;
    const uint8_t* end = data + size;
    const size_t mark = sizeof(FILE_MARK) - 1;
    for (int part = 0; part < 4 && at <= end; ++part)
    {
        const uint8_t* next = at;
        while (next + mark <= end && std::memcmp(next, FILE_MARK, mark) != 0)
            ++next;
        if (next + mark > end)
            next = end;
        if (next > at)
        {
            Write(folder + FILES[part], at, size_t(next - at));
            cmdl += std::string(KEYS[part]) + " = " + FILES[part] + "\n";
        }
        at = next + mark;
    }
    Write(folder + "model.cmdl", reinterpret_cast<const uint8_t*>(cmdl.data()), cmdl.size());
    CSkeletalModelResource model;
    model.SetName("model.cmdl");
    // An engine path: its folder is where the Cal3D files are.
    std::string path = folder + "model.cmdl";
    for (char& c : path)
        if (c == '/')
            c = '\\';
    model.SetPath(path.c_str());
    if (model.Load())
        Animate(model.GetCoreModel());
    model.Unload();
    for (const char* file : FILES)
        std::remove((folder + file).c_str());
    return 0;
}
