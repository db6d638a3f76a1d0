// Configuration files are command files: key bindings as "unbindallkeys" and "bindkey"
// lines, archived variables as "set" lines. They are written to a temporary file that
// is renamed over the old one, so a failed write keeps the old file.
#pragma once

// Writes the bindings (when asked) and then the archived variables whose user flag
// equals `user`. False when the file could not be written.
bool WriteConfigFile(const char* path, bool bindings, bool user);
