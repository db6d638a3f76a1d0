// Replays fuzz inputs: each argument is a file, or a folder whose regular files below it
// all go, once each, through the fuzz entry point. A crash or sanitizer report fails the
// run; so does a path that cannot be read, or no input at all.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace
{
bool Replay(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <corpus file or folder>...\n", argv[0]);
        return 2;
    }
    int count = 0;
    bool failed = false;
    const auto replay = [&](const std::filesystem::path& file)
    {
        if (Replay(file))
            ++count;
        else
        {
            std::fprintf(stderr, "cannot read %s\n", file.c_str());
            failed = true;
        }
    };
    for (int i = 1; i < argc; ++i)
    {
        const std::filesystem::path path(argv[i]);
        std::error_code error;
        if (!std::filesystem::is_directory(path, error))
        {
            replay(path);
            continue;
        }
        std::filesystem::recursive_directory_iterator it(path, error), end;
        for (; !error && it != end; it.increment(error))
            if (it->is_regular_file())
                replay(it->path());
        if (error)
        {
            std::fprintf(stderr, "cannot read %s: %s\n", argv[i], error.message().c_str());
            failed = true;
        }
    }
    std::printf("replayed %d inputs\n", count);
    return count > 0 && !failed ? 0 : 1;
}
