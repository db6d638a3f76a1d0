// Player profiles: one folder per player under the profiles folder (`profilesdir`),
// holding the player's key bindings and user variables ("config.cfg" where a game
// client exists, "editor.cfg" otherwise), a saved game ("game.sav") and the property
// files scripts keep there. The current profile is the variable `user` ("" for none).
// The folders "default" and "multiplayer" are not profiles and are never listed.
// Called by the Core package and by the engine's profile commands.
//
// A profile name comes from the console or a UI field and becomes a folder name, so it
// must be one path component: no separators, no "." or "..", no drive, no control
// characters. Any other name is refused with a message and nothing happens.
#pragma once

bool IsValidProfileName(const char* name);

int lCore_GetProfilesCount();
// The index-th profile in the order the file system lists them; null when out of range.
// The text is valid until the next call.
const char* lCore_GetProfileName(int index);
bool lCore_CreateProfile(const char* name);
bool lCore_LoadProfile(const char* name);
// Any folder of that name (ignoring case), "default" and "multiplayer" included.
bool lCore_ProfileExists(const char* name);
// False when the configuration file could not be written (the log says why).
bool lCore_SaveCurrentProfile();
bool lCore_DeleteProfile(const char* name);
// Deletes the profile's game.sav; true for any valid name, saved game or not.
bool lCore_DeleteSaveGame(const char* name);
