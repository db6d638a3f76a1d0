// CPanel: the plain container. It holds child windows in insertion order (the last added
// is drawn on top and asked first), places them relative to itself, draws them and hands
// them the input; it draws nothing of its own and never deletes a child. A window is in
// one list at a time: AddChildWindow refuses a window already linked anywhere. A panel
// that is destroyed or deleted unlinks its children and clears their container link.
#pragma once

#include "ui/Window.h"

class CFrameWindow;

class CPanel : public CWindow
{
public:
    CPanel();
    ~CPanel() override;

    // False for null, the panel itself or a window already in a list.
    virtual bool AddChildWindow(CWindow* window);
    // Unlinks the window when it is a child; anything else changes nothing.
    virtual void RemoveChildWindow(CWindow* window);
    bool IsChild(const CWindow* window) const;
    int GetChildCount() const { return children.GetCount(); }
    CWindow* GetChildAt(int index) const;

    void Destroy() override;
    void Show(bool show) override;
    void Enable(bool enable) override;
    CWindow* WindowFromPoint(const point& p) override;
    void ArrangeChildren() override;
    bool OnInput(const UIInputEvent& event) override;
    CWindow* FindChildByName(const char* name) override;
    void Draw(float frameTime) override;

    // The frame window whose client this panel is (CFrameWindow::SetClientWindow); a
    // panel freed first takes itself out of its frame.
    CFrameWindow* clientOf = nullptr;

protected:
    void UnlinkChildren(bool destroy);

    CList children;
};
