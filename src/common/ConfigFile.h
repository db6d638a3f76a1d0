// Configuration files are command files: key bindings as "unbindallkeys" and "bindkey"
// lines, archived variables as "set" lines. They are written to a temporary file that
// is renamed over the old one, so a failed write keeps the old file.
#pragma once

// Writes the bindings (when asked) and then the archived variables whose user flag
// equals `user`. False when the file could not be written: when it could not even be
// opened nothing is printed (the callers name that failure themselves); a failed write
// or close prints a message naming the file, and the old file stays as it was.
// `opened`, when given, tells the two failures apart.
bool WriteConfigFile(const char* path, bool bindings, bool user, bool* opened = nullptr);
