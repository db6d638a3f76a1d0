// The frame of the .map body's counted lumps, shared by the world and its derived
// worlds: the progress and failure words of each lump type, the start of a counted
// reader, and one named record read or written.
#pragma once

#include "common/StoreBuffer.h"
#include "world/World.h"

class Archive;

namespace worldlumps
{
// To the log and the console.
void Report(const char* text);
void ReportName(const char* format, const char* name);

struct LumpWords
{
    const char* loading;
    const char* saving;
    const char* lump;
    const char* count;
};

const LumpWords& WordsOf(int type);

// The start of every counted reader: its progress line, the skip, the payload into the
// buffer (a negative size or a short file fails with the lump's message) and the count.
// Returns 1 to go on with `count` entries, 0 when skipped, -1 on failure.
int BeginCountedLump(Archive* archive, int type, int size, bool skip, CStoreBuffer& buffer,
                     int32_t& count);

// Reads a name of at most NAME_SIZE - 1 characters; false when the payload ends first.
bool ReadName(CStoreBuffer& buffer, char* name);

// Whether another entry of a lump of `type` follows. A count beyond the entries present
// ends the reader here with the lump's own message, naming what could not be read.
bool EntryFollows(const CStoreBuffer& buffer, int type);

template <typename Make>
auto ReadNamedRecord(CStoreBuffer& buffer, int type, Make make, const char* makeFailure,
                     const char* loadFailure) -> decltype(make(""))
{
    if (!EntryFollows(buffer, type))
        return nullptr;
    char name[CWorld::NAME_SIZE] = {};
    auto* object = ReadName(buffer, name) ? make(name) : nullptr;
    if (!object)
    {
        ReportName(makeFailure, name);
        return nullptr;
    }
    if (!object->Load(&buffer))
    {
        ReportName(loadFailure, name);
        return nullptr;
    }
    return object;
}

// The writing side: the object's name, then its record.
template <typename T>
bool WriteNamedRecord(CStoreBuffer& buffer, T* object, const char* nameFailure,
                      const char* saveFailure)
{
    if (!buffer.WriteString(object->GetName()))
    {
        ReportName(nameFailure, object->GetName());
        return false;
    }
    if (!object->Save(&buffer))
    {
        ReportName(saveFailure, object->GetName());
        return false;
    }
    return true;
}
} // namespace worldlumps
