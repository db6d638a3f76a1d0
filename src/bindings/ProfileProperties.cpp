/*
 * Reads and writes property files in a profile's folder, passing the block through a memory buffer
 * between the archive and the CObjectProperties. Loading and saving share one path helper, which
 * refuses a name before any file is touched. Saving fills the buffer before it opens a file, so
 * properties that cannot be written out leave the disk alone.
 */
#include "bindings/ProfileProperties.h"

#include "bindings/Profiles.h"
#include "common/Archive.h"
#include "common/Messages.h"
#include "common/StoreBuffer.h"
#include "common/VarSystem.h"
#include "platform/FileReplace.h"
#include "platform/FileSystem.h"
#include "world/ObjectProperties.h"

#include <cstdio>
#include <string>

namespace
{
// Paths are built in 256 characters; a longer one is refused rather than cut.
constexpr int PATH_SIZE = 256;

bool PropertyFilePath(const char* profile, const char* file, std::string& path)
{
    if (!IsValidProfileName(profile))
    {
        OutputPrintfCategory(OUT_BOTH, MSG_ENGINE, "Invalid profile name: \"%s\"\n", profile);
        return false;
    }
    if (!IsValidProfileName(file))
    {
        OutputPrintfCategory(OUT_BOTH, MSG_ENGINE, "Invalid property file name: \"%s\"\n", file);
        return false;
    }
    const char* dir = g_VarSystem ? g_VarSystem->GetString("profilesdir") : "";
    char built[PATH_SIZE];
    // snprintf answers the length the whole text needs, without its terminator. A length of 255
    // still fits, and 256 already means the text was cut.
    int n = std::snprintf(built, sizeof(built), "%s%s\\%s", dir, profile, file);
    if (n < 0 || n >= PATH_SIZE)
    {
        OutputPrintfCategory(OUT_BOTH, MSG_ENGINE, "Property file path too long: %s%s\\%s\n", dir,
                             profile, file);
        return false;
    }
    path = built;
    return true;
}
} // namespace

int lCore_LoadProfileProperties(const char* profile, const char* file,
                                CObjectProperties* properties)
{
    std::string path;
    if (!profile || !file || !properties || !PropertyFilePath(profile, file, path))
        return 0;
    Archive archive;
    if (!archive.Open(path.c_str(), true, true))
        return -1;
    CStoreBuffer buffer;
    bool read = archive.SerializeBuffer(&buffer);
    // Closed before the result is tested, so a failed read does not leave the file open.
    archive.Close();
    if (!read)
        return 0;
    return properties->Load(&buffer) ? 1 : 0;
}

bool lCore_SaveProfileProperties(const char* profile, const char* file,
                                 CObjectProperties* properties)
{
    std::string path;
    if (!profile || !file || !properties || !PropertyFilePath(profile, file, path))
        return false;
    CStoreBuffer buffer;
    if (!properties->Save(&buffer))
        return false;
    // The temporary file sits in the same folder as the file it will replace.
    std::string temporary = path + ".tmp";
    Archive archive;
    if (!archive.Open(temporary.c_str(), false, true))
        return false;
    // The flush is where a full disk shows.
    bool written = archive.SerializeBuffer(&buffer, buffer.GetLength()) && archive.file.Flush();
    archive.Close();
    // A failed write stops the test before ReplaceFile, so an incomplete file never takes the old
    // one's place.
    if (!written || !platform::ReplaceFile(temporary.c_str(), path.c_str()))
    {
        platform::DeleteFile(temporary.c_str());
        OutputPrintf(OUT_BOTH, "Failed to save the property file '%s'\n", path.c_str());
        return false;
    }
    return true;
}
