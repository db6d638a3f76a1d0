/*
 * Turns the program's path into a base directory, publishes it and the data folders as read-only
 * variables, and offers file search, folder and path helpers. Start-up needs the variable system
 * first, because Init creates its variables there. A search keeps its handle and last entry in the
 * object: FindFirst starts it, and FindNext continues until an entry passes the attribute filter.
 * Paths are built in fixed buffers; the formatting helper reports a result that does not fit,
 * while the copying helper cuts it.
 */
#include "common/FileManager.h"

#include "common/Messages.h"
#include "common/VarSystem.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

CFileManager* g_FileManager = nullptr;

namespace
{
// The data folders below the base directory, in the order they are created.
struct DirectoryVariable
{
    const char* name;
    const char* format;
    // A pointer to member lets one loop fill the matching field for each table row.
    CVar* CFileManager::*member;
};

const DirectoryVariable kDirectories[] = {
    {"sysdir", "%ssystem\\", &CFileManager::sysdir},
    {"texdir", "%stextures\\", &CFileManager::texdir},
    {"scriptsdir", "%sscripts\\", &CFileManager::scriptsdir},
    {"lngpacksdir", "%slanguages\\", &CFileManager::lngpacksdir},
    {"mapsdir", "%smaps\\", &CFileManager::mapsdir},
    {"modelsdir", "%smodels\\", &CFileManager::modelsdir},
    {"soundsdir", "%ssounds\\", &CFileManager::soundsdir},
    {"musicdir", "%smusic\\", &CFileManager::musicdir},
    {"shadersdir", "%sshaders\\", &CFileManager::shadersdir},
    {"gfxprogsdir", "%sgfxprogs\\", &CFileManager::gfxprogsdir},
    {"demosdir", "%sdemos\\", &CFileManager::demosdir},
    {"savesdir", "%ssaves\\", &CFileManager::savesdir},
    {"screenshotsdir", "%sscreenshots\\", &CFileManager::screenshotsdir},
    {"objectsdir", "%sobjects\\", &CFileManager::objectsdir},
    {"profilesdir", "%sprofiles\\", &CFileManager::profilesdir},
    {"moviesdir", "%smovies\\", &CFileManager::moviesdir},
    {"3dfilesdir", "%s3dfiles\\", &CFileManager::dir3dfiles},
};

// Formats into a path buffer; false when the result would not fit, so a cut-off path
// never names some other file.
bool FormatPath(char* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool FormatPath(char* out, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(out, CFileManager::PATH_SIZE, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text needs, so 255 still fits with its terminator and
    // 256 or more means it was cut.
    return length >= 0 && length < CFileManager::PATH_SIZE;
}

// Copies at most count characters of text (and the terminator) into a path buffer.
void CopyPart(char* out, const char* text, size_t count)
{
    if (count > static_cast<size_t>(CFileManager::PATH_SIZE - 1))
        count = CFileManager::PATH_SIZE - 1;
    // memcpy requires that out and text do not overlap, so the path helpers need an output buffer
    // separate from their input.
    std::memcpy(out, text, count);
    out[count] = 0;
}
} // namespace

bool CFileManager::Init(const char* programPath)
{
    if (!g_VarSystem)
        return false;
    // The program's folder, then the folder above it with its trailing backslash.
    char base[PATH_SIZE];
    // C:\game\bin\prog.exe is cut to C:\game\bin, then to C:\game\. With fewer than two
    // backslashes the base becomes empty and the folders are relative, such as maps\.
    CopyPart(base, programPath ? programPath : "", programPath ? std::strlen(programPath) : 0);
    char* cut = std::strrchr(base, '\\');
    *(cut ? cut : base) = 0;
    cut = std::strrchr(base, '\\');
    if (cut)
        cut[1] = 0;
    else
        base[0] = 0;

    basedir = g_VarSystem->CreateVar("basedir", base, CVAR_READONLY, nullptr);
    for (const DirectoryVariable& dir : kDirectories)
    {
        char value[PATH_SIZE];
        FormatPath(value, dir.format, base);
        this->*dir.member = g_VarSystem->CreateVar(dir.name, value, CVAR_READONLY, nullptr);
    }
    OutputPrintf(OUT_BOTH, "File Manager initialized\n");
    return true;
}

bool CFileManager::PassesFilter(uint32_t attributes, int required, int excluded)
{
    static const uint32_t kFlags[] = {FA_READONLY, FA_HIDDEN, FA_SYSTEM, FA_DIRECTORY, FA_ARCHIVE};
    for (uint32_t flag : kFlags)
    {
        bool has = (attributes & flag) != 0;
        // A flag in both masks rejects every entry, since it fails whether set or not. Attribute
        // bits outside the table are ignored.
        if ((has && (excluded & flag)) || (!has && (required & flag)))
            return false;
    }
    return true;
}

const char* CFileManager::FindFirst(const char* pattern, int required, int excluded)
{
    if (findHandle != 0)
    {
        // The old search is closed rather than leaked.
        ConsolePrintf("FindFirst without close\n");
        FindClose();
    }
    CopyPart(searchPattern, pattern ? pattern : "", pattern ? std::strlen(pattern) : 0);
    findHandle = platform::FindFirst(searchPattern, &findData);
    // The invalid handle stays stored: FindNext then refuses to run, and FindClose resets it
    // without a platform call.
    if (findHandle == platform::INVALID_FIND)
        return nullptr;
    if (PassesFilter(findData.attributes, required, excluded))
    {
        CopyPart(foundName, findData.name, std::strlen(findData.name));
        return foundName;
    }
    return FindNext(required, excluded);
}

const char* CFileManager::FindNext(int required, int excluded)
{
    if (findHandle == 0 || findHandle == platform::INVALID_FIND)
        return nullptr;
    while (platform::FindNext(findHandle, &findData))
    {
        if (PassesFilter(findData.attributes, required, excluded))
        {
            CopyPart(foundName, findData.name, std::strlen(findData.name));
            return foundName;
        }
    }
    // Running out of entries leaves the handle open, so the caller still has to call FindClose.
    return nullptr;
}

void CFileManager::FindClose()
{
    if (findHandle != platform::INVALID_FIND)
        platform::FindClose(findHandle);
    findHandle = 0;
}

bool CFileManager::MakeDir(const char* path)
{
    return platform::MakeDir(path);
}

bool CFileManager::ChangeDir(const char* path)
{
    return platform::ChangeDir(path);
}

bool CFileManager::DeleteDirectory(const char* path)
{
    if (!path)
        return false;
    char current[PATH_SIZE];
    char folder[PATH_SIZE];
    char pattern[PATH_SIZE];
    if (!FormatPath(current, "%s", platform::GetCurrentDir().c_str()) ||
        !FormatPath(folder, "%s\\%s\\", current, path) || !FormatPath(pattern, "%s*.*", folder))
        return false;

    // The platform search directly, so an open search of the manager is not disturbed.
    platform::FindData entry;
    platform::FindHandle search = platform::FindFirst(pattern, &entry);
    if (search != platform::INVALID_FIND)
    {
        do
        {
            char file[PATH_SIZE];
            // Entries without the archive attribute are left alone, and a name too long for the
            // buffer is skipped rather than cut into another file's name.
            if ((entry.attributes & FA_ARCHIVE) && FormatPath(file, "%s%s", folder, entry.name))
                platform::DeleteFile(file);
        } while (platform::FindNext(search, &entry));
        platform::FindClose(search);
    }
    return platform::RemoveDir(folder);
}

bool CFileManager::FileExists(const char* path)
{
    // The test is an actual open for reading, so a file that exists but cannot be opened counts as
    // absent.
    platform::FileStream* stream = platform::OpenFile(path, "rb");
    delete stream;
    return stream != nullptr;
}

bool CFileManager::FileExistsIn(const char* directory, const char* name)
{
    char path[PATH_SIZE];
    if (!directory || !name || !FormatPath(path, "%s%s", directory, name))
        return false;
    return FileExists(path);
}

void CFileManager::StripExtension(const char* path, char* out)
{
    const char* dot = std::strrchr(path, '.');
    // maps\a.b.bsp gives maps\a.b, and a path without a dot is copied whole.
    CopyPart(out, path, dot ? static_cast<size_t>(dot - path) : std::strlen(path));
}

void CFileManager::GetExtension(const char* path, char* out)
{
    const char* dot = std::strrchr(path, '.');
    const char* ext = dot ? dot + 1 : "";
    CopyPart(out, ext, std::strlen(ext));
}

bool CFileManager::HasExtension(const char* path, const char* ext)
{
    const char* dot = std::strrchr(path, '.');
    // The extension is given without its dot and compared regardless of case, so bsp matches
    // A.BSP.
    return dot && ext && strcasecmp(dot + 1, ext) == 0;
}

bool CFileManager::HasAnyExtension(const char* path)
{
    return std::strchr(path, '.') != nullptr;
}

void CFileManager::GetFileName(const char* path, char* out)
{
    const char* slash = std::strrchr(path, '\\');
    const char* name = slash ? slash + 1 : path;
    CopyPart(out, name, std::strlen(name));
}

void CFileManager::GetDirectory(const char* path, char* out)
{
    const char* slash = std::strrchr(path, '\\');
    // The added 1 keeps the backslash: maps\a.bsp gives maps\, five characters. Without a
    // backslash the whole path is copied.
    CopyPart(out, path, slash ? static_cast<size_t>(slash - path + 1) : std::strlen(path));
}
