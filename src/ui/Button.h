// CButton: the push button and the base of every clickable part of the other controls.
// It keeps a three-valued visual state, raises UI events for the scripts and plays the
// manager's UI sounds. CCheckBox toggles on the press. CArrowButton is the shared
// behaviour of the arrow buttons that other controls own (they act on their owner once
// per press and raise no move events); CScrollBarButton is the scroll bar's.
//
// The button and the check box raise an event before the state change it reports, so
// that handlers see the state as it was (a press sets the pressed state first). Events
// may reach script code that deletes the control: after a handler did, nothing of the
// control is touched (Raise).
#pragma once

#include "ui/Window.h"

enum
{
    BS_Normal = 0,
    BS_Pressed = 1,
    BS_Rollover = 2,
};

class CButton : public CWindow
{
public:
    CButton();
    ~CButton() override;

    void Show(bool show) override;
    bool OnInput(const UIInputEvent& event) override;
    void Draw(float frameTime) override;

    void SetState(int s) { state = s; }
    int GetState() const { return state; }
    void SetPressedColor(float r, float g, float b, float a);
    const float* GetPressedColor() const { return pressedColor; }
    void SetRollOverColor(float r, float g, float b, float a);
    const float* GetRollOverColor() const { return rollOverColor; }

    int state = BS_Normal;
    float pressedColor[4] = {0.39f, 0.27f, 0.15f, 1.0f};
    float rollOverColor[4] = {1.0f, 0.8f, 0.0f, 1.0f};

protected:
    // The mouse point of a mouse event; false for other events.
    static bool MousePoint(const UIInputEvent& event, point* p);
    // Steps shared by the controls built on the button: false when the event stops here
    // (invisible or disabled, with the disabled click sound for a left press inside).
    bool AcceptsInput(const UIInputEvent& event, bool inside) const;
    // The colour of the button's state; the disabled colour first.
    const float* StateColor(const float* normal) const;
    // Raises the event; false when a handler deleted the control.
    bool Raise(int eventId);
    // The release inside: WCMD_RELEASED, then WCMD_CLICKED when the control was pressed;
    // false when a handler deleted the control.
    bool RaiseReleaseAndClick();
};

class CCheckBox : public CButton
{
public:
    CCheckBox();
    ~CCheckBox() override;

    bool OnInput(const UIInputEvent& event) override;
    void Draw(float frameTime) override;

    void SetChecked(bool on) { isChecked = on; }
    bool IsChecked() const { return isChecked != 0; }
    void SetCheckCircleColor(float r, float g, float b, float a);
    const float* GetCheckCircleColor() const { return checkCircleColor; }

    uint8_t isChecked = 0;
    float checkCircleColor[4] = {0.4f, 0.4f, 1.0f, 1.0f};
};

// The arrow buttons' input: a press acts on the owner once (OnArrowPressed) and raises
// WCMD_PRESSED, a release raises WCMD_CLICKED; no move events. Owners set the direction.
class CArrowButton : public CButton
{
public:
    ~CArrowButton() override;

    bool OnInput(const UIInputEvent& event) override;
    void Draw(float frameTime) override;

    int arrowDirection = ARROW_UP;

protected:
    // What a press does on the owner.
    virtual void OnArrowPressed() = 0;
    // The framed form of the tab row's arrows and the drop-down button: a border by state
    // (with WNDSTYLE_BORDER) and the arrow in the state's colour, never in roll-over form.
    void DrawFramed();
    // The tab panel's arrows are silent; the others play the roll-over and arrow sounds.
    virtual bool PlaysSounds() const { return true; }
};

class CScrollBarButton : public CArrowButton
{
public:
    ~CScrollBarButton() override;

protected:
    // Down or right scrolls a unit forward, up or left a unit back.
    void OnArrowPressed() override;
};
