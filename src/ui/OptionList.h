// COptionList: a one-line chooser showing the selected entry between a left and a right
// arrow that step the selection. It keeps the list box's entries and selection but has no
// scroll bar unless a script enables one, and keeps entries in the order added.
#pragma once

#include "ui/Button.h"
#include "ui/ListBox.h"

class COptionListButton : public CArrowButton
{
public:
    ~COptionListButton() override;

protected:
    // Right steps to the next entry, left to the previous one.
    void OnArrowPressed() override;
};

class COptionList : public CListBox
{
public:
    COptionList();
    ~COptionList() override;

    bool Create(CWindow* parentWindow, const rect& r, const char* name, int windowStyle) override;
    void Destroy() override;
    void Enable(bool enable) override;
    void SetBackgroundDrawType(int type) override;
    void SetBackgroundTextureObject(CTexture* texture) override;
    void ArrangeChildren() override;
    bool OnInput(const UIInputEvent& event) override;
    void Draw(float frameTime) override;

    void SelectNext();
    void SelectPrev();

    COptionListButton* nextButton = nullptr;
    COptionListButton* prevButton = nullptr;

private:
    void DestroyButtons();
};
