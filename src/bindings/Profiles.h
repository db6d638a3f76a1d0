// Player profiles: one folder per player under the profiles folder, holding the
// player's configuration. A profile name comes from the console or a UI field and
// becomes a folder name, so it must be one path component: no separators, no "." or
// "..", no drive, no control characters. Any other name is refused with a message.
#pragma once

bool IsValidProfileName(const char* name);

bool lCore_CreateProfile(const char* name);
bool lCore_DeleteProfile(const char* name);
bool lCore_LoadProfile(const char* name);
