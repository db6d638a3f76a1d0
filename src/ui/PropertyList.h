// CPropertyList: the two-column property sheet of the editor's object panels and the
// game's option screens. It holds named head items (collapsible section captions), each
// holding named sub items, one per property: a label left of the separator, the value
// right of it, and an editor window shown over the value column while a row is edited.
// Vector, colour and rotation items expand into one extra row per component.
//
// Rows are 20 pixels high and follow each other every 21 pixels; the vertical scroll bar
// counts rows and its position is the first row shown. `totalRows` is the count handed
// to the bar: it follows head items being added, removed, expanded or collapsed and sub
// items being expanded or collapsed, not sub items being added or removed. The list lays
// its items out while drawing (LayoutRows), so an item's rectangle is where it was last
// drawn.
//
// Ownership: the list owns its head items, a head item its sub items, a sub item its
// editor; each destroys and deletes what it owns. Editors are also top-level windows of
// the UI manager (so that they take the focus and the keys as any window does) and leave
// its list when their sub item goes. The list's button-click names are copies, cleared
// when the item they name goes. Main thread only.
#pragma once

#include "shared/vector.h"
#include "ui/Button.h"

#include <string>

class CPropertyList;
class CPropertyListHeadItem;
class CPropertyListSubItem;

// Item types of sub items.
enum
{
    ITEM_NoSet = 0,
    ITEM_Text = 1,
    ITEM_Bool = 2,
    ITEM_Int = 3,
    ITEM_Float = 4,
    ITEM_Vector2 = 5,
    ITEM_Vector3 = 6,
    ITEM_Vector4 = 7,
    ITEM_Color = 8,
    ITEM_Rotation = 9,
    ITEM_Options = 10,
    ITEM_Button = 11,
};

// The "EDIT" button of an ITEM_Button sub item; its parent is that sub item.
class CPropertyListButton : public CButton
{
public:
    CPropertyListButton();
    ~CPropertyListButton() override;

    bool OnInput(const UIInputEvent& event) override;
};

class CPropertyListSubItem : public CWindow
{
public:
    static constexpr int ROW_HEIGHT = 20;
    static constexpr int ROW_STEP = 21;
    // stringValue keeps 255 characters and its terminator; longer texts keep their start.
    static constexpr int VALUE_SIZE = 256;
    static constexpr int MAX_ROWS = 5;

    CPropertyListSubItem();
    ~CPropertyListSubItem() override;

    bool Create(CWindow* parentWindow, const rect& r, const char* name, int windowStyle) override;
    void Destroy() override;
    void Show(bool show) override;
    void Enable(bool enable) override;
    void ArrangeChildren() override;
    bool OnInput(const UIInputEvent& event) override;
    void Draw(float frameTime) override;

    void SetValueNumber(int value) { intValue = value; }
    int GetValueNumber() const { return intValue; }
    void SetValueFloat(float value) { floatValue = value; }
    float GetValueFloat() const { return floatValue; }
    void SetValueString(const char* text);
    const char* GetValueString() const { return stringValue; }
    void SetValueVector(const vector4& v);
    vector4 GetValueVector() const;
    void AddOptionString(const char* text);

    void SetExpanded(bool expand);
    // Writes what the editor holds into the value of editedRow.
    void CommitEdit();
    // CommitEdit, then no row edited and the editor hidden.
    void EndEdit();

    // The value text of a row as the item shows it (row 0 the whole value).
    std::string GetValueText(int row) const;
    // The component label of rows 1 to 4 ("" for row 0 or a type without components).
    const char* GetRowLabel(int row) const;
    int GetShownRows() const { return expanded ? rowCount : 1; }
    int GetSeparatorX() const { return separatorLinePos * wndRect.size.x / 100; }
    // The list the item belongs to through its head item; null for an item made apart.
    CPropertyList* GetList() const;
    CWindow* GetEditor() const { return editor; }
    int GetItemType() const { return itemType; }
    void SetItemType(int type) { itemType = type; }

    // "True"/"False" or "Yes"/"No" in the current language, else in English.
    static const char* BoolText(bool value, bool yesNo);
    // The whole part of a float in int range (NaN as 0), as "%i" shows it.
    static int WholePart(float value);

    // The head item that holds the item, set by the head item as it adds it; an item a
    // script made on its own has none and belongs to no list.
    CPropertyListHeadItem* headItem = nullptr;
    int itemType = ITEM_NoSet;
    int separatorLinePos = 40;
    CWindow* editor = nullptr;
    int editedRow = -1;
    uint8_t expanded = 0;
    int rowCount = 1;
    rect clipRect;
    int intValue = 0;
    float floatValue = 0.0f;
    char stringValue[VALUE_SIZE] = {};
    float vectorValue[4] = {};

private:
    bool RowAt(const point& p, int* row) const;
    void LoadEditor(int row);
    void PlaceEditor(int row);
    void ReleaseEditor();
    bool EditsRowZero() const;
    bool BoolAsYesNo() const;
};

class CPropertyListHeadItem : public CButton
{
public:
    CPropertyListHeadItem();
    ~CPropertyListHeadItem() override;

    void Destroy() override;
    void Show(bool show) override;
    void Enable(bool enable) override;
    void ArrangeChildren() override;
    bool OnInput(const UIInputEvent& event) override;
    void Draw(float frameTime) override;

    void SetExpanded(bool expand);
    CPropertyListSubItem* FindSubItem(const char* name) const;
    bool AddSubItem(const char* name, const char* text, int type, int separator);
    void RemoveSubItem(const char* name);
    bool HasSubItem(const CPropertyListSubItem* item) const;
    // Rows of the sub items (each its shown rows).
    int CountSubRows() const;
    CPropertyList* GetList() const;
    const CList& GetSubItems() const { return subItems; }

    // The list, set by the list as it adds the head item.
    CPropertyList* list = nullptr;
    CList subItems;
    uint8_t expanded = 0;
    uint8_t alwaysExpanded = 0;

private:
    void DeleteSubItems();
};

class CPropertyList : public CWindow
{
public:
    CPropertyList();
    ~CPropertyList() override;

    bool Create(CWindow* parentWindow, const rect& r, const char* name, int windowStyle) override;
    void Destroy() override;
    void Show(bool show) override;
    void Enable(bool enable) override;
    void ArrangeChildren() override;
    bool OnInput(const UIInputEvent& event) override;
    void Draw(float frameTime) override;

    bool AddHeadItem(const char* name, const char* text);
    void RemoveHeadItem(const char* name);
    void SetHeadItemText(const char* name, const char* text);
    void SetHeadItemsAlwaysExpanded(bool on);
    bool AddSubItem(const char* headName, const char* name, const char* text, int type);
    void RemoveSubItem(const char* headName, const char* name);
    void SetSubItemText(const char* headName, const char* name, const char* text);
    CPropertyListSubItem* GetSubItem(const char* headName, const char* name) const;
    CPropertyListHeadItem* FindHeadItem(const char* name) const;
    void SetSeparatorLinePos(int percent);
    int GetSeparatorLinePos() const { return separatorLinePos; }
    void RemoveAllItems();

    void SetDrawSeparatorLine(bool on) { drawSeparatorLine = on; }
    bool GetDrawSeparatorLine() const { return drawSeparatorLine != 0; }
    void SetDrawBorders(bool on) { drawBorders = on; }
    bool GetDrawBorders() const { return drawBorders != 0; }
    void SetBoolAsYesNo(bool on) { boolAsYesNo = on; }
    bool IsBoolAsYesNo() const { return boolAsYesNo != 0; }
    // Null until an EDIT button was clicked, and again once its item went.
    const char* GetButtonClickHeadItemName() const;
    const char* GetButtonClickSubItemName() const;

    // Called by the items.
    void ToggleHeadItem(CPropertyListHeadItem* head);
    void OnSubItemClicked(CPropertyListSubItem* item);
    void OnButtonClicked(CPropertyListButton* button);
    // Shows, hides and places the items for the scroll position (the first part of Draw).
    void LayoutRows();

    int GetTotalRows() const { return totalRows; }
    int GetVisibleRows() const { return visibleRows; }
    int GetHeadItemCount() const { return headItems.GetCount(); }
    const CList& GetHeadItems() const { return headItems; }
    bool HasHeadItem(const CPropertyListHeadItem* head) const;
    // The click names stop naming the item (a head item takes its sub items with it).
    void ForgetClickedItem(const CWindow* item);

    uint8_t headItemsAlwaysExpanded = 0;
    uint8_t drawSeparatorLine = 1;
    uint8_t drawBorders = 1;
    uint8_t boolAsYesNo = 0;
    CList headItems;
    int totalRows = 0;
    int visibleRows = 0;
    int separatorLinePos = 40;

private:
    void UpdateScrollRange();
    // Every sub item but `keep` ends its edit.
    void EndEditsExcept(const CPropertyListSubItem* keep);
    void DeleteHeadItem(CPropertyListHeadItem* head);
    void WalkRows(bool draw, float frameTime);

    char buttonClickHeadItemName[NAME_SIZE] = {};
    char buttonClickSubItemName[NAME_SIZE] = {};
    const CWindow* buttonClickHeadItem = nullptr;
    const CWindow* buttonClickSubItem = nullptr;
};
