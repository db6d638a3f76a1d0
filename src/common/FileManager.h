// CFileManager: where the program's data lives. A member of the engine, published
// through g_FileManager at start-up. Init derives the base directory from the program's
// path (the folder above the program's folder) and creates one read-only console
// variable per data folder; every directory value ends in "\", and other subsystems
// build file names by putting a name behind one of them. It also holds the path and
// extension helpers for engine paths ("\" separators), one file search at a time with
// an attribute filter, and directory creation, change and deletion. All file-system
// work goes through the platform layer. Main thread only.
#pragma once

#include "platform/FileSystem.h"

#include <cstdint>

struct CVar;

// Attribute filter flags of FindFirst and FindNext.
enum
{
    FA_ARCHIVE = platform::ATTR_ARCHIVE,
    FA_HIDDEN = platform::ATTR_HIDDEN,
    FA_READONLY = platform::ATTR_READONLY,
    FA_DIRECTORY = platform::ATTR_DIRECTORY,
    FA_SYSTEM = platform::ATTR_SYSTEM,
};

class CFileManager
{
public:
    // Every path and name buffer here holds 255 characters and the terminator.
    static constexpr int PATH_SIZE = 256;

    CFileManager() = default;
    CFileManager(const CFileManager&) = delete;
    CFileManager& operator=(const CFileManager&) = delete;
    ~CFileManager() { FindClose(); }

    // programPath is the program's full path in engine form ("\" separators).
    bool Init(const char* programPath);

    // A match passes when it has every attribute of `required` and none of `excluded`.
    // The returned name is foundName, valid until the next search call.
    const char* FindFirst(const char* pattern, int required, int excluded);
    const char* FindNext(int required, int excluded);
    void FindClose();
    static bool PassesFilter(uint32_t attributes, int required, int excluded);

    bool MakeDir(const char* path);
    bool ChangeDir(const char* path);
    // Deletes the ordinary files of a folder below the current directory, then the
    // folder itself; never recursive, so a folder with subfolders stays.
    bool DeleteDirectory(const char* path);
    bool FileExists(const char* path);
    bool FileExistsIn(const char* directory, const char* name);

    // Output buffers hold PATH_SIZE characters. The last "." counts wherever it is,
    // also inside a folder name.
    static void StripExtension(const char* path, char* out);
    static void GetExtension(const char* path, char* out);
    static bool HasExtension(const char* path, const char* ext);
    static bool HasAnyExtension(const char* path);
    static void GetFileName(const char* path, char* out);
    static void GetDirectory(const char* path, char* out);

    char searchPattern[PATH_SIZE] = {};
    char foundName[PATH_SIZE] = {};
    // 0: no search since the last close; -1: the last start failed.
    platform::FindHandle findHandle = 0;
    platform::FindData findData;

    CVar* basedir = nullptr;
    CVar* texdir = nullptr;
    CVar* scriptsdir = nullptr;
    CVar* lngpacksdir = nullptr;
    CVar* mapsdir = nullptr;
    CVar* modelsdir = nullptr;
    CVar* soundsdir = nullptr;
    CVar* musicdir = nullptr;
    CVar* shadersdir = nullptr;
    CVar* gfxprogsdir = nullptr;
    CVar* demosdir = nullptr;
    CVar* sysdir = nullptr;
    CVar* savesdir = nullptr;
    CVar* screenshotsdir = nullptr;
    CVar* objectsdir = nullptr;
    CVar* profilesdir = nullptr;
    CVar* moviesdir = nullptr;
    CVar* dir3dfiles = nullptr; // the variable "3dfilesdir"
};

extern CFileManager* g_FileManager;
