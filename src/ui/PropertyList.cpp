#include "ui/PropertyList.h"

#include "common/LngPackManager.h"
#include "common/Messages.h"
#include "ui/EditField.h"
#include "ui/OptionList.h"
#include "ui/ScrollBar.h"
#include "ui/UIManager.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace
{
const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
const char* const kSource = "..\\ui\\PropertyList";
// Value texts of single numbers ("in 64 characters") and of whole vectors.
constexpr int NUMBER_TEXT = 64;
constexpr int VALUE_TEXT = 256;

rect Rect(int x, int y, int w, int h)
{
    rect r;
    r.pos = point(x, y);
    r.size = point(w, h);
    return r;
}

// A decimal integer as atoi reads it, saturating where atoi would overflow.
int ReadInt(const char* text)
{
    if (!text)
        return 0;
    long v = std::strtol(text, nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return int(v);
}

// A decimal number as atof reads it, kept inside the float range.
float ReadFloat(const char* text)
{
    if (!text)
        return 0.0f;
    double v = std::strtod(text, nullptr);
    if (std::isfinite(v))
    {
        if (v > FLT_MAX)
            return FLT_MAX;
        if (v < -FLT_MAX)
            return -FLT_MAX;
    }
    return float(v);
}

// A name as the items store it (63 characters), so that a longer query finds its item.
struct StoredName
{
    explicit StoredName(const char* name)
    {
        std::snprintf(text, sizeof(text), "%s", name ? name : "");
    }
    char text[CWindow::NAME_SIZE];
};

void ShowIfHidden(CWindow* w)
{
    if (!w->IsVisible())
        w->Show(true);
}

void HideIfShown(CWindow* w)
{
    if (w->IsVisible())
        w->Show(false);
}
} // namespace

// ---- The EDIT button ----------------------------------------------------------------------

CPropertyListButton::CPropertyListButton()
{
    textScale = 0.9f;
}

CPropertyListButton::~CPropertyListButton() = default;

bool CPropertyListButton::OnInput(const UIInputEvent& event)
{
    if (!visible || !enabled)
        return false;
    point p;
    if (!MousePoint(event, &p))
        return false;
    const bool inside = wndRect.IsInRect(p);
    switch (event.type)
    {
    case UIEVENT_MOUSE_MOVE:
        if (!inside)
            state = BS_Normal;
        else if (state != BS_Pressed)
            state = BS_Rollover;
        return false;
    case UIEVENT_LBUTTON_DOWN:
        if (!inside)
            return false;
        state = BS_Pressed;
        SendUICmd(WCMD_PRESSED, nullptr);
        return true;
    case UIEVENT_LBUTTON_UP:
    {
        if (!inside)
            return false;
        const bool wasPressed = state == BS_Pressed;
        state = BS_Rollover;
        // A handler of the release may delete the button (with its item or list).
        CDeleteWatch watch(deletedFlag);
        SendUICmd(WCMD_RELEASED, nullptr);
        if (!wasPressed || watch.Gone())
            return false;
        if (auto* item = dynamic_cast<CPropertyListSubItem*>(parent))
            if (CPropertyList* list = item->GetList())
                list->OnButtonClicked(this);
        return false;
    }
    default:
        return false;
    }
}

// ---- Sub items ----------------------------------------------------------------------------

CPropertyListSubItem::CPropertyListSubItem()
{
    SetTextColor(0.87f, 0.85f, 0.7f, 1.0f);
    SetForegroundColor(0.4f, 0.4f, 0.3f, 1.0f);
    SetBackgroundColor(0.0f, 0.0f, 0.38f, 1.0f);
    textScale = 0.8f;
}

CPropertyListSubItem::~CPropertyListSubItem()
{
    if (CPropertyList* list = GetList())
        list->ForgetClickedItem(this);
    ReleaseEditor();
}

CPropertyList* CPropertyListSubItem::GetList() const
{
    return headItem ? headItem->GetList() : nullptr;
}

bool CPropertyListSubItem::BoolAsYesNo() const
{
    CPropertyList* list = GetList();
    return list && list->IsBoolAsYesNo();
}

const char* CPropertyListSubItem::BoolText(bool value, bool yesNo)
{
    const char* english = yesNo ? (value ? "Yes" : "No") : (value ? "True" : "False");
    if (g_LngPackManager)
    {
        const char* text = g_LngPackManager->GetString("UICommon", english);
        if (text && text[0])
            return text;
    }
    return english;
}

int CPropertyListSubItem::WholePart(float value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0f)
        return INT_MAX;
    if (value <= -2147483648.0f)
        return INT_MIN;
    return int(value);
}

bool CPropertyListSubItem::EditsRowZero() const
{
    return itemType != ITEM_NoSet && (itemType < ITEM_Vector2 || itemType > ITEM_Rotation);
}

void CPropertyListSubItem::ReleaseEditor()
{
    CWindow* e = editor;
    editor = nullptr;
    editedRow = -1;
    if (!e)
        return;
    if (g_UIManager)
        g_UIManager->RemoveWindow(e);
    e->Destroy();
    delete e;
}

bool CPropertyListSubItem::Create(CWindow* parentWindow, const rect& r, const char* name,
                                  int windowStyle)
{
    CWindow::Create(parentWindow, r, name, windowStyle);
    ReleaseEditor();
    rowCount = 1;
    CWindow* made = nullptr;
    switch (itemType)
    {
    case ITEM_Text:
    case ITEM_Int:
    case ITEM_Float:
    case ITEM_Vector2:
    case ITEM_Vector3:
    case ITEM_Vector4:
    case ITEM_Color:
    case ITEM_Rotation:
        made = NewHeldWindow<CEditField>();
        break;
    case ITEM_Bool:
    case ITEM_Options:
        made = NewHeldWindow<COptionList>();
        break;
    case ITEM_Button:
        if (auto* button = NewHeldWindow<CPropertyListButton>())
        {
            button->SetWndText("EDIT");
            made = button;
        }
        break;
    default:
        // ITEM_NoSet, and types this list does not know, show their text only.
        break;
    }
    if (itemType >= ITEM_Text && itemType <= ITEM_Button)
    {
        const int sep = GetSeparatorX();
        if (!made || !made->Create(this, Rect(r.pos.x + sep, r.pos.y, r.size.x - sep, ROW_HEIGHT),
                                   "Editable", windowStyle))
        {
            if (made)
            {
                made->Destroy();
                delete made;
            }
            return false;
        }
        made->SetTextColor(0.97f, 0.95f, 0.7f, 1.0f);
        made->Show(false);
        editor = made;
        if (g_UIManager)
            g_UIManager->AddWindow(made);
        if (itemType == ITEM_Bool)
        {
            auto* options = static_cast<COptionList*>(made);
            const bool yesNo = BoolAsYesNo();
            options->AddString(BoolText(false, yesNo));
            options->AddString(BoolText(true, yesNo));
            options->Select(0, true);
        }
    }
    switch (itemType)
    {
    case ITEM_Vector2:
        rowCount = 3;
        break;
    case ITEM_Vector3:
    case ITEM_Rotation:
        rowCount = 4;
        break;
    case ITEM_Vector4:
    case ITEM_Color:
        rowCount = 5;
        break;
    default:
        rowCount = 1;
        break;
    }
    return true;
}

void CPropertyListSubItem::Destroy()
{
    ReleaseEditor();
    CWindow::Destroy();
}

void CPropertyListSubItem::Show(bool show)
{
    if (!show)
        EndEdit();
    CWindow::Show(show);
}

void CPropertyListSubItem::Enable(bool enable)
{
    if (editor)
        editor->Enable(enable);
    CWindow::Enable(enable);
}

void CPropertyListSubItem::ArrangeChildren()
{
    if (!editor)
        return;
    const int sep = GetSeparatorX();
    editor->SetWndRect(Rect(wndRect.pos.x + sep, wndRect.pos.y, wndRect.size.x - sep, ROW_HEIGHT));
    editor->ArrangeChildren();
}

void CPropertyListSubItem::SetValueString(const char* text)
{
    std::snprintf(stringValue, sizeof(stringValue), "%s", text ? text : "");
}

void CPropertyListSubItem::SetValueVector(const vector4& v)
{
    vectorValue[0] = v.x;
    vectorValue[1] = v.y;
    vectorValue[2] = v.z;
    vectorValue[3] = v.w;
}

vector4 CPropertyListSubItem::GetValueVector() const
{
    return vector4(vectorValue[0], vectorValue[1], vectorValue[2], vectorValue[3]);
}

void CPropertyListSubItem::AddOptionString(const char* text)
{
    if (itemType != ITEM_Options || !text)
        return;
    if (auto* options = dynamic_cast<COptionList*>(editor))
        options->AddString(text);
}

void CPropertyListSubItem::SetExpanded(bool expand)
{
    if ((expanded != 0) == expand)
        return;
    if (rowCount < 2)
    {
        expanded = 0;
        return;
    }
    expanded = expand;
    wndRect.size.y = expand ? ROW_STEP * rowCount : ROW_HEIGHT;
}

void CPropertyListSubItem::CommitEdit()
{
    if (!editor || !editor->IsVisible() || editedRow < 0 || editedRow >= rowCount)
        return;
    const char* text = editor->GetWndText();
    if (editedRow == 0)
    {
        switch (itemType)
        {
        case ITEM_Text:
            SetValueString(text);
            break;
        case ITEM_Bool:
        case ITEM_Options:
            if (auto* options = dynamic_cast<COptionList*>(editor))
                intValue = options->GetSelectedIndex();
            break;
        case ITEM_Int:
            intValue = ReadInt(text);
            break;
        case ITEM_Float:
            floatValue = ReadFloat(text);
            break;
        default:
            break;
        }
        return;
    }
    float v = ReadFloat(text);
    if (itemType == ITEM_Color)
        v = !(v > 0.0f) ? 0.0f : v > 255.0f ? 255.0f : v;
    else if (itemType == ITEM_Rotation)
    {
        // Wrapped once only: 800 becomes 440.
        if (v < -360.0f)
            v += 360.0f;
        else if (v > 360.0f)
            v -= 360.0f;
    }
    vectorValue[editedRow - 1] = v;
}

void CPropertyListSubItem::EndEdit()
{
    CommitEdit();
    editedRow = -1;
    if (editor)
        editor->Show(false);
}

const char* CPropertyListSubItem::GetRowLabel(int row) const
{
    static const char* const kXYZW[] = {"X", "Y", "Z", "W"};
    static const char* const kRGBA[] = {"R", "G", "B", "A"};
    static const char* const kAngles[] = {"Pitch", "Yaw", "Roll", ""};
    if (row < 1 || row >= rowCount || row > 4)
        return "";
    if (itemType == ITEM_Color)
        return kRGBA[row - 1];
    if (itemType == ITEM_Rotation)
        return kAngles[row - 1];
    return kXYZW[row - 1];
}

std::string CPropertyListSubItem::GetValueText(int row) const
{
    char text[VALUE_TEXT];
    const float* v = vectorValue;
    if (row > 0)
    {
        if (row >= rowCount || row > 4)
            return std::string();
        const float c = v[row - 1];
        if (itemType == ITEM_Color)
            std::snprintf(text, NUMBER_TEXT, "%i", WholePart(c));
        else if (itemType == ITEM_Rotation)
            std::snprintf(text, NUMBER_TEXT, "%.1f", double(c));
        else
            std::snprintf(text, NUMBER_TEXT, "%.3f", double(c));
        return text;
    }
    switch (itemType)
    {
    case ITEM_NoSet:
    case ITEM_Text:
        return stringValue;
    case ITEM_Bool:
        return BoolText(intValue != 0, BoolAsYesNo());
    case ITEM_Int:
        std::snprintf(text, sizeof(text), "%i", intValue);
        break;
    case ITEM_Float:
        std::snprintf(text, sizeof(text), "%.3f", double(floatValue));
        break;
    case ITEM_Vector2:
        std::snprintf(text, sizeof(text), "(X=%.3f,Y=%.3f)", double(v[0]), double(v[1]));
        break;
    case ITEM_Vector3:
        std::snprintf(text, sizeof(text), "(X=%.3f,Y=%.3f,Z=%.3f)", double(v[0]), double(v[1]),
                      double(v[2]));
        break;
    case ITEM_Vector4:
        std::snprintf(text, sizeof(text), "(X=%.3f,Y=%.3f,Z=%.3f,W=%.3f)", double(v[0]),
                      double(v[1]), double(v[2]), double(v[3]));
        break;
    case ITEM_Color:
        std::snprintf(text, sizeof(text), "(R=%i,G=%i,B=%i,A=%i)", WholePart(v[0]), WholePart(v[1]),
                      WholePart(v[2]), WholePart(v[3]));
        break;
    case ITEM_Rotation:
        std::snprintf(text, sizeof(text), "(Pitch=%.1f,Yaw=%.1f,Roll=%.1f)", double(v[0]),
                      double(v[1]), double(v[2]));
        break;
    case ITEM_Options:
    {
        auto* options = dynamic_cast<COptionList*>(editor);
        const char* entry = options ? options->GetStringAt(intValue) : nullptr;
        return entry ? entry : "";
    }
    case ITEM_Button:
        return "EDIT";
    default:
        return std::string();
    }
    return text;
}

bool CPropertyListSubItem::RowAt(const point& p, int* row) const
{
    if (!wndRect.IsInRect(p))
        return false;
    const int rows = GetShownRows();
    for (int r = 0; r < rows; ++r)
    {
        const int top = wndRect.pos.y + ROW_STEP * r;
        if (p.y >= top && p.y <= top + ROW_HEIGHT)
        {
            *row = r;
            return true;
        }
    }
    return false;
}

void CPropertyListSubItem::LoadEditor(int row)
{
    char text[NUMBER_TEXT];
    if (row > 0)
    {
        editor->SetWndText(GetValueText(row).c_str());
        return;
    }
    auto* options = dynamic_cast<COptionList*>(editor);
    switch (itemType)
    {
    case ITEM_NoSet:
    case ITEM_Text:
        editor->SetWndText(stringValue);
        break;
    case ITEM_Bool:
        if (options)
            options->Select(intValue != 0 ? 1 : 0, true);
        break;
    case ITEM_Int:
        std::snprintf(text, sizeof(text), "%i", intValue);
        editor->SetWndText(text);
        break;
    case ITEM_Float:
        std::snprintf(text, sizeof(text), "%.3f", double(floatValue));
        editor->SetWndText(text);
        break;
    case ITEM_Options:
        // An index that names no entry selects none.
        if (options && !options->Select(intValue, true))
            options->selectedIndex = -1;
        break;
    default:
        break;
    }
}

void CPropertyListSubItem::PlaceEditor(int row)
{
    const int sep = GetSeparatorX();
    editor->SetWndRect(Rect(wndRect.pos.x + sep, wndRect.pos.y + ROW_STEP * row,
                            wndRect.size.x - sep, ROW_HEIGHT));
    editor->ArrangeChildren();
    // A script that emptied the manager's window list took the editor with it.
    if (g_UIManager && !editor->IsLinked())
        g_UIManager->AddWindow(editor);
    editor->Show(true);
    if (g_UIManager)
        g_UIManager->SetFocusedWindow(editor);
}

bool CPropertyListSubItem::OnInput(const UIInputEvent& event)
{
    if (!visible || !enabled || event.type != UIEVENT_LBUTTON_DOWN || !event.a || !event.b)
        return false;
    int row = 0;
    if (!RowAt(point(*event.a, *event.b), &row))
        return false;
    CPropertyList* list = GetList();
    if (editor)
    {
        if (editor->IsVisible() && editedRow != row && editedRow != -1)
            CommitEdit();
        if (row == 0 && !EditsRowZero())
        {
            editor->Show(false);
            editedRow = 0;
            if (list)
                list->OnSubItemClicked(this);
            return false;
        }
        if (row != editedRow)
            LoadEditor(row);
        PlaceEditor(row);
    }
    editedRow = row;
    if (list)
        list->OnSubItemClicked(this);
    // Never consumed: the other items and the scroll bar see the click too.
    return false;
}

void CPropertyListSubItem::Draw(float frameTime)
{
    CUIManager* ui = g_UIManager;
    if (!ui)
        return;
    CPropertyList* list = GetList();
    const bool borders = !list || list->GetDrawBorders();
    const bool separator = !list || list->GetDrawSeparatorLine();
    const int x = wndRect.pos.x, y = wndRect.pos.y, w = wndRect.size.x;
    const int sep = GetSeparatorX();
    const int clipTop = clipRect.pos.y, clipBottom = clipRect.pos.y + clipRect.size.y;
    int cw = 0, ch = 0;
    ui->GetCharCellSize(textScale, textScale, &cw, &ch);
    const float* colour = enabled ? textColor : disabledColor;
    for (int r = 0; r < GetShownRows(); ++r)
    {
        const int top = y + ROW_STEP * r;
        if (top + ROW_HEIGHT > clipBottom)
            break;
        if (top < clipTop)
            continue;
        const rect row = Rect(x, top, w, ROW_HEIGHT);
        DrawBackground(row);
        if (borders && (style & WNDSTYLE_BORDER))
        {
            ui->SetColor(enabled ? foregroundColor : disabledColor, false);
            DrawBorder(row, enabled ? 0 : 3, false);
        }
        if (separator)
            ui->DrawLine(point(x + sep, top + 2), point(x + sep, top + 18), true);
        const int textY = top + (ROW_HEIGHT - ch) / 2;
        ui->BeginClip(Rect(x, top, sep, ROW_HEIGHT));
        if (r == 0)
            ui->DrawText(x + 20, textY, textScale, textScale, colour, wndText);
        else
            ui->DrawText(x + 40, textY, textScale, textScale, colour, GetRowLabel(r));
        ui->EndClip();
        if (r == 0 && rowCount >= 2)
        {
            ui->SetColor(colour, false);
            ui->SetLineWidth(2.0f);
            ui->DrawLine(point(x + 6, y + 10), point(x + 14, y + 10), true);
            if (!expanded)
                ui->DrawLine(point(x + 10, y + 6), point(x + 10, y + 14), true);
            ui->SetLineWidth(1.0f);
        }
        const rect value = Rect(x + sep, top, w - sep, ROW_HEIGHT);
        if (editor && r == editedRow && (r != 0 || EditsRowZero()))
        {
            editor->SetWndRect(value);
            editor->ArrangeChildren();
            editor->DrawIfVisible(frameTime);
        }
        else
        {
            ui->BeginClip(value);
            ui->DrawText(x + sep + 5, textY, textScale, textScale, colour, GetValueText(r).c_str());
            ui->EndClip();
        }
    }
    ui->EndClip();
    ui->SetColor(kWhite, false);
    ui->SetLineWidth(1.0f);
}

// ---- Head items ---------------------------------------------------------------------------

CPropertyListHeadItem::CPropertyListHeadItem()
{
    SetTextColor(1.0f, 0.8f, 0.0f, 1.0f);
    SetForegroundColor(0.4f, 0.4f, 0.3f, 1.0f);
    SetBackgroundColor(0.0f, 0.0f, 0.3f, 1.0f);
    textAlignment = TEXTALIGN_Left;
}

CPropertyListHeadItem::~CPropertyListHeadItem()
{
    DeleteSubItems();
}

CPropertyList* CPropertyListHeadItem::GetList() const
{
    return list;
}

void CPropertyListHeadItem::DeleteSubItems()
{
    CPropertyList* list = GetList();
    while (CNode* n = subItems.RemHead())
    {
        auto* item = static_cast<CPropertyListSubItem*>(n);
        if (list)
            list->ForgetClickedItem(item);
        item->Destroy();
        delete item;
    }
}

void CPropertyListHeadItem::Destroy()
{
    DeleteSubItems();
    CWindow::Destroy();
}

void CPropertyListHeadItem::Show(bool show)
{
    if (!show)
    {
        CPropertyList* list = GetList();
        if (list && !list->IsVisible())
            SetExpanded(false);
    }
    CButton::Show(show);
}

void CPropertyListHeadItem::Enable(bool enable)
{
    for (CNode* n = subItems.GetHead(); n; n = n->GetNext())
        static_cast<CPropertyListSubItem*>(n)->Enable(enable);
    CWindow::Enable(enable);
}

void CPropertyListHeadItem::ArrangeChildren()
{
    for (CNode* n = subItems.GetHead(); n; n = n->GetNext())
        static_cast<CPropertyListSubItem*>(n)->ArrangeChildren();
}

bool CPropertyListHeadItem::OnInput(const UIInputEvent& event)
{
    if (!visible || !enabled)
        return false;
    point p;
    if (!MousePoint(event, &p))
        return false;
    const bool inside = wndRect.IsInRect(p);
    switch (event.type)
    {
    case UIEVENT_MOUSE_MOVE:
        if (!inside)
            state = BS_Normal;
        else if (!alwaysExpanded && state != BS_Pressed)
            state = BS_Rollover;
        return false;
    case UIEVENT_LBUTTON_DOWN:
        if (!inside)
            return false;
        if (alwaysExpanded)
            return true;
        state = BS_Pressed;
        if (CPropertyList* list = GetList())
            list->ToggleHeadItem(this);
        SendUICmd(WCMD_PRESSED, nullptr);
        return true;
    case UIEVENT_LBUTTON_UP:
        if (!inside || alwaysExpanded)
            return false;
        state = BS_Rollover;
        SendUICmd(WCMD_CLICKED, nullptr);
        return false;
    default:
        return false;
    }
}

void CPropertyListHeadItem::Draw(float)
{
    CUIManager* ui = g_UIManager;
    if (!ui)
        return;
    const rect& r = wndRect;
    DrawBackground(r);
    const float* colour = StateColor(textColor);
    if (style & WNDSTYLE_BORDER)
    {
        int kind = 0;
        const float* border = foregroundColor;
        if (!enabled)
            border = disabledColor, kind = 3;
        else if (state == BS_Rollover)
            border = rollOverColor, kind = 1;
        else if (state == BS_Pressed)
            border = pressedColor, kind = 2;
        ui->SetColor(border, false);
        DrawBorder(r, kind, false);
    }
    const int x = r.pos.x, y = r.pos.y;
    if (!alwaysExpanded)
    {
        ui->SetColor(colour, false);
        ui->SetLineWidth(2.0f);
        ui->DrawLine(point(x + 4, y + 9), point(x + 14, y + 9), true);
        if (!expanded)
            ui->DrawLine(point(x + 9, y + 4), point(x + 9, y + 14), true);
    }
    ui->BeginClip(r);
    if (wndText)
    {
        int cw = 0, ch = 0;
        ui->GetCharCellSize(1.0f, 1.0f, &cw, &ch);
        const int adv = ui->GetCharAdvance(1.0f);
        const int len = int(std::strlen(wndText));
        const int width = len > 0 ? (len - 1) * adv + cw : 0;
        int tx;
        if (textAlignment == TEXTALIGN_Left)
            tx = x + 25;
        else if (textAlignment == TEXTALIGN_Right)
            tx = x + r.size.x - 5 - width;
        else
            tx = x + r.size.x / 2 - width / 2;
        ui->DrawText(tx, y + (r.size.y - ch) / 2, 1.0f, 1.0f, colour, wndText);
    }
    ui->EndClip();
    ui->SetColor(kWhite, false);
    ui->SetLineWidth(1.0f);
}

void CPropertyListHeadItem::SetExpanded(bool expand)
{
    expanded = alwaysExpanded ? 1 : expand;
    for (CNode* n = subItems.GetHead(); n; n = n->GetNext())
    {
        auto* item = static_cast<CPropertyListSubItem*>(n);
        item->EndEdit();
        item->SetExpanded(false);
        item->Show(expanded != 0);
    }
}

CPropertyListSubItem* CPropertyListHeadItem::FindSubItem(const char* name) const
{
    if (!name)
        return nullptr;
    const StoredName stored(name);
    for (CNode* n = subItems.GetHead(); n; n = n->GetNext())
    {
        auto* item = static_cast<CPropertyListSubItem*>(n);
        if (item->IsWindowName(stored.text))
            return item;
    }
    return nullptr;
}

bool CPropertyListHeadItem::HasSubItem(const CPropertyListSubItem* item) const
{
    for (CNode* n = subItems.GetHead(); n; n = n->GetNext())
        if (n == item)
            return true;
    return false;
}

int CPropertyListHeadItem::CountSubRows() const
{
    int rows = 0;
    for (CNode* n = subItems.GetHead(); n; n = n->GetNext())
        rows += static_cast<CPropertyListSubItem*>(n)->GetShownRows();
    return rows;
}

bool CPropertyListHeadItem::AddSubItem(const char* name, const char* text, int type, int separator)
{
    if (!name || FindSubItem(name))
        return false;
    auto* item = NewHeldWindow<CPropertyListSubItem>();
    if (!item)
    {
        FatalError(FATAL_OUT_OF_MEMORY, kSource, __LINE__);
        return false;
    }
    item->headItem = this;
    item->SetItemType(type);
    item->separatorLinePos = separator;
    if (!item->Create(this, wndRect, name, style))
    {
        item->Destroy();
        delete item;
        return false;
    }
    item->SetWndText(text);
    item->ArrangeChildren();
    item->Show(false);
    subItems.AddTail(item);
    return true;
}

void CPropertyListHeadItem::RemoveSubItem(const char* name)
{
    CPropertyListSubItem* item = FindSubItem(name);
    if (!item)
        return;
    if (CPropertyList* list = GetList())
        list->ForgetClickedItem(item);
    item->Destroy();
    item->Remove();
    delete item;
}

// ---- The list -----------------------------------------------------------------------------

CPropertyList::CPropertyList() = default;

CPropertyList::~CPropertyList()
{
    while (CNode* n = headItems.RemHead())
    {
        auto* head = static_cast<CPropertyListHeadItem*>(n);
        ForgetClickedItem(head);
        head->Destroy();
        delete head;
    }
}

bool CPropertyList::Create(CWindow* parentWindow, const rect& r, const char* name, int windowStyle)
{
    CWindow::Create(parentWindow, r, name, windowStyle);
    ScrollBarEnable(SCROLLBAR_VERT, true);
    ScrollBarShow(SCROLLBAR_VERT, true);
    visibleRows = r.size.y / CPropertyListSubItem::ROW_STEP;
    UpdateScrollRange();
    return true;
}

void CPropertyList::Destroy()
{
    RemoveAllItems();
    CWindow::Destroy();
}

void CPropertyList::Show(bool show)
{
    CWindow::Show(show);
    if (show)
        return;
    for (CNode* n = headItems.GetHead(); n; n = n->GetNext())
        static_cast<CPropertyListHeadItem*>(n)->Show(false);
    totalRows = headItems.GetCount();
    UpdateScrollRange();
}

void CPropertyList::Enable(bool enable)
{
    for (CNode* n = headItems.GetHead(); n; n = n->GetNext())
        static_cast<CPropertyListHeadItem*>(n)->Enable(enable);
    CWindow::Enable(enable);
}

void CPropertyList::ArrangeChildren()
{
    const int x = wndRect.pos.x, y = wndRect.pos.y, w = wndRect.size.x, h = wndRect.size.y;
    visibleRows = h / CPropertyListSubItem::ROW_STEP;
    if (vertScrollBar)
    {
        vertScrollBar->SetWndRect(Rect(x + w - SCROLLBAR_SIZE, y, SCROLLBAR_SIZE, h));
        vertScrollBar->ArrangeChildren();
    }
    for (CNode* n = headItems.GetHead(); n; n = n->GetNext())
    {
        auto* head = static_cast<CPropertyListHeadItem*>(n);
        head->SetWndRect(Rect(x + 1, y, w - SCROLLBAR_SIZE, CPropertyListSubItem::ROW_HEIGHT));
        head->ArrangeChildren();
    }
    // The bar's range follows the new number of rows shown.
    UpdateScrollRange();
}

void CPropertyList::UpdateScrollRange()
{
    if (!vertScrollBar)
        return;
    const int range = totalRows - visibleRows;
    vertScrollBar->SetRange(0, range > 0 ? range : 0);
    vertScrollBar->totalItems = totalRows;
    vertScrollBar->visibleItems = visibleRows;
}

bool CPropertyList::HasHeadItem(const CPropertyListHeadItem* head) const
{
    for (CNode* n = headItems.GetHead(); n; n = n->GetNext())
        if (n == head)
            return true;
    return false;
}

CPropertyListHeadItem* CPropertyList::FindHeadItem(const char* name) const
{
    if (!name)
        return nullptr;
    const StoredName stored(name);
    for (CNode* n = headItems.GetHead(); n; n = n->GetNext())
    {
        auto* head = static_cast<CPropertyListHeadItem*>(n);
        if (head->IsWindowName(stored.text))
            return head;
    }
    return nullptr;
}

bool CPropertyList::AddHeadItem(const char* name, const char* text)
{
    if (!name || FindHeadItem(name))
        return false;
    auto* head = NewHeldWindow<CPropertyListHeadItem>();
    if (!head)
    {
        FatalError(FATAL_OUT_OF_MEMORY, kSource, __LINE__);
        return false;
    }
    head->list = this;
    head->Create(this,
                 Rect(wndRect.pos.x + 1, wndRect.pos.y, wndRect.size.x - SCROLLBAR_SIZE,
                      CPropertyListSubItem::ROW_HEIGHT),
                 name, style);
    head->SetWndText(text);
    if (headItemsAlwaysExpanded != head->alwaysExpanded)
    {
        head->alwaysExpanded = headItemsAlwaysExpanded;
        if (head->alwaysExpanded)
            head->SetExpanded(true);
    }
    headItems.AddTail(head);
    ++totalRows;
    UpdateScrollRange();
    return true;
}

void CPropertyList::DeleteHeadItem(CPropertyListHeadItem* head)
{
    if (head->expanded)
        totalRows -= head->CountSubRows();
    totalRows -= 1;
    // An empty list shows no rows, whatever the sub items added and removed did before.
    if (headItems.GetCount() == 1)
        totalRows = 0;
    UpdateScrollRange();
    ForgetClickedItem(head);
    head->Destroy();
    head->Remove();
    delete head;
}

void CPropertyList::RemoveHeadItem(const char* name)
{
    if (CPropertyListHeadItem* head = FindHeadItem(name))
        DeleteHeadItem(head);
}

void CPropertyList::RemoveAllItems()
{
    while (CNode* n = headItems.GetHead())
        DeleteHeadItem(static_cast<CPropertyListHeadItem*>(n));
}

void CPropertyList::SetHeadItemText(const char* name, const char* text)
{
    if (CPropertyListHeadItem* head = FindHeadItem(name))
        head->SetWndText(text);
}

void CPropertyList::SetHeadItemsAlwaysExpanded(bool on)
{
    if ((headItemsAlwaysExpanded != 0) == on)
        return;
    headItemsAlwaysExpanded = on;
    for (CNode* n = headItems.GetHead(); n; n = n->GetNext())
    {
        auto* head = static_cast<CPropertyListHeadItem*>(n);
        if ((head->alwaysExpanded != 0) == on)
            continue;
        head->alwaysExpanded = on;
        if (on)
            head->SetExpanded(true);
    }
}

bool CPropertyList::AddSubItem(const char* headName, const char* name, const char* text, int type)
{
    CPropertyListHeadItem* head = FindHeadItem(headName);
    return head && head->AddSubItem(name, text, type, separatorLinePos);
}

void CPropertyList::RemoveSubItem(const char* headName, const char* name)
{
    if (CPropertyListHeadItem* head = FindHeadItem(headName))
        head->RemoveSubItem(name);
}

void CPropertyList::SetSubItemText(const char* headName, const char* name, const char* text)
{
    if (CPropertyListSubItem* item = GetSubItem(headName, name))
        item->SetWndText(text);
}

CPropertyListSubItem* CPropertyList::GetSubItem(const char* headName, const char* name) const
{
    CPropertyListHeadItem* head = FindHeadItem(headName);
    return head ? head->FindSubItem(name) : nullptr;
}

void CPropertyList::SetSeparatorLinePos(int percent)
{
    separatorLinePos = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    for (CNode* h = headItems.GetHead(); h; h = h->GetNext())
        for (CNode* n = static_cast<CPropertyListHeadItem*>(h)->subItems.GetHead(); n;
             n = n->GetNext())
        {
            auto* item = static_cast<CPropertyListSubItem*>(n);
            item->separatorLinePos = separatorLinePos;
            item->ArrangeChildren();
        }
}

const char* CPropertyList::GetButtonClickHeadItemName() const
{
    return buttonClickHeadItemName[0] ? buttonClickHeadItemName : nullptr;
}

const char* CPropertyList::GetButtonClickSubItemName() const
{
    return buttonClickSubItemName[0] ? buttonClickSubItemName : nullptr;
}

void CPropertyList::ForgetClickedItem(const CWindow* item)
{
    if (!item)
        return;
    if (item == buttonClickSubItem || item == buttonClickHeadItem)
    {
        buttonClickSubItem = nullptr;
        buttonClickSubItemName[0] = '\0';
    }
    if (item == buttonClickHeadItem)
    {
        buttonClickHeadItem = nullptr;
        buttonClickHeadItemName[0] = '\0';
    }
}

void CPropertyList::EndEditsExcept(const CPropertyListSubItem* keep)
{
    for (CNode* h = headItems.GetHead(); h; h = h->GetNext())
        for (CNode* n = static_cast<CPropertyListHeadItem*>(h)->subItems.GetHead(); n;
             n = n->GetNext())
            if (n != keep)
                static_cast<CPropertyListSubItem*>(n)->EndEdit();
}

void CPropertyList::ToggleHeadItem(CPropertyListHeadItem* head)
{
    if (!HasHeadItem(head))
        return;
    if (head->expanded)
    {
        totalRows -= head->CountSubRows();
        head->SetExpanded(false);
    }
    else
    {
        totalRows += head->subItems.GetCount();
        head->SetExpanded(true);
    }
    EndEditsExcept(nullptr);
    UpdateScrollRange();
}

void CPropertyList::OnSubItemClicked(CPropertyListSubItem* item)
{
    if (item->rowCount > 1 && item->editedRow == 0)
    {
        const bool expand = !item->expanded;
        totalRows += expand ? item->rowCount - 1 : 1 - item->rowCount;
        item->SetExpanded(expand);
    }
    EndEditsExcept(item);
    UpdateScrollRange();
}

void CPropertyList::OnButtonClicked(CPropertyListButton* button)
{
    auto* item = button ? dynamic_cast<CPropertyListSubItem*>(button->GetParent()) : nullptr;
    CPropertyListHeadItem* head = item ? item->headItem : nullptr;
    if (!head || !HasHeadItem(head) || !head->HasSubItem(item))
        return;
    std::snprintf(buttonClickHeadItemName, sizeof(buttonClickHeadItemName), "%s",
                  head->GetWindowName());
    std::snprintf(buttonClickSubItemName, sizeof(buttonClickSubItemName), "%s",
                  item->GetWindowName());
    buttonClickHeadItem = head;
    buttonClickSubItem = item;
    SendUICmd(WCMD_PROPLIST_BUTTON_CLICKED, nullptr);
}

bool CPropertyList::OnInput(const UIInputEvent& event)
{
    if (!visible || !enabled)
        return false;
    if (focused && vertScrollBar)
    {
        if (event.type == UIEVENT_WHEELUP_UP)
        {
            vertScrollBar->ScrollUnitBack();
            return true;
        }
        if (event.type == UIEVENT_WHEELDOWN_UP)
        {
            vertScrollBar->ScrollUnitForward();
            return true;
        }
    }
    // Items may raise commands whose scripts remove items or the list: the items are
    // taken first and each is asked only while the list lives and the item still belongs,
    // found by address.
    CDeleteWatch watch(deletedFlag);
    std::vector<std::pair<CPropertyListHeadItem*, CPropertyListSubItem*>> order;
    for (CNode* h = headItems.GetHead(); h; h = h->GetNext())
    {
        auto* head = static_cast<CPropertyListHeadItem*>(h);
        for (CNode* n = head->subItems.GetHead(); n; n = n->GetNext())
            order.emplace_back(head, static_cast<CPropertyListSubItem*>(n));
        order.emplace_back(head, nullptr);
    }
    for (const auto& [head, item] : order)
    {
        if (watch.Gone())
            return false;
        if (!HasHeadItem(head))
            continue;
        if (!item)
            head->OnInput(event);
        else if (head->HasSubItem(item))
            item->OnInput(event);
    }
    return !watch.Gone() && vertScrollBar && vertScrollBar->OnInput(event);
}

void CPropertyList::LayoutRows()
{
    WalkRows(false, 0.0f);
}

void CPropertyList::WalkRows(bool draw, float frameTime)
{
    const int step = CPropertyListSubItem::ROW_STEP;
    const int x = wndRect.pos.x, y = wndRect.pos.y, w = wndRect.size.x;
    const int p = vertScrollBar ? vertScrollBar->GetPos() : 0;
    int n = 0, r = 0;
    // Once the rows are full the remaining items are hidden, so that none keeps taking
    // clicks at the place it was last drawn.
    bool full = n >= visibleRows;
    for (CNode* h = headItems.GetHead(); h; h = h->GetNext())
    {
        auto* head = static_cast<CPropertyListHeadItem*>(h);
        if (full || r < p)
            HideIfShown(head);
        else
        {
            ShowIfHidden(head);
            head->SetWndRect(
                Rect(x + 1, y + 1 + step * n, w - 28, CPropertyListSubItem::ROW_HEIGHT));
            if (draw)
                head->Draw(frameTime);
            full = ++n >= visibleRows;
        }
        if (head->expanded)
        {
            for (CNode* s = head->subItems.GetHead(); s; s = s->GetNext())
            {
                auto* item = static_cast<CPropertyListSubItem*>(s);
                const int k = item->GetShownRows();
                const int b = r + 1;
                r += k;
                if (full || b + k - 1 < p)
                {
                    HideIfShown(item);
                    continue;
                }
                // Rows scrolled away above the list (p - b of them) lie under the clip.
                const int above = b >= p ? 0 : p - b;
                item->clipRect = wndRect;
                ShowIfHidden(item);
                item->SetWndRect(Rect(x + 1, y + 1 + step * (n - above), w - 28,
                                      k == 1 ? CPropertyListSubItem::ROW_HEIGHT : step * k));
                if (draw)
                    item->Draw(frameTime);
                n += k - above;
                full = n >= visibleRows;
            }
        }
        r += 1;
    }
}

void CPropertyList::Draw(float frameTime)
{
    CUIManager* ui = g_UIManager;
    if (!ui)
        return;
    const int x = wndRect.pos.x, y = wndRect.pos.y, w = wndRect.size.x, h = wndRect.size.y;
    const rect area = Rect(x, y, w - SCROLLBAR_SIZE, h);
    DrawBackground(area);
    if (style & WNDSTYLE_BORDER)
    {
        ui->SetColor(enabled ? foregroundColor : disabledColor, false);
        DrawBorder(area, enabled ? 0 : 3, false);
    }
    if (vertScrollBar)
        vertScrollBar->DrawIfVisible(frameTime);
    ui->BeginClip(Rect(x + 1, y + 1, w - 26, h - 1));
    WalkRows(true, frameTime);
    ui->EndClip();
    ui->SetColor(kWhite, false);
    ui->SetLineWidth(1.0f);
}
