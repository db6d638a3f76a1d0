#include "ui/Panel.h"

#include <vector>

CPanel::CPanel() = default;

CPanel::~CPanel()
{
    UnlinkChildren(false);
}

void CPanel::UnlinkChildren(bool destroy)
{
    while (CNode* n = children.RemHead())
    {
        CWindow* child = static_cast<CWindow*>(n);
        child->SetContainer(nullptr);
        if (destroy)
            child->Destroy();
    }
}

bool CPanel::AddChildWindow(CWindow* window)
{
    if (!window || window == this || window->IsLinked())
        return false;
    // A panel put into its own descendant would make a loop of containers.
    if (IsInside(window))
        return false;
    children.AddTail(window);
    window->SetContainer(this);
    return true;
}

bool CPanel::IsChild(const CWindow* window) const
{
    for (CNode* n = children.GetHead(); n; n = n->GetNext())
        if (n == window)
            return true;
    return false;
}

void CPanel::RemoveChildWindow(CWindow* window)
{
    if (!window || !IsChild(window))
        return;
    window->Remove();
    window->SetContainer(nullptr);
}

CWindow* CPanel::GetChildAt(int index) const
{
    int i = 0;
    for (CNode* n = children.GetHead(); n; n = n->GetNext(), ++i)
        if (i == index)
            return static_cast<CWindow*>(n);
    return nullptr;
}

void CPanel::Destroy()
{
    UnlinkChildren(true);
    CWindow::Destroy();
}

void CPanel::Show(bool show)
{
    for (CNode* n = children.GetHead(); n; n = n->GetNext())
        static_cast<CWindow*>(n)->Show(show);
    CWindow::Show(show);
}

void CPanel::Enable(bool enable)
{
    for (CNode* n = children.GetHead(); n; n = n->GetNext())
        static_cast<CWindow*>(n)->Enable(enable);
    CWindow::Enable(enable);
}

void CPanel::Draw(float frameTime)
{
    for (CNode* n = children.GetHead(); n; n = n->GetNext())
        static_cast<CWindow*>(n)->DrawIfVisible(frameTime);
}

bool CPanel::OnInput(const UIInputEvent& event)
{
    if (!visible || !enabled)
        return false;
    // A child's events reach scripts that may remove, delete or add windows (this panel
    // too): the children are taken before asking, and each is asked only while it is
    // still a child, found by address in the list.
    std::vector<CWindow*> order;
    for (CNode* n = children.GetTail(); n; n = n->GetPrev())
        order.push_back(static_cast<CWindow*>(n));
    for (CWindow* child : order)
        if (IsChild(child) && child->OnInput(event))
            return true;
    return false;
}

CWindow* CPanel::FindChildByName(const char* name)
{
    if (IsWindowName(name))
        return this;
    for (CNode* n = children.GetHead(); n; n = n->GetNext())
        if (CWindow* found = static_cast<CWindow*>(n)->FindChildByName(name))
            return found;
    return nullptr;
}

CWindow* CPanel::WindowFromPoint(const point& p)
{
    if (!wndRect.IsInRect(p))
        return nullptr;
    for (CNode* n = children.GetTail(); n; n = n->GetPrev())
        if (CWindow* found = static_cast<CWindow*>(n)->WindowFromPoint(p))
            return found;
    return this;
}

void CPanel::ArrangeChildren()
{
    for (CNode* n = children.GetHead(); n; n = n->GetNext())
    {
        CWindow* child = static_cast<CWindow*>(n);
        rect r = child->GetWndRect();
        r.pos.x = UICoord(0LL + r.pos.x + wndRect.pos.x);
        r.pos.y = UICoord(0LL + r.pos.y + wndRect.pos.y);
        child->SetWndRect(r);
        child->ArrangeChildren();
    }
}
