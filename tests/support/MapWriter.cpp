#include "MapWriter.h"

#include <cstdio>
#include <cstring>

void PutInt(std::vector<uint8_t>& out, int32_t value)
{
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutFloat(std::vector<uint8_t>& out, float value)
{
    int32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    PutInt(out, bits);
}

void PutName(std::vector<uint8_t>& out, const std::string& name)
{
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
}

std::vector<MapLump> EmptyMapLumps()
{
    const int order[17] = {0, 16, 1, 2, 5, 6, 3, 4, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    std::vector<MapLump> lumps;
    for (int type : order)
    {
        MapLump lump;
        lump.type = type;
        if (type == 0)
        {
            PutFloat(lump.payload, 0.0f);
            PutFloat(lump.payload, -300.0f);
            PutFloat(lump.payload, 0.0f);
        }
        else
            PutInt(lump.payload, 0);
        lumps.push_back(lump);
    }
    return lumps;
}

MapLump SectorsLump(const std::vector<MapSector>& sectors)
{
    MapLump lump;
    lump.type = 1;
    PutInt(lump.payload, static_cast<int32_t>(sectors.size()));
    for (const MapSector& s : sectors)
    {
        PutName(lump.payload, s.name);
        PutInt(lump.payload, s.treeKind);
        PutInt(lump.payload, s.maxObjects);
        for (float v : s.min)
            PutFloat(lump.payload, v);
        for (float v : s.max)
            PutFloat(lump.payload, v);
        for (float v : {0.2f, 0.2f, 0.2f, 1.0f})
            PutFloat(lump.payload, v);
        PutFloat(lump.payload, 1.4f);
    }
    return lump;
}

MapLump GlobalSectorLump(float half, const std::vector<MapSector>& more)
{
    MapSector global;
    global.name = "GlobalWorldSector";
    for (int k = 0; k < 3; ++k)
    {
        global.min[k] = -half;
        global.max[k] = half;
    }
    std::vector<MapSector> all{global};
    all.insert(all.end(), more.begin(), more.end());
    return SectorsLump(all);
}

void ReplaceLump(std::vector<MapLump>& lumps, const MapLump& lump)
{
    for (MapLump& l : lumps)
        if (l.type == lump.type)
            l = lump;
}

std::vector<uint8_t> MapBody(int32_t idCounter, const std::vector<MapLump>& lumps)
{
    std::vector<uint8_t> out;
    PutInt(out, idCounter);
    for (const MapLump& l : lumps)
    {
        PutInt(out, l.type);
        PutInt(out, static_cast<int32_t>(l.payload.size()));
        out.insert(out.end(), l.payload.begin(), l.payload.end());
    }
    return out;
}

std::vector<uint8_t> MapFile(int32_t idCounter, const std::vector<MapLump>& lumps)
{
    std::vector<uint8_t> out(228, 0);
    for (int offset : {20, 24, 28, 32})
        std::memset(out.data() + offset, 0xFF, 4);
    std::vector<uint8_t> body = MapBody(idCounter, lumps);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::vector<uint8_t> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    uint8_t chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0)
        out.insert(out.end(), chunk, chunk + n);
    std::fclose(f);
    return out;
}
