// CSlideable: a window holding an integer position inside a range, with a unit and a
// block increment. CScrollBar is the bar windows enable along an edge and lists scroll
// their lines with: two arrow buttons, a track and a draggable thumb (CScrollBarSlider).
// It counts in lines: the owner sets totalItems and visibleItems and the range, and the
// position is the first visible line. A scroll bar owns its three parts (their parent is
// the bar) and is created hidden.
#pragma once

#include "ui/Button.h"

class CSlideable : public CWindow
{
public:
    ~CSlideable() override;

    virtual void BeginDrag() { dragStartPos = pos; }

    // Both keep min <= pos <= max whenever min <= max, then arrange the children.
    void SetPos(int p);
    void SetRange(int newMin, int newMax);
    int GetMin() const { return min; }
    int GetMax() const { return max; }
    int GetPos() const { return pos; }
    void SetUnitIncrement(int n) { unitIncrement = n; }
    int GetUnitIncrement() const { return unitIncrement; }
    void SetBlockIncrement(int n) { blockIncrement = n; }
    int GetBlockIncrement() const { return blockIncrement; }

    int min = 0;
    int max = 0;
    int pos = 0;
    int unitIncrement = 1;
    int blockIncrement = 10;
    int dragStartPos = 0;
};

class CScrollBarSlider;

class CScrollBar : public CSlideable
{
public:
    static constexpr int ARROW_SIZE = 25;

    CScrollBar();
    ~CScrollBar() override;

    virtual void DragThumb(const point& start, const point& current);

    bool Create(CWindow* parentWindow, const rect& r, const char* name, int windowStyle) override;
    void Destroy() override;
    void Enable(bool enable) override;
    void ArrangeChildren() override;
    bool OnInput(const UIInputEvent& event) override;
    void SetBackgroundDrawType(int type) override;
    void SetBackgroundTextureObject(CTexture* texture) override;
    void Draw(float frameTime) override;

    void SetOrientation(int o);
    bool IsVertical() const { return orientation == 1; }
    void ScrollUnitForward() { ScrollForward(unitIncrement); }
    void ScrollUnitBack() { ScrollBack(unitIncrement); }
    void ScrollBlockForward() { ScrollForward(blockIncrement); }
    void ScrollBlockBack() { ScrollBack(blockIncrement); }
    float GetThumbLength() const;
    int GetThumbOffset() const;
    // The track between the arrows.
    rect GetTrackRect() const;

    int orientation = 1;
    CScrollBarButton* forwardButton = nullptr;
    CScrollBarButton* backButton = nullptr;
    CScrollBarSlider* thumb = nullptr;
    int totalItems = 0;
    int visibleItems = 0;

private:
    void ScrollForward(int step);
    void ScrollBack(int step);
    // The thumb placed along the track by the position.
    void PlaceThumb();
    void DestroyParts();
};

class CScrollBarSlider : public CButton
{
public:
    ~CScrollBarSlider() override;

    bool OnInput(const UIInputEvent& event) override;
    void Draw(float frameTime) override;

    uint8_t dragging = 0;
    point dragStart;
};
