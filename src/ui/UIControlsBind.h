// CUIControlsBind: the key-binding editor, a scrolling table of named groups, each a
// caption row followed by its binding rows. A binding row (CUIControlsBindItem) stands
// for one engine command, named by the row's name: its caption on the left, one or two
// key columns on the right with the names of the keys bound to it. A click on a key
// column selects that column (the row shows "???" there); the control reads no keys
// itself: scripts read the selection, capture and bind the key with the Core functions
// and refresh the texts (UpdateKeyBindingsText asks CInput for each row's key).
//
// Rows are 20 high and 21 apart; slot s of the table is (x + 1, y + 1 + 21 s,
// width - 28, 20). The rows are laid out while drawing: the vertical scroll bar's
// position is the number of rows scrolled off the top, the rows that fall into the
// slots are shown and placed, every other row is hidden, so only the rows on screen see
// input.
//
// Ownership: the editor owns its groups, a group its rows; Destroy and the destructors
// delete them. Scripts get the rows (GetBindItem, GetSelectedBindItem) but must not
// delete them. Main thread only.
#pragma once

#include "common/List.h"
#include "ui/Window.h"

// Where AddBindItem puts a new row among the rows of its group.
enum
{
    BindItemInsert_Tail = 0,
    BindItemInsert_Head = 1,
    BindItemInsert_Before = 2,
    BindItemInsert_After = 3,
};

class CUIControlsBindItem : public CWindow
{
public:
    static constexpr int KEY_TEXT_SIZE = 64;

    CUIControlsBindItem();
    ~CUIControlsBindItem() override;

    bool OnInput(const UIInputEvent& event) override;
    void Draw(float frameTime) override;

    // At most 63 characters are kept; null gives "".
    void SetKey1Text(const char* text);
    void SetKey2Text(const char* text);
    const char* GetKey1Text() const { return key1Text; }
    const char* GetKey2Text() const { return key2Text; }
    void UnSelect() { selectedKey = 0; }
    int GetSelectedKey() const { return selectedKey; }
    int GetRollOverKey() const { return rollOverKey; }
    // The key column under the point as input sees it: 1, 2 (two-key mode only) or 0.
    int KeyColumnAt(const point& p) const;

    int separatorPos = 40;
    uint8_t bindTwoKey = 0;
    int selectedKey = 0;
    int rollOverKey = 0;
    char key1Text[KEY_TEXT_SIZE] = {};
    char key2Text[KEY_TEXT_SIZE] = {};

private:
    void DrawKeyColumn(const rect& column, int key, const char* text, const float* colour);
};

class CUIControlsBindGroup : public CWindow
{
public:
    CUIControlsBindGroup();
    ~CUIControlsBindGroup() override;

    void Destroy() override;
    void Show(bool show) override;
    void Enable(bool enable) override;
    void ArrangeChildren() override;
    void Draw(float frameTime) override;

    // The row of that name, case ignored; null for none or no name.
    CUIControlsBindItem* FindItem(const char* name) const;
    // False for a name already used in the group. The new row is hidden until the
    // editor lays it out.
    bool AddItem(const char* name, const char* caption, int mode, CUIControlsBindItem* relative,
                 int separatorPos, bool bindTwoKey);
    // True when the row was there and is gone.
    bool RemoveItem(const char* name);
    int GetItemCount() const { return items.GetCount(); }
    CUIControlsBindItem* GetFirstItem() const
    {
        return static_cast<CUIControlsBindItem*>(items.GetHead());
    }

    CList items;

private:
    void FreeItems();
};

class CUIControlsBind : public CWindow
{
public:
    static constexpr int ROW_HEIGHT = 20;
    static constexpr int ROW_STEP = 21;
    static constexpr int BAR_WIDTH = 25;

    CUIControlsBind();
    ~CUIControlsBind() override;

    bool Create(CWindow* parentWindow, const rect& r, const char* name, int windowStyle) override;
    void Destroy() override;
    void Show(bool show) override;
    void Enable(bool enable) override;
    void ArrangeChildren() override;
    bool OnInput(const UIInputEvent& event) override;
    void SetTextScale(float scale) override;
    void Draw(float frameTime) override;

    bool AddBindGroup(const char* name, const char* caption);
    void RemoveBindGroup(const char* name);
    void SetBindGroupText(const char* name, const char* caption);
    bool AddBindItem(const char* groupName, const char* name, const char* caption, int mode,
                     const char* relativeName);
    void RemoveBindItem(const char* groupName, const char* name);
    void SetBindItemText(const char* groupName, const char* name, const char* caption);
    CUIControlsBindItem* GetBindItem(const char* groupName, const char* name) const;
    CUIControlsBindItem* GetSelectedBindItem() const;
    void SetSeparatorLinePos(int pos);
    int GetSeparatorLinePos() const { return separatorPos; }
    void SetBindTwoKey(bool on);
    bool GetBindTwoKey() const { return bindTwoKey != 0; }
    void RemoveAllItems();
    void UpdateKeyBindingsText();

    // The group of that name, case ignored; null for none or no name.
    CUIControlsBindGroup* FindGroup(const char* name) const;
    CUIControlsBindGroup* GetFirstGroup() const
    {
        return static_cast<CUIControlsBindGroup*>(groups.GetHead());
    }
    int GetRowCount() const { return rowCount; }
    int GetVisibleRows() const { return visibleRows; }
    // Slot s of the table.
    rect SlotRect(int slot) const;
    // Shows, hides and places the groups and rows for the scroll position; with draw set,
    // each placed group and its placed rows are drawn as they are laid out.
    void LayOutRows(bool draw, float frameTime);

    CList groups;
    int rowCount = 0;
    int visibleRows = 0;
    int separatorPos = 40;
    uint8_t bindTwoKey = 0;

private:
    void UpdateScrollBar();
    void FreeGroups();
};
