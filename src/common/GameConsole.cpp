// CGameConsole: output wrapping into the scroll-back, key handling, input history and
// the drawing through the renderer's canvas.
//
// Scroll-back: `lines` is newest first. Its first `lineCount` nodes are the lines shown;
// nodes behind them (a continued output line's old node, everything after Clear) are
// spare and are reused before any new node is allocated, so the list never holds more
// than MAX_LINES nodes however the output arrives.
#include "common/GameConsole.h"

#include "common/CmdBuffer.h"
#include "common/Messages.h"
#include "common/ResourceManager.h"
#include "common/VarSystem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>

static const char* const CONSOLE_SOURCE = "GameConsole";

// One pointer shared by all console objects. It is not owned here, so whoever installs a canvas
// has to set it back to null before the canvas goes away.
static CConsoleCanvas* s_canvas = nullptr;

char GetShiftedChar(int key)
{
    if (key >= 'a' && key <= 'z')
        return char(key - 'a' + 'A');
    // The index found in the first string is read from the second, so both must keep the same
    // length and order: ';' is at 15, where the second has ':'.
    static const char* const plain = "1234567890-=[]\\;',./`";
    static const char* const shifted = "!@#$%^&*()_+{}|:\"<>?~";
    // The range matters because strchr converts its argument to char: key 305 would be searched as
    // 49 and taken for '1'.
    if (key > 0 && key < 128)
        if (const char* at = std::strchr(plain, key))
            return shifted[at - plain];
    return 0;
}

void CGameConsole::SetCanvas(CConsoleCanvas* canvas)
{
    s_canvas = canvas;
}
CConsoleCanvas* CGameConsole::GetCanvas()
{
    return s_canvas;
}

CGameConsole::~CGameConsole()
{
    if (g_Input && g_Input->GetTarget(INPUT_TARGET_CONSOLE) == this)
        g_Input->SetTarget(INPUT_TARGET_CONSOLE, nullptr);
    FreeNodes(history);
    FreeNodes(lines);
}

void CGameConsole::FreeNodes(CList& list)
{
    while (CNode* node = list.RemHead())
        delete AsLine(node);
}

bool CGameConsole::Init()
{
    const char* engine = g_VarSystem ? g_VarSystem->GetString("engine") : "";
    const char* name =
        engine && strcasecmp(engine, "editor") == 0 ? "font_editor.tga" : "font_game.tga";
    // Without a renderer that makes fonts (none installed its loader) the console works
    // but draws nothing; a font the renderer cannot load is fatal.
    const bool fontsExist = g_ResourceManager && g_ResourceManager->GetFactory(RES_FONTS);
    if (fontsExist)
        font = g_ResourceManager->LoadFont(nullptr, name, FONT_CELL, FONT_CELL, FONT_ADVANCE);
    if (fontsExist && !font)
    {
        FatalError(FATAL_OUT_OF_MEMORY, CONSOLE_SOURCE, 60);
        return false;
    }
    FreeNodes(history);
    // History keeps this fixed set of blank nodes; AddHistory recycles them and allocates nothing.
    for (int i = 0; i < HISTORY_SIZE; ++i)
    {
        LineNode* node = new (std::nothrow) LineNode;
        if (!node)
            return false;
        history.AddTail(node);
    }
    // -1 means nothing is recalled yet, so the first HistoryOlder lands on entry 0.
    historyPos = -1;
    if (g_Input)
        g_Input->SetTarget(INPUT_TARGET_CONSOLE, this);
    return true;
}

void CGameConsole::Shutdown()
{
    if (g_Input && g_Input->GetTarget(INPUT_TARGET_CONSOLE) == this)
        g_Input->SetTarget(INPUT_TARGET_CONSOLE, nullptr);
    if (font && g_ResourceManager)
        g_ResourceManager->Release(font);
    font = nullptr;
    Clear();
    FreeNodes(history);
    FreeNodes(lines);
    nodeCount = 0;
}

// Only the counters change. After 40 lines and a Clear, nodeCount is still 40 and the next AddLine
// reuses a node. Zeroing partialLength keeps later output from joining a line that is no longer
// shown.
void CGameConsole::Clear()
{
    lineCount = 0;
    scrollPos = 1;
    partialLength = 0;
}

// The constants stand unless the font's factory reports positive sizes, so both results are above
// zero and SetResolution can divide by them.
void CGameConsole::FontMetrics(int* advance, int* glyphHeight) const
{
    *advance = FONT_ADVANCE;
    *glyphHeight = FONT_CELL;
    if (!font || !g_ResourceManager)
        return;
    CResourceFactory* factory = g_ResourceManager->GetFactory(RES_FONTS);
    if (!factory)
        return;
    ResourceInfo info;
    factory->Describe(font, &info);
    if (info.advance > 0)
        *advance = info.advance;
    if (info.cellHeight > 0)
        *glyphHeight = info.cellHeight;
}

void CGameConsole::SetResolution(int w, int h)
{
    width = w;
    height = h;
    if (w == 0 || h == 0)
        return;
    int advance, glyphHeight;
    FontMetrics(&advance, &glyphHeight);
    // With the default metrics, 800 by 600 gives 800 / 14 = 57 columns and 600 / 24 - 1 = 24 rows;
    // the row taken off is the input line's.
    columns = w / advance;
    rows = h / glyphHeight - 1;
}

// Copies the text into a node at the head. The node is a spare from the tail, a new one, or, once
// MAX_LINES lines are shown, the oldest line's.
void CGameConsole::AddLine(const char* text)
{
    LineNode* node = nullptr;
    if (lineCount < MAX_LINES)
    {
        ++lineCount;
        // lineCount is already raised here. With 3 nodes and 2 lines, 3 >= 3 takes the tail; with
        // 3 lines, 3 >= 4 fails and a node is allocated.
        if (nodeCount >= lineCount)
            node = AsLine(lines.RemTail()); // a spare node behind the shown lines
    }
    else
        node = AsLine(lines.RemTail());
    if (!node)
    {
        node = new (std::nothrow) LineNode;
        if (!node)
        {
            --lineCount;
            FatalError(FATAL_OUT_OF_MEMORY, CONSOLE_SOURCE, 217);
            return;
        }
        ++nodeCount;
    }
    std::snprintf(node->text, sizeof(node->text), "%s", text ? text : "");
    lines.AddHead(node);
}

// Builds lines in `work` and hands each to AddLine at a newline or at the wrap width. Text left
// over is shown at once, and partialLength stays above zero to mark the head line as open: "abc"
// and then "def\n" in a second call give one line, "abcdef".
void CGameConsole::WriteLine(const char* text)
{
    if (!text)
        return;
    char work[LINE_SIZE] = {};
    int length = 0;
    if (partialLength > 0)
    {
        // The open line continues: its node becomes spare and its text the start.
        if (CNode* open = lines.RemHead())
        {
            length = int(std::min<size_t>(std::strlen(AsLine(open)->text), MAX_LINE_LENGTH));
            std::memcpy(work, AsLine(open)->text, size_t(length));
            // At the tail the node counts as a spare, so the next AddLine takes it back without
            // allocating; nodeCount does not change.
            lines.AddTail(open);
            --lineCount;
        }
        partialLength = length;
    }
    // The upper bound leaves room in `work` for the terminator; the lower one keeps the width
    // usable when columns is zero.
    const int wrap = std::max(1, std::min(columns, MAX_LINE_LENGTH));
    for (const char* c = text; *c; ++c)
    {
        if (*c == '\r')
            continue;
        if (*c == '\n')
        {
            work[length] = '\0';
            AddLine(work);
            length = partialLength = 0;
            continue;
        }
        work[length++] = *c;
        partialLength = length;
        if (length >= wrap)
        {
            work[length] = '\0';
            AddLine(work);
            length = partialLength = 0;
        }
    }
    if (partialLength > 0)
    {
        work[length] = '\0';
        AddLine(work);
    }
}

void CGameConsole::ScrollUp()
{
    if (scrollPos < nodeCount)
        ++scrollPos;
}

void CGameConsole::ScrollDown()
{
    if (scrollPos > 1)
        --scrollPos;
}

void CGameConsole::Backspace()
{
    if (inputLength > 0)
        input[--inputLength] = '\0';
}

void CGameConsole::AppendInput(char c)
{
    if (inputLength < MAX_LINE_LENGTH)
    {
        input[inputLength++] = c;
        input[inputLength] = '\0';
    }
}

void CGameConsole::SetInput(const char* text)
{
    inputLength = int(std::min<size_t>(std::strlen(text), MAX_LINE_LENGTH));
    std::memcpy(input, text, size_t(inputLength));
    input[inputLength] = '\0';
}

void CGameConsole::RestartRepeat()
{
    repeatDelay = 0.0f;
    repeatTime = 0.0f;
}

void CGameConsole::OnKeyEvent(const SDL_Event& event)
{
    OnKey(int(event.key.keysym.sym), event.type == SDL_KEYDOWN);
}

void CGameConsole::OnKey(int code, bool pressed)
{
    // Shift has to be tracked before the release test below, which returns early.
    if (code == KEY_RSHIFT || code == KEY_LSHIFT)
        shiftDown = pressed;
    if (!pressed)
    {
        // The release of any key ends the repeat, not just that of the held one.
        scrollUpHeld = scrollDownHeld = backspaceHeld = false;
        return;
    }
    // These key codes equal their ASCII characters. Space, 32, lies outside the range and is
    // handled in the switch; a key with no shifted form gives 0 and adds nothing.
    if (code >= 33 && code <= 126)
    {
        char c = shiftDown ? GetShiftedChar(code) : char(code);
        if (c)
            AppendInput(c);
        return;
    }
    switch (code)
    {
    case KEY_BACKSPACE:
        if (shiftDown)
            SetInput("");
        else
        {
            Backspace();
            backspaceHeld = true;
            RestartRepeat();
        }
        break;
    case KEY_RETURN:
        if (inputLength > 0)
        {
            // The line leaves the input before it runs, whatever the command does.
            std::string line(input, size_t(inputLength));
            SetInput("");
            AddHistory(line.c_str());
            Printf(">%s\n", line.c_str());
            // Closes the echoed line so that the command's output starts on its own.
            partialLength = 0;
            if (g_CmdBuffer)
            {
                g_CmdBuffer->AddText(line.c_str());
                g_CmdBuffer->Execute();
            }
        }
        break;
    case KEY_SPACE:
        AppendInput(' ');
        break;
    case KEY_PAGEUP:
        // Moves by a screenful. With 24 rows and 100 nodes, position 1 becomes 25; with 10 nodes
        // it stops at 10, and with none the outer max gives 1.
        if (shiftDown)
            scrollPos = std::max(1, std::min(scrollPos + rows, nodeCount));
        else
        {
            ScrollUp();
            scrollUpHeld = true;
            RestartRepeat();
        }
        break;
    case KEY_PAGEDOWN:
        if (shiftDown)
            scrollPos = std::max(1, scrollPos - rows);
        else
        {
            ScrollDown();
            scrollDownHeld = true;
            RestartRepeat();
        }
        break;
    case KEY_UP:
        if (const char* text = HistoryOlder())
            SetInput(text);
        break;
    case KEY_DOWN:
        if (const char* text = HistoryNewer())
            SetInput(text);
        break;
    default:
        break;
    }
}

// Moves a command already in the history to the front, or overwrites the oldest node, so the
// number of nodes stays fixed. The match ignores case and keeps the stored spelling: "QUIT" after
// "quit" brings "quit" forward.
void CGameConsole::AddHistory(const char* text)
{
    if (history.IsEmpty() || !text)
        return;
    CNode* entry = nullptr;
    for (CNode* n = history.GetHead(); n; n = n->GetNext())
        if (strcasecmp(AsLine(n)->text, text) == 0)
        {
            entry = n;
            break;
        }
    if (entry)
        entry->Remove();
    else
    {
        entry = history.RemTail();
        std::snprintf(AsLine(entry)->text, LINE_SIZE, "%s", text);
    }
    history.AddHead(entry);
    historyPos = -1;
}

const char* CGameConsole::GetHistoryEntry(int i) const
{
    if (i < 0)
        return nullptr;
    for (CNode* n = history.GetHead(); n; n = n->GetNext(), --i)
        if (i == 0)
            return AsLine(n)->text;
    return nullptr;
}

// Relies on used entries standing ahead of blank ones, as additions go to the head; their count
// less one is then the index of the oldest.
int CGameConsole::GetLastHistoryIndex() const
{
    int count = 0;
    for (CNode* n = history.GetHead(); n; n = n->GetNext())
        if (AsLine(n)->text[0])
            ++count;
    return count - 1;
}

// Steps back one entry and stays on the oldest. With three entries, last is 2 and repeated calls
// visit 0, 1, 2, 2.
const char* CGameConsole::HistoryOlder()
{
    const int last = GetLastHistoryIndex();
    if (last < 0)
        return nullptr;
    if (historyPos < HISTORY_SIZE - 1)
        ++historyPos;
    historyPos = std::min(historyPos, last);
    const char* text = GetHistoryEntry(historyPos);
    if (!text || !*text)
    {
        --historyPos;
        return nullptr;
    }
    return text;
}

// Steps toward the most recent entry and stays there. From -1 it also goes to 0, so Down can
// recall the newest command first.
const char* CGameConsole::HistoryNewer()
{
    historyPos = std::max(historyPos - 1, 0);
    const char* text = GetHistoryEntry(historyPos);
    return text && *text ? text : nullptr;
}

const char* CGameConsole::GetLine(int i) const
{
    // lineCount is the limit, not the list's end, because spare nodes behind it may still hold old
    // text.
    if (i < 0 || i >= lineCount)
        return nullptr;
    for (CNode* n = lines.GetHead(); n; n = n->GetNext(), --i)
        if (i == 0)
            return AsLine(n)->text;
    return nullptr;
}

void CGameConsole::Tick(float seconds)
{
    if (!font || !s_canvas)
        return;

    // 1. Key repeat of the held action.
    repeatDelay += seconds;
    // At most one step runs per tick. With ticks of 0.25 seconds after a press, the sum passes 0.5
    // on the third tick, and repeatTime, then 0.25, runs the first repeat at once.
    if (repeatDelay > REPEAT_DELAY)
    {
        repeatTime += seconds;
        if (repeatTime > REPEAT_INTERVAL)
        {
            repeatTime = 0.0f;
            if (backspaceHeld)
                Backspace();
            else if (scrollUpHeld)
                ScrollUp();
            else if (scrollDownHeld)
                ScrollDown();
        }
    }

    int advance, lineHeight;
    FontMetrics(&advance, &lineHeight);
    CConsoleCanvas* canvas = s_canvas;

    // 2. The input line.
    canvas->Begin2D();
    canvas->SetTextColor(1.0f, 1.0f, 1.0f, 1.0f);
    char text[LINE_SIZE + 8];
    std::snprintf(text, sizeof(text), cursorVisible ? ">%s|" : ">%s", input);
    canvas->DrawString(font, 0, height - lineHeight, text);

    // 3. Cursor blink.
    blinkTime += seconds;
    if (blinkTime > BLINK_INTERVAL)
    {
        blinkTime = 0.0f;
        cursorVisible = !cursorVisible;
    }

    // 4. The scroll-back, upward from the row above the input line.
    canvas->SetTextColor(0.77f, 0.61f, 0.43f, 1.0f);
    int row = 0;
    if (scrollPos >= 2)
    {
        std::string marks;
        // Whole groups of five are appended and then cut to the width: 57 columns take 12 groups,
        // 60 characters, less 3.
        while (int(marks.size()) < columns)
            marks += "^    ";
        marks.resize(size_t(std::max(columns, 0)));
        canvas->DrawString(font, 1, height - 2 * lineHeight, marks.c_str());
        row = 1;
    }
    int i = 1;
    // i counts from 1 like scrollPos. At scrollPos 3 the first two nodes are skipped and the third
    // is drawn in row 1, above the marks; with a height of 600 and 24-pixel lines, y is 600 - 3 *
    // 24 = 528. The lineCount test stops before the spares.
    for (CNode* n = lines.GetHead(); n && row < rows && i <= lineCount; n = n->GetNext(), ++i)
    {
        if (i < scrollPos)
            continue;
        canvas->DrawString(font, 0, height - (row + 2) * lineHeight, AsLine(n)->text);
        ++row;
    }

    // 5. The version label on the input row.
    canvas->SetTextColor(0.97f, 0.61f, 0.43f, 1.0f);
    canvas->DrawString(font, width - 340, height - lineHeight, VERSION_LABEL);
}
