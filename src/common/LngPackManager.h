// CLngPackManager: the language packs (".lng" files of the folder `lngpacksdir`) from
// which every text the game shows is looked up by group and key.
// Created and initialised by the engine at start-up (after the profiler), ticked by the
// game and editor kinds, shut down and deleted near the end. At start it reads the
// header of every pack and loads "default.lng" whole; the pack named by the variable
// `language` is loaded when that variable changes (in the next tick) and unloaded when
// another is chosen, so at most one pack besides the default holds its texts. A text
// the chosen pack lacks comes from the default pack. After each switch the engine's
// language-changed handler (it calls the script function "LanguageChanged") runs.
// The manager owns its packs, a pack its groups, a group its entries. Main thread only.
//
// Pack file, read line by line, each line compared whole with no trimming:
//   line 1           the header: the display name is what follows the first '"',
//                    without the line's last character (the closing quote)
//   BEGIN_GROUP "g"  (a line containing BEGIN_GROUP) starts group g
//   KEY "text"       an entry: the key ends one character before the first '"', the
//                    text runs from after it to the line's last character
//   END_GROUP        ends the group
//   END_LANGUAGE     ends the pack; without it the load fails
// Empty lines are skipped. Quotes inside a text need no escape: only the first quote
// and the last character count. A quoted field whose closing quote is missing, a line
// too long to read whole and a display name longer than the header field fail the load
// with a message, as do unknown lines outside groups and empty or repeated group names.
#pragma once

#include "common/HashTable.h"
#include "common/String.h"
#include "common/Subsystem.h"

class Archive;

// An entry of a group: named by its key.
class CLngEntry : public CHashNode
{
public:
    String text;
};

// A group of a pack: named by its group name.
class CLngGroup : public CHashNode
{
public:
    ~CLngGroup();
    CLngEntry* FindEntry(const char* key) const;

    CHashList entries;
};

class CLngPack : public CNode
{
public:
    static constexpr int FOLDER_SIZE = 256;
    static constexpr int NAME_SIZE = 64;

    CLngPack() { ptr = this; }
    ~CLngPack() { Unload(); }

    // Reads line 1 into displayName; false when the file does not open or the header
    // does not fit.
    bool ReadHeader();
    // Reads the whole file (starting from an empty pack); true only when END_LANGUAGE
    // was reached. On failure the groups read so far stay.
    bool Load();
    // Parses an open archive by the grammar; `source` names it in the messages.
    bool Parse(Archive& archive, const char* source);
    void Unload();

    // The text; "" when the group or key is missing, null when the text is empty.
    const char* Lookup(const char* group, const char* key) const;
    CLngGroup* FindGroup(const char* name) const;
    // folder + fileName + ".lng".
    String GetPath() const;

    char folder[FOLDER_SIZE] = {};
    char fileName[NAME_SIZE] = {};
    char displayName[NAME_SIZE] = {};
    bool isDefault = false;
    CHashList groups;
};

class CLngPackManager : public CSubsystem
{
public:
    using LanguageChangedHandler = void (*)();

    CLngPackManager() = default;
    ~CLngPackManager() override { FreePacks(); }

    bool Init() override;
    void Shutdown() override;
    void Tick(float seconds) override;
    bool OnVarChanged(CVar* var, const char* newValue) override;

    bool LoadPacks();
    void SelectLanguage();
    // Never null: "" when no pack has the text.
    const char* GetString(const char* group, const char* key) const;
    const char* GetNameAt(int index) const;
    const char* GetCurLngName() const;

    CLngPack* GetDefaultPack() const { return defaultPack; }
    CLngPack* GetCurrentPack() const { return currentPack; }
    const CList& GetPacks() const { return packs; }

    // The engine installs what runs after a language switch.
    static void SetLanguageChangedHandler(LanguageChangedHandler handler);

private:
    bool Matches(const CLngPack* pack, const char* name) const;
    void FreePacks();

    struct CVar* languageVar = nullptr;
    CLngPack* defaultPack = nullptr;
    CLngPack* currentPack = nullptr;
    CList packs;
};

extern CLngPackManager* g_LngPackManager;
