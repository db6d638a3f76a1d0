/*
 * Shows commands as rows with a caption and one or two key columns, kept in named groups inside a
 * scrolling list. The list owns its groups and each group owns its rows; rowCount counts group
 * captions and binding rows alike and sets the scroll range. LayOutRows turns the scroll position
 * into slots while drawing, so a click is tested against the places given by the last layout. A
 * click marks a key column, GetSelectedBindItem finds the marked row, and UpdateKeyBindingsText
 * reads the key names from g_Input again and clears the marks.
 */
#include "ui/UIControlsBind.h"

#include "common/Input.h"
#include "common/Messages.h"
#include "ui/ScrollBar.h"
#include "ui/UIManager.h"

#include <cctype>
#include <cstring>
#include <new>

namespace
{
const char* const SOURCE = "UIControlsBind";
const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
const char* const kSelectedText = "???";

// Taking the array by reference makes sizeof(to) the full buffer size; with a plain pointer it
// would be the size of the pointer.
void StoreKeyText(char (&to)[CUIControlsBindItem::KEY_TEXT_SIZE], const char* text)
{
    if (!text)
        text = "";
    // strncpy writes no terminator when the text fills the room it is given, so the last byte is
    // kept free and set by hand. A longer key name is cut.
    std::strncpy(to, text, sizeof(to) - 1);
    to[sizeof(to) - 1] = '\0';
}

// The left x of a text of len characters in a column, by the text alignment.
int AlignedX(int alignment, int x, int width, int len, int cw, int adv)
{
    if (alignment == TEXTALIGN_Left)
        return x + 25;
    // The last character's cell ends 5 pixels before the column's right edge. With x 100, width
    // 200, 4 characters, cw 10 and adv 8, the text starts at 261 and ends at 295.
    if (alignment == TEXTALIGN_Right)
        return x + width - cw - 5 - (len - 1) * adv;
    // Characters start adv apart and the last one takes a full cell, so the text is (len - 1) *
    // adv + cw wide. With the same numbers that is 34, and the centred text starts at 100 + 100 -
    // 17 = 183.
    return x + width / 2 - ((len - 1) * adv + cw) / 2;
}

// A text placed in a column as captions are, clipped to the column.
void DrawColumnText(CUIManager* ui, const rect& column, int alignment, float scale,
                    const float* colour, const char* text)
{
    if (!text)
        return;
    // The cell size places the text within the column, while the advance is the step from one
    // character to the next; AlignedX needs both.
    int cw = 0, ch = 0;
    ui->GetCharCellSize(scale, scale, &cw, &ch);
    const int adv = ui->GetCharAdvance(scale);
    const int len = int(std::strlen(text));
    const int x = AlignedX(alignment, column.pos.x, column.size.x, len, cw, adv);
    const int y = column.pos.y + (column.size.y - ch) / 2;
    // A text wider than its column is cut at the column's edge instead of running into the
    // neighbouring one. The clip has to be closed again before returning, since the caller goes on
    // drawing with the same manager.
    ui->BeginClip(column);
    ui->DrawText(x, y, scale, scale, colour, text);
    ui->EndClip();
}

rect Rect(int x, int y, int w, int h)
{
    rect r;
    r.pos = point(x, y);
    r.size = point(w, h);
    return r;
}
} // namespace

// ---- Binding row ------------------------------------------------------------------------

CUIControlsBindItem::CUIControlsBindItem() = default;

CUIControlsBindItem::~CUIControlsBindItem() = default;

void CUIControlsBindItem::SetKey1Text(const char* text)
{
    StoreKeyText(key1Text, text);
}

void CUIControlsBindItem::SetKey2Text(const char* text)
{
    StoreKeyText(key2Text, text);
}

// Returns 1 or 2 for the key column under the point and 0 for the caption or a place outside the
// row. It works from wndRect, so the answer is as recent as the last rect the row was given.
int CUIControlsBindItem::KeyColumnAt(const point& p) const
{
    const int x = wndRect.pos.x, y = wndRect.pos.y;
    const int width = wndRect.size.x, height = wndRect.size.y;
    // separatorPos is a percentage of the row's width. With width 400 and separatorPos 50 the keys
    // start 206 pixels in and share 194 pixels, 97 for each of two columns.
    const int lw = separatorPos * width / 100;
    const int kx = x + lw + 6, kw = width - lw - 6;
    if (!bindTwoKey)
        return Rect(kx, y, kw, height).IsInRect(p) ? 1 : 0;
    if (Rect(kx, y, kw / 2, height).IsInRect(p))
        return 1;
    if (Rect(kx + kw / 2, y, kw / 2, height).IsInRect(p))
        return 2;
    return 0;
}

bool CUIControlsBindItem::OnInput(const UIInputEvent& event)
{
    // The position comes as two pointers, so an event without one must leave before they are read.
    // A hidden or disabled row also leaves here, with its roll-over and selection unchanged.
    if (!visible || !enabled || !event.a || !event.b)
        return false;
    const point p(*event.a, *event.b);
    switch (event.type)
    {
    case UIEVENT_MOUSE_MOVE:
        // Moving off the key columns stores 0, which removes the highlight without a separate
        // leave event.
        rollOverKey = KeyColumnAt(p);
        break;
    case UIEVENT_LBUTTON_DOWN:
    case UIEVENT_MBUTTON_DOWN:
    case UIEVENT_RBUTTON_DOWN:
        // A click beside the key columns clears this row's selection as well.
        selectedKey = KeyColumnAt(p);
        // The sound is tied to a hit on a key column; a click that merely clears the selection
        // stays silent.
        if (selectedKey != 0 && g_UIManager)
            g_UIManager->PlayListBoxSelChangeSound();
        break;
    default:
        break;
    }
    // Every visible row sees every event.
    return false;
}

// Draws one key column with its marking. Selection wins over roll-over, and roll-over shows just
// while nothing in the row is selected. The caller must have checked g_UIManager, as it is used
// here without a test.
void CUIControlsBindItem::DrawKeyColumn(const rect& column, int key, const char* text,
                                        const float* colour)
{
    CUIManager* ui = g_UIManager;
    // The box stays inside the column by 2 pixels at the left, right and top and 1 at the bottom:
    // a 97 by 20 column gets a 93 by 17 box.
    const rect box = Rect(column.pos.x + 2, column.pos.y + 2, column.size.x - 4, column.size.y - 3);
    const float* captionColour = enabled ? textColor : disabledColor;
    if (bindTwoKey)
    {
        if (selectedKey == key)
        {
            // This replaces the local pointer alone; the stored key name stays and shows again
            // once the selection is cleared.
            text = kSelectedText;
            ui->SetLineWidth(2.0f);
            // The filled box comes first, then its outline in the foreground colour, and the text
            // last of all, so that neither covers what follows.
            ui->SetColor(backgroundColor, false);
            ui->DrawRect(box, true);
            ui->SetColor(foregroundColor, false);
            ui->DrawRect(box, false);
        }
        else if (selectedKey == 0 && rollOverKey == key)
        {
            ui->SetLineWidth(2.0f);
            ui->SetColor(inFocusColor, false);
            ui->DrawRoundRect(box, 2, false);
        }
    }
    else if (selectedKey == key)
    {
        // With a single key column the selection is shown by a border and no fill; border kind 0
        // marks selection and kind 1 roll-over.
        text = kSelectedText;
        ui->SetColor(captionColour, false);
        DrawBorder(box, 0, false);
    }
    else if (selectedKey == 0 && rollOverKey == key)
    {
        ui->SetColor(captionColour, false);
        DrawBorder(box, 1, false);
    }
    DrawColumnText(ui, column, textAlignment, textScale, colour, text);
}

void CUIControlsBindItem::Draw(float)
{
    CUIManager* ui = g_UIManager;
    if (!ui)
        return;
    const int x = wndRect.pos.x, y = wndRect.pos.y;
    const int width = wndRect.size.x, height = wndRect.size.y;
    // c is the caption's width, and the keys begin 6 pixels after it. With width 400 and
    // separatorPos 30, c is 117, the keys start at 123 and have 277 pixels; two columns get 138
    // each and the odd pixel stays empty.
    const int c = int(float(width) * float(separatorPos) / 100.0f) - 3;
    const float* captionColour = enabled ? textColor : disabledColor;
    // 1. The caption column.
    DrawColumnText(ui, Rect(x, y, c, height), textAlignment, textScale, captionColour, wndText);
    // 2-4. The key columns.
    const int x1 = x + c + 6, w1 = width - c - 6;
    if (bindTwoKey)
    {
        // The first of two keys is white on an enabled row, while the second takes the caption's
        // colour.
        DrawKeyColumn(Rect(x1, y, w1 / 2, height), 1, key1Text, enabled ? kWhite : disabledColor);
        DrawKeyColumn(Rect(x1 + w1 / 2, y, w1 / 2, height), 2, key2Text, captionColour);
    }
    else
        DrawKeyColumn(Rect(x1, y, w1, height), 1, key1Text, captionColour);
    // 5.
    ui->SetColor(kWhite, false);
    // Colour and line width belong to the shared manager, so they are put back to white and 1 for
    // whatever is drawn next.
    ui->SetLineWidth(1.0f);
}

// ---- Group ----------------------------------------------------------------------------

CUIControlsBindGroup::CUIControlsBindGroup()
{
    SetTextColor(1.0f, 0.8f, 0.0f, 1.0f);
    backgroundDrawType = BDT_Transparent;
}

CUIControlsBindGroup::~CUIControlsBindGroup()
{
    // After Destroy the list is already empty and this does nothing; it matters for a group
    // deleted without Destroy.
    FreeItems();
}

void CUIControlsBindGroup::FreeItems()
{
    // Taking the head off the list before deleting it means the loop does not read a link from a
    // freed row.
    while (CNode* n = items.RemHead())
    {
        auto* item = static_cast<CUIControlsBindItem*>(n);
        item->SetContainer(nullptr);
        item->Destroy();
        delete item;
    }
}

void CUIControlsBindGroup::Destroy()
{
    FreeItems();
    CWindow::Destroy();
}

void CUIControlsBindGroup::Show(bool show)
{
    // Hiding a group hides its rows, but showing it leaves them hidden, because LayOutRows decides
    // for each row whether it has a slot.
    if (!show)
        for (CNode* n = items.GetHead(); n; n = n->GetNext())
            static_cast<CWindow*>(n)->Show(false);
    CWindow::Show(show);
}

void CUIControlsBindGroup::Enable(bool enable)
{
    for (CNode* n = items.GetHead(); n; n = n->GetNext())
        static_cast<CWindow*>(n)->Enable(enable);
    CWindow::Enable(enable);
}

void CUIControlsBindGroup::ArrangeChildren()
{
    for (CNode* n = items.GetHead(); n; n = n->GetNext())
    {
        auto* item = static_cast<CWindow*>(n);
        // The rows share the group's rect for now; LayOutRows gives those in view a slot of their
        // own.
        item->SetWndRect(wndRect);
        item->ArrangeChildren();
    }
}

// A null name gives null, which AddBindItem relies on when no relative row is named.
CUIControlsBindItem* CUIControlsBindGroup::FindItem(const char* name) const
{
    if (!name)
        return nullptr;
    for (CNode* n = items.GetHead(); n; n = n->GetNext())
        if (static_cast<CWindow*>(n)->IsWindowName(name))
            return static_cast<CUIControlsBindItem*>(n);
    return nullptr;
}

// Names are unique within one group, so the same command name may stand in two groups. The list's
// rowCount is not touched here; AddBindItem raises it once this returns true.
bool CUIControlsBindGroup::AddItem(const char* name, const char* caption, int mode,
                                   CUIControlsBindItem* relative, int separator, bool twoKey)
{
    // 1.
    if (!name || FindItem(name))
        return false;
    // 2.
    auto* item = NewHeldWindow<CUIControlsBindItem>();
    if (!item)
    {
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return false;
    }
    // 3.
    item->Create(this, wndRect, name, style);
    // The text scale, separator and column mode are copied into the row at this point, so later
    // changes must be passed on to existing rows, as the list's setters do.
    item->SetWndText(caption);
    item->SetTextScale(textScale);
    item->SetTextColor(0.87f, 0.85f, 0.7f, 1.0f);
    item->separatorPos = separator;
    item->bindTwoKey = twoKey;
    // A new row has no slot yet. Hidden, it neither draws nor takes clicks on the group's rect
    // before LayOutRows has placed it.
    item->Show(false);
    // 4.
    if (mode == BindItemInsert_Head)
        items.AddHead(item);
    else if (mode == BindItemInsert_Before && relative)
        item->InsertBefore(relative);
    else if (mode == BindItemInsert_After && relative)
        item->InsertAfter(relative);
    else
        items.AddTail(item);
    // Linking has four outcomes: head, before, after or tail. Before and After without a relative
    // row fall through to the tail, so the row is in the list by now whatever the mode was.
    item->SetContainer(this);
    return true;
}

bool CUIControlsBindGroup::RemoveItem(const char* name)
{
    CUIControlsBindItem* item = FindItem(name);
    if (!item)
        return false;
    // The row leaves the list before it is deleted, so no neighbour keeps a link to it. The caller
    // has to lower rowCount, as RemoveBindItem does.
    item->Remove();
    item->SetContainer(nullptr);
    item->Destroy();
    delete item;
    return true;
}

void CUIControlsBindGroup::Draw(float)
{
    CUIManager* ui = g_UIManager;
    if (!ui)
        return;
    DrawBackground(wndRect);
    if (style & WNDSTYLE_BORDER)
    {
        ui->SetColor(enabled ? foregroundColor : disabledColor, false);
        DrawBorder(wndRect, enabled ? 0 : 3, false);
    }
    ui->SetLineWidth(1.0f);
    // The caption is aligned across the group's whole rect, since a group row has no key columns.
    DrawColumnText(ui, wndRect, textAlignment, textScale, enabled ? textColor : disabledColor,
                   wndText);
    ui->SetColor(kWhite, false);
    ui->SetLineWidth(1.0f);
}

// ---- Editor ---------------------------------------------------------------------------

CUIControlsBind::CUIControlsBind() = default;

CUIControlsBind::~CUIControlsBind()
{
    FreeGroups();
}

void CUIControlsBind::FreeGroups()
{
    while (CNode* n = groups.RemHead())
    {
        auto* group = static_cast<CUIControlsBindGroup*>(n);
        group->SetContainer(nullptr);
        group->Destroy();
        delete group;
    }
    // The count is reset here in one go, without the scroll bar update that single removals make.
    rowCount = 0;
}

bool CUIControlsBind::Create(CWindow* parentWindow, const rect& r, const char* name,
                             int windowStyle)
{
    CWindow::Create(parentWindow, r, name, windowStyle);
    ScrollBarEnable(SCROLLBAR_VERT, true);
    ScrollBarShow(SCROLLBAR_VERT, true);
    // Integer division counts whole rows, so a row that would fit just in part at the bottom gets
    // no slot.
    visibleRows = wndRect.size.y / ROW_STEP;
    return true;
}

void CUIControlsBind::Destroy()
{
    FreeGroups();
    CWindow::Destroy();
}

void CUIControlsBind::Show(bool show)
{
    CWindow::Show(show);
    // Showing the list does not show the groups; the next LayOutRows brings back those in view.
    if (!show)
        for (CNode* n = groups.GetHead(); n; n = n->GetNext())
            static_cast<CWindow*>(n)->Show(false);
}

void CUIControlsBind::Enable(bool enable)
{
    for (CNode* n = groups.GetHead(); n; n = n->GetNext())
        static_cast<CWindow*>(n)->Enable(enable);
    CWindow::Enable(enable);
}

void CUIControlsBind::ArrangeChildren()
{
    // The row count follows the new height even when there is no scroll bar to move.
    visibleRows = wndRect.size.y / ROW_STEP;
    if (!vertScrollBar)
        return;
    vertScrollBar->SetWndRect(
        Rect(wndRect.pos.x + wndRect.size.x - BAR_WIDTH, wndRect.pos.y, BAR_WIDTH, wndRect.size.y));
    vertScrollBar->ArrangeChildren();
}

void CUIControlsBind::SetTextScale(float scale)
{
    CWindow::SetTextScale(scale);
    for (CNode* g = groups.GetHead(); g; g = g->GetNext())
    {
        auto* group = static_cast<CUIControlsBindGroup*>(g);
        group->SetTextScale(scale);
        // Rows hold their own scale, so they are reached one by one through the group's list.
        for (CNode* n = group->items.GetHead(); n; n = n->GetNext())
            static_cast<CWindow*>(n)->SetTextScale(scale);
    }
}

void CUIControlsBind::UpdateScrollBar()
{
    if (!vertScrollBar)
        return;
    // The range is the number of rows that do not fit. With 30 rows and 12 visible it runs from 0
    // to 18, and position 18 puts rows 18 to 29 in the 12 slots. When everything fits it is 0 to
    // 0.
    const int range = rowCount - visibleRows;
    vertScrollBar->SetRange(0, range > 0 ? range : 0);
    vertScrollBar->totalItems = rowCount;
    vertScrollBar->visibleItems = visibleRows;
}

CUIControlsBindGroup* CUIControlsBind::FindGroup(const char* name) const
{
    if (!name)
        return nullptr;
    for (CNode* n = groups.GetHead(); n; n = n->GetNext())
        if (static_cast<CWindow*>(n)->IsWindowName(name))
            return static_cast<CUIControlsBindGroup*>(n);
    return nullptr;
}

bool CUIControlsBind::AddBindGroup(const char* name, const char* caption)
{
    if (!name || FindGroup(name))
        return false;
    auto* group = NewHeldWindow<CUIControlsBindGroup>();
    if (!group)
    {
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return false;
    }
    // This rect is provisional; LayOutRows replaces it once the group gets a slot.
    group->Create(this, Rect(wndRect.pos.x + 1, wndRect.pos.y, wndRect.size.x - BAR_WIDTH, 20),
                  name, style);
    group->SetWndText(caption);
    group->SetTextScale(textScale);
    // This replaces the text colour set in the group's constructor.
    group->SetTextColor(1.0f, 0.9f, 0.5f, 1.0f);
    groups.AddTail(group);
    group->SetContainer(this);
    // The group's own caption takes a row in the list, even while the group is empty.
    rowCount += 1;
    UpdateScrollBar();
    return true;
}

void CUIControlsBind::RemoveBindGroup(const char* name)
{
    CUIControlsBindGroup* group = FindGroup(name);
    if (!group)
        return;
    // The rows must be counted before Destroy empties the group. Removing a group with 4 rows
    // takes 5 off: the rows and the caption.
    rowCount -= group->GetItemCount() + 1;
    UpdateScrollBar();
    // From here on name must not be used: RemoveAllItems passes the group's own window name, which
    // may go with it.
    group->Destroy();
    group->Remove();
    group->SetContainer(nullptr);
    delete group;
}

void CUIControlsBind::RemoveAllItems()
{
    // Group names are unique and not null, so the lookup by name finds this first group again and
    // each pass removes one.
    while (CWindow* first = GetFirstGroup())
        RemoveBindGroup(first->GetWindowName());
}

void CUIControlsBind::SetBindGroupText(const char* name, const char* caption)
{
    if (CUIControlsBindGroup* group = FindGroup(name))
        group->SetWndText(caption);
}

bool CUIControlsBind::AddBindItem(const char* groupName, const char* name, const char* caption,
                                  int mode, const char* relativeName)
{
    CUIControlsBindGroup* group = FindGroup(groupName);
    if (!group)
        return false;
    // The relative row is looked up in the same group, so the new row cannot be linked into
    // another group's list. An unknown relative name gives null and the row goes to the tail,
    // unless the mode asks for the head.
    if (!group->AddItem(name, caption, mode, group->FindItem(relativeName), separatorPos,
                        bindTwoKey != 0))
        return false;
    rowCount += 1;
    UpdateScrollBar();
    return true;
}

void CUIControlsBind::RemoveBindItem(const char* groupName, const char* name)
{
    CUIControlsBindGroup* group = FindGroup(groupName);
    // RemoveItem reports whether a row really went; without that test an unknown name would still
    // lower rowCount.
    if (!group || !group->RemoveItem(name))
        return;
    rowCount -= 1;
    UpdateScrollBar();
}

void CUIControlsBind::SetBindItemText(const char* groupName, const char* name, const char* caption)
{
    if (CUIControlsBindItem* item = GetBindItem(groupName, name))
        item->SetWndText(caption);
}

CUIControlsBindItem* CUIControlsBind::GetBindItem(const char* groupName, const char* name) const
{
    CUIControlsBindGroup* group = FindGroup(groupName);
    return group ? group->FindItem(name) : nullptr;
}

// Searches in display order, hidden rows included, and returns the first with a selected key, or
// null.
CUIControlsBindItem* CUIControlsBind::GetSelectedBindItem() const
{
    for (CNode* g = groups.GetHead(); g; g = g->GetNext())
        for (CNode* n = static_cast<CUIControlsBindGroup*>(g)->items.GetHead(); n; n = n->GetNext())
            if (static_cast<CUIControlsBindItem*>(n)->selectedKey != 0)
                return static_cast<CUIControlsBindItem*>(n);
    return nullptr;
}

void CUIControlsBind::SetSeparatorLinePos(int pos)
{
    // The position is a percentage, so 130 becomes 100 and -5 becomes 0. The clamped value is what
    // the rows receive, and rows added later take it from separatorPos.
    separatorPos = pos < 0 ? 0 : pos > 100 ? 100 : pos;
    for (CNode* g = groups.GetHead(); g; g = g->GetNext())
        for (CNode* n = static_cast<CUIControlsBindGroup*>(g)->items.GetHead(); n; n = n->GetNext())
            static_cast<CUIControlsBindItem*>(n)->separatorPos = separatorPos;
}

void CUIControlsBind::SetBindTwoKey(bool on)
{
    // bindTwoKey is compared as a truth value, so an unchanged mode returns without walking the
    // rows.
    if (on == (bindTwoKey != 0))
        return;
    bindTwoKey = on;
    for (CNode* g = groups.GetHead(); g; g = g->GetNext())
        for (CNode* n = static_cast<CUIControlsBindGroup*>(g)->items.GetHead(); n; n = n->GetNext())
            static_cast<CUIControlsBindItem*>(n)->bindTwoKey = on;
}

void CUIControlsBind::UpdateKeyBindingsText()
{
    for (CNode* g = groups.GetHead(); g; g = g->GetNext())
        for (CNode* n = static_cast<CUIControlsBindGroup*>(g)->items.GetHead(); n; n = n->GetNext())
        {
            auto* item = static_cast<CUIControlsBindItem*>(n);
            // Reading the names again also ends a pending selection, so the column shows a key
            // name once more.
            item->selectedKey = 0;
            char name[CInput::KEY_NAME_SIZE] = {};
            // A row's window name is the command to look up. When no key is found the text is
            // emptied, so that a key bound earlier does not stay on display.
            if (g_Input && g_Input->GetKeyNameForCommand(item->GetWindowName(), name))
            {
                // toupper is defined for unsigned char values and EOF; a negative char passed
                // directly would be undefined behaviour, hence the cast.
                for (char* c = name; *c; ++c)
                    *c = char(std::toupper(static_cast<unsigned char>(*c)));
                item->SetKey1Text(name);
            }
            else
                item->SetKey1Text("");
        }
}

bool CUIControlsBind::OnInput(const UIInputEvent& event)
{
    if (!visible || !enabled)
        return false;
    // The wheel scrolls while the list has focus, and the event counts as handled even without a
    // scroll bar. Without focus it goes on to the rows and the bar like other events.
    if (event.type == UIEVENT_WHEELUP_UP && focused)
    {
        if (vertScrollBar)
            vertScrollBar->ScrollUnitBack();
        return true;
    }
    if (event.type == UIEVENT_WHEELDOWN_UP && focused)
    {
        if (vertScrollBar)
            vertScrollBar->ScrollUnitForward();
        return true;
    }
    // The groups' and rows' answers do not stop the event.
    for (CNode* g = groups.GetHead(); g; g = g->GetNext())
    {
        auto* group = static_cast<CUIControlsBindGroup*>(g);
        group->OnInput(event);
        for (CNode* n = group->items.GetHead(); n; n = n->GetNext())
            static_cast<CWindow*>(n)->OnInput(event);
    }
    // The bar comes last and its answer alone is returned, so a click on a row is reported as not
    // handled.
    return vertScrollBar && vertScrollBar->OnInput(event);
}

rect CUIControlsBind::SlotRect(int slot) const
{
    // Slots start 1 pixel inside the top left corner and follow ROW_STEP apart. Their width ends
    // 27 pixels before the window's right edge, leaving room for the scroll bar.
    return Rect(wndRect.pos.x + 1, wndRect.pos.y + 1 + ROW_STEP * slot, wndRect.size.x - 28,
                ROW_HEIGHT);
}

// Rows are counted in display order, groups and binding rows alike; those above the scroll
// position are hidden, the next ones take the slots in turn. Every row that gets no slot
// is hidden too, also once the slots are used up, so that no row keeps a place from an
// earlier frame where it is no longer drawn (it would still take clicks there).
void CUIControlsBind::LayOutRows(bool draw, float frameTime)
{
    CUIManager* ui = draw ? g_UIManager : nullptr;
    // Without a scroll bar the list stays at the top.
    const int scroll = vertScrollBar ? vertScrollBar->GetPos() : 0;
    // k counts rows passed and slot counts places given out. With position 2, 3 visible rows,
    // group A holding a1 and a2 and group B holding b1, A and a1 are hidden, and a2, B and b1 take
    // slots 0, 1 and 2.
    int k = 0, slot = 0;
    for (CNode* g = groups.GetHead(); g; g = g->GetNext())
    {
        auto* group = static_cast<CUIControlsBindGroup*>(g);
        // Hiding a group hides its rows too, so this has to run before the loop that shows them. A
        // row can be in view while its group's caption is scrolled off above.
        if (slot >= visibleRows || k < scroll)
            group->Show(false);
        else
        {
            group->Show(true);
            group->SetWndRect(SlotRect(slot++));
            if (draw)
                group->DrawIfVisible(frameTime);
        }
        // k advances for hidden rows as well, since the scroll position counts rows from the top
        // of the list and not slots.
        ++k;
        bool placed = false;
        for (CNode* n = group->items.GetHead(); n; n = n->GetNext())
        {
            auto* item = static_cast<CWindow*>(n);
            if (slot >= visibleRows || k < scroll)
                item->Show(false);
            else
            {
                item->Show(true);
                item->SetWndRect(SlotRect(slot++));
                placed = true;
            }
            ++k;
        }
        // A group with no row in a slot has nothing more to draw. With draw false the pass ends
        // here, having set just rects and visibility.
        if (!draw || !placed)
            continue;
        if (ui)
        {
            ui->SetColor(enabled ? foregroundColor : disabledColor, false);
            ui->SetLineWidth(2.0f);
        }
        for (CNode* n = group->items.GetHead(); n; n = n->GetNext())
            static_cast<CWindow*>(n)->DrawIfVisible(frameTime);
    }
}

void CUIControlsBind::Draw(float frameTime)
{
    CUIManager* ui = g_UIManager;
    if (!ui)
        return;
    // 1.
    const rect area =
        Rect(wndRect.pos.x, wndRect.pos.y, wndRect.size.x - BAR_WIDTH, wndRect.size.y);
    // The background and border stop short of the scroll bar's strip, which the bar draws itself.
    DrawBackground(area);
    if (style & WNDSTYLE_BORDER)
    {
        ui->SetColor(enabled ? foregroundColor : disabledColor, false);
        DrawBorder(area, enabled ? 0 : 3, false);
    }
    // 2.
    if (vertScrollBar)
        vertScrollBar->DrawIfVisible(frameTime);
    // 3-4.
    ui->BeginClip(
        Rect(wndRect.pos.x + 1, wndRect.pos.y + 1, wndRect.size.x - 26, wndRect.size.y - 1));
    // Layout runs on each draw, so a scroll, an added row or a removed one shows without a
    // separate layout call. Captions open clips of their own inside this one, so each BeginClip
    // needs its EndClip.
    LayOutRows(true, frameTime);
    // 5.
    ui->EndClip();
    // The clip is closed and the shared colour and line width are put back, so the next window
    // starts from a known state.
    ui->SetColor(kWhite, false);
    ui->SetLineWidth(1.0f);
}
