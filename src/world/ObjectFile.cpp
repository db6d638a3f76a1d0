/*
 * Checks object file names, turns accepted ones into paths and saves buffers through a temporary
 * file. ObjectFilePath runs the name check itself, while ReplaceObjectFile takes its path as
 * given.
 */
#include "world/ObjectFile.h"

#include "common/Archive.h"
#include "common/Messages.h"
#include "common/StoreBuffer.h"
#include "common/VarSystem.h"
#include "platform/FileReplace.h"
#include "platform/FileSystem.h"

#include <cctype>
#include <cstring>

bool CheckObjectFileName(const char* name)
{
    bool outside = !name || !*name || name[0] == '\\' || name[0] == '/' ||
                   (std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':');
    for (const char* part = name; !outside && *part;)
    {
        size_t length = std::strcspn(part, "\\/");
        // Just a whole part of two dots counts: "a/../b" is refused, "a..b" passes.
        if (length == 2 && part[0] == '.' && part[1] == '.')
            outside = true;
        part += length;
        if (*part)
            ++part;
    }
    if (outside)
        OutputPrintf(OUT_BOTH, "Object file name refused: %s\n", name ? name : "");
    return !outside;
}

bool ObjectFilePath(const char* name, const char* extension, std::string& path)
{
    if (!CheckObjectFileName(name))
        return false;
    const char* dir = g_VarSystem ? g_VarSystem->GetString("objectsdir") : "";
    // Joined without a separator, so objectsdir has to end in one.
    path = std::string(dir) + name + extension;
    return true;
}

bool ReplaceObjectFile(const std::string& path, CStoreBuffer& buffer)
{
    std::string temporary = path + ".tmp";
    Archive archive;
    // The flush is where a full disk shows.
    bool ok = archive.Open(temporary.c_str(), false, true) &&
              archive.SerializeBuffer(&buffer, buffer.GetLength()) && archive.file.Flush();
    // Closed before the rename or delete below, since some systems refuse both on an open file.
    archive.Close();
    if (!ok || !platform::ReplaceFile(temporary.c_str(), path.c_str()))
    {
        platform::DeleteFile(temporary.c_str());
        return false;
    }
    return true;
}
