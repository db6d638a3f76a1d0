// links: tnh_misc
// Arbitrary bytes as a collision mesh file: the reader either refuses the file or
// builds triangle data whose every index lies inside its vertex list.
#include "misc/CollisionMesh.h"
#include "physics/OdeTriMesh.h"

#include <ode/ode.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

static std::string FuzzFile()
{
    return "/tmp/tnh-fuzz-collisionmesh-" + std::to_string(getpid());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool odeReady = dInitODE2(0) != 0;
    if (!odeReady)
        std::abort();
    const std::string path = FuzzFile();
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, out);
    std::fclose(out);

    OdeTriMesh mesh;
    if (ReadCollisionMeshFile(path.c_str(), &mesh))
    {
        if (!mesh.GetData() || mesh.GetTriangleCount() <= 0)
            std::abort();
        // Nothing larger than the file could describe was allocated.
        if (8 + 12 * int64_t(mesh.GetVertexCount()) + 12 * int64_t(mesh.GetTriangleCount()) >
            int64_t(size))
            std::abort();
        for (int i = 0; i < mesh.GetTriangleCount() * 3; ++i)
        {
            const int index = mesh.GetTriangles()[i];
            if (index < 0 || index >= mesh.GetVertexCount())
                std::abort();
        }
    }
    else if (mesh.GetData())
        std::abort();
    std::remove(path.c_str());
    return 0;
}
