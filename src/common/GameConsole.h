// CGameConsole: the console of the game and editor kinds, drawn over the scene with a
// bitmap font and fed by key events. The engine creates it in the variant's start-up,
// initialises it among the parts common to game and editor (after the render device),
// tells it the window size, ticks it while it is open, and shuts it down and deletes
// it at shutdown. Every message printed to the console arrives through WriteLine; a
// typed line goes to the command buffer and runs at once.
//
// It keeps a scroll-back of up to 1,001 lines (newest first; long output wraps at the
// console's width), five lines of input history, and the typed line. While it exists it
// is the input routing's console target. Drawing needs the renderer, which sits above
// this library: the renderer installs a CConsoleCanvas (SetCanvas) while it can draw, and
// without one, or without a font, Tick draws nothing. Main thread only.
#pragma once

#include "common/Input.h"
#include "common/List.h"
#include "common/OutputDevice.h"

class CResource;

// The drawing the console needs; installed by the renderer, in screen pixels with the
// origin at the top-left corner.
class CConsoleCanvas
{
public:
    virtual ~CConsoleCanvas() = default;
    virtual void Begin2D() = 0;
    virtual void SetTextColor(float r, float g, float b, float a) = 0;
    // Draws the text with the font (a font resource), its first cell's top-left at x, y.
    virtual void DrawString(CResource* font, int x, int y, const char* text) = 0;
};

// The character a key gives with Shift on a US keyboard layout (digits to their signs,
// punctuation to its shifted sign, letters to capitals); 0 for any other key.
char GetShiftedChar(int key);

class CGameConsole : public CConsole, public CInputTarget
{
public:
    static constexpr int LINE_SIZE = 512;
    static constexpr int MAX_LINE_LENGTH = LINE_SIZE - 1;
    // The scroll-back reuses its oldest line beyond this many.
    static constexpr int MAX_LINES = 1001;
    static constexpr int HISTORY_SIZE = 5;
    // The font's cells and advance, in pixels.
    static constexpr int FONT_CELL = 24;
    static constexpr int FONT_ADVANCE = 14;
    // Key repeat: the delay before repeating, then the time between repeats.
    static constexpr float REPEAT_DELAY = 0.5f;
    static constexpr float REPEAT_INTERVAL = 0.05f;
    static constexpr float BLINK_INTERVAL = 0.6f;
    static constexpr const char* VERSION_LABEL = "TARNHOLM 1.0 RC";

    // SDL 1.2 key codes the console handles.
    enum
    {
        KEY_BACKSPACE = 8,
        KEY_RETURN = 13,
        KEY_SPACE = 32,
        KEY_UP = 273,
        KEY_DOWN = 274,
        KEY_PAGEUP = 280,
        KEY_PAGEDOWN = 281,
        KEY_RSHIFT = 303,
        KEY_LSHIFT = 304,
    };

    CGameConsole() = default;
    CGameConsole(const CGameConsole&) = delete;
    CGameConsole& operator=(const CGameConsole&) = delete;
    ~CGameConsole() override;

    bool Init() override;
    void Shutdown() override;
    void Tick(float seconds) override;
    void Clear() override;
    void WriteLine(const char* text) override;

    void SetResolution(int width, int height);
    void AddLine(const char* text);
    void OnKey(int code, bool pressed);
    void OnKeyEvent(const SDL_Event& event) override;
    void ScrollUp();
    void ScrollDown();
    void Backspace();

    void AddHistory(const char* text);
    // Null when there is nothing to recall.
    const char* HistoryOlder();
    const char* HistoryNewer();
    // The entry at i (0 the most recent), null outside the history.
    const char* GetHistoryEntry(int i) const;
    int GetLastHistoryIndex() const;

    static void SetCanvas(CConsoleCanvas* canvas);
    static CConsoleCanvas* GetCanvas();

    // State, for the engine and tests.
    int GetLineCount() const { return lineCount; }
    int GetNodeCount() const { return nodeCount; }
    int GetScrollPos() const { return scrollPos; }
    int GetColumns() const { return columns; }
    int GetRows() const { return rows; }
    int GetHistoryPos() const { return historyPos; }
    bool IsCursorVisible() const { return cursorVisible; }
    const char* GetInput() const { return input; }
    // The scroll-back line at i (0 the newest), null past the shown lines.
    const char* GetLine(int i) const;
    CResource* GetFont() const { return font; }

private:
    struct LineNode : CNode
    {
        char text[LINE_SIZE] = {};
    };

    void AppendInput(char c);
    void SetInput(const char* text);
    void RestartRepeat();
    void FontMetrics(int* advance, int* glyphHeight) const;
    static LineNode* AsLine(CNode* node) { return static_cast<LineNode*>(node); }
    void FreeNodes(CList& list);

    CList lines;
    int lineCount = 0;
    // Nodes linked in `lines`: the shown lines, then spare ones at the tail for reuse.
    int nodeCount = 0;
    int scrollPos = 1;
    int columns = 60;
    int rows = 30;
    int partialLength = 0;
    CList history;
    int historyPos = -1;
    bool shiftDown = false;
    bool cursorVisible = true;
    float blinkTime = 0.0f;
    bool scrollUpHeld = false;
    bool scrollDownHeld = false;
    bool backspaceHeld = false;
    float repeatDelay = 0.0f;
    float repeatTime = 0.0f;
    int width = 0;
    int height = 0;
    CResource* font = nullptr;
};
