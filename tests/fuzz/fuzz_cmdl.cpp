// links: tnh_misc
// Arbitrary bytes as a whole .cmdl file in a folder of its own: the reader loads the
// model or fails with a message, and names no file outside the model's folder.
#include "misc/SkeletalModelResource.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    static const std::string folder = []
    {
        char pattern[] = "/tmp/tnh-fuzz-cmdl-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp") + "/";
    }();
    const std::string path = folder + "model.cmdl";
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, out);
    std::fclose(out);
    CSkeletalModelResource model;
    model.SetName("model.cmdl");
    model.SetPath(path.c_str());
    model.Load();
    model.Unload();
    std::remove(path.c_str());
    return 0;
}
