// CEditField: a one-line text entry. A click focuses it; typed characters go in at the
// caret, Backspace and Delete remove, the arrows, Home and End move the caret, and every
// edit reports WCMD_CONTENT_CHANGED with the text. Shift is read from the key events
// with the US layout's table. A field holds at most MAX_TEXT characters, in one buffer of
// that size made with its first text, so that typing moves only the text after the caret.
#pragma once

#include "ui/Window.h"

#include <string>

class CEditField : public CWindow
{
public:
    static constexpr int MAX_TEXT = 1023;

    CEditField();
    ~CEditField() override;

    void SetFocused(bool focus) override;
    // A longer text is cut to MAX_TEXT characters.
    int SetWndText(const char* text) override;
    bool OnInput(const UIInputEvent& event) override;
    void Draw(float frameTime) override;

    bool IsEmpty() const { return !wndText || !wndText[0]; }
    void SetCaretPosition(int position) { caretPos = position; }
    int GetCaretPosition() const { return caretPos; }
    // The text before and after the caret; a caret beyond the end is moved back to it.
    std::string GetTextBeforeCaret();
    std::string GetTextAfterCaret();
    void InsertChar(int code);
    void DeleteBeforeCaret();
    void DeleteAtCaret();
    // How far the text is moved left so that the caret stays inside innerWidth pixels.
    int GetScrollOffset(int innerWidth, int advance);

    int caretPos = 0;
    uint8_t shiftDown = 0;

private:
    int Length() const;
    int ClampedCaret();

    // The text's length while it has one.
    int length = 0;
};
