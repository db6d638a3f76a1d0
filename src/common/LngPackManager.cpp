/*
 * Finds the language packs in a folder and serves texts by group and key from the selected pack,
 * with the default pack behind it. Start-up lists the packs and loads only default.lng in full;
 * the others load when chosen. OnVarChanged judges a new value of the `language` variable, and a
 * later Tick carries the change out, swaps the loaded pack and then calls the registered handler.
 * Parsing turns a pack's lines into named groups of named entries.
 */
#include "common/LngPackManager.h"

#include "common/Archive.h"
#include "common/FileManager.h"
#include "common/Messages.h"
#include "common/VarSystem.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>

CLngPackManager* g_LngPackManager = nullptr;

namespace
{
CLngPackManager::LanguageChangedHandler s_languageChanged = nullptr;

const char* const kSourceName = "LngPackManager";

// The last problem reported while reading a pack, for the terminal when the default
// pack fails before any console exists.
std::string s_lastProblem;

void ParseError(const char* source, int lineNumber, const char* reason)
{
    char text[512];
    SafeFormat(text, sizeof(text), "Language pack '%s', line %i: %s\n", source, lineNumber, reason);
    s_lastProblem = text;
    OutputPrintf(OUT_BOTH, "%s", text);
}

// A quoted field as the format defines it: what follows the line's first '"', without
// the line's last character (the closing quote). False when the line has no quote. A
// line whose last character is no quote after the opening one is read all the same,
// with a warning: one blank too many must not cost the whole pack.
bool QuotedField(const String& line, int quote, String& field, const char* source, int lineNumber)
{
    int length = line.GetLength();
    if (quote < 0)
    {
        field.Reset();
        return false;
    }
    // The 2 stands for the opening and the closing quote: `KEY "abc"` has length 9 and its quote
    // at 4, which gives size 3 and the field `abc`. A line that ends at its opening quote gives
    // -1, hence an empty field and the warning.
    int size = length - quote - 2;
    field = size > 0 ? line.Mid(quote + 1, size) : String();
    if (size < 0 || line.GetAt(length - 1) != '"')
        ParseError(source, lineNumber,
                   "warning: the line does not end in a closing quote; read as it stands");
    return true;
}

// A line that filled the whole read buffer may have been cut: its rest would be read
// as a line of its own.
bool IsCut(const String& line)
{
    return line.GetLength() >= Archive::LINE_BUFFER_SIZE - 1;
}

// Line 1: the quoted display name, cut to its field when longer.
bool ParseHeader(const String& line, char (&displayName)[CLngPack::NAME_SIZE], const char* source)
{
    String name;
    if (IsCut(line))
    {
        ParseError(source, 1, "the line is too long");
        return false;
    }
    if (!QuotedField(line, line.Find('"'), name, source, 1))
        ParseError(source, 1, "warning: the name is not quoted; the pack has no name");
    if (name.GetLength() >= CLngPack::NAME_SIZE)
        ParseError(source, 1, "warning: the name is too long; it is cut to 63 characters");
    SafeFormat(displayName, CLngPack::NAME_SIZE, "%s", name.Get());
    return true;
}

// Each item sits in two chains, the list itself and a hash bucket through bucketLink. RemHead
// undoes the first; the second must be undone before the delete, or the bucket would go on
// pointing at freed memory.
template <typename T> void FreeHashList(CHashList& list)
{
    while (CNode* node = list.RemHead())
    {
        T* item = static_cast<T*>(node);
        item->bucketLink.Remove();
        delete item;
    }
}
} // namespace

CLngGroup::~CLngGroup()
{
    FreeHashList<CLngEntry>(entries);
}

CLngEntry* CLngGroup::FindEntry(const char* key) const
{
    CStrNode* link = entries.table.Find(key);
    return link ? static_cast<CLngEntry*>(link->ptr) : nullptr;
}

String CLngPack::GetPath() const
{
    String path;
    path.Format("%s%s.lng", folder, fileName);
    return path;
}

// Reads the first line alone, which is enough to list a pack. The name is emptied before the file
// is opened, so a failure leaves the pack nameless, and LoadPacks lists it all the same.
bool CLngPack::ReadHeader()
{
    Archive archive;
    String path = GetPath();
    displayName[0] = 0;
    if (!archive.Open(path.Get(), true, false))
        return false;
    String line;
    if (!archive.SerializeLine(line))
    {
        ParseError(path.Get(), 1, "the file is empty");
        return false;
    }
    return ParseHeader(line, displayName, path.Get());
}

bool CLngPack::Load()
{
    Archive archive;
    if (!archive.Open(GetPath().Get(), true, false))
    {
        OutputPrintf(OUT_BOTH, "Language pack '%s' not found\n", GetPath().Get());
        s_lastProblem = std::string("Language pack '") + GetPath().Get() + "' not found\n";
        return false;
    }
    return Parse(archive, GetPath().Get());
}

// Walks the lines with `group` as its state: null between groups, where BEGIN_GROUP or
// END_LANGUAGE is expected, and set inside one, where lines are entries until END_GROUP. Only
// END_LANGUAGE gives success. After a failure the groups read so far stay in the pack, and the
// next Load drops them first.
bool CLngPack::Parse(Archive& archive, const char* source)
{
    // A pack loaded again (after a failed load) starts from nothing.
    Unload();
    String line;
    int lineNumber = 1;
    if (!archive.SerializeLine(line))
    {
        ParseError(source, lineNumber, "the file is empty");
        return false;
    }
    if (!ParseHeader(line, displayName, source))
        return false;

    String name;
    CLngGroup* group = nullptr;
    while (archive.SerializeLine(line))
    {
        ++lineNumber;
        if (IsCut(line))
        {
            ParseError(source, lineNumber, "the line is too long");
            return false;
        }
        if (line.IsEmpty())
            continue;
        const char* text = line.Get();
        if (!group)
        {
            if (std::strcmp(text, "END_LANGUAGE") == 0)
                return true;
            if (!std::strstr(text, "BEGIN_GROUP"))
            {
                ParseError(source, lineNumber, "a line outside a group");
                return false;
            }
            // Without a quote the name is empty, which the format does not allow.
            if (!QuotedField(line, line.Find('"'), name, source, lineNumber))
                name.Reset();
            if (name.IsEmpty() || FindGroup(name.Get()))
            {
                ParseError(source, lineNumber,
                           name.IsEmpty() ? "an empty group name" : "a repeated group name");
                return false;
            }
            group = new (std::nothrow) CLngGroup;
            if (!group)
            {
                FatalError(FATAL_OUT_OF_MEMORY, kSourceName, __LINE__);
                return false;
            }
            group->SetName(name.Get());
            // Linked before its entries are read, so an early return leaves the group with the
            // pack, where Unload finds it.
            groups.AddTail(group);
            continue;
        }
        if (std::strcmp(text, "END_GROUP") == 0)
        {
            group = nullptr;
            continue;
        }
        // Every other line is an entry, a line of blanks included; one without any
        // quote has neither key nor text, and is skipped.
        int quote = line.Find('"');
        String value;
        if (!QuotedField(line, quote, value, source, lineNumber))
        {
            ParseError(source, lineNumber, "warning: the entry has no quoted text; skipped");
            continue;
        }
        // The key stops one character (the separating blank) before the quote.
        if (quote < 2)
            continue;
        // With `KEY "abc"` the quote is at 4 and Left(3) gives `KEY`. The check above leaves at
        // least one character of key.
        String key = line.Left(quote - 1);
        CLngEntry* entry = group->FindEntry(key.Get());
        if (entry)
        {
            // A repeated key keeps the last text that is not empty.
            if (!value.IsEmpty())
                entry->text = value;
            continue;
        }
        entry = new (std::nothrow) CLngEntry;
        if (!entry)
        {
            FatalError(FATAL_OUT_OF_MEMORY, kSourceName, __LINE__);
            return false;
        }
        entry->SetName(key.Get());
        entry->text = value;
        group->entries.AddTail(entry);
    }
    // Reached when the lines run out, so the number points one past the last line read: after 10
    // lines it says 11.
    ParseError(source, lineNumber + 1,
               group ? "the file ends inside a group" : "the file ends without END_LANGUAGE");
    return false;
}

void CLngPack::Unload()
{
    FreeHashList<CLngGroup>(groups);
}

CLngGroup* CLngPack::FindGroup(const char* name) const
{
    CStrNode* link = groups.table.Find(name);
    return link ? static_cast<CLngGroup*>(link->ptr) : nullptr;
}

// Gives three kinds of answer: an empty string when the group or key is missing, null when the
// entry exists with an empty text, otherwise the text itself. That pointer leads into the entry
// and holds only until the pack is unloaded.
const char* CLngPack::Lookup(const char* group, const char* key) const
{
    CLngGroup* found = group ? FindGroup(group) : nullptr;
    CLngEntry* entry = found && key ? found->FindEntry(key) : nullptr;
    if (!entry)
        return "";
    return entry->text.IsEmpty() ? nullptr : entry->text.Get();
}

void CLngPackManager::SetLanguageChangedHandler(LanguageChangedHandler handler)
{
    s_languageChanged = handler;
}

bool CLngPackManager::Init()
{
    CSubsystem::Init();
    if (g_VarSystem)
        languageVar = g_VarSystem->CreateVar("language", "English", CVAR_ARCHIVE, this);
    return LoadPacks();
}

bool CLngPackManager::LoadPacks()
{
    OutputPrintf(OUT_BOTH, "Loading language packs...\n");
    const char* folder = g_VarSystem ? g_VarSystem->GetString("lngpacksdir") : "";
    std::string pattern = std::string(folder) + "*.lng";
    int count = 0;
    for (const char* found = g_FileManager ? g_FileManager->FindFirst(pattern.c_str(), 0, 0)
                                           : nullptr;
         found; found = g_FileManager->FindNext(0, 0))
    {
        ++count;
        const char* dot = std::strrchr(found, '.');
        size_t stem = dot ? size_t(dot - found) : std::strlen(found);
        // The stem is what precedes the last dot, 7 characters for default.lng. It must be shorter
        // than NAME_SIZE to leave room for the terminating zero written below; the folder needs
        // the same room in its own field.
        if (stem >= size_t(CLngPack::NAME_SIZE) ||
            std::strlen(folder) >= size_t(CLngPack::FOLDER_SIZE))
        {
            OutputPrintf(OUT_BOTH, "WARNING: language pack name too long: %s\n", found);
            continue;
        }
        CLngPack* pack = new (std::nothrow) CLngPack;
        if (!pack)
        {
            g_FileManager->FindClose();
            FatalError(FATAL_OUT_OF_MEMORY, kSourceName, 116);
            return false;
        }
        SafeFormat(pack->folder, sizeof(pack->folder), "%s", folder);
        std::memcpy(pack->fileName, found, stem);
        pack->fileName[stem] = 0;
        pack->ReadHeader();
        // The default pack is loaded at once because GetString falls back on it whatever language
        // is chosen. One that fails to load ends start-up, while a missing one only brings a
        // warning further down.
        if (strcasecmp(found, "default.lng") == 0)
        {
            pack->isDefault = true;
            s_lastProblem.clear();
            if (!pack->Load())
            {
                delete pack;
                g_FileManager->FindClose();
                OutputPrintf(OUT_BOTH, "Faild to load the default language pack.\n");
                // Start-up ends here, before any console exists: the terminal is told too.
                std::fprintf(stderr, "%sFaild to load the default language pack.\n",
                             s_lastProblem.c_str());
                return false;
            }
            defaultPack = pack;
        }
        packs.AddTail(pack);
    }
    if (g_FileManager)
        g_FileManager->FindClose();
    OutputPrintf(OUT_BOTH, "%i language packs found.\n", count);
    if (count == 0)
        OutputPrintf(OUT_BOTH, "WARNING: no language pack found.\n");
    if (!defaultPack)
        OutputPrintf(OUT_BOTH, "WARNING: no default language pack found.\n");
    return true;
}

// Either name serves, in any letter case: the quoted name from the pack's first line or the file
// name without its extension.
bool CLngPackManager::Matches(const CLngPack* pack, const char* name) const
{
    return strcasecmp(pack->displayName, name) == 0 || strcasecmp(pack->fileName, name) == 0;
}

// Answers false for a value that differs from the current one in letter case at most, and for a
// language that no listed pack matches. Until a default pack is loaded, any other value passes
// unchecked, and SelectLanguage deals with an unknown name later.
bool CLngPackManager::OnVarChanged(CVar* var, const char* newValue)
{
    if (strcasecmp(var->value, newValue) == 0)
        return false;
    if (var != languageVar)
        return true;
    if (!defaultPack)
        return true;
    for (CNode* node = packs.GetHead(); node; node = node->GetNext())
        if (Matches(static_cast<CLngPack*>(node), newValue))
            return true;
    return false;
}

void CLngPackManager::Tick(float seconds)
{
    CSubsystem::Tick(seconds);
    if (!languageVar || !languageVar->modified)
        return;
    // Cleared first: a selection that falls back to the default sets `language` again,
    // and that change must reach the next tick.
    languageVar->modified = false;
    SelectLanguage();
    if (s_languageChanged)
        s_languageChanged();
}

void CLngPackManager::SelectLanguage()
{
    const char* wanted = languageVar ? languageVar->value : "";
    CLngPack* found = nullptr;
    // The walk goes on after a match, so of several matching packs the last one in the list is
    // taken.
    for (CNode* node = packs.GetHead(); node; node = node->GetNext())
        if (Matches(static_cast<CLngPack*>(node), wanted))
            found = static_cast<CLngPack*>(node);

    // Only one pack besides the default keeps its texts loaded.
    if (currentPack && currentPack != defaultPack && currentPack != found)
    {
        currentPack->Unload();
        currentPack = nullptr;
    }
    if (!found)
    {
        // The default's texts have been in memory since start-up, so no load is needed. Writing
        // its name back keeps the variable in line with the pack in use. Without a default,
        // currentPack becomes null and the variable stays as it is.
        currentPack = defaultPack;
        OutputPrintf(OUT_BOTH, "Language '%s' not found. Using the default.\n", wanted);
        if (defaultPack && g_VarSystem)
            g_VarSystem->SetVar("language", defaultPack->displayName);
        return;
    }
    if (found != defaultPack && found != currentPack)
    {
        OutputPrintf(OUT_BOTH, "Loading language '%s'...\n", found->displayName);
        // By now currentPack is either null or the default, so after a failed load lookups are
        // answered by the default pack, if there is one.
        if (!found->Load())
        {
            OutputPrintf(OUT_BOTH, "Faild to load %s language pack.\n", found->displayName);
            return;
        }
    }
    currentPack = found;
}

// Never returns null. A text missing or empty in the current pack is looked up in the default one,
// and what is missing or empty there too comes back as an empty string. The text belongs to its
// pack, so the pointer must not be kept across a language change.
const char* CLngPackManager::GetString(const char* group, const char* key) const
{
    if (!group || !key)
        return "";
    if (currentPack)
    {
        const char* text = currentPack->Lookup(group, key);
        if (text && *text)
            return text;
    }
    if (defaultPack)
    {
        const char* text = defaultPack->Lookup(group, key);
        if (text)
            return text;
    }
    return "";
}

// Indexes follow the order of `packs` from 0, and null marks the end, so a caller can count up
// until it comes. A nameless pack gives an empty string instead.
const char* CLngPackManager::GetNameAt(int index) const
{
    if (index < 0)
        return nullptr;
    for (CNode* node = packs.GetHead(); node; node = node->GetNext(), --index)
        if (index == 0)
            return static_cast<CLngPack*>(node)->displayName;
    return nullptr;
}

const char* CLngPackManager::GetCurLngName() const
{
    return currentPack ? currentPack->displayName : nullptr;
}

void CLngPackManager::FreePacks()
{
    while (CNode* node = packs.RemHead())
        delete static_cast<CLngPack*>(node);
    // Both pointers referred to packs in the list just deleted; once they are null, GetString
    // answers with empty strings.
    defaultPack = nullptr;
    currentPack = nullptr;
}

void CLngPackManager::Shutdown()
{
    OutputPrintf(OUT_BOTH, "Unloading language packs...\n");
    FreePacks();
    CSubsystem::Shutdown();
}
