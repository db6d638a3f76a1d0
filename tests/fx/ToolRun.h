// Running the map test programs on maps the particle tests write: a command's status
// and output, and .map files cut into their header, id counter and lumps.
#pragma once

#include "MapWriter.h"

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

constexpr size_t MAP_HEADER_SIZE = 228;

inline int32_t GetInt(const std::vector<uint8_t>& bytes, size_t at)
{
    return int32_t(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 |
                   uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24);
}

// The payload of the first lump of that type; empty when there is none.
inline std::vector<uint8_t> FindLump(const std::vector<uint8_t>& file, int32_t type)
{
    for (size_t at = MAP_HEADER_SIZE + 4; at + 8 <= file.size();)
    {
        const size_t size = size_t(GetInt(file, at + 4));
        if (at + 8 + size > file.size())
            break;
        if (GetInt(file, at) == type)
            return std::vector<uint8_t>(file.begin() + long(at + 8),
                                        file.begin() + long(at + 8 + size));
        at += 8 + size;
    }
    return {};
}

// The file with the lump of that type given a new payload; empty when it has none.
inline std::vector<uint8_t> WithLump(const std::vector<uint8_t>& file, const MapLump& lump)
{
    if (file.size() < MAP_HEADER_SIZE + 4)
        return {};
    std::vector<MapLump> lumps;
    for (size_t at = MAP_HEADER_SIZE + 4; at + 8 <= file.size();)
    {
        MapLump l;
        l.type = GetInt(file, at);
        const size_t size = size_t(GetInt(file, at + 4));
        if (at + 8 + size > file.size())
            return {};
        l.payload.assign(file.begin() + long(at + 8), file.begin() + long(at + 8 + size));
        lumps.push_back(l);
        at += 8 + size;
    }
    ReplaceLump(lumps, lump);
    std::vector<uint8_t> out(file.begin(), file.begin() + long(MAP_HEADER_SIZE));
    const std::vector<uint8_t> body = MapBody(GetInt(file, MAP_HEADER_SIZE), lumps);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

struct ToolRun
{
    int status = -1;
    std::string output;
};

inline ToolRun Command(const std::string& command)
{
    ToolRun run;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return run;
    char line[512];
    while (std::fgets(line, sizeof(line), p))
        run.output += line;
    run.status = WEXITSTATUS(pclose(p));
    return run;
}
