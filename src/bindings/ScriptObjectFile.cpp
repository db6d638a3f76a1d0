/*
 * Moves whole world objects between the running world and their files. A save packs the name and
 * the record into one buffer before the file is touched; a load reads the whole file into a buffer
 * and then applies the record to an object that already exists. Both take a finished path, which
 * ScriptObjectFilePath builds from a script's name.
 */
#include "bindings/ScriptObjectFile.h"

#include "common/Archive.h"
#include "common/FileManager.h"
#include "common/StoreBuffer.h"
#include "world/ObjectFile.h"
#include "world/World.h"
#include "world/WorldObject.h"

#include <cstring>

namespace
{
// The longest stored name the reader takes before the record starts.
constexpr int STORED_NAME_LIMIT = 255;
} // namespace

bool ScriptObjectFilePath(const char* name, const char* extension, std::string& path,
                          size_t maxLength)
{
    if (!name || !CheckObjectFileName(name))
        return false;
    char stripped[CFileManager::PATH_SIZE];
    // The length is tested before StripExtension writes into the fixed array; the longest name let
    // through has PATH_SIZE - 1 characters.
    if (std::strlen(name) >= sizeof(stripped))
        return false;
    CFileManager::StripExtension(name, stripped);
    return ObjectFilePath(stripped, extension, path) && path.size() <= maxLength;
}

bool SaveObjectFile(CWorldObject* object, const std::string& path)
{
    if (!object)
        return false;
    CStoreBuffer buffer;
    return buffer.WriteString(object->GetName()) && object->Save(&buffer) &&
           ReplaceObjectFile(path, buffer);
}

bool LoadObjectFile(CWorldObject* object, const std::string& path)
{
    if (!object)
        return false;
    CStoreBuffer buffer;
    Archive archive;
    const bool read = archive.Open(path.c_str(), true, true) && archive.SerializeBuffer(&buffer);
    archive.Close();
    return read && LoadObjectRecord(object, buffer);
}

bool LoadObjectRecord(CWorldObject* object, CStoreBuffer& buffer)
{
    // Taken before Load, which may replace them with the record's values.
    const int32_t keptId = object->id;
    const vector3 keptPosition = object->GetPosition();
    const vector3 keptOffset = object->localOffset;
    const quaternion keptRotation = object->rotation;
    char stored[STORED_NAME_LIMIT + 1];
    buffer.SetReadPos(0);
    const bool ok = buffer.ReadString(stored, STORED_NAME_LIMIT) && object->Load(&buffer);
    object->id = keptId;
    object->SetPosition(keptPosition);
    object->SetLocalOffset(keptOffset);
    object->SetOrientation(keptRotation);
    // Runs after a failed Load too, since part of the object may already have changed.
    if (CWorld* world = object->GetWorld())
        world->RelinkObject(object, false);
    return ok;
}
