// links: tnh_common
// Arbitrary bytes as a language pack file: the load must end, every field must stay
// within its size, and lookups of the groups and keys read must find them.
#include "common/LngPackManager.h"
#include "common/String.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

// Puts the input on disk, reads it back through one CLngPack, header first and then the whole
// pack, and checks the resulting group and entry lists against lookups by name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The process id keeps fuzzers running in parallel from overwriting each other's file.
    const std::string name = "tnh-fuzz-lng-" + std::to_string(getpid());
    const std::string path = "/tmp/" + name + ".lng";
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, out);
    std::fclose(out);

    CLngPack pack;
    // Same location as path, but with backslashes and with the extension left off the name.
    SafeFormat(pack.folder, sizeof(pack.folder), "\\tmp\\");
    SafeFormat(pack.fileName, sizeof(pack.fileName), "%s", name.c_str());
    pack.ReadHeader();
    if (std::strlen(pack.displayName) >= sizeof(pack.displayName))
        std::abort();
    pack.Load();
    if (std::strlen(pack.displayName) >= sizeof(pack.displayName))
        std::abort();
    for (CNode* node = pack.groups.GetHead(); node; node = node->GetNext())
    {
        CLngGroup* group = static_cast<CLngGroup*>(node);
        // The lookup must return this very node, so two groups sharing a name would abort.
        if (!group->GetName() || !*group->GetName() || pack.FindGroup(group->GetName()) != group)
            std::abort();
        for (CNode* e = group->entries.GetHead(); e; e = e->GetNext())
        {
            CLngEntry* entry = static_cast<CLngEntry*>(e);
            const char* text = pack.Lookup(group->GetName(), entry->GetName());
            // A null result passes only when the entry's text is empty.
            if (text ? std::strcmp(text, entry->text.Get()) != 0 : !entry->text.IsEmpty())
                std::abort();
        }
    }
    // The result is dereferenced unchecked, so an unknown group must give an empty string, not
    // null.
    if (*pack.Lookup("no such group \x01", "key") != 0)
        std::abort();
    std::remove(path.c_str());
    return 0;
}
