// CWindow: the base of every window and control of the user interface. A plain window is
// an invisible rectangle that reports a click; the controls derive from it and override
// its eighteen virtual operations. A window is a CNode: its links put it into one list at
// a time, the UI manager's top-level list or a container's child list (`container` names
// that container, null at the top level).
//
// Ownership: a window owns its text, its UI command map, its scroll bars and one
// reference to each of its two textures; whoever created it destroys it (the scripts for
// windows they made with `new`). The destructor also unlinks the window from its list and
// tells the UI manager, so that neither the lists nor the manager's focused and hover
// windows keep a dangling pointer. While the manager is inside a dispatch (input, drawing,
// a console command, a UI command to the scripts) the memory of a deleted window is kept
// until the outermost dispatch returns (DeferFrees), so the manager can tell by address
// that a window it was about to visit is gone without reading freed memory.
// Main thread only.
#pragma once

#include "common/List.h"
#include "shared/point.h"
#include "shared/rect.h"
#include "ui/Coordinates.h"

#include <cstddef>
#include <cstdint>
#include <new>

class CScrollBar;
class CTexture;
class CWindow;

// Window style bits.
enum
{
    WNDSTYLE_BORDER = 1,
    WNDSTYLE_CAPTION = 2,
};

// UI event ids a window maps to script command ids.
enum
{
    WCMD_PRESSED = 1,
    WCMD_RELEASED = 2,
    WCMD_CLICKED = 3,
    WCMD_CONTENT_CHANGED = 4,
    WCMD_CHANGED = 5,
    WCMD_PROPLIST_BUTTON_CLICKED = 6,
    WCMD_MOUSE_MOVE_IN = 7,
    WCMD_MOUSE_MOVE_OUT = 8,
};

enum
{
    TEXTALIGN_Center = 0,
    TEXTALIGN_Left = 1,
    TEXTALIGN_Right = 2,
    TEXTALIGN_Up = 3,
    TEXTALIGN_Down = 4,
};

// Background draw types.
enum
{
    BDT_None = 0,
    BDT_Default = 1,
    BDT_Transparent = 2,
    BDT_Color = 3,
    BDT_Texture = 4,
    BDT_Effect1 = 5,
    BDT_Effect2 = 6,
    BDT_Effect3 = 7,
};

// Arrow directions of DrawArrow.
enum
{
    ARROW_UP = 0,
    ARROW_DOWN = 1,
    ARROW_LEFT = 2,
    ARROW_RIGHT = 3,
};

// Scroll bar kinds.
enum
{
    SCROLLBAR_VERT = 1,
    SCROLLBAR_HORZ = 2,
};

// Kinds of UIInputEvent.
enum
{
    UIEVENT_MOUSE_MOVE = 1,
    UIEVENT_LBUTTON_DOWN = 2,
    UIEVENT_LBUTTON_UP = 3,
    UIEVENT_MBUTTON_DOWN = 4,
    UIEVENT_MBUTTON_UP = 5,
    UIEVENT_RBUTTON_DOWN = 6,
    UIEVENT_RBUTTON_UP = 7,
    UIEVENT_WHEELUP_DOWN = 8,
    UIEVENT_WHEELUP_UP = 9,
    UIEVENT_WHEELDOWN_DOWN = 10,
    UIEVENT_WHEELDOWN_UP = 11,
    UIEVENT_KEY_DOWN = 12,
    UIEVENT_KEY_UP = 13,
    UIEVENT_CHAR = 14,
};

// One node of a window's command map.
struct UICmdMapping : CNode
{
    int eventId = 0;
    int commandId = 0;
};

// What a window hands the manager when a mapped event happens.
struct UICommand
{
    CWindow* window = nullptr;
    int eventId = 0;
    int commandId = 0;
    void* data = nullptr;
};

// What OnInput receives: for mouse kinds a and b point at the UI x and y; for key kinds
// a points at the key symbol; for the character kind a points at the character code.
struct UIInputEvent
{
    int reserved = 0;
    int type = 0;
    int* a = nullptr;
    int* b = nullptr;
};

// Code that calls out to scripts learns through this whether the window it runs for was
// deleted meanwhile: the window's destructor sets the innermost flag, and each scope
// passes it on to the one it nested in.
class CDeleteWatch
{
public:
    explicit CDeleteWatch(bool*& slot) : slot(slot), outer(slot) { slot = &gone; }
    ~CDeleteWatch()
    {
        if (!gone)
            slot = outer;
        else if (outer)
            *outer = true;
    }
    CDeleteWatch(const CDeleteWatch&) = delete;
    CDeleteWatch& operator=(const CDeleteWatch&) = delete;
    bool Gone() const { return gone; }

private:
    bool*& slot;
    bool* outer;
    bool gone = false;
};

class CWindow : public CNode
{
public:
    static constexpr int NAME_SIZE = 64;
    static constexpr float MIN_TEXT_SCALE = 0.001f;
    // A character cell as wide as the whole screen; text measures (length times cell)
    // of larger scales overflow.
    static constexpr float MAX_TEXT_SCALE = 64.0f;
    // Width of a scroll bar along the window's edge, in UI units.
    static constexpr int SCROLLBAR_SIZE = 25;

    CWindow();
    CWindow(const CWindow&) = delete;
    CWindow& operator=(const CWindow&) = delete;

    // The eighteen virtual operations, in slot order.
    virtual bool Create(CWindow* parentWindow, const rect& r, const char* name, int windowStyle);
    virtual void Destroy();
    virtual void Show(bool show);
    virtual void Enable(bool enable);
    virtual void SetFocused(bool focus);
    virtual CWindow* WindowFromPoint(const point& p);
    virtual void ArrangeChildren() {}
    virtual bool OnInput(const UIInputEvent& event);
    virtual CWindow* FindChildByName(const char* name);
    virtual void SetTextScale(float scale);
    virtual void SetBackgroundDrawType(int type);
    virtual bool SetBackgroundTexture(const char* name);
    virtual void SetBackgroundTextureObject(CTexture* texture);
    virtual ~CWindow();
    virtual void Draw(float frameTime) {}
    virtual void DrawBackground(const rect& r);
    virtual void DrawBorder(const rect& r, int rollOverKind, bool openTop);
    virtual void DrawArrow(const rect& r, int direction, bool rollOver);

    // Deleting keeps the memory while a dispatch runs (see DeferFrees); the allocation
    // forms are the global ones, declared here so that they pair with it.
    // (Defined out of line, so that the compiler pairs them with each other.)
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const std::nothrow_t& tag) noexcept;
    static void operator delete(void* memory, std::size_t size);
    static void operator delete(void* memory, const std::nothrow_t& tag) noexcept;

    // Names: at most 63 characters are kept; null is "". Compared without case.
    void SetWindowName(const char* name);
    const char* GetWindowName() const { return windowName; }
    bool IsWindowName(const char* name) const;

    // Stores an owned copy (null stores none) and returns its length.
    virtual int SetWndText(const char* text);
    const char* GetWndText() const { return wndText; }

    const float* GetTextColor() const { return textColor; }
    void SetTextColor(float r, float g, float b, float a) { SetColor(textColor, r, g, b, a); }
    const float* GetForegroundColor() const { return foregroundColor; }
    void SetForegroundColor(float r, float g, float b, float a)
    {
        SetColor(foregroundColor, r, g, b, a);
    }
    const float* GetBackgroundColor() const { return backgroundColor; }
    void SetBackgroundColor(float r, float g, float b, float a)
    {
        SetColor(backgroundColor, r, g, b, a);
    }
    const float* GetDisabledColor() const { return disabledColor; }
    void SetDisabledColor(float r, float g, float b, float a)
    {
        SetColor(disabledColor, r, g, b, a);
    }
    const float* GetInFocusColor() const { return inFocusColor; }
    void SetInFocusColor(float r, float g, float b, float a) { SetColor(inFocusColor, r, g, b, a); }

    void SetAutoUnloadBackgroundTexture(bool on) { autoUnloadBackTexture = on; }
    bool SetRollOverTextureByName(const char* name);
    CTexture* GetBackgroundTexture() const { return backTexture; }
    CTexture* GetRollOverTexture() const { return rollOverTexture; }

    // The command map: one mapping per event id, in insertion order.
    bool RegisterUICmd(int eventId, int commandId);
    void UnRegisterUICmd(int eventId);
    void SendUICmd(int eventId, void* data);
    void ClearUICmds();
    // The command id the event maps to; false when it is not mapped.
    bool FindUICmd(int eventId, int* commandId) const;
    int GetUICmdCount() const { return uiCmds.GetCount(); }

    void DrawIfVisible(float frameTime);

    // Scroll bars: kind SCROLLBAR_VERT along the right edge, SCROLLBAR_HORZ along the
    // bottom. Other kinds do nothing (ScrollBarEnable answers true); a missing bar makes
    // the setters do nothing and the getters answer 0.
    bool ScrollBarEnable(int kind, bool on);
    void ScrollBarShow(int kind, bool show);
    CScrollBar* ScrollBarGet(int kind) const;
    void ScrollBarSetRange(int kind, int min, int max);
    int ScrollBarGetMin(int kind) const;
    int ScrollBarGetMax(int kind) const;
    void ScrollBarSetPos(int kind, int pos);
    int ScrollBarGetPos(int kind) const;

    bool IsVisible() const { return visible != 0; }
    bool IsEnabled() const { return enabled != 0; }
    bool IsFocused() const { return focused != 0; }
    bool IsModalWnd() const { return modal != 0; }
    void SetModal(bool on) { modal = on; }
    bool IsFrameWnd() const { return isFrameWnd != 0; }
    bool IsDialogWnd() const { return isDialogWnd != 0; }
    void SetTextAlignment(int alignment) { textAlignment = alignment; }
    int GetTextAlignment() const { return textAlignment; }
    float GetTextScale() const { return textScale; }
    int GetBackgroundDrawType() const { return backgroundDrawType; }
    void SetKeepBackTexAspectRatio(bool on) { keepBackTexAspectRatio = on; }
    bool GetKeepBackTexAspectRatio() const { return keepBackTexAspectRatio != 0; }
    int GetStyle() const { return style; }
    CWindow* GetParent() const { return parent; }

    // Setting the rectangle moves nothing else (children and scroll bars stay). Each
    // value is kept within ±UI_COORD_LIMIT.
    void SetWndRect(const rect& r) { wndRect = ClampUIRect(r); }
    const rect& GetWndRect() const { return wndRect; }
    void SetWndPosition(const point& p) { wndRect.pos = ClampUIPoint(p); }
    point GetWndPosition() const { return wndRect.pos; }
    void SetWndSize(const point& s) { wndRect.size = ClampUIPoint(s); }
    point GetWndSize() const { return wndRect.size; }

    // The container whose child list holds the window; containers set it when they link
    // a child and clear it when they unlink it.
    CWindow* GetContainer() const { return container; }
    void SetContainer(CWindow* w) { container = w; }
    // True when the window is `ancestor` or lies inside it through the containers (and
    // through the frame whose client a panel is).
    bool IsInside(const CWindow* ancestor) const;
    // True when `window` is one of the parts this window makes and deletes itself (not a
    // child a script linked in): only this window may unlink it.
    virtual bool HoldsPart(const CWindow* window) const { return false; }

    // While a scope lives, deleted windows keep their memory; the outermost scope frees
    // it. Nested scopes are allowed.
    class DeferFrees
    {
    public:
        DeferFrees();
        ~DeferFrees();
        DeferFrees(const DeferFrees&) = delete;
        DeferFrees& operator=(const DeferFrees&) = delete;
    };
    static bool AreFreesDeferred();

    // Fields, in the order of the window's record.
    uint8_t visible = 1;
    uint8_t enabled = 1;
    uint8_t focused = 0;
    uint8_t modal = 0;
    uint8_t isFrameWnd = 0;
    uint8_t isDialogWnd = 0;
    float textColor[4] = {0.87f, 0.85f, 0.7f, 1.0f};
    float foregroundColor[4] = {0.4f, 0.4f, 1.0f, 1.0f};
    float backgroundColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float disabledColor[4] = {0.3f, 0.2f, 0.1f, 1.0f};
    float inFocusColor[4] = {1.0f, 0.9f, 0.5f, 1.0f};
    uint8_t autoUnloadBackTexture = 1;
    CTexture* backTexture = nullptr;
    CTexture* rollOverTexture = nullptr;
    rect wndRect;
    char windowName[NAME_SIZE] = {};
    char* wndText = nullptr;
    int style = 0;
    CWindow* parent = nullptr;
    // The scroll bars the scroll bar operations make (kind 1 vertical, 2 horizontal).
    CScrollBar* vertScrollBar = nullptr;
    CScrollBar* horzScrollBar = nullptr;
    CList uiCmds;
    float textScale = 1.0f;
    int textAlignment = TEXTALIGN_Left;
    int backgroundDrawType = BDT_Default;
    uint8_t keepBackTexAspectRatio = 0;
    // Made and held by another window (a frame's client, a scroll bar's buttons, a list's
    // items; NewHeldWindow): it goes with its holder, and a script may not delete it.
    bool heldByHolder = false;

protected:
    // The innermost CDeleteWatch over this window; the destructor marks it.
    bool* deletedFlag = nullptr;

private:
    static void SetColor(float* c, float r, float g, float b, float a)
    {
        c[0] = r;
        c[1] = g;
        c[2] = b;
        c[3] = a;
    }
    void ReleaseOwned();
    UICmdMapping* FindMapping(int eventId) const;

    CWindow* container = nullptr;
};

// A window for another window to hold (see heldByHolder); null when memory is short.
template <class W> W* NewHeldWindow()
{
    W* window = new (std::nothrow) W;
    if (window)
        window->heldByHolder = true;
    return window;
}
