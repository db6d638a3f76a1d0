// CListBox: text entries one per line with a vertical scroll bar at the right edge and at
// most one selected entry. Entries stay in the order added or are kept sorted by text,
// case ignored. Clicks select, the wheel scrolls, and Up, Down, Page Up and Page Down move
// the selection while the list is focused.
#pragma once

#include "common/List.h"
#include "ui/Window.h"

#include <set>

enum
{
    SORT_None = 0,
    SORT_Ascending = 1,
    SORT_Descending = 2,
};

class CListBox : public CWindow
{
public:
    static constexpr int BAR_WIDTH = 25;

    CListBox();
    ~CListBox() override;

    bool Create(CWindow* parentWindow, const rect& r, const char* name, int windowStyle) override;
    void Destroy() override;
    void ArrangeChildren() override;
    bool OnInput(const UIInputEvent& event) override;
    void Draw(float frameTime) override;

    void AddString(const char* text);
    void RemoveStringAt(int index);
    void RemoveAllStrings();
    int NumberOfStrings() const { return entryCount; }
    int NumberOfVisStrings() const;
    // The entry's text, or null for an index out of range.
    const char* GetStringAt(int index) const;
    CStrNode* Select(int index, bool on);
    void SelectString(const char* text, bool on);
    int GetSelectedIndex() const { return selectedIndex; }
    const char* GetSelectedString() const { return GetStringAt(selectedIndex); }
    // Another mode than none, ascending or descending is stored and adds at the end.
    void SetSort(int mode);
    int GetSort() const { return sortMode; }
    int GetLineHeight() const;
    int GetIndexAtPoint(const point& p) const;

    float selectedTextColor[4] = {1.0f, 0.8f, 0.0f, 1.0f};
    int entryCount = 0;
    int selectedIndex = -1;
    CList entries;
    int sortMode = SORT_Ascending;

protected:
    CStrNode* EntryAt(int index) const;
    int FirstShown() const;
    // The list area, left of the scroll bar.
    rect ListArea() const;
    void UpdateScrollBar();
    // Links an unlinked entry among the entries before stop (null: all of them) by the
    // rule of the sort mode.
    void Place(CStrNode* entry, CNode* stop);

private:
    // Ascending or descending by text, case ignored.
    struct TextOrder
    {
        int mode;
        bool operator()(const CStrNode* a, const CStrNode* b) const;
    };
    // Whether `sorted` holds the entries in list order under the sort mode, made from the
    // list when it is sorted by it; false when it is not.
    bool SortedReady();
    void ForgetSorted();

    // The entries in list order (equal texts in their order) while the list is sorted
    // by sortedMode, so that a sorted add finds the place Place would in logarithmic time.
    std::multiset<CStrNode*, TextOrder> sorted{TextOrder{SORT_None}};
    int sortedMode = SORT_None;
};
