/*
 * Keeps one command text per key code and turns key and mouse events into commands. Events enter
 * through the routing methods, which deal with the reserved keys first and then choose between the
 * open console and the client and editor. A receiver can hand an event back to have its slot's
 * command run through the command buffer. Console commands edit the bindings, and saving writes
 * them in that same command form, so that running the file restores them.
 */
#include "common/Input.h"

#include "common/Archive.h"
#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/Messages.h"
#include "common/Params.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>

CInput* g_Input = nullptr;

namespace
{
// The names of the keys that are not printable characters, searched in this order:
// a code's name is its first entry here.
struct KeyName
{
    const char* name;
    int code;
};

const KeyName kKeyNames[] = {
    {"ESCAPE", 27},
    {"TAB", 9},
    {"ENTER", 13},
    {"SPACE", 32},
    {"BACKSPACE", 8},
    {"UPARROW", 273},
    {"DOWNARROW", 274},
    {"LEFTARROW", 276},
    {"RIGHTARROW", 275},
    {"RIGHTALT", 307},
    {"LEFTALT", 308},
    {"RIGHTCTRL", 305},
    {"LEFTCTRL", 306},
    {"RIGHTSHIFT", 303},
    {"LEFTSHIFT", 304},
    {"F1", 282},
    {"F2", 283},
    {"F3", 284},
    {"F4", 285},
    {"F5", 286},
    {"F6", 287},
    {"F7", 288},
    {"F8", 289},
    {"F9", 290},
    {"F10", 291},
    {"F11", 292},
    {"F12", 293},
    {"PAUSE", 19},
    {"INSERT", 277},
    {"DELETE", 127},
    {"PAGEUP", 280},
    {"PAGEDOWN", 281},
    {"HOME", 278},
    {"END", 279},
    {"KP_ENTER", 271},
    {"KP_PERIOD", 266},
    {"KP_MINUS", 269},
    {"KP_PLUS", 270},
    {"KP_DIVIDE", 267},
    {"KP_MULTIPLY", 268},
    {"KP_0", 256},
    {"KP_1", 257},
    {"KP_2", 258},
    {"KP_3", 259},
    {"KP_4", 260},
    {"KP_5", 261},
    {"KP_6", 262},
    {"KP_7", 263},
    {"KP_8", 264},
    {"KP_9", 265},
    {"MOUSE_LEFT", 1},
    {"MOUSE_MIDDLE", 2},
    {"MOUSE_RIGHT", 3},
    {"MOUSE_WHEELUP", 4},
    {"MOUSE_WHEELDOWN", 5},
};

// A name's index is the id registered for it, so the order has to match the CMD_ values that
// ExecCommand switches on.
const char* const kCommandNames[] = {"bindkey", "unbindkey", "unbindallkeys", "keybindlist"};

bool HasSlot(int code)
{
    return code >= 0 && code < CInput::KEY_SLOTS;
}

char* CopyText(const char* text)
{
    size_t length = std::strlen(text);
    char* copy = new (std::nothrow) char[length + 1];
    if (copy)
        std::memcpy(copy, text, length + 1);
    return copy;
}
} // namespace

bool CInput::Init()
{
    for (int id = 0; id < 4; ++id)
        if (g_CmdSystem)
            g_CmdSystem->AddCommand(kCommandNames[id], id, this);
    UnbindAllKeys();
    OutputPrintf(OUT_BOTH, "Input subsystem initialized\n");
    return true;
}

void CInput::Shutdown()
{
    UnbindAllKeys();
    // The engine may already have emptied the command table.
    for (const char* name : kCommandNames)
        if (g_CmdSystem && g_CmdSystem->FindCommand(name))
            g_CmdSystem->RemoveCommand(name);
}

void CInput::ExecCommand(int id, Params* params)
{
    switch (id)
    {
    case CMD_BINDKEY:
        BindKey(params);
        break;
    case CMD_UNBINDKEY:
        UnbindKey(params);
        break;
    case CMD_UNBINDALLKEYS:
        UnbindAllKeys();
        break;
    case CMD_KEYBINDLIST:
        ListBindings();
        break;
    default:
        break;
    }
}

// A single character is its own code, in lower case, and is not looked up in the table: "W" gives
// 119 and "5" gives 53, while the keypad's 5 is "KP_5", 261. Longer names match without regard to
// case.
int CInput::GetKeyCode(const char* name)
{
    if (!name || !*name)
        return -1;
    if (!name[1])
        return std::tolower(static_cast<unsigned char>(name[0]));
    for (const KeyName& key : kKeyNames)
        if (strcasecmp(key.name, name) == 0)
            return key.code;
    return -1;
}

String CInput::GetKeyName(int code)
{
    // Space, 32, lies outside this range and gets SPACE from the table, so a saved line has a
    // visible name for it.
    if (code >= 33 && code <= 126)
    {
        char text[2] = {char(code), 0};
        return String(text);
    }
    for (const KeyName& key : kKeyNames)
        if (key.code == code)
            return String(key.name);
    return String();
}

void CInput::SetBinding(int code, const char* command)
{
    if (!HasSlot(code))
        return;
    // The old text is freed before the new one is copied, so command must not point into this
    // slot's own text, such as a pointer from GetBinding.
    delete[] bindings[code];
    bindings[code] = nullptr;
    if (command && *command)
    {
        bindings[code] = CopyText(command);
        if (!bindings[code])
            FatalError(FATAL_OUT_OF_MEMORY, "..\\common\\Input", __LINE__);
    }
}

const char* CInput::GetBinding(int code) const
{
    return HasSlot(code) ? bindings[code] : nullptr;
}

bool CInput::IsCommandBound(const char* command) const
{
    return FindKeyByCommand(command) >= 0;
}

// Compares whole command texts with regard to case; when several keys hold the same command, the
// lowest code wins.
int CInput::FindKeyByCommand(const char* command) const
{
    if (!command)
        return -1;
    for (int code = 0; code < KEY_SLOTS; ++code)
        if (bindings[code] && std::strcmp(bindings[code], command) == 0)
            return code;
    return -1;
}

bool CInput::GetKeyNameForCommand(const char* command, char name[KEY_NAME_SIZE]) const
{
    int code = FindKeyByCommand(command);
    if (code < 0)
        return false;
    String keyName = GetKeyName(code);
    if (keyName.IsEmpty())
        return false;
    SafeFormat(name, KEY_NAME_SIZE, "%s", keyName.Get());
    return true;
}

void CInput::UnbindAllKeys()
{
    for (char*& binding : bindings)
    {
        delete[] binding;
        binding = nullptr;
    }
}

// Param 0 is the command word, so a key alone makes a count of 2 and prints the binding, and
// anything further sets it.
void CInput::BindKey(Params* params)
{
    int count = params->GetCount();
    if (count < 2)
    {
        ConsolePrintf("usage: bindkey <key> [command]\n");
        return;
    }
    const char* name = params->GetParam(1);
    int code = GetKeyCode(name);
    if (!HasSlot(code))
    {
        ConsolePrintf("\"%s\" isn't a valid key\n", name);
        return;
    }
    if (count == 2)
    {
        if (bindings[code])
            ConsolePrintf("\"%s\" = \"%s\"\n", name, bindings[code]);
        else
            ConsolePrintf("\"%s\" is not set\n", name);
        return;
    }
    // The remaining parameters are joined with single spaces: "bindkey f1 say hello" stores "say
    // hello" in slot 282.
    std::string command;
    for (int i = 2; i < count; ++i)
    {
        if (i > 2)
            command += ' ';
        command += params->GetParam(i);
    }
    if (command.size() > size_t(MAX_BINDING))
        command.resize(MAX_BINDING);
    SetBinding(code, command.c_str());
}

void CInput::UnbindKey(Params* params)
{
    if (params->GetCount() != 2)
    {
        ConsolePrintf("usage: unbindkey <key>\n");
        return;
    }
    const char* name = params->GetParam(1);
    int code = GetKeyCode(name);
    if (!HasSlot(code))
    {
        ConsolePrintf("\"%s\" not found\n", name);
        return;
    }
    SetBinding(code, nullptr);
}

void CInput::ListBindings() const
{
    for (int code = 0; code < KEY_SLOTS; ++code)
    {
        if (!bindings[code])
            continue;
        String name = GetKeyName(code);
        if (!name.IsEmpty())
            ConsolePrintf("%s \"%s\"\n", name.Get(), bindings[code]);
    }
}

void CInput::WriteBindings(Archive& archive) const
{
    if (!archive.IsWriting())
        return;
    char line[MAX_BINDING_LINE + 1];
    // When the file is run, this line clears the bindings in force first, so the saved set
    // replaces them instead of adding to them.
    SafeFormat(line, sizeof(line), "unbindallkeys");
    archive.SerializeLine(line, sizeof(line));
    for (int code = 0; code < KEY_SLOTS; ++code)
    {
        if (!bindings[code])
            continue;
        String name = GetKeyName(code);
        // Without a name, the line could not be turned back into a code when the file is run.
        if (name.IsEmpty())
            continue;
        SafeFormat(line, sizeof(line), "bindkey %s %s", name.Get(), bindings[code]);
        archive.SerializeLine(line, sizeof(line));
    }
}

// A press runs the stored text. A release runs something only for a text starting with '+', with
// the sign changed: "+fire" on press becomes "-fire" on release. Other releases return false.
bool CInput::RunBinding(int code, bool pressed)
{
    if (!HasSlot(code) || !bindings[code] || !g_CmdBuffer)
        return false;
    const char* command = bindings[code];
    if (pressed)
        g_CmdBuffer->AddText(command);
    else if (command[0] == '+')
        g_CmdBuffer->AddText((std::string("-") + (command + 1)).c_str());
    else
        return false;
    // The command may itself rebind this key and free the text, so `command` must not be read
    // after this call.
    g_CmdBuffer->Execute();
    return true;
}

bool CInput::HandleKeyEvent(const SDL_KeyboardEvent& event)
{
    return RunBinding(int(event.keysym.sym), event.type == SDL_KEYDOWN);
}

// Button numbers are used directly as slot codes, so button 1 runs what is bound to MOUSE_LEFT.
bool CInput::HandleMouseButtonEvent(const SDL_MouseButtonEvent& event)
{
    return RunBinding(int(event.button), event.state == SDL_PRESSED);
}

void CInput::OnKeyEvent(const SDL_Event& event)
{
    int code = int(event.key.keysym.sym);
    // Both press and release end here, so no receiver sees this key; only the press toggles.
    if (code == KEY_BACKQUOTE)
    {
        if (event.type == SDL_KEYDOWN && consoleToggle)
            consoleToggle();
        return;
    }
    if (code == KEY_KP_MULTIPLY)
    {
        // Without a video subsystem (the dedicated kind) there is no queue to take it.
        SDL_Event quit = {};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        return;
    }
    // An open console takes the event even when no console target is installed; the client and
    // editor get nothing.
    if (IsConsoleOpen())
    {
        if (targets[INPUT_TARGET_CONSOLE])
            targets[INPUT_TARGET_CONSOLE]->OnKeyEvent(event);
        return;
    }
    if (targets[INPUT_TARGET_CLIENT])
        targets[INPUT_TARGET_CLIENT]->OnKeyEvent(event);
    if (targets[INPUT_TARGET_EDITOR])
        targets[INPUT_TARGET_EDITOR]->OnKeyEvent(event);
}

// Mouse input is dropped while the console is open; it is not passed to the console either. Motion
// events follow the same rule.
void CInput::OnMouseButtonEvent(const SDL_Event& event)
{
    if (IsConsoleOpen())
        return;
    if (targets[INPUT_TARGET_CLIENT])
        targets[INPUT_TARGET_CLIENT]->OnMouseButtonEvent(event);
    if (targets[INPUT_TARGET_EDITOR])
        targets[INPUT_TARGET_EDITOR]->OnMouseButtonEvent(event);
}

void CInput::OnMouseMotionEvent(const SDL_Event& event)
{
    if (IsConsoleOpen())
        return;
    if (targets[INPUT_TARGET_CLIENT])
        targets[INPUT_TARGET_CLIENT]->OnMouseMotionEvent(event);
    if (targets[INPUT_TARGET_EDITOR])
        targets[INPUT_TARGET_EDITOR]->OnMouseMotionEvent(event);
}

void CInput::SetTarget(InputTargetSlot slot, CInputTarget* target)
{
    if (slot >= 0 && slot < INPUT_TARGET_COUNT)
        targets[slot] = target;
}

CInputTarget* CInput::GetTarget(InputTargetSlot slot) const
{
    return slot >= 0 && slot < INPUT_TARGET_COUNT ? targets[slot] : nullptr;
}

// Either hook may be null: without the first the console counts as closed, and without the second
// the backquote key does nothing.
void CInput::SetConsoleHooks(ConsoleIsOpenHook isOpen, ConsoleToggleHook toggle)
{
    consoleIsOpen = isOpen;
    consoleToggle = toggle;
}
