// Object files in `objectsdir` (".path", ".bbrd" and the like): names coming from
// scripts and the editor may name a sub-folder but must stay inside the folder, and a
// save replaces the old file only once the whole new content is written.
#pragma once

#include <string>

class CStoreBuffer;

// True when the name stays inside its folder: not empty, no ".." component, no drive or
// absolute form. Otherwise false with the message "Object file name refused: <name>".
bool CheckObjectFileName(const char* name);
// objectsdir + name + extension, after CheckObjectFileName.
bool ObjectFilePath(const char* name, const char* extension, std::string& path);
// Writes the buffer beside the file and renames it over the file; false, the old file
// kept and no temporary left, when any write, the flush or the rename fails.
bool ReplaceObjectFile(const std::string& path, CStoreBuffer& buffer);
