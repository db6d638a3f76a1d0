// platform file system: the one place that calls the operating system for files.
//
// The engine writes paths with "\" as its separator (directory variables end in one);
// every function here takes such an engine path, converts "\" to "/" at the call and,
// when the path does not exist as written, resolves each component ignoring case, as
// data made on a case-blind system expects. A component that still names nothing is
// tried once more without its trailing blanks and dots, which that file system never
// stored ("my.cfg " and "my.cfg." name "my.cfg"; "." and ".." stay what they are); a
// new file is created under the name as written. Text-mode reads drop the "\r" of a CR LF
// line end; text-mode writes write LF. Searches follow the classic wildcard rules ("*"
// and "?" ignoring case, "*.*" matches every name) and list their matches sorted
// ignoring case, "." and ".." included. Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace platform
{

// Attribute bits of a directory entry.
enum : uint32_t
{
    ATTR_ARCHIVE = 1,  // a regular file
    ATTR_HIDDEN = 2,   // a name starting with "." (not "." or "..")
    ATTR_READONLY = 4, // no owner write permission
    ATTR_DIRECTORY = 8,
    ATTR_SYSTEM = 16, // never set here
};

constexpr int MAX_FIND_NAME = 256;

struct FindData
{
    uint32_t attributes = 0;
    int64_t size = 0;
    int64_t writeTime = 0; // seconds since the epoch
    char name[MAX_FIND_NAME] = {};
};

struct StatInfo
{
    uint32_t attributes = 0;
    int64_t size = 0;
    int64_t writeTime = 0;
};

// One buffered open file. Positions are byte offsets in the file as stored.
class FileStream
{
public:
    FileStream(FILE* stream, bool textMode) : fp(stream), text(textMode) {}
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;
    ~FileStream();

    // Bytes transferred; fewer at the end of the file or on an error.
    size_t Read(void* data, size_t n);
    size_t Write(const void* data, size_t n);
    // The next byte (0..255), or -1 at the end of the file.
    int GetByte();
    bool Seek(long offset, int origin); // origin SEEK_SET, SEEK_CUR or SEEK_END
    long Tell();
    bool AtEnd();
    bool Flush();
    // Flushes, syncs a written regular file to the disk and closes; false when that or
    // any earlier write or flush failed, so a save can tell a complete file from a cut
    // one. Further calls return the same answer.
    bool Close();

private:
    FILE* fp;
    bool text;
    bool written = false;
    bool failed = false;
};

// Opens an engine path; mode "r" or "w" followed by "b" (binary) or "t" (text).
// Null when it cannot be opened; a directory never opens.
FileStream* OpenFile(const char* path, const char* mode);

bool Stat(const char* path, StatInfo* info);
bool MakeDir(const char* path);
bool RemoveDir(const char* path);
bool DeleteFile(const char* path);
bool ChangeDir(const char* path);
// The process's current directory in engine form ("\" separators, no trailing one).
std::string GetCurrentDir();

// A search over one directory: pattern = folder + name pattern. Returns a handle and
// the first match, or INVALID_FIND when nothing matches.
using FindHandle = intptr_t;
constexpr FindHandle INVALID_FIND = -1;
FindHandle FindFirst(const char* pattern, FindData* data);
bool FindNext(FindHandle handle, FindData* data);
void FindClose(FindHandle handle);
bool MatchWildcard(const char* pattern, const char* name);

// The running program's full path, in system form.
std::string ExecutablePath();
// Converts between the system form ("/") and the engine form ("\").
std::string ToEnginePath(const std::string& systemPath);
std::string ToSystemPath(const char* enginePath);
// The system path an engine path names: as written when it exists, else resolved
// component by component ignoring case (unresolvable components stay as written).
std::string ResolvePath(const char* enginePath);

} // namespace platform
