// Writes .map files for the tests: a 228-byte header, the id counter and framed lumps.
// The payloads are built by the caller (object records come from the objects' own
// Save); SectorRecord builds the sector lump's entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MapLump
{
    int32_t type = 0;
    std::vector<uint8_t> payload;
};

struct MapSector
{
    std::string name;
    int32_t treeKind = 1;
    int32_t maxObjects = 50;
    float min[3] = {0, 0, 0};
    float max[3] = {0, 0, 0};
};

void PutInt(std::vector<uint8_t>& out, int32_t value);
void PutFloat(std::vector<uint8_t>& out, float value);
void PutName(std::vector<uint8_t>& out, const std::string& name);

// The 17 lumps a base world writes, in its order: gravity (0, -300, 0) and zero counts.
std::vector<MapLump> EmptyMapLumps();
// A sector lump: the count, then each name and 52-byte record.
MapLump SectorsLump(const std::vector<MapSector>& sectors);
// "GlobalWorldSector" over (-half, -half, -half)..(half, half, half), plus more sectors.
MapLump GlobalSectorLump(float half, const std::vector<MapSector>& more = {});
// Replaces the lump of that type in place.
void ReplaceLump(std::vector<MapLump>& lumps, const MapLump& lump);

// The body: id counter and the lumps, each type, size, payload.
std::vector<uint8_t> MapBody(int32_t idCounter, const std::vector<MapLump>& lumps);
// A header of 228 bytes (zero but for the four play times, -1) and the body.
std::vector<uint8_t> MapFile(int32_t idCounter, const std::vector<MapLump>& lumps);
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::string& path);
