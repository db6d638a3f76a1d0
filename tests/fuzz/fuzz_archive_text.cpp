// links: tnh_common
// Arbitrary bytes through the archive's text and line reads, in both open modes: every
// read must stay within its buffer and the loop must reach the end of the file.
#include "common/Archive.h"
#include "common/String.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

// One file per process, written and removed for each input.
static std::string FuzzFile()
{
    return "/tmp/tnh-fuzz-archive-" + std::to_string(getpid());
}

static void ReadAll(const std::string& path, bool binary, int form)
{
    Archive archive;
    if (!archive.Open(path.c_str(), true, binary))
        std::abort();
    int size = archive.GetSize();
    // Each successful read consumes at least one byte, so this many reads reach the end.
    for (int reads = 0; reads <= size + 1; ++reads)
    {
        bool ok;
        if (form == 0)
        {
            String text;
            ok = archive.SerializeString(text);
            if (ok && text.GetLength() >= Archive::TEXT_BUFFER_SIZE)
                std::abort();
        }
        else if (form == 1)
        {
            String line;
            ok = archive.SerializeLine(line);
            if (ok && line.GetLength() >= Archive::LINE_BUFFER_SIZE)
                std::abort();
        }
        else
        {
            char line[64];
            ok = archive.SerializeLine(line, sizeof(line));
            if (ok && std::strlen(line) >= sizeof(line))
                std::abort();
        }
        if (!ok)
            return;
    }
    std::abort(); // the reads never ended
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = FuzzFile();
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, out);
    std::fclose(out);
    for (int form = 0; form < 3; ++form)
    {
        ReadAll(path, true, form);
        ReadAll(path, false, form);
    }
    std::remove(path.c_str());
    return 0;
}
