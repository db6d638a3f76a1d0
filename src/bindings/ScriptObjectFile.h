// Whole world objects as object files in objectsdir, as the editor's particle-system and
// FX-system scripts save and load them (.psys, .fx):
//   0  char[]  the object's name, zero-terminated (at most 47 characters)
//   .  ...     the object's record exactly as its Save operation writes it
// A load keeps the object's name, ID and placement and takes everything else from the
// file; the world re-places the object afterwards.
#pragma once

#include <string>

class CStoreBuffer;
class CWorldObject;

// A script's name without its extension: the name is checked before stripping, so that
// "../x" cannot shrink into a harmless ".", and must stay inside objectsdir (a sub-folder
// is fine). False for a refused name or a path over maxLength characters (the curve
// files take any length the file manager takes).
constexpr size_t MAX_OBJECT_PATH = 255;
bool ScriptObjectFilePath(const char* name, const char* extension, std::string& path,
                          size_t maxLength = MAX_OBJECT_PATH);

// The name and the record into the file through a temporary file renamed over it; false,
// the old file kept, when any part fails.
bool SaveObjectFile(CWorldObject* object, const std::string& path);
// The whole file read (and closed on every path), then LoadObjectRecord.
bool LoadObjectFile(CWorldObject* object, const std::string& path);
// The stored name skipped, then the object's Load; false when either fails. ID, position,
// offset and rotation are the object's own again afterwards, success or not.
bool LoadObjectRecord(CWorldObject* object, CStoreBuffer& buffer);
