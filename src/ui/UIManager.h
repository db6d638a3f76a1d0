// CUIManager: the engine subsystem of the user interface, one per game or editor kind,
// published as g_UIManager. It keeps the top-level windows in drawing order (the last is
// on top), the focused window and the window under the mouse, turns SDL mouse and key
// events into UIInputEvents for the windows, hands the windows' UI commands to the
// script that registered itself as UI command handler, owns the four window console
// commands, the 640 x 480 UI space and its scale to the screen, the UI font, the pulse
// curve, the GLU quadric, the textured style's eighteen textures and the six UI sounds,
// and draws every visible window from its Tick (inside the caller's 2D set-up).
//
// It links and unlinks windows but owns none of them. Script code runs synchronously
// inside input dispatch, drawing and the console commands, and may add, remove, hide or
// delete any window then: every walk over the window list works on a copy taken before
// it starts and visits a window only while it is still top-level, so no link of a window
// is followed after script code ran; deleted windows keep their memory until the walk
// returns (CWindow::DeferFrees). It installs itself as the client's and editor's
// CUIServices while it runs. Main thread only, inside the render device's frame.
#pragma once

#include "common/Ipol.h"
#include "common/List.h"
#include "common/Subsystem.h"
#include "common/UIServices.h"
#include "gfx/Font.h"
#include "ui/Window.h"

#include <vector>

class CAudioSource;
class CFont;
class CMaterial;
class CTexture;
class CUIObject;
struct GLUquadric;

// The textured style's textures, in the order of the manager's table.
enum UIStyleTexture
{
    UITEX_BorderBox = 0,
    UITEX_BorderBoxRollOver,
    UITEX_BackgroundBox,
    UITEX_BackgroundBoxTrans,
    UITEX_ArrowLeft,
    UITEX_ArrowRight,
    UITEX_ArrowUp,
    UITEX_ArrowDown,
    UITEX_ArrowLeftRollOver,
    UITEX_ArrowRightRollOver,
    UITEX_ArrowUpRollOver,
    UITEX_ArrowDownRollOver,
    UITEX_CheckBox,
    UITEX_CheckBoxChecked,
    UITEX_CheckBoxRollOver,
    UITEX_SliderButton,
    UITEX_SliderButtonRollOver,
    UITEX_TabButtonBack,
    UITEX_COUNT
};

// The UI sounds.
enum UISound
{
    UISND_ButtonClick = 0,
    UISND_ButtonRollOver,
    UISND_CheckboxClick,
    UISND_DisabledClick,
    UISND_ArrowClick,
    UISND_ListBoxSelChange,
    UISND_COUNT
};

class CUIManager : public CSubsystem, public CUIServices
{
public:
    static constexpr int BASE_WIDTH = 640;
    static constexpr int BASE_HEIGHT = 480;
    // The UI font's cells and advance, in UI units.
    static constexpr int FONT_CELL = 16;
    static constexpr int FONT_ADVANCE = 10;
    // Formatted texts keep at most this many characters.
    static constexpr int TEXT_BUFFER = 1024;
    // The pulse swings between these alphas over this many seconds.
    static constexpr float PULSE_HIGH = 1.0f;
    static constexpr float PULSE_LOW = 0.3f;
    static constexpr float PULSE_PERIOD = 1.5f;
    static constexpr int SOUND_PRIORITY = 2;

    enum
    {
        CMD_SHOWWND = 0,
        CMD_HIDEWND = 1,
        CMD_FOCUSWND = 2,
        CMD_SETWNDTEXT = 3,
    };

    CUIManager();
    ~CUIManager() override;
    CUIManager(const CUIManager&) = delete;
    CUIManager& operator=(const CUIManager&) = delete;

    // Life cycle.
    void ExecCommand(int id, Params* params) override;
    void RegisterCommands() override;
    void UnregisterCommands() override;
    bool Init() override;
    void Shutdown() override;
    bool PostInit() override { return true; }
    void Tick(float seconds) override;
    virtual void SetResolution(int width, int height);

    // Input from the client's and the editor's routing.
    void OnMouseButton(const SDL_MouseButtonEvent& event) override;
    void OnMouseMotion(const SDL_MouseMotionEvent& event) override;
    void OnKey(const SDL_KeyboardEvent& event) override;
    void DispatchInput(const UIInputEvent& event);

    // Windows. AddWindow refuses a null window or one already in a list.
    bool AddWindow(CWindow* window);
    CWindow* RemoveWindow(CWindow* window);
    void RemoveAllWindows();
    CWindow* FindWindow(const char* name) const;
    bool ContainsWindow(const CWindow* window) const;
    void SetWindowInFront(CWindow* window);
    void SetFocusedWindow(CWindow* window);
    void UpdateFocusOnShow(CWindow* window);
    // Called by a window's destructor: the focused and hover windows stop naming it or
    // any window inside it.
    void ForgetWindow(CWindow* window);
    bool IsTopLevel(const CWindow* window) const;
    int GetWindowCount() const { return windows.GetCount(); }
    CWindow* GetWindowAt(int index) const;
    CWindow* GetFocusedWindow() const { return focusedWindow; }
    CWindow* GetHoverWindow() const { return hoverWindow; }
    int DispatchUICmd(const UICommand& command);

    // Queries over the top-level windows.
    bool IsAnyWindowVisible() const override;
    bool IsNonModalWindowVisible() const override;
    bool IsFrameWindowVisible() const override;
    bool IsPointOverWindow(int x, int y) const override;
    void* GetCapturedControl() const override { return focusedWindow; }
    float GetScaleX() const override { return scaleX; }
    float GetScaleY() const override { return scaleY; }
    float GetInvScaleX() const { return invScaleX; }
    float GetInvScaleY() const { return invScaleY; }
    int GetScreenWidth() const { return screenWidth; }
    int GetScreenHeight() const { return screenHeight; }
    int GetMouseX() const { return mouseX; }
    int GetMouseY() const { return mouseY; }
    CFont* GetUIFont() const { return uiFont; }
    float GetPulseAlpha() const { return pulseIpol.value[0]; }
    float GetEffectAngle() const { return effectAngle; }
    // The aspect ratio of the background effects' perspective.
    float GetEffectAspect() const;

    // UI objects (UIObject.cpp): the list links them, owns none and ticks each once per
    // frame before the windows draw. AddUIObject refuses null and an object already in a
    // list; RemoveUIObject answers null for an object not in the list.
    bool AddUIObject(CUIObject* object);
    CUIObject* RemoveUIObject(CUIObject* object);
    void RemoveAllUIObjects();
    bool HasUIObject(const CUIObject* object) const;
    int GetUIObjectCount() const { return uiObjects.GetCount(); }
    void TickUIObjects(float seconds);
    // Screen-space 2D mode, unless a UI object draw is open already.
    void BeginUIObjectsDraw();
    void EndUIObjectsDraw();
    bool IsUIObjectDrawOpen() const { return uiObjectDrawOpen != 0; }
    // Draws the object whether or not a draw is open; null does nothing.
    void DrawUIObject(CUIObject* object);

    // ---- Drawing (UIDraw.cpp), in UI coordinates unless said otherwise ----
    int ToScreenX(int x) const { return int(float(x) * scaleX); }
    int ToScreenY(int y) const { return int(float(y) * scaleY); }

    void SetColor(const float colour[4], bool pulse);
    void SetLineWidth(float width);
    // Blending on (source alpha, one minus source alpha, add) or off.
    void SetBlend(bool on);
    // The scissor box of r until EndClip; texts drawn meanwhile skip what it hides.
    void BeginClip(const rect& r);
    void EndClip();
    // While a clip is set, true when text whose cell starts at UI row y cannot show.
    bool IsTextRowBelowClip(int y) const
    {
        return clipping && textClip.IsBelow(float(ToScreenY(y)));
    }
    void DrawLine(const point& a, const point& b, bool convert);
    void DrawRect(const rect& r, bool filled);
    void DrawTriangle(const point& a, const point& b, const point& c, bool filled);
    void DrawPartialDisc(const point& centre, float radius, float startAngle, float endAngle,
                         int slices, bool filled);
    void DrawDisc(const point& centre, float radius, int slices, bool filled);
    void DrawRoundRect(const rect& r, int radius, bool filled);

    // Texts: the formatting forms keep TEXT_BUFFER - 1 characters; the literal forms draw
    // the text as it is (a "%" is shown).
    void PrintText(int x, int y, const float colour[4], const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    void PrintTextScaled(int x, int y, float scaleXText, float scaleYText, const float colour[4],
                         const char* format, ...) __attribute__((format(printf, 7, 8)));
    void PrintTextFont(int x, int y, float scaleXText, float scaleYText, const float colour[4],
                       CFont* font, const char* format, ...) __attribute__((format(printf, 8, 9)));
    void DrawText(int x, int y, float scaleXText, float scaleYText, const float colour[4],
                  const char* text);
    void DrawTextFont(int x, int y, float scaleXText, float scaleYText, const float colour[4],
                      CFont* font, const char* text);
    void GetCharCellSize(float scaleXText, float scaleYText, int* width, int* height) const;
    int GetCharAdvance(float scale) const { return int(float(FONT_ADVANCE) * scale); }

    // Textures.
    void DrawQuad(const rect& r);
    void DrawTexture(const rect& r, CTexture* texture, const float colour[4], bool blend);
    void DrawTextureWhite(const rect& r, CTexture* texture, bool blend);
    void DrawTextureColor(const rect& r, CTexture* texture, const float colour[4]);
    void DrawBorderBox(const rect& r, int kind, bool openTop);
    void DrawBackgroundBox(const rect& r, bool translucent, CTexture* texture);
    void DrawArrowTexture(const rect& r, int direction, bool rollOver);
    void DrawEffect(int kind, const rect& r, CTexture* texture);
    // The material view draws nothing yet.
    void DrawMaterialObject(const rect&, CMaterial*, const char*) {}

    // The textured style.
    bool SetStyleTexture(int slot, const char* name);
    CTexture* GetStyleTexture(int slot) const;
    void ReleaseStyleTextures();
    bool SetTexturedUIStyle(bool on);
    bool IsTexturedUIStyle() const { return texturedStyle != 0; }
    void SetBlendTexturedBoxes(bool on) { blendTexturedBoxes = on; }
    bool GetBlendTexturedBoxes() const { return blendTexturedBoxes != 0; }

    // Sounds.
    bool SetSound(int slot, const char* name);
    CAudioSource* GetSound(int slot) const;
    void ReleaseSounds();
    bool PlaySound(int slot);
    // How often the slot's sound was asked for, whether or not one was set.
    int GetSoundRequests(int slot) const
    {
        return slot >= 0 && slot < UISND_COUNT ? soundRequests[slot] : 0;
    }

    // The named setters and players the scripts and controls call.
    bool SetBorderBoxTexture(const char* n) { return SetStyleTexture(UITEX_BorderBox, n); }
    bool SetBorderBoxRollOverTexture(const char* n)
    {
        return SetStyleTexture(UITEX_BorderBoxRollOver, n);
    }
    bool SetBackgroundBoxTexture(const char* n) { return SetStyleTexture(UITEX_BackgroundBox, n); }
    bool SetBackgroundBoxTransTexture(const char* n)
    {
        return SetStyleTexture(UITEX_BackgroundBoxTrans, n);
    }
    bool PlayButtonClickSound() { return PlaySound(UISND_ButtonClick); }
    bool PlayButtonRollOverSound() { return PlaySound(UISND_ButtonRollOver); }
    bool PlayCheckboxClickSound() { return PlaySound(UISND_CheckboxClick); }
    bool PlayDisabledClickSound() { return PlaySound(UISND_DisabledClick); }
    bool PlayArrowClickSound() { return PlaySound(UISND_ArrowClick); }
    bool PlayListBoxSelChangeSound() { return PlaySound(UISND_ListBoxSelChange); }

private:
    // The top-level windows at this moment, first to last.
    std::vector<CWindow*> Snapshot() const;
    void UpdateHover();
    void ChangeFocusToHover();
    void ConvertMouse(int x, int y);
    void BindForQuad(CTexture* texture);
    void QuadCorners(const rect& r, int extra, int* x0, int* y0, int* x1, int* y1) const;
    void NineSlice(const rect& r, CTexture* texture, bool openTop);
    void DrawFontText(int x, int y, float sx, float sy, const float colour[4], CFont* font,
                      const char* text);

    int baseWidth = BASE_WIDTH;
    int baseHeight = BASE_HEIGHT;
    int screenWidth = BASE_WIDTH;
    int screenHeight = BASE_HEIGHT;
    int mouseX = 0;
    int mouseY = 0;
    uint8_t texturedStyle = 0;
    uint8_t blendTexturedBoxes = 1;
    uint8_t uiObjectDrawOpen = 0;
    // The clip of BeginClip in screen pixels, within the viewport.
    uint8_t clipping = 0;
    FontClip textClip;
    CWindow* focusedWindow = nullptr;
    CWindow* hoverWindow = nullptr;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float invScaleX = 1.0f;
    float invScaleY = 1.0f;
    CList windows;
    // Counts the changes of the top-level windows (added, removed, brought to the front,
    // destroyed).
    uint32_t windowChanges = 0;
    CList uiObjects;
    GLUquadric* quadric = nullptr;
    CFont* uiFont = nullptr;
    CTexture* styleTextures[UITEX_COUNT] = {};
    CAudioSource* sounds[UISND_COUNT] = {};
    int soundRequests[UISND_COUNT] = {};
    CIpol pulseIpol;
    float effectAngle = 0.0f;
};

extern CUIManager* g_UIManager;
