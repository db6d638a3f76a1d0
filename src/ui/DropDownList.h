// CUIDropDownList: a closed box showing the selected entry, with a button that opens the
// list of all entries below it. While open, hovering moves the selection, a click on an
// entry chooses it and closes the list, a click elsewhere closes it and restores the
// selection from when it opened, and keys and the wheel work as in a list box.
#pragma once

#include "ui/Button.h"
#include "ui/ListBox.h"

class CUIDropDownListButton : public CArrowButton
{
public:
    CUIDropDownListButton() { arrowDirection = ARROW_DOWN; }
    ~CUIDropDownListButton() override;

    void Draw(float frameTime) override;

protected:
    // Opens or closes the owner's list.
    void OnArrowPressed() override;
};

class CUIDropDownList : public CListBox
{
public:
    CUIDropDownList();
    ~CUIDropDownList() override;

    bool Create(CWindow* parentWindow, const rect& r, const char* name, int windowStyle) override;
    void Destroy() override;
    void Enable(bool enable) override;
    void SetBackgroundDrawType(int type) override;
    void SetBackgroundTextureObject(CTexture* texture) override;
    void ArrangeChildren() override;
    bool OnInput(const UIInputEvent& event) override;
    void Draw(float frameTime) override;

    void ToggleList();
    bool IsOpen() const { return isOpen != 0; }
    void SetMaxListHeight(int height) { maxListHeight = height; }
    int GetMaxListHeight() const { return maxListHeight; }
    // Where the open list lies, below the box.
    rect GetListArea() const;

    CUIDropDownListButton* listButton = nullptr;
    uint8_t isOpen = 0;
    int maxListHeight = 100;
    int savedSelection = -1;

private:
    void DestroyButton();
    // The list box's measures and layout on the list area.
    void ArrangeOpenList();
};
