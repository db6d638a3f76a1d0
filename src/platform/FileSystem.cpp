/*
 * Carries engine paths to system calls and wraps open files and directory searches. Operations on
 * a path go through ResolvePath first, so they all agree on which existing entry a name means.
 * OpenFile returns a heap FileStream that the caller deletes; its failed flag gathers write and
 * flush errors until Close reports them. FindFirst reads the whole directory into a heap Search
 * and passes its address as the handle, FindNext steps through that list, and FindClose frees it.
 */
#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform
{

// The result is lost here, so a caller that must know whether its data was stored calls Close
// first.
FileStream::~FileStream()
{
    Close();
}

bool FileStream::Close()
{
    if (!fp)
        return !failed;
    // The flush comes before the fsync below, which can sync only what has left the stdio buffer.
    bool ok = !failed && std::fflush(fp) == 0 && !std::ferror(fp);
    // What was written reaches the disk before anyone renames it over an older file.
    struct stat st;
    // Pipes and devices are passed over by the regular-file test, and EINVAL, the answer of a file
    // that cannot be synced, does not count as a failure.
    if (ok && written && fstat(fileno(fp), &st) == 0 && S_ISREG(st.st_mode))
        ok = fsync(fileno(fp)) == 0 || errno == EINVAL || errno == EBADF;
    // fclose stands first in the condition so that the file is closed even when an earlier step
    // failed.
    ok = std::fclose(fp) == 0 && ok;
    fp = nullptr;
    failed = !ok;
    return ok;
}

int FileStream::GetByte()
{
    int c = getc(fp);
    if (c == '\r' && text)
    {
        // A CR LF line end reads as "\n"; a lone CR stays.
        int next = getc(fp);
        if (next == '\n')
            return '\n';
        // Pushed back so the next call sees it: "\r\r\n" reads as "\r" and then "\n".
        if (next != EOF)
            ungetc(next, fp);
    }
    return c == EOF ? -1 : c;
}

size_t FileStream::Read(void* data, size_t n)
{
    if (!text)
        return std::fread(data, 1, n, fp);
    unsigned char* out = static_cast<unsigned char*>(data);
    size_t done = 0;
    for (; done < n; ++done)
    {
        // n counts converted bytes: asking for 3 from "a\r\nb" yields "a", "\n", "b" but moves the
        // file position by 4.
        int c = GetByte();
        if (c < 0)
            break;
        out[done] = static_cast<unsigned char>(c);
    }
    return done;
}

size_t FileStream::Write(const void* data, size_t n)
{
    size_t done = std::fwrite(data, 1, n, fp);
    written = true;
    // Stays set until Close, so one short write marks the whole file as failed even if later
    // writes succeed.
    if (done != n)
        failed = true;
    return done;
}

bool FileStream::Seek(long offset, int origin)
{
    return std::fseek(fp, offset, origin) == 0;
}

long FileStream::Tell()
{
    return std::ftell(fp);
}

bool FileStream::AtEnd()
{
    // Becomes true only after a read has run into the end, not when the position merely reaches
    // it.
    return std::feof(fp) != 0;
}

bool FileStream::Flush()
{
    if (std::fflush(fp) == 0)
        return true;
    failed = true;
    return false;
}

std::string ToEnginePath(const std::string& systemPath)
{
    std::string path = systemPath;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::string ToSystemPath(const char* enginePath)
{
    std::string path = enginePath ? enginePath : "";
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

static bool EntryExists(const std::string& path)
{
    // lstat does not follow links, so a link whose target is gone still counts as an entry and
    // keeps its name.
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The entry of `folder` whose name equals `name` ignoring case; of several, the first in
// byte order, so the choice does not depend on the directory's order.
static std::string FindEntryNoCase(const std::string& folder, const std::string& name)
{
    std::string best;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return best;
    while (dirent* entry = readdir(dir))
    {
        // With both "Readme" and "readme" present, "README" finds "Readme", since "R" sorts before
        // "r" in bytes.
        if (strcasecmp(entry->d_name, name.c_str()) == 0 &&
            (best.empty() || std::strcmp(entry->d_name, best.c_str()) < 0))
            best = entry->d_name;
    }
    closedir(dir);
    return best;
}

// The name without its trailing blanks and dots, as the classic file system stored it.
static std::string TrimBlanksAndDots(const std::string& name)
{
    // "my.cfg. " becomes "my.cfg"; a name of nothing but dots and blanks becomes empty, which
    // ResolvePath then ignores.
    size_t end = name.find_last_not_of(" .");
    return end == std::string::npos ? std::string() : name.substr(0, end + 1);
}

std::string ResolvePath(const char* enginePath)
{
    std::string path = ToSystemPath(enginePath);
    // A path that exists exactly as written wins over any entry differing in case, and this also
    // spares the directory scans below.
    if (path.empty() || EntryExists(path))
        return path;

    std::string result = path[0] == '/' ? "/" : "";
    bool resolving = true;
    size_t pos = result.size();
    while (pos <= path.size())
    {
        size_t slash = path.find('/', pos);
        if (slash == std::string::npos)
            slash = path.size();
        std::string component = path.substr(pos, slash - pos);
        bool last = slash == path.size();
        pos = slash + 1;
        if (component.empty())
            continue; // a doubled or trailing separator
        std::string candidate = result + component;
        // Each component is looked up in the already corrected result, so the order from left to
        // right matters. "Data\Maps\new.cfg" with "data/maps" on disk becomes "data/maps/new.cfg":
        // two components are matched, the last is kept for a file about to be created.
        if (resolving && component != "." && component != ".." && !EntryExists(candidate))
        {
            std::string match = FindEntryNoCase(result, component);
            std::string trimmed = TrimBlanksAndDots(component);
            // The trimmed name is tried only after the full one found nothing, so an entry that
            // really ends in a dot or blank stays reachable.
            if (match.empty() && !trimmed.empty() && trimmed != component)
            {
                match = EntryExists(result + trimmed) ? trimmed : FindEntryNoCase(result, trimmed);
            }
            if (match.empty())
                resolving = false; // the rest does not exist: keep it as written
            else
                candidate = result + match;
        }
        result = candidate;
        if (!last || path.back() == '/')
            result += '/';
    }
    return result;
}

FileStream* OpenFile(const char* path, const char* mode)
{
    if (!path || !mode || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a'))
        return nullptr;
    bool text = std::strchr(mode, 't') != nullptr;
    // Files are opened in binary because FileStream converts line ends itself; "r+t" turns into
    // "rb+".
    char systemMode[4] = {mode[0], 'b', 0, 0};
    if (std::strchr(mode, '+'))
        systemMode[2] = '+';
    std::string systemPath = ResolvePath(path);
    FILE* fp = std::fopen(systemPath.c_str(), systemMode);
    if (!fp)
        return nullptr;
    struct stat st;
    // Opening a directory for reading succeeds in fopen, so it is caught here. errno is set after
    // fclose, which could change it.
    if (fstat(fileno(fp), &st) != 0 || S_ISDIR(st.st_mode))
    {
        std::fclose(fp);
        errno = EISDIR;
        return nullptr;
    }
    return new FileStream(fp, text);
}

static uint32_t AttributesOf(const struct stat& st, const char* name)
{
    uint32_t attributes = 0;
    if (S_ISDIR(st.st_mode))
        attributes |= ATTR_DIRECTORY;
    else if (S_ISREG(st.st_mode))
        attributes |= ATTR_ARCHIVE;
    if (name[0] == '.' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
        attributes |= ATTR_HIDDEN;
    if (!(st.st_mode & S_IWUSR))
        attributes |= ATTR_READONLY;
    return attributes;
}

// Returns a pointer into the argument, trailing slash included: "/home/x/" gives "x/", which Stat
// trims. The string must outlive the result.
static const char* LastComponent(const std::string& path)
{
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    size_t slash = path.rfind('/', end - 1);
    return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

// A null info makes this a plain existence test. Links are followed, so the data is the target's.
bool Stat(const char* path, StatInfo* info)
{
    std::string systemPath = ResolvePath(path);
    struct stat st;
    if (stat(systemPath.c_str(), &st) != 0)
        return false;
    if (info)
    {
        std::string name = LastComponent(systemPath);
        if (!name.empty() && name.back() == '/')
            name.pop_back();
        info->attributes = AttributesOf(st, name.c_str());
        info->size = st.st_size;
        info->writeTime = st.st_mtime;
    }
    return true;
}

bool MakeDir(const char* path)
{
    return path && mkdir(ResolvePath(path).c_str(), 0777) == 0;
}

bool RemoveDir(const char* path)
{
    return path && rmdir(ResolvePath(path).c_str()) == 0;
}

bool DeleteFile(const char* path)
{
    return path && unlink(ResolvePath(path).c_str()) == 0;
}

bool ChangeDir(const char* path)
{
    return path && chdir(ResolvePath(path).c_str()) == 0;
}

std::string GetCurrentDir()
{
    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof(buffer)))
        return std::string();
    return ToEnginePath(buffer);
}

// Greedy match that remembers only the latest star. On a mismatch that star takes one more
// character and matching resumes behind it: for "*ab" and "aab" the first try fails at the second
// "a", the retry from there succeeds.
static bool MatchFrom(const char* p, const char* n)
{
    const char* star = nullptr;
    const char* starName = nullptr;
    while (*n)
    {
        if (*p == '*')
        {
            star = p++;
            starName = n;
            continue;
        }
        if (*p && (*p == '?' || tolower(static_cast<unsigned char>(*p)) ==
                                    tolower(static_cast<unsigned char>(*n))))
        {
            ++p;
            ++n;
            continue;
        }
        if (!star)
            return false;
        p = star + 1;
        n = ++starName;
    }
    while (*p == '*')
        ++p;
    return *p == 0;
}

bool MatchWildcard(const char* pattern, const char* name)
{
    if (MatchFrom(pattern, name))
        return true;
    // "name.*" also matches the bare name, so "*.*" matches names without a dot.
    size_t length = std::strlen(pattern);
    if (length >= 2 && pattern[length - 2] == '.' && pattern[length - 1] == '*')
        return MatchFrom(std::string(pattern, length - 2).c_str(), name);
    return false;
}

namespace
{
struct Search
{
    std::vector<FindData> matches;
    size_t next = 0;
};
} // namespace

FindHandle FindFirst(const char* pattern, FindData* data)
{
    if (!pattern || !data)
        return INVALID_FIND;
    std::string systemPattern = ToSystemPath(pattern);
    size_t slash = systemPattern.rfind('/');
    std::string folder;
    std::string namePattern = systemPattern;
    if (slash != std::string::npos)
    {
        // A slash at position 0 is kept, so "\*.cfg" searches the root and not the current
        // directory.
        folder = ResolvePath(systemPattern.substr(0, slash == 0 ? 1 : slash).c_str());
        namePattern = systemPattern.substr(slash + 1);
    }
    if (namePattern.empty())
        return INVALID_FIND;

    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return INVALID_FIND;
    Search* search = new Search;
    std::string prefix = folder.empty() ? "" : (folder.back() == '/' ? folder : folder + "/");
    while (dirent* entry = readdir(dir))
    {
        // Longer names are skipped because the strcpy below needs room for the terminator in
        // match.name.
        if (std::strlen(entry->d_name) >= MAX_FIND_NAME ||
            !MatchWildcard(namePattern.c_str(), entry->d_name))
            continue;
        std::string full = prefix + entry->d_name;
        struct stat st;
        // stat fails on a link without a target; lstat then describes the link itself, so it is
        // still listed.
        if (stat(full.c_str(), &st) != 0 && lstat(full.c_str(), &st) != 0)
            continue;
        FindData match;
        match.attributes = AttributesOf(st, entry->d_name);
        match.size = st.st_size;
        match.writeTime = st.st_mtime;
        std::strcpy(match.name, entry->d_name);
        search->matches.push_back(match);
    }
    closedir(dir);

    if (search->matches.empty())
    {
        delete search;
        return INVALID_FIND;
    }
    // Names equal but for case are ordered by bytes, which keeps the result independent of the
    // directory's order.
    std::sort(search->matches.begin(), search->matches.end(),
              [](const FindData& a, const FindData& b)
              {
                  int order = strcasecmp(a.name, b.name);
                  return order != 0 ? order < 0 : std::strcmp(a.name, b.name) < 0;
              });
    *data = search->matches[0];
    // Entry 0 has just been handed out. The list is a snapshot, so files created or deleted during
    // the search do not alter it.
    search->next = 1;
    return reinterpret_cast<FindHandle>(search);
}

bool FindNext(FindHandle handle, FindData* data)
{
    if (handle == INVALID_FIND || handle == 0 || !data)
        return false;
    Search* search = reinterpret_cast<Search*>(handle);
    if (search->next >= search->matches.size())
        return false;
    *data = search->matches[search->next++];
    return true;
}

// Every handle from a successful FindFirst needs one call here; afterwards it must not be used
// again, as it is the address of the deleted Search.
void FindClose(FindHandle handle)
{
    if (handle != INVALID_FIND && handle != 0)
        delete reinterpret_cast<Search*>(handle);
}

std::string ExecutablePath()
{
    char buffer[PATH_MAX];
    // readlink adds no terminator, so the string is built from the returned length.
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return std::string();
    return std::string(buffer, length);
}

} // namespace platform
