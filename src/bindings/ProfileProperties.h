// Property files in a player's profile folder: one property block, exactly as
// CObjectProperties writes it, nothing before or after it. Scripts keep settings and
// saved-game details in them. The profile name and the file name each must be one path
// component (IsValidProfileName); any other is refused with a message.
#pragma once

class CObjectProperties;

// 1 loaded, 0 not loaded (a null argument, a refused name, a bad block), -1 when the
// file cannot be opened.
int lCore_LoadProfileProperties(const char* profile, const char* file,
                                CObjectProperties* properties);
// True when written. The block goes to a temporary file that replaces the old one only
// once it is whole, so a failed save keeps the old file.
bool lCore_SaveProfileProperties(const char* profile, const char* file,
                                 CObjectProperties* properties);
