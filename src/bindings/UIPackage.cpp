/*
 * Makes the user interface available to Lua scripts as the "UI" package. The lUI_ functions
 * forward to the global UI manager, or to the script subsystem for the command handler, and do
 * nothing or answer false while that global is null. The class helpers adapt C++ members whose
 * signature, result or ownership does not suit a script, and the table s_uiRows lists those
 * helpers beside directly wrapped members. OpenUIPackage registers the base offsets first, then
 * opens the package from that table, and last gives color4 a collector if it has none.
 */
#include "bindings/UIPackage.h"

#include "bindings/BoundTypes.h"
#include "bindings/Packages.h"
#include "common/Messages.h"
#include "script/ScriptSubsystem.h"
#include "ui/UIManager.h"

using namespace binding;

// ---- lUI_ functions ------------------------------------------------------------------

bool lUI_EnableTexturedUIStyle()
{
    // The && stops at a null manager, so false means either that there is no manager or that it
    // refused the style.
    return g_UIManager && g_UIManager->SetTexturedUIStyle(true);
}

// Unlike the enabling call this has no result, so a script cannot tell from it whether a manager
// was there.
void lUI_DisableTexturedUIStyle()
{
    if (g_UIManager)
        g_UIManager->SetTexturedUIStyle(false);
}

// One function per style texture slot and per sound slot.
template <int Slot> static bool SetStyleTexture(const char* name)
{
    // The slot is a template argument, not a parameter, so every instantiation has the same
    // signature of one name and can be bound as a script function of its own. The table below
    // pairs each script name with its slot.
    return g_UIManager && g_UIManager->SetStyleTexture(Slot, name);
}

// Works as SetStyleTexture does, but Slot counts in the sound slots: the two numberings are
// separate, and a UITEX_ value here would still compile if it is a plain enum or int.
template <int Slot> static bool SetSound(const char* name)
{
    return g_UIManager && g_UIManager->SetSound(Slot, name);
}

void lUI_AddWindow(CWindow* window)
{
    if (g_UIManager)
        g_UIManager->AddWindow(window);
}

void lUI_RemoveWindow(CWindow* window)
{
    // A null window is stopped here and never reaches the manager.
    if (g_UIManager && window)
        g_UIManager->RemoveWindow(window);
}

void lUI_RemoveAllWindows()
{
    if (g_UIManager)
        g_UIManager->RemoveAllWindows();
}

void lUI_SetWindowInFront(CWindow* window)
{
    if (g_UIManager)
        g_UIManager->SetWindowInFront(window);
}

// Only a window the manager reaches by name (added, or inside an added one) is mapped.
void lUI_RegisterUICmd(CWindow* window, int eventId, int commandId)
{
    // The manager is asked about the pointer before anything is called on the window itself, and
    // && keeps that order. For a window it does not contain, the call passes silently and nothing
    // is mapped.
    if (g_UIManager && g_UIManager->ContainsWindow(window))
        window->RegisterUICmd(eventId, commandId);
}

// The same ContainsWindow gate applies as for registering. A window that has already been taken
// out of the manager keeps its mapping, so a script that wants it gone should call this before
// lUI_RemoveWindow.
void lUI_UnRegisterUICmd(CWindow* window, int eventId)
{
    if (g_UIManager && g_UIManager->ContainsWindow(window))
        window->UnRegisterUICmd(eventId);
}

// The handler belongs to the script subsystem, not to the UI manager, so this works even while
// there is no manager. A null name is ignored and leaves the present handler as it was.
void lUI_RegisterUICmdHandler(const char* name)
{
    if (g_ScriptSubsystem && name)
        g_ScriptSubsystem->RegisterUICmdHandler(name);
}

// It takes no name: the subsystem is simply told to drop its handler, whichever function that was.
void lUI_UnRegisterUICmdHandler()
{
    if (g_ScriptSubsystem)
        g_ScriptSubsystem->UnRegisterUICmdHandler();
}

void lUI_UnFocusWindow()
{
    // Focus is cleared by focusing null; there is no separate call for it.
    if (g_UIManager)
        g_UIManager->SetFocusedWindow(nullptr);
}

// UI objects go through their own set of manager calls, apart from the windows:
// lUI_RemoveAllWindows and lUI_RemoveAllUIObjects are two different requests.
void lUI_AddUIObject(CUIObject* object)
{
    if (g_UIManager)
        g_UIManager->AddUIObject(object);
}

void lUI_RemoveUIObject(CUIObject* object)
{
    if (g_UIManager)
        g_UIManager->RemoveUIObject(object);
}

void lUI_RemoveAllUIObjects()
{
    if (g_UIManager)
        g_UIManager->RemoveAllUIObjects();
}

// Begin, draw and end are forwarded one by one and nothing here remembers whether a draw is open,
// so matching each begin with an end is left to the script.
void lUI_BeginUIObjectsDraw()
{
    if (g_UIManager)
        g_UIManager->BeginUIObjectsDraw();
}

void lUI_EndUIObjectsDraw()
{
    if (g_UIManager)
        g_UIManager->EndUIObjectsDraw();
}

// Draws one object at the script's request. The object is passed straight to the manager, with no
// check here that it was added with lUI_AddUIObject.
void lUI_DrawUIObject(CUIObject* object)
{
    if (g_UIManager)
        g_UIManager->DrawUIObject(object);
}

// ---- Class helpers -------------------------------------------------------------------

// The one-number point: (x, 0), and x comes back as a second result.
static point* NewPointFromNumber(int& x)
{
    // The reference parameter is what lets the wrapper hand x back, so new(5) gives the point (5,
    // 0) followed by 5. With nothrow a failed allocation yields null instead of an exception that
    // would have to pass through Lua's C frames.
    return new (std::nothrow) point(x, 0);
}

static rect* NewRectFromNumbers(int x1, int y1, int x2, int y2)
{
    // The four numbers go to the constructor in the order given. As for the point, a failed
    // allocation gives null and not an exception.
    return new (std::nothrow) rect(x1, y1, x2, y2);
}

// Colours: a field of four floats as a color4 and back.
using ColourField = float (CWindow::*)[4];

// F is a pointer to member fixed at compile time, so one template serves every four-float colour
// of CWindow and each use becomes a separate function to bind. The colour is returned by value: to
// change the window a script has to pass a colour back through the setter.
template <ColourField F> static color4 GetColour(CWindow& w)
{
    return color4(w.*F);
}

template <ColourField F> static void SetColour(CWindow& w, const color4& c)
{
    // The array member decays to a pointer to its first float, so the writes below go straight
    // into the window. Indexes 0 to 3 hold r, g, b and a, the same order as in SetColourNumbers.
    // Nothing is clamped: a component of 1.5 is stored as 1.5.
    float* v = w.*F;
    v[0] = c.r;
    v[1] = c.g;
    v[2] = c.b;
    v[3] = c.a;
}

// The form for four separate numbers, bound as an overload under the same script name as the
// color4 form. In the CWindow rows only the text and background colours have it; the other colours
// there take a color4.
template <ColourField F>
static void SetColourNumbers(CWindow& w, float r, float g, float b, float a)
{
    float* v = w.*F;
    v[0] = r;
    v[1] = g;
    v[2] = b;
    v[3] = a;
}

// The same for the colours of the controls.
template <class C, float (C::*F)[4]> static color4 GetFieldColour(C& w)
{
    // ColourField is tied to CWindow, and a pointer to a member declared in a derived class does
    // not convert to it. Hence the class is a parameter here, which also covers CUIObject, a class
    // bound on CNode and not on CWindow.
    return color4(w.*F);
}

// F must name a member declared in C itself, as its type is spelled with C: captionColor goes with
// CFrameWindow, pressedColor with CButton.
template <class C, float (C::*F)[4]> static void SetFieldColour(C& w, const color4& c)
{
    float* v = w.*F;
    v[0] = c.r;
    v[1] = c.g;
    v[2] = c.b;
    v[3] = c.a;
}

// All four numbers are parameters without a default in this function, alpha included, and they
// land in the same slots as the fields of a color4 would.
template <class C, float (C::*F)[4]>
static void SetFieldColourNumbers(C& w, float r, float g, float b, float a)
{
    float* v = w.*F;
    v[0] = r;
    v[1] = g;
    v[2] = b;
    v[3] = a;
}

// A window another window made and holds (a frame's client, a scroll bar's buttons, a
// list's items) goes with its holder: deleting it would leave the holder with freed
// memory.
template <class T> static int DeleteWindow(lua_State* L)
{
    // The object is fetched here just to read its flag; the actual deletion, with its own reading
    // of the argument, is left to Delete. A null result is not treated as held and falls through
    // to that call.
    const auto* window = static_cast<const T*>(ToObject(L, 1, TypeName<T>()));
    if (window && window->heldByHolder)
    {
        // The refusal is a console message and not a Lua error, so the script runs on and the
        // window stays alive with its holder. T is used for the type name, so the message names
        // the class whose delete was called.
        OutputPrintfCategory(OUT_BOTH, MSG_SCRIPT,
                             "%s:delete: the window belongs to the window that made it, refused\n",
                             TypeName<T>());
        return 0;
    }
    // T decides which script type is accepted, while the release goes through CWindow for every
    // window class. The Collect entries of those classes name the same release, so deleting by
    // hand and being collected end in the same function.
    return Delete<T, ReleaseVirtual<CWindow>>(L);
}

// The scripts' AddChildWindow gives no result.
static void AddChildWindow(CPanel& panel, CWindow* window)
{
    panel.AddChildWindow(window);
}

static void SetWndText(CWindow& w, const char* text)
{
    // The helper is void, so the script gets no result whatever the window's own function answers.
    w.SetWndText(text);
}

// Only a panel can be a frame's client; another window leaves the client as it is.
static void SetClientWindow(CFrameWindow& frame, CWindow* window)
{
    // Null is a request of its own and clears the client, which is why it is told apart before the
    // cast: dynamic_cast also gives null for a window of the wrong kind, and without this test
    // such a window would look the same as a request to clear.
    if (!window)
        frame.SetClientWindow(nullptr);
    else if (CPanel* panel = dynamic_cast<CPanel*>(window))
        frame.SetClientWindow(panel);
}

// This gives the frame's own window and not a copy. If the frame made that client, a delete on it
// from the script is turned down by DeleteWindow.
static CWindow* GetClientWindow(CFrameWindow& frame)
{
    return frame.GetClientWindow();
}

static rect GetClientRect(CFrameWindow& frame)
{
    // The rectangle is returned by value, so changing it in a script does not move the client
    // area.
    return frame.GetClientRect();
}

// The script form answers nothing.
static void SelectEntry(CListBox& list, int index, bool on)
{
    list.Select(index, on);
}

// The controls' Create lays their parts out from the rectangle it is given, before the
// window stores it: a script's rectangle is brought within the coordinate limits first.
static bool CreateWindowInLimits(CWindow& w, CWindow* parentWindow, const rect& r, const char* name,
                                 int windowStyle)
{
    // The parameter is const, so the script's own rect keeps its numbers even when the window is
    // given others; GetWndRect tells what the window really has. The control classes below have no
    // Create row of their own and inherit this one, so the call relies on Create being virtual to
    // reach the control's version.
    return w.Create(parentWindow, ClampUIRect(r), name, windowStyle);
}

// The tabbed form needs its own helper because it calls a different member, but the rectangle has
// to pass through the same limit first. A new creation function that takes a script's rectangle
// should do likewise.
static bool CreateTabbedInLimits(CDialogWindow& dialog, CWindow* parentWindow, const rect& r,
                                 const char* name, int windowStyle)
{
    return dialog.CreateTabbed(parentWindow, ClampUIRect(r), name, windowStyle);
}

// A copy, under the collector.
static rect GetWndRect(CWindow& w)
{
    // Editing pos or size of the result has no effect on the window until the rect is passed to
    // SetWndRect.
    return w.GetWndRect();
}

// The UI object's rectangle and its parts: copies under the collector, and the forms
// of two numbers.
static rect GetObjectRect(CUIObject& o)
{
    // As with windows, the script works on its own rect and must call SetObjectRect for a change
    // to take effect.
    return o.GetObjectRect();
}

static void SetObjectPositionNumbers(CUIObject& o, int x, int y)
{
    // The temporary point lets the two-number form use the same setter as the point form, so both
    // behave alike.
    o.SetObjectPosition(point(x, y));
}

static void SetObjectSizeNumbers(CUIObject& o, int width, int height)
{
    // A size travels as a point, with the width in x and the height in y.
    o.SetObjectSize(point(width, height));
}

// Absent, the cells are 32 x 32 and the advance 16.
static bool SetObjectFont(CUIObject& o, const char* name, Default<int, 32> cellWidth,
                          Default<int, 32> cellHeight, Default<int, 16> advance)
{
    // Each default stands alone, so SetFont(name, 24) gives cells 24 wide and 32 high with an
    // advance of 16: neither the height nor the advance follows the width. To set the advance a
    // script has to give both cell sizes before it.
    return o.SetFont(name, cellWidth, cellHeight, advance);
}

// Absent, the flag is true.
static int SetKeepBackTexAspectRatio(lua_State* L)
{
    // The type reference is built on the first call and kept for later ones. This function reads
    // the Lua stack by hand, because it has to know whether the flag was given at all.
    static const TypeRef type = MakeTypeRef("CWindow");
    CWindow* w = static_cast<CWindow*>(ToObject(L, 1, type));
    // The count is tested first, since lua_toboolean answers false for a missing argument. With
    // the window as argument 1, a call without a flag has a top of 1 and sets true. An explicit
    // nil makes the top 2 and sets false, and the number 0 sets true, as Lua counts it as true.
    if (w)
        w->SetKeepBackTexAspectRatio(lua_gettop(L) < 2 || lua_toboolean(L, 2));
    return 0;
}

// ---- Registrations -------------------------------------------------------------------

static const char* const s_uiTypes[] = {
    "CSlideable",
    "CDrawWindow",
    "point",
    "CWindow",
    "CSlider",
    "CStaticText",
    "CDialogWindow",
    "CUIObject",
    "color4",
    "CScrollBar",
    "CNode",
    "COptionList",
    "CStaticBitmap",
    "CCheckBox",
    "CPropertyList",
    "CUIControlsBind",
    "CEditField",
    "CUIControlsBindItem",
    "vector4",
    "CPropertyListSubItem",
    "rect",
    "CListBox",
    "CButton",
    "CPanel",
    "CUIDropDownList",
    "CFrameWindow",
    "CTabPanel",
};

// Script name and C++ name come from the same token, so they cannot drift apart; renaming the
// function renames it for the scripts too. These macros serve the table alone and are undefined
// right after it.
#define UI(NAME) Function(#NAME, Wrap<NAME>)
// NAME is just the script's name here: no C++ function is called that, and the work is done by the
// SetStyleTexture instantiation for SLOT.
#define UI_TEXTURE(NAME, SLOT) Function(#NAME, Wrap<SetStyleTexture<SLOT>>)
// The sound counterpart, which makes a row from a script name and a UISND_ slot.
#define UI_SOUND(NAME, SLOT) Function(#NAME, Wrap<SetSound<SLOT>>)
// The value is the C++ constant itself, so a change in its enum reaches the scripts. The ITEM_
// rows do not use this macro: their numbers 0 to 11 are written out and have to be kept in step by
// hand.
#define CONSTANT(NAME) Constant(#NAME, NAME)
// Taking the address as a template argument needs a member with one signature. Members that need
// adapting, such as Create with its limited rectangle, are written out with a helper instead.
#define WINDOW_METHOD(NAME) Function(#NAME, Method<&CWindow::NAME>)

// The rows of a class stand between its Class and EndClass, and the second argument of Class names
// its base. Base classes bound here come before the classes built on them, and each OverStatic or
// OverMethod row follows the Function row of the same name, to which it adds another signature.
// Keep both orders when adding rows. Each class has its own new and delete, so that they make and
// accept that very type; a window class should use DeleteWindow for its delete, which guards held
// windows.
static const Registration s_uiRows[] = {
    CONSTANT(WNDSTYLE_BORDER),
    CONSTANT(WNDSTYLE_CAPTION),
    CONSTANT(WCMD_PRESSED),
    CONSTANT(WCMD_RELEASED),
    CONSTANT(WCMD_CLICKED),
    CONSTANT(WCMD_CONTENT_CHANGED),
    CONSTANT(WCMD_CHANGED),
    CONSTANT(WCMD_PROPLIST_BUTTON_CLICKED),
    CONSTANT(WCMD_MOUSE_MOVE_IN),
    CONSTANT(WCMD_MOUSE_MOVE_OUT),

    UI(lUI_EnableTexturedUIStyle),
    UI(lUI_DisableTexturedUIStyle),
    UI_TEXTURE(lUI_SetBorderBoxTexture, UITEX_BorderBox),
    UI_TEXTURE(lUI_SetBorderBoxRollOverTexture, UITEX_BorderBoxRollOver),
    UI_TEXTURE(lUI_SetBackgroundBoxTexture, UITEX_BackgroundBox),
    UI_TEXTURE(lUI_SetBackgroundBoxTransTexture, UITEX_BackgroundBoxTrans),
    UI_TEXTURE(lUI_SetArrowLeftTexture, UITEX_ArrowLeft),
    UI_TEXTURE(lUI_SetArrowRightTexture, UITEX_ArrowRight),
    UI_TEXTURE(lUI_SetArrowUpTexture, UITEX_ArrowUp),
    UI_TEXTURE(lUI_SetArrowDownTexture, UITEX_ArrowDown),
    UI_TEXTURE(lUI_SetArrowLeftRollOverTexture, UITEX_ArrowLeftRollOver),
    UI_TEXTURE(lUI_SetArrowRightRollOverTexture, UITEX_ArrowRightRollOver),
    UI_TEXTURE(lUI_SetArrowUpRollOverTexture, UITEX_ArrowUpRollOver),
    UI_TEXTURE(lUI_SetArrowDownRollOverTexture, UITEX_ArrowDownRollOver),
    UI_TEXTURE(lUI_SetCheckBoxTexture, UITEX_CheckBox),
    UI_TEXTURE(lUI_SetCheckBoxCheckedTexture, UITEX_CheckBoxChecked),
    UI_TEXTURE(lUI_SetCheckBoxRollOverTexture, UITEX_CheckBoxRollOver),
    UI_TEXTURE(lUI_SetSliderButtonTexture, UITEX_SliderButton),
    UI_TEXTURE(lUI_SetSliderButtonRollOverTexture, UITEX_SliderButtonRollOver),
    UI_TEXTURE(lUI_SetTabButtonBackTexture, UITEX_TabButtonBack),
    UI_SOUND(lUI_SetButtonClickSound, UISND_ButtonClick),
    UI_SOUND(lUI_SetButtonRollOverSound, UISND_ButtonRollOver),
    UI_SOUND(lUI_SetCheckboxClickSound, UISND_CheckboxClick),
    UI_SOUND(lUI_SetArrowClickSound, UISND_ArrowClick),
    UI_SOUND(lUI_SetDisabledClickSound, UISND_DisabledClick),
    UI_SOUND(lUI_SetListBoxSelChangeSound, UISND_ListBoxSelChange),
    UI(lUI_AddWindow),
    UI(lUI_RemoveWindow),
    UI(lUI_RemoveAllWindows),
    UI(lUI_SetWindowInFront),
    UI(lUI_RegisterUICmd),
    UI(lUI_UnRegisterUICmd),
    UI(lUI_RegisterUICmdHandler),
    UI(lUI_UnRegisterUICmdHandler),
    UI(lUI_UnFocusWindow),
    UI(lUI_AddUIObject),
    UI(lUI_RemoveUIObject),
    UI(lUI_RemoveAllUIObjects),
    UI(lUI_BeginUIObjectsDraw),
    UI(lUI_EndUIObjectsDraw),
    UI(lUI_DrawUIObject),

    Class("point", "", Collect<ReleaseDelete<point>>),
    Variable("x", GetMember<&point::x>, SetMember<&point::x>),
    Variable("y", GetMember<&point::y>, SetMember<&point::y>),
    Function("new", Static<New<point>>),
    OverStatic<point, New<point, int, int>>("new"),
    OverStatic<point, New<point, const point&>>("new"),
    OverStatic<point, NewPointFromNumber>("new"),
    Function("delete", Delete<point, ReleaseDelete<point>>),
    Function("set", Method<&point::set>),
    Function("zero", Method<&point::zero>),
    Function("Scale", Method<&point::Scale>),
    EndClass(),

    Class("rect", "", Collect<ReleaseDelete<rect>>),
    Variable("pos", GetMember<&rect::pos>, SetMember<&rect::pos>),
    Variable("size", GetMember<&rect::size>, SetMember<&rect::size>),
    Function("new", Static<New<rect>>),
    OverStatic<rect, New<rect, const point&, const point&>>("new"),
    OverStatic<rect, NewRectFromNumbers>("new"),
    Function("delete", Delete<rect, ReleaseDelete<rect>>),
    Function("minX", Method<&rect::minX>),
    Function("minY", Method<&rect::minY>),
    Function("maxX", Method<&rect::maxX>),
    Function("maxY", Method<&rect::maxY>),
    Function("SizeX", Method<&rect::SizeX>),
    Function("SizeY", Method<&rect::SizeY>),
    Function("TopLeft", Method<&rect::TopLeft>),
    Function("TopRight", Method<&rect::TopRight>),
    Function("BottomLeft", Method<&rect::BottomLeft>),
    Function("BottomRight", Method<&rect::BottomRight>),
    Function("CenterPoint", Method<&rect::CenterPoint>),
    Function("IsInRect", Method<&rect::IsInRect>),
    Function("IsInVertRange", Method<&rect::IsInVertRange>),
    Function("IsInHorzRange", Method<&rect::IsInHorzRange>),
    Function("Scale", Method<&rect::Scale>),
    EndClass(),

    CONSTANT(TEXTALIGN_Center),
    CONSTANT(TEXTALIGN_Left),
    CONSTANT(TEXTALIGN_Right),
    CONSTANT(TEXTALIGN_Up),
    CONSTANT(TEXTALIGN_Down),
    CONSTANT(BDT_None),
    CONSTANT(BDT_Default),
    CONSTANT(BDT_Transparent),
    CONSTANT(BDT_Color),
    CONSTANT(BDT_Texture),
    CONSTANT(BDT_Effect1),
    CONSTANT(BDT_Effect2),
    CONSTANT(BDT_Effect3),
    CONSTANT(SORT_None),
    CONSTANT(SORT_Ascending),
    CONSTANT(SORT_Descending),

    Class("CWindow", "CNode", Collect<ReleaseVirtual<CWindow>>),
    Function("Create", Method<CreateWindowInLimits>),
    WINDOW_METHOD(Destroy),
    WINDOW_METHOD(Show),
    WINDOW_METHOD(Enable),
    WINDOW_METHOD(IsVisible),
    WINDOW_METHOD(IsEnabled),
    WINDOW_METHOD(IsModalWnd),
    WINDOW_METHOD(IsFrameWnd),
    WINDOW_METHOD(IsDialogWnd),
    WINDOW_METHOD(IsFocused),
    WINDOW_METHOD(SetModal),
    WINDOW_METHOD(SetFocused),
    WINDOW_METHOD(ArrangeChildren),
    WINDOW_METHOD(SetWindowName),
    WINDOW_METHOD(GetWindowName),
    WINDOW_METHOD(IsWindowName),
    Function("SetWndText", Method<SetWndText>),
    WINDOW_METHOD(GetWndText),
    WINDOW_METHOD(SetTextAlignment),
    WINDOW_METHOD(GetTextAlignment),
    WINDOW_METHOD(SetTextScale),
    WINDOW_METHOD(GetTextScale),
    Function("SetTextColor", Method<SetColour<&CWindow::textColor>>),
    OverMethod<SetColourNumbers<&CWindow::textColor>>("SetTextColor"),
    Function("GetTextColor", Method<GetColour<&CWindow::textColor>>),
    Function("SetForegroundColor", Method<SetColour<&CWindow::foregroundColor>>),
    Function("GetForegroundColor", Method<GetColour<&CWindow::foregroundColor>>),
    Function("SetDisabledColor", Method<SetColour<&CWindow::disabledColor>>),
    Function("GetDisabledColor", Method<GetColour<&CWindow::disabledColor>>),
    Function("SetBackgroundColor", Method<SetColour<&CWindow::backgroundColor>>),
    OverMethod<SetColourNumbers<&CWindow::backgroundColor>>("SetBackgroundColor"),
    Function("GetBackgroundColor", Method<GetColour<&CWindow::backgroundColor>>),
    Function("SetInFocusColor", Method<SetColour<&CWindow::inFocusColor>>),
    Function("GetInFocusColor", Method<GetColour<&CWindow::inFocusColor>>),
    WINDOW_METHOD(SetBackgroundDrawType),
    WINDOW_METHOD(GetBackgroundDrawType),
    WINDOW_METHOD(SetBackgroundTexture),
    WINDOW_METHOD(SetAutoUnloadBackgroundTexture),
    WINDOW_METHOD(SetRollOverTextureByName),
    Function("SetKeepBackTexAspectRatio", SetKeepBackTexAspectRatio),
    WINDOW_METHOD(GetKeepBackTexAspectRatio),
    WINDOW_METHOD(SetWndRect),
    Function("GetWndRect", Method<GetWndRect>),
    WINDOW_METHOD(SetWndPosition),
    WINDOW_METHOD(GetWndPosition),
    WINDOW_METHOD(SetWndSize),
    WINDOW_METHOD(GetWndSize),
    WINDOW_METHOD(ScrollBarEnable),
    WINDOW_METHOD(ScrollBarShow),
    WINDOW_METHOD(ScrollBarGet),
    WINDOW_METHOD(ScrollBarSetRange),
    WINDOW_METHOD(ScrollBarGetMin),
    WINDOW_METHOD(ScrollBarGetMax),
    WINDOW_METHOD(ScrollBarGetPos),
    WINDOW_METHOD(ScrollBarSetPos),
    Function("new", Static<New<CWindow>>),
    Function("delete", DeleteWindow<CWindow>),
    EndClass(),

    Class("CFrameWindow", "CWindow", Collect<ReleaseVirtual<CWindow>>),
    Function("SetClientWindow", Method<SetClientWindow>),
    Function("GetClientWindow", Method<GetClientWindow>),
    Function("SetCaptionColor", Method<SetFieldColour<CFrameWindow, &CFrameWindow::captionColor>>),
    OverMethod<SetFieldColourNumbers<CFrameWindow, &CFrameWindow::captionColor>>("SetCaptionColor"),
    Function("GetCaptionColor", Method<GetFieldColour<CFrameWindow, &CFrameWindow::captionColor>>),
    Function("SetCaptionBackTexture", Method<&CFrameWindow::SetCaptionBackTexture>),
    Function("GetClientRect", Method<GetClientRect>),
    Function("Destroy", Method<&CWindow::Destroy>),
    Function("new", Static<New<CFrameWindow>>),
    Function("delete", DeleteWindow<CFrameWindow>),
    EndClass(),

    CONSTANT(BS_Normal),
    CONSTANT(BS_Pressed),
    CONSTANT(BS_Rollover),

    Class("CButton", "CWindow", Collect<ReleaseVirtual<CWindow>>),
    Function("SetState", Method<&CButton::SetState>),
    Function("GetState", Method<&CButton::GetState>),
    Function("SetPressedColor", Method<SetFieldColour<CButton, &CButton::pressedColor>>),
    OverMethod<SetFieldColourNumbers<CButton, &CButton::pressedColor>>("SetPressedColor"),
    Function("GetPressedColor", Method<GetFieldColour<CButton, &CButton::pressedColor>>),
    Function("SetRollOverColor", Method<SetFieldColour<CButton, &CButton::rollOverColor>>),
    OverMethod<SetFieldColourNumbers<CButton, &CButton::rollOverColor>>("SetRollOverColor"),
    Function("GetRollOverColor", Method<GetFieldColour<CButton, &CButton::rollOverColor>>),
    Function("new", Static<New<CButton>>),
    Function("delete", DeleteWindow<CButton>),
    EndClass(),

    Class("CCheckBox", "CButton", Collect<ReleaseVirtual<CWindow>>),
    Function("SetChecked", Method<&CCheckBox::SetChecked>),
    Function("IsChecked", Method<&CCheckBox::IsChecked>),
    Function("SetCheckCircleColor",
             Method<SetFieldColour<CCheckBox, &CCheckBox::checkCircleColor>>),
    Function("GetCheckCircleColor",
             Method<GetFieldColour<CCheckBox, &CCheckBox::checkCircleColor>>),
    Function("new", Static<New<CCheckBox>>),
    Function("delete", DeleteWindow<CCheckBox>),
    EndClass(),

    Class("CEditField", "CWindow", Collect<ReleaseVirtual<CWindow>>),
    Function("SetCaretPosition", Method<&CEditField::SetCaretPosition>),
    Function("IsEmpty", Method<&CEditField::IsEmpty>),
    Function("new", Static<New<CEditField>>),
    Function("delete", DeleteWindow<CEditField>),
    EndClass(),

    Class("CListBox", "CWindow", Collect<ReleaseVirtual<CWindow>>),
    Function("AddString", Method<&CListBox::AddString>),
    Function("RemoveStringAt", Method<&CListBox::RemoveStringAt>),
    Function("RemoveAllStrings", Method<&CListBox::RemoveAllStrings>),
    Function("NumberOfStrings", Method<&CListBox::NumberOfStrings>),
    Function("NumberOfVisStrings", Method<&CListBox::NumberOfVisStrings>),
    Function("GetStringAt", Method<&CListBox::GetStringAt>),
    Function("Select", Method<SelectEntry>),
    Function("SelectString", Method<&CListBox::SelectString>),
    Function("GetSelectedIndex", Method<&CListBox::GetSelectedIndex>),
    Function("GetSelectedString", Method<&CListBox::GetSelectedString>),
    Function("SetSort", Method<&CListBox::SetSort>),
    Function("new", Static<New<CListBox>>),
    Function("delete", DeleteWindow<CListBox>),
    EndClass(),

    Class("COptionList", "CListBox", Collect<ReleaseVirtual<CWindow>>),
    Function("SelectNext", Method<&COptionList::SelectNext>),
    Function("SelectPrev", Method<&COptionList::SelectPrev>),
    Function("new", Static<New<COptionList>>),
    Function("delete", DeleteWindow<COptionList>),
    EndClass(),

    Class("CUIDropDownList", "CListBox", Collect<ReleaseVirtual<CWindow>>),
    Function("SetMaxListHeight", Method<&CUIDropDownList::SetMaxListHeight>),
    Function("GetMaxListHeight", Method<&CUIDropDownList::GetMaxListHeight>),
    Function("new", Static<New<CUIDropDownList>>),
    Function("delete", DeleteWindow<CUIDropDownList>),
    EndClass(),

    Class("CPanel", "CWindow", Collect<ReleaseVirtual<CWindow>>),
    Function("AddChildWindow", Method<AddChildWindow>),
    Function("RemoveChildWindow", Method<&CPanel::RemoveChildWindow>),
    Function("ArrangeChildren", Method<&CWindow::ArrangeChildren>),
    Function("new", Static<New<CPanel>>),
    Function("delete", DeleteWindow<CPanel>),
    EndClass(),

    Class("CSlideable", "CWindow", Collect<ReleaseVirtual<CWindow>>),
    Function("SetRange", Method<&CSlideable::SetRange>),
    Function("GetMin", Method<&CSlideable::GetMin>),
    Function("GetMax", Method<&CSlideable::GetMax>),
    Function("SetPos", Method<&CSlideable::SetPos>),
    Function("GetPos", Method<&CSlideable::GetPos>),
    Function("SetUnitIncrement", Method<&CSlideable::SetUnitIncrement>),
    Function("GetUnitIncrement", Method<&CSlideable::GetUnitIncrement>),
    Function("SetBlockIncrement", Method<&CSlideable::SetBlockIncrement>),
    Function("GetBlockIncrement", Method<&CSlideable::GetBlockIncrement>),
    Function("new", Static<New<CSlideable>>),
    Function("delete", DeleteWindow<CSlideable>),
    EndClass(),

    Class("CSlider", "CSlideable", Collect<ReleaseVirtual<CWindow>>),
    Function("new", Static<New<CSlider>>),
    Function("delete", DeleteWindow<CSlider>),
    EndClass(),

    Class("CStaticBitmap", "CWindow", Collect<ReleaseVirtual<CWindow>>),
    Function("new", Static<New<CStaticBitmap>>),
    Function("delete", DeleteWindow<CStaticBitmap>),
    EndClass(),

    Class("CStaticText", "CWindow", Collect<ReleaseVirtual<CWindow>>),
    Function("new", Static<New<CStaticText>>),
    Function("delete", DeleteWindow<CStaticText>),
    Function("SetMultiLine", Method<&CStaticText::SetMultiLine>),
    Function("IsMultiLine", Method<&CStaticText::IsMultiLine>),
    EndClass(),

    Class("CTabPanel", "CPanel", Collect<ReleaseVirtual<CWindow>>),
    Function("AddTab", Method<&CTabPanel::AddTab>),
    Function("RemoveTab", Method<&CTabPanel::RemoveTab>),
    Function("SetTabWndText", Method<&CTabPanel::SetTabWndText>),
    Function("AddTabChildWindow", Method<&CTabPanel::AddTabChildWindow>),
    Function("RemoveTabChildWindow", Method<&CTabPanel::RemoveTabChildWindow>),
    Function("GetActiveTab", Method<&CTabPanel::GetActiveTab>),
    Function("GetActiveTabName", Method<&CTabPanel::GetActiveTabName>),
    Function("SetActiveTab", Method<&CTabPanel::SetActiveTab>),
    Function("EnableTab", Method<&CTabPanel::EnableTab>),
    Function("new", Static<New<CTabPanel>>),
    Function("delete", DeleteWindow<CTabPanel>),
    EndClass(),

    Constant("ITEM_NoSet", 0),
    Constant("ITEM_Text", 1),
    Constant("ITEM_Bool", 2),
    Constant("ITEM_Int", 3),
    Constant("ITEM_Float", 4),
    Constant("ITEM_Vector2", 5),
    Constant("ITEM_Vector3", 6),
    Constant("ITEM_Vector4", 7),
    Constant("ITEM_Color", 8),
    Constant("ITEM_Rotation", 9),
    Constant("ITEM_Options", 10),
    Constant("ITEM_Button", 11),

    Class("CPropertyListSubItem", "CWindow", Collect<ReleaseVirtual<CWindow>>),
    Function("SetValueNumber", Method<&CPropertyListSubItem::SetValueNumber>),
    Function("SetValueFloat", Method<&CPropertyListSubItem::SetValueFloat>),
    Function("SetValueString", Method<&CPropertyListSubItem::SetValueString>),
    Function("SetValueVector", Method<&CPropertyListSubItem::SetValueVector>),
    Function("AddOptionString", Method<&CPropertyListSubItem::AddOptionString>),
    Function("GetValueNumber", Method<&CPropertyListSubItem::GetValueNumber>),
    Function("GetValueFloat", Method<&CPropertyListSubItem::GetValueFloat>),
    Function("GetValueString", Method<&CPropertyListSubItem::GetValueString>),
    Function("GetValueVector", Method<&CPropertyListSubItem::GetValueVector>),
    Function("new", Static<New<CPropertyListSubItem>>),
    Function("delete", DeleteWindow<CPropertyListSubItem>),
    EndClass(),

    Class("CPropertyList", "CWindow", Collect<ReleaseVirtual<CWindow>>),
    Function("AddHeadItem", Method<&CPropertyList::AddHeadItem>),
    Function("RemoveHeadItem", Method<&CPropertyList::RemoveHeadItem>),
    Function("SetHeadItemText", Method<&CPropertyList::SetHeadItemText>),
    Function("SetHeadItemsAlwaysExpanded", Method<&CPropertyList::SetHeadItemsAlwaysExpanded>),
    Function("AddSubItem", Method<&CPropertyList::AddSubItem>),
    Function("RemoveSubItem", Method<&CPropertyList::RemoveSubItem>),
    Function("SetSubItemText", Method<&CPropertyList::SetSubItemText>),
    Function("GetSubItem", Method<&CPropertyList::GetSubItem>),
    Function("SetSeparatorLinePos", Method<&CPropertyList::SetSeparatorLinePos>),
    Function("GetSeparatorLinePos", Method<&CPropertyList::GetSeparatorLinePos>),
    Function("SetDrawSeparatorLine", Method<&CPropertyList::SetDrawSeparatorLine>),
    Function("GetDrawSeparatorLine", Method<&CPropertyList::GetDrawSeparatorLine>),
    Function("SetDrawBorders", Method<&CPropertyList::SetDrawBorders>),
    Function("GetDrawBorders", Method<&CPropertyList::GetDrawBorders>),
    Function("SetBoolAsYesNo", Method<&CPropertyList::SetBoolAsYesNo>),
    Function("IsBoolAsYesNo", Method<&CPropertyList::IsBoolAsYesNo>),
    Function("RemoveAllItems", Method<&CPropertyList::RemoveAllItems>),
    Function("GetButtonClickHeadItemName", Method<&CPropertyList::GetButtonClickHeadItemName>),
    Function("GetButtonClickSubItemName", Method<&CPropertyList::GetButtonClickSubItemName>),
    Function("new", Static<New<CPropertyList>>),
    Function("delete", DeleteWindow<CPropertyList>),
    EndClass(),

    CONSTANT(BindItemInsert_Tail),
    CONSTANT(BindItemInsert_Head),
    CONSTANT(BindItemInsert_Before),
    CONSTANT(BindItemInsert_After),

    Class("CUIControlsBindItem", "CWindow", Collect<ReleaseVirtual<CWindow>>),
    Function("SetKey1Text", Method<&CUIControlsBindItem::SetKey1Text>),
    Function("SetKey2Text", Method<&CUIControlsBindItem::SetKey2Text>),
    Function("GetKey1Text", Method<&CUIControlsBindItem::GetKey1Text>),
    Function("GetKey2Text", Method<&CUIControlsBindItem::GetKey2Text>),
    Function("UnSelect", Method<&CUIControlsBindItem::UnSelect>),
    Function("GetSelectedKey", Method<&CUIControlsBindItem::GetSelectedKey>),
    Function("new", Static<New<CUIControlsBindItem>>),
    Function("delete", DeleteWindow<CUIControlsBindItem>),
    EndClass(),

    Class("CUIControlsBind", "CWindow", Collect<ReleaseVirtual<CWindow>>),
    Function("AddBindGroup", Method<&CUIControlsBind::AddBindGroup>),
    Function("RemoveBindGroup", Method<&CUIControlsBind::RemoveBindGroup>),
    Function("SetBindGroupText", Method<&CUIControlsBind::SetBindGroupText>),
    Function("AddBindItem", Method<&CUIControlsBind::AddBindItem>),
    Function("RemoveBindItem", Method<&CUIControlsBind::RemoveBindItem>),
    Function("SetBindItemText", Method<&CUIControlsBind::SetBindItemText>),
    Function("GetBindItem", Method<&CUIControlsBind::GetBindItem>),
    Function("GetSelectedBindItem", Method<&CUIControlsBind::GetSelectedBindItem>),
    Function("SetSeparatorLinePos", Method<&CUIControlsBind::SetSeparatorLinePos>),
    Function("GetSeparatorLinePos", Method<&CUIControlsBind::GetSeparatorLinePos>),
    Function("SetBindTwoKey", Method<&CUIControlsBind::SetBindTwoKey>),
    Function("GetBindTwoKey", Method<&CUIControlsBind::GetBindTwoKey>),
    Function("RemoveAllItems", Method<&CUIControlsBind::RemoveAllItems>),
    Function("UpdateKeyBindingsText", Method<&CUIControlsBind::UpdateKeyBindingsText>),
    Function("new", Static<New<CUIControlsBind>>),
    Function("delete", DeleteWindow<CUIControlsBind>),
    EndClass(),

    Class("CDialogWindow", "CFrameWindow", Collect<ReleaseVirtual<CWindow>>),
    Function("CreateTabbed", Method<CreateTabbedInLimits>),
    Function("GetPanel", Method<&CDialogWindow::GetPanel>),
    Function("GetTabPanel", Method<&CDialogWindow::GetTabPanel>),
    Function("new", Static<New<CDialogWindow>>),
    Function("delete", DeleteWindow<CDialogWindow>),
    EndClass(),

    CONSTANT(DrawObjType_None),
    CONSTANT(DrawObjType_Plane),
    CONSTANT(DrawObjType_Box),
    CONSTANT(DrawObjType_Sphere),
    CONSTANT(DrawObjType_Model),
    CONSTANT(DrawObjMethod_Wireframe),
    CONSTANT(DrawObjMethod_Color),
    CONSTANT(DrawObjMethod_Texture),
    CONSTANT(DrawObjMethod_TextureTransparent),
    CONSTANT(DrawObjMethod_Material),

    Class("CDrawWindow", "CWindow", Collect<ReleaseVirtual<CWindow>>),
    Function("SetDrawObjectType", Method<&CDrawWindow::SetDrawObjectType>),
    Function("GetDrawObjectType", Method<&CDrawWindow::GetDrawObjectType>),
    Function("SetDrawObjectMethod", Method<&CDrawWindow::SetDrawObjectMethod>),
    Function("GetDrawObjectMethod", Method<&CDrawWindow::GetDrawObjectMethod>),
    Function("SetObjectTextureByName", Method<&CDrawWindow::SetObjectTextureByName>),
    Function("SetMaterialActiveTechnique", Method<&CDrawWindow::SetMaterialActiveTechnique>),
    Function("SetDrawWindowBackground", Method<&CDrawWindow::SetDrawWindowBackground>),
    Function("GetDrawWindowBackground", Method<&CDrawWindow::GetDrawWindowBackground>),
    Function("new", Static<New<CDrawWindow>>),
    Function("delete", DeleteWindow<CDrawWindow>),
    EndClass(),

    Class("CUIObject", "CNode", Collect<ReleaseVirtual<CUIObject>>),
    Function("Create", Method<&CUIObject::Create>),
    Function("Destroy", Method<&CUIObject::Destroy>),
    Function("SetText", Method<&CUIObject::SetText>),
    Function("GetText", Method<&CUIObject::GetText>),
    Function("SetFont", Method<SetObjectFont>),
    Function("SetVertTextAlignment", Method<&CUIObject::SetVertTextAlignment>),
    Function("GetVertTextAlignment", Method<&CUIObject::GetVertTextAlignment>),
    Function("SetHorzTextAlignment", Method<&CUIObject::SetHorzTextAlignment>),
    Function("GetHorzTextAlignment", Method<&CUIObject::GetHorzTextAlignment>),
    Function("RightAlignCalcExtraSpace", Method<&CUIObject::RightAlignCalcExtraSpace>),
    Function("SetTextColor", Method<SetFieldColour<CUIObject, &CUIObject::objTextColor>>),
    OverMethod<SetFieldColourNumbers<CUIObject, &CUIObject::objTextColor>>("SetTextColor"),
    Function("GetTextColor", Method<GetFieldColour<CUIObject, &CUIObject::objTextColor>>),
    Function("SetTextScale", Method<&CUIObject::SetTextScale>),
    Function("SetTextVertScale", Method<&CUIObject::SetTextVertScale>),
    Function("SetTextHorzScale", Method<&CUIObject::SetTextHorzScale>),
    Function("GetTextScale", Method<&CUIObject::GetTextScale>),
    Function("SetBaseColor", Method<SetFieldColour<CUIObject, &CUIObject::baseColor>>),
    OverMethod<SetFieldColourNumbers<CUIObject, &CUIObject::baseColor>>("SetBaseColor"),
    Function("GetBaseColor", Method<GetFieldColour<CUIObject, &CUIObject::baseColor>>),
    Function("SetObjectRect", Method<&CUIObject::SetObjectRect>),
    Function("GetObjectRect", Method<GetObjectRect>),
    Function("SetObjectPosition", Method<&CUIObject::SetObjectPosition>),
    OverMethod<SetObjectPositionNumbers>("SetObjectPosition"),
    Function("GetObjectPosition", Method<&CUIObject::GetObjectPosition>),
    Function("SetObjectSize", Method<&CUIObject::SetObjectSize>),
    OverMethod<SetObjectSizeNumbers>("SetObjectSize"),
    Function("GetObjectSize", Method<&CUIObject::GetObjectSize>),
    Function("SetShader", Method<&CUIObject::SetShader>),
    Function("SetShaderActiveTechique", Method<&CUIObject::SetShaderActiveTechique>),
    Function("SetBaseTexture", Method<&CUIObject::SetBaseTexture>),
    Function("EnableBlending", Method<&CUIObject::EnableBlending>),
    Function("SetBlendFunc", Method<&CUIObject::SetBlendFunc>),
    Function("new", Static<New<CUIObject>>),
    Function("delete", Delete<CUIObject, ReleaseVirtual<CUIObject>>),
    EndClass(),
};

#undef UI
#undef UI_TEXTURE
#undef UI_SOUND
#undef CONSTANT
#undef WINDOW_METHOD

// Both counts are taken from the arrays themselves, so a new type or row needs no number changed
// here.
const Package g_UIPackage = {"UI",     s_uiTypes,         CountOf(s_uiTypes),
                             s_uiRows, CountOf(s_uiRows), false};

// The order matters. The offsets are registered before the package opens, so they are known when
// the classes naming CNode as base are set up. The color4 step comes after, when the package has
// named its types. That step must leave the stack as it found it, because the caller is given the
// result count from OpenPackage.
int OpenUIPackage(lua_State* L)
{
    // Windows and UI objects have virtual functions and CNode has none: their list links
    // lie after the table pointer.
    RegisterBaseOffset("CWindow", "CNode", BaseOffsetOf<CWindow, CNode>());
    // With an 8-byte table pointer in front, for example, an object at 0x1000 would have its CNode
    // part at 0x1008; taking 0x1000 for the node would read the table pointer as a list link. The
    // offset belongs to one pair of classes, so CUIObject needs an entry besides that of CWindow.
    RegisterBaseOffset("CUIObject", "CNode", BaseOffsetOf<CUIObject, CNode>());
    // The count is kept now and returned at the end, since the color4 work below still uses the
    // stack.
    int result = OpenPackage(L, g_UIPackage);
    // color4 is named here, not bound: until the package that binds it gives it its class
    // and collector, the colour results this package hands out are freed as that class
    // will free them.
    luaL_getmetatable(L, "color4");
    // If no metatable is registered under that name, a nil lies on the stack instead, and there is
    // nothing to add a collector to.
    if (lua_istable(L, -1))
    {
        // The key is pushed above the metatable, which therefore sits at -2. The raw read looks in
        // this table alone: an ordinary read could follow __index to a collector inherited from
        // elsewhere and wrongly report one as present.
        lua_pushliteral(L, ".collector");
        lua_rawget(L, -2);
        const bool has = !lua_isnil(L, -1);
        // The value is popped once it has been tested, so the metatable is on top again whichever
        // way the test went.
        lua_pop(L, 1);
        // A collector that is already there stays. If the package that binds color4 was opened
        // earlier, its own choice is not overwritten.
        if (!has)
        {
            lua_pushliteral(L, ".collector");
            // The release is a plain delete of a color4, in line with the point and rect classes
            // above, which are collected with ReleaseDelete as well.
            lua_pushcfunction(L, Collect<ReleaseDelete<color4>>);
            // Key and function lie above the metatable, so it is now at -3. Storing takes both off
            // and leaves the metatable on top.
            lua_rawset(L, -3);
        }
    }
    // One value is left on every path, either the metatable or the nil, and this removes it. A
    // leftover would sit on top of the stack, where Lua looks for a C function's results.
    lua_pop(L, 1);
    return result;
}
