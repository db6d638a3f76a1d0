// CStaticText: the window's text as a label, on one line centred vertically or wrapped
// into lines that fit its width (a line feed, a carriage return or the two characters
// backslash and n break a line); it reports clicks left of where a scroll bar would be.
// CStaticBitmap: a picture, the background texture drawn over the rectangle.
#pragma once

#include "ui/Window.h"

#include <string>

class CStaticText : public CWindow
{
public:
    CStaticText();
    ~CStaticText() override;

    void ArrangeChildren() override;
    bool OnInput(const UIInputEvent& event) override;
    void Draw(float frameTime) override;

    void SetMultiLine(bool on) { multiLine = on; }
    bool IsMultiLine() const { return multiLine != 0; }
    // The next wrapped line of at most maxChars characters from *position, which moves
    // past it; false when there is none (single-line text, no text, maxChars <= 0 or the
    // end reached).
    bool GetNextLine(int* position, int maxChars, std::string* line) const;

    uint8_t multiLine = 0;

private:
    // GetNextLine with the text's length known.
    bool NextLine(int length, int* position, int maxChars, std::string* line) const;
};

class CStaticBitmap : public CWindow
{
public:
    CStaticBitmap();
    ~CStaticBitmap() override;

    void Draw(float frameTime) override;
};
