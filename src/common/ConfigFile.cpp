#include "common/ConfigFile.h"

#include "common/Archive.h"
#include "common/Input.h"
#include "common/Messages.h"
#include "common/VarSystem.h"
#include "platform/FileReplace.h"
#include "platform/FileSystem.h"

#include <string>

bool WriteConfigFile(const char* path, bool bindings, bool user, bool* opened)
{
    std::string temporary = std::string(path) + ".tmp";
    Archive archive;
    bool open = archive.Open(temporary.c_str(), false, false);
    if (opened)
        *opened = open;
    if (!open)
        return false;
    if (bindings && g_Input)
        g_Input->WriteBindings(archive);
    if (g_VarSystem)
        g_VarSystem->WriteVars(archive, user);
    // The close reports any line that did not reach the disk (a full disk included).
    if (!archive.Close() || !platform::ReplaceFile(temporary.c_str(), path))
    {
        platform::DeleteFile(temporary.c_str());
        OutputPrintf(OUT_BOTH, "Couldn't write '%s'; the old file is kept\n", path);
        return false;
    }
    return true;
}
