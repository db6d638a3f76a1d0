// CSlider: a horizontal slider whose thumb (CSliderButton, drawn as a disc) scripts drag
// or move with presses on the track. The slider owns its thumb. An empty range or a
// width of 10 or less leaves the thumb at the track's left end and makes drags do
// nothing.
#pragma once

#include "ui/ScrollBar.h"

class CSliderButton;

class CSlider : public CSlideable
{
public:
    static constexpr int THUMB_SIZE = 14;

    CSlider();
    ~CSlider() override;

    virtual void DragThumb(const point& start, const point& current);

    bool Create(CWindow* parentWindow, const rect& r, const char* name, int windowStyle) override;
    void Destroy() override;
    void Enable(bool enable) override;
    void ArrangeChildren() override;
    bool OnInput(const UIInputEvent& event) override;
    void Draw(float frameTime) override;

    rect GetTrackRect() const;

    CSliderButton* thumb = nullptr;
};

class CSliderButton : public CButton
{
public:
    ~CSliderButton() override;

    bool OnInput(const UIInputEvent& event) override;
    void Draw(float frameTime) override;

    uint8_t dragging = 0;
    point dragStart;

private:
    CSlider* Slider() const;
};
