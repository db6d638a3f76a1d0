/*
 * Gives a test a private folder that lives as long as its TempDir object. The constructor creates
 * the folder and stores its path, the helpers build on that path through Join, and the destructor
 * deletes the tree. Engine paths are the same text with backslashes.
 */
#include "TempDir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

TempDir::TempDir()
{
    // mkdtemp replaces the X characters in place, so this must be a writable array.
    char pattern[] = "/tmp/tnh-test-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("cannot create a temporary folder");
    path = pattern;
}

TempDir::~TempDir()
{
    // The error_code overloads report failures here instead of throwing, which a destructor must
    // not do.
    std::error_code ignored;
    // Read-only files and folders made by a test must not keep the tree alive.
    for (auto it = fs::recursive_directory_iterator(path, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path, ignored);
}

static std::string ToEngine(std::string text)
{
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

std::string TempDir::EnginePath() const
{
    return ToEngine(path);
}

std::string TempDir::Join(const std::string& relative) const
{
    return path + "/" + relative;
}

std::string TempDir::EngineJoin(const std::string& relative) const
{
    return ToEngine(Join(relative));
}

std::string TempDir::WriteFile(const std::string& relative, const std::string& bytes) const
{
    std::string full = Join(relative);
    // An ofstream does not create missing folders, so they are made first.
    fs::create_directories(fs::path(full).parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return full;
}

std::string TempDir::ReadFile(const std::string& relative) const
{
    std::ifstream in(Join(relative), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void TempDir::MakeDir(const std::string& relative) const
{
    fs::create_directories(Join(relative));
}

bool TempDir::Exists(const std::string& relative) const
{
    std::error_code ignored;
    // symlink_status does not follow links, so a dangling link still counts as existing.
    return fs::exists(fs::symlink_status(Join(relative), ignored));
}
