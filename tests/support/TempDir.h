// A unique temporary folder under /tmp for one test, removed with everything in it
// when the object goes away. Paths given to its helpers are relative to the folder.
#pragma once

#include <string>

class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder in system form ("/tmp/tnh-XXXXXX") and in engine form ("\tmp\tnh-XXXXXX").
    const std::string& Path() const { return path; }
    std::string EnginePath() const;
    // path + "/" + relative, and the same in engine form.
    std::string Join(const std::string& relative) const;
    std::string EngineJoin(const std::string& relative) const;

    // Writes the bytes to a file, creating its folders; returns the system path.
    std::string WriteFile(const std::string& relative, const std::string& bytes) const;
    // The file's bytes; empty when it cannot be read.
    std::string ReadFile(const std::string& relative) const;
    void MakeDir(const std::string& relative) const;
    bool Exists(const std::string& relative) const;

private:
    std::string path;
};
