// links: tnh_misc
// Arbitrary bytes as a whole .3ds file: the check refuses it, or lib3ds reads it to an
// end and every face of every mesh names points the mesh has. A file the check passes
// on which lib3ds stops or hangs (in its trial process) is a fault of the check.
#include "misc/ThreeDSFileCheck.h"

#include <lib3ds/file.h>
#include <lib3ds/mesh.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    std::string why;
    Lib3dsFile* scene = threedscheck::Read(data, size, &why);
    if (!scene)
    {
        if (why.empty() || why == threedscheck::LIBRARY_FAILS || why == threedscheck::LIBRARY_HANGS)
            std::abort();
        return 0;
    }
    for (Lib3dsMesh* mesh = scene->meshes; mesh; mesh = mesh->next)
    {
        for (Lib3dsDword f = 0; f < mesh->faces; ++f)
            for (int k = 0; k < 3; ++k)
                if (mesh->faceL[f].points[k] >= mesh->points)
                    std::abort();
        // What a user of the scene does first: normals from the faces' points.
        std::vector<Lib3dsVector> normals(size_t(mesh->faces) * 3);
        if (mesh->faces > 0)
            lib3ds_mesh_calculate_normals(mesh, normals.data());
    }
    lib3ds_file_free(scene);
    return 0;
}
