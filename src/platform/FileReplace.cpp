/*
 * Resolves both engine paths, then lets a single rename put the source in the target's place.
 */
#include "platform/FileReplace.h"

#include "platform/FileSystem.h"

#include <cstdio>

namespace platform
{
bool ReplaceFile(const char* from, const char* to)
{
    std::string source = ResolvePath(from);
    std::string target = ResolvePath(to);
    return std::rename(source.c_str(), target.c_str()) == 0;
}
} // namespace platform
