#include "world/WorldLumps.h"

#include "common/Archive.h"
#include "common/Messages.h"

namespace worldlumps
{
void Report(const char* text)
{
    LogPrintf("%s", text);
    ConsolePrintf("%s", text);
}

void ReportName(const char* format, const char* name)
{
    LogPrintf(format, name);
    ConsolePrintf(format, name);
}

const LumpWords& WordsOf(int type)
{
    static const LumpWords words[LUMP_COUNT] = {
        {"loading world data...\n", "saving world data...\n", "Failed to load world data lump\n",
         ""},
        {"loading sectors...\n", "saving sectors...\n", "Failed to load sectors lump\n",
         "Failed to load sectors count\n"},
        {"loading portals...\n", "saving portals...\n", "Failed to load portals lump\n",
         "Failed to load portals count\n"},
        {"loading server entities...\n", "saving server entities...\n",
         "Failed to load server entities lump\n", "Failed to load server entities count\n"},
        {"loading client entities...\n", "saving client entities...\n",
         "Failed to load client entities lump\n", "Failed to load client entities count\n"},
        {"loading static meshes...\n", "saving static meshes...\n",
         "Failed to load static meshes lump\n", "Failed to load static meshes count\n"},
        {"loading server world objects...\n", "saving server world objects...\n",
         "Failed to load server world object lump\n",
         "Failed to load server world objects count\n"},
        {"loading lights...\n", "saving lights...\n", "Failed to load lights lump\n",
         "Failed to load lights count\n"},
        {"loading particle systems...\n", "saving particle systems...\n",
         "Failed to load particle systems lump\n", "Failed to load particle systems count\n"},
        {"loading paths...\n", "saving paths...\n", "Failed to load paths lump\n",
         "Failed to load paths count\n"},
        {"loading volumetric fogs...\n", "saving volumetric fogs...\n",
         "Failed to load volumetric fogs lump\n", "Failed to load volumetric fogs count\n"},
        {"loading fluid effects...\n", "saving fluid effects...\n",
         "Failed to load fluid effects lump\n", "Failed to load fluid effects count\n"},
        {"loading sky objects...\n", "saving sky objects...\n", "Failed to load sky objects lump\n",
         "Failed to load sky objects count\n"},
        {"loading path blockers...\n", "saving path blockers...\n",
         "Failed to load path blockers lump\n", "Failed to load path blockers count\n"},
        {"loading fx system objects...\n", "saving fx system objects...\n",
         "Failed to load fx system objects lump\n", "Failed to load fx system objects count\n"},
        {"loading billboards...\n", "saving billboards...\n", "Failed to load billboards lump\n",
         "Failed to load billboards count\n"},
        {"loading lightmaps...\n", "saving lightmaps...\n", "Failed to load lightmaps lump\n",
         "Failed to load lightmaps count\n"},
    };
    return words[type];
}

// The start of every counted reader: its progress line, the skip, the payload into the
// buffer (a negative size or a short file fails with the lump's message) and the count.
// Returns 1 to go on with `count` entries, 0 when skipped, -1 on failure.
int BeginCountedLump(Archive* archive, int type, int size, bool skip, CStoreBuffer& buffer,
                     int32_t& count)
{
    const LumpWords& words = WordsOf(type);
    Report(words.loading);
    if (size < 0)
    {
        Report(words.lump);
        return -1;
    }
    if (skip)
        return archive->Skip(size) ? 0 : -1;
    if (!archive->SerializeBuffer(&buffer, size) || buffer.GetLength() != size)
    {
        Report(words.lump);
        return -1;
    }
    if (!buffer.ReadLong(count))
    {
        Report(words.count);
        return -1;
    }
    return 1;
}

// Reads a name of at most NAME_SIZE - 1 characters; false when the payload ends first.
bool ReadName(CStoreBuffer& buffer, char* name)
{
    int before = buffer.GetRemaining();
    if (before <= 0)
        return false;
    buffer.ReadString(name, CWorld::NAME_SIZE - 1);
    return true;
}

bool EntryFollows(const CStoreBuffer& buffer, int type)
{
    if (buffer.GetRemaining() > 0)
        return true;
    Report(WordsOf(type).lump);
    return false;
}
} // namespace worldlumps
