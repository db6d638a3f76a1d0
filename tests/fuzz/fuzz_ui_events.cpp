// links: tnh_ui
// Byte-coded window operations and SDL events played against the UI manager, with a UI
// command handler that itself adds, removes, hides and deletes windows (and raises more
// events) while the manager dispatches to them; the controls (buttons, check boxes,
// sliders, scroll bars, panels with children, draw windows, static texts, edit fields, list
// boxes, option and drop-down lists, frame and dialog windows, tab panels and tabbed dialogs,
// property lists with their items and editors, key-binding editors) take part; arbitrary
// texts go into the property lists' editors and values and the key-binding editors' group,
// row and key texts, and UI objects with arbitrary names and texts come and go in the
// manager's object list. Besides the sanitizers, after every step the manager's
// focused and hover windows must be null or windows still alive: one of the pool's or a
// part of one (a panel's child, a dialog's client, a tab panel's page, button or arrow, a
// property list's item or editor).
#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/Input.h"
#include "common/VarSystem.h"
#include "script/ScriptSubsystem.h"
#include "ui/Button.h"
#include "ui/DrawWindow.h"
#include "ui/DropDownList.h"
#include "ui/FrameWindow.h"
#include "ui/EditField.h"
#include "ui/ListBox.h"
#include "ui/OptionList.h"
#include "ui/Panel.h"
#include "ui/PropertyList.h"
#include "ui/Slider.h"
#include "ui/StaticText.h"
#include "ui/TabPanel.h"
#include "ui/UIControlsBind.h"
#include "ui/UIObject.h"
#include "ui/UIManager.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int kPool = 8;
constexpr int kMaxDepth = 3;

// A window that can raise its command on every event and let the event go on.
class FuzzWindow : public CWindow
{
public:
    bool OnInput(const UIInputEvent& event) override
    {
        if (passThrough)
        {
            SendUICmd(WCMD_CLICKED, nullptr);
            return false;
        }
        return CWindow::OnInput(event);
    }
    bool passThrough = false;
};

struct Player
{
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t at = 0;
    int depth = 0;
    CWindow* pool[kPool] = {};
    CUIObject* objects[kPool] = {};

    bool More() const { return at < size; }
    // One of a few names, in any case, so that lookups find and miss.
    static const char* Name(uint8_t b)
    {
        static const char* const kNames[] = {"move", "MOVE", "+forward", "+Forward", "look", "x"};
        return kNames[b % 6];
    }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    CWindow*& Slot() { return pool[Byte() % kPool]; }

    bool InPool(const CWindow* w) const
    {
        return std::find(std::begin(pool), std::end(pool), w) != std::end(pool);
    }
    // Parts reach their owner through the container (children, tab panel parts) or the
    // parent (a dialog's client, a tab panel's pages and buttons); the pool's windows are
    // made without a parent.
    bool Alive(const CWindow* w) const
    {
        for (int hops = 0; w && hops < 16; ++hops)
        {
            if (InPool(w))
                return true;
            w = w->GetContainer() ? w->GetContainer() : w->GetParent();
        }
        return !w;
    }
    // Up to 300 bytes of the input as a text (a zero ends it early).
    std::string Text()
    {
        const size_t length = size_t(Byte()) + (Byte() & 1 ? 45 : 0);
        std::string text;
        for (size_t i = 0; i < length && More(); ++i)
            text += char(Byte());
        return text.c_str();
    }
    float Float()
    {
        uint32_t bits = uint32_t(Byte()) | uint32_t(Byte()) << 8 | uint32_t(Byte()) << 16 |
                        uint32_t(Byte()) << 24;
        float f;
        std::memcpy(&f, &bits, sizeof(f));
        return f;
    }
    void PropertyListStep(CPropertyList& list);
    void Check() const
    {
        if (!Alive(g_UIManager->GetFocusedWindow()) || !Alive(g_UIManager->GetHoverWindow()))
            std::abort();
    }

    void Step(bool inHandler);
};

Player* s_player = nullptr;
CUIManager* s_ui = nullptr;

int FuzzHandler(lua_State*)
{
    Player* p = s_player;
    if (p && p->depth < kMaxDepth)
    {
        ++p->depth;
        // One or two operations inside the dispatch.
        int count = 1 + p->Byte() % 2;
        for (int i = 0; i < count && p->More(); ++i)
            p->Step(true);
        --p->depth;
    }
    return 0;
}

int OpenFuzzCore(lua_State* L)
{
    lua_register(L, "FuzzHandler", FuzzHandler);
    return 1;
}

void Player::Step(bool inHandler)
{
    CUIManager& ui = *s_ui;
    const uint8_t op = Byte() % 32;
    switch (op)
    {
    case 0:
    {
        CWindow*& slot = Slot();
        if (slot)
            break;
        auto* w = new FuzzWindow;
        int x = Byte() * 3, y = Byte() * 2, width = Byte() * 2, height = Byte() * 2;
        std::string name = "w" + std::to_string(Byte() % 4);
        w->Create(nullptr, rect(point(x, y), point(x + width, y + height)), name.c_str(), 0);
        uint8_t flags = Byte();
        w->passThrough = flags & 1;
        w->SetModal(flags & 2);
        w->isFrameWnd = (flags & 4) != 0;
        w->isDialogWnd = (flags & 8) != 0;
        slot = w;
        break;
    }
    case 1:
        ui.AddWindow(Slot());
        break;
    case 2:
        ui.RemoveWindow(Slot());
        break;
    case 3:
        if (CWindow* w = Slot())
            w->Show(Byte() & 1);
        break;
    case 4:
    {
        CWindow*& slot = Slot();
        CWindow* w = slot;
        slot = nullptr;
        delete w;
        break;
    }
    case 5:
        ui.SetWindowInFront(Slot());
        break;
    case 6:
        if (CWindow* w = Slot())
            w->RegisterUICmd(1 + Byte() % 8, Byte());
        break;
    case 7:
        if (CWindow* w = Slot())
            w->UnRegisterUICmd(1 + Byte() % 8);
        break;
    case 8:
        if (CWindow* w = Slot(); !w || ui.IsTopLevel(w))
            ui.SetFocusedWindow(w);
        break;
    case 9:
    {
        SDL_MouseButtonEvent e = {};
        e.button = Byte() % 7;
        e.state = Byte() % 3;
        e.x = uint16_t(Byte() * 5);
        e.y = uint16_t(Byte() * 4);
        ui.OnMouseButton(e);
        break;
    }
    case 10:
    {
        SDL_MouseMotionEvent e = {};
        e.x = uint16_t(Byte() * 5);
        e.y = uint16_t(Byte() * 4);
        ui.OnMouseMotion(e);
        break;
    }
    case 11:
    {
        SDL_KeyboardEvent e = {};
        int symbol = Byte();
        symbol |= (Byte() & 1) << 8;
        e.keysym.sym = SDLKey(symbol);
        e.state = Byte() % 3;
        ui.OnKey(e);
        break;
    }
    case 12:
        if (!inHandler)
            ui.Tick(0.01f);
        break;
    case 13:
    {
        static const char* const kLines[] = {"showwnd w0",    "hidewnd w1",
                                             "focuswnd w2",   "setwndtext w3 text",
                                             "setwndtext w0", "showwnd w1 w2"};
        g_CmdBuffer->AddText(kLines[Byte() % 6]);
        g_CmdBuffer->Execute();
        break;
    }
    case 14:
        if (CWindow* w = Slot())
            w->Enable(Byte() & 1);
        break;
    case 15:
        ui.RemoveAllWindows();
        break;
    case 16:
        if (Byte() & 1)
            g_ScriptSubsystem->RegisterUICmdHandler("FuzzHandler");
        else
            g_ScriptSubsystem->UnRegisterUICmdHandler();
        break;
    case 17:
        ui.SetResolution(1 + Byte() * 8, 1 + Byte() * 6);
        break;
    case 18:
    {
        CWindow*& slot = Slot();
        if (slot)
            break;
        CWindow* w = nullptr;
        const int kind = Byte() % 16;
        switch (kind)
        {
        case 15:
            w = new CUIControlsBind;
            break;
        case 13:
            w = new CTabPanel;
            break;
        case 14:
            w = new CDialogWindow;
            break;
        case 7:
            w = new CEditField;
            break;
        case 8:
            w = new CListBox;
            break;
        case 9:
            w = new COptionList;
            break;
        case 10:
            w = new CUIDropDownList;
            break;
        case 11:
            w = new CDialogWindow;
            break;
        case 12:
            w = new CFrameWindow;
            break;
        case 0:
            w = new CButton;
            break;
        case 1:
            w = new CCheckBox;
            break;
        case 2:
            w = new CSlider;
            break;
        case 3:
            w = new CPanel;
            break;
        case 4:
            w = new CDrawWindow;
            break;
        case 5:
            w = new CStaticText;
            break;
        case 6:
            w = new CStaticBitmap;
            break;
        default:
            w = new CSlideable;
            break;
        }
        int x = Byte() * 3, y = Byte() * 2, width = Byte() * 2, height = Byte() * 2;
        std::string name = "w" + std::to_string(Byte() % 4);
        const rect r(point(x, y), point(x + width, y + height));
        if (kind == 14)
            static_cast<CDialogWindow*>(w)->CreateTabbed(nullptr, r, name.c_str(), Byte() % 4);
        else
            w->Create(nullptr, r, name.c_str(), Byte() % 4);
        w->SetWndText(Byte() & 1 ? "one two\\nthree four five six seven\nx" : nullptr);
        if (auto* text = dynamic_cast<CStaticText*>(w))
            text->SetMultiLine(Byte() & 1);
        slot = w;
        break;
    }
    case 19:
    {
        CWindow* owner = Slot();
        auto* panel = dynamic_cast<CPanel*>(owner);
        // A dialog's own panel takes children as any other.
        if (auto* dialog = dynamic_cast<CDialogWindow*>(owner))
            panel = dialog->GetPanel();
        CWindow* child = Slot();
        if (panel)
            panel->AddChildWindow(child);
        break;
    }
    case 20:
    {
        auto* panel = dynamic_cast<CPanel*>(Slot());
        CWindow* child = Slot();
        if (panel)
            panel->RemoveChildWindow(child);
        break;
    }
    case 21:
        if (CWindow* w = Slot())
            w->ArrangeChildren();
        break;
    case 22:
        if (auto* s = dynamic_cast<CSlideable*>(Slot()))
        {
            int lo = int(int8_t(Byte())), hi = int(int8_t(Byte()));
            s->SetRange(lo, hi);
            s->SetPos(int(int8_t(Byte())));
        }
        break;
    case 23:
        if (CWindow* w = Slot())
        {
            const int kind = Byte() % 4;
            const uint8_t what = Byte();
            if (what & 1)
                w->ScrollBarEnable(kind, what & 2);
            w->ScrollBarShow(kind, what & 4);
            if (CScrollBar* bar = w->ScrollBarGet(kind))
            {
                bar->totalItems = Byte();
                bar->visibleItems = Byte();
                bar->SetRange(0, std::max(bar->totalItems - bar->visibleItems, 0));
            }
            w->ScrollBarSetPos(kind, Byte());
        }
        break;
    case 24:
        if (CWindow* w = Slot())
            w->Destroy();
        break;
    case 25:
        // Texts at and beyond an edit field's limit, and odd caret positions.
        if (auto* field = dynamic_cast<CEditField*>(Slot()))
        {
            const uint8_t what = Byte();
            if (what & 1)
                field->SetWndText(std::string(1020 + Byte() % 8, char('a' + what % 26)).c_str());
            if (what & 2)
                field->SetCaretPosition(int(int8_t(Byte())) * 16);
            if ((what & 4) && g_UIManager->IsTopLevel(field))
                g_UIManager->SetFocusedWindow(field);
        }
        break;
    case 26:
        if (auto* list = dynamic_cast<CListBox*>(Slot()))
        {
            static const char* const kTexts[] = {"pear", "Apple", "banana", "apple", ""};
            switch (Byte() % 6)
            {
            case 0:
                list->AddString(kTexts[Byte() % 5]);
                break;
            case 1:
                list->RemoveStringAt(int(int8_t(Byte())));
                break;
            case 2:
                list->Select(int(int8_t(Byte())), Byte() & 1);
                break;
            case 3:
                list->SelectString(kTexts[Byte() % 5], Byte() & 1);
                break;
            case 4:
                list->SetSort(Byte() % 4);
                break;
            default:
                if (auto* options = dynamic_cast<COptionList*>(list))
                    Byte() & 1 ? options->SelectNext() : options->SelectPrev();
                else if (auto* drop = dynamic_cast<CUIDropDownList*>(list))
                {
                    drop->SetMaxListHeight(int(int8_t(Byte())) * 4);
                    if (ui.IsTopLevel(drop))
                        drop->ToggleList();
                }
                else
                    list->RemoveAllStrings();
                break;
            }
            if ((Byte() & 1) && g_UIManager->IsTopLevel(list))
                g_UIManager->SetFocusedWindow(list);
        }
        break;
    case 27:
    {
        CWindow* owner = Slot();
        auto* tabs = dynamic_cast<CTabPanel*>(owner);
        if (auto* dialog = dynamic_cast<CDialogWindow*>(owner))
            tabs = dialog->GetTabPanel();
        if (!tabs)
            break;
        // Tab names that meet window names and each other in any case.
        static const char* const kTabs[] = {"A", "b", "B", "w0", "Video", "a long tab name"};
        const char* tab = kTabs[Byte() % 6];
        switch (Byte() % 11)
        {
        case 0:
            tabs->AddTab(tab);
            break;
        case 1:
            tabs->RemoveTab(tab);
            break;
        case 2:
            tabs->SetActiveTab(tab);
            break;
        case 3:
            tabs->EnableTab(tab, Byte() & 1);
            break;
        case 4:
            tabs->AddTabChildWindow(Slot(), tab);
            break;
        case 5:
            tabs->RemoveTabChildWindow(Slot(), tab);
            break;
        case 6:
            Byte() & 1 ? tabs->ScrollTabsRight() : tabs->ScrollTabsLeft();
            break;
        case 7:
            tabs->SetTextScale(float(Byte()) / 64.0f);
            break;
        case 8:
            tabs->SetTabWndText(tab, Byte() & 1 ? " - Video" : std::string(300, 't').c_str());
            break;
        case 9:
            tabs->ActivateTab(tabs->GetTabButtonAt(int(int8_t(Byte()))));
            break;
        default:
            tabs->ArrangeChildren();
            break;
        }
        break;
    }
    case 28:
    {
        CWindow*& slot = Slot();
        if (slot)
            break;
        auto* list = new CPropertyList;
        int x = Byte() * 2, y = Byte() * 2, width = Byte() * 2, height = Byte() * 2;
        std::string name = "w" + std::to_string(Byte() % 4);
        list->Create(nullptr, rect(point(x, y), point(x + width, y + height)), name.c_str(),
                     Byte() % 4);
        slot = list;
        break;
    }
    case 29:
        if (auto* list = dynamic_cast<CPropertyList*>(Slot()))
            PropertyListStep(*list);
        break;
    case 30:
        if (auto* binds = dynamic_cast<CUIControlsBind*>(Slot()))
        {
            const char* group = Name(Byte());
            const char* row = Name(Byte());
            switch (Byte() % 12)
            {
            case 0:
                binds->AddBindGroup(group, Text().c_str());
                break;
            case 1:
            {
                const std::string caption = Text();
                const int mode = Byte() % 5;
                binds->AddBindItem(group, row, caption.c_str(), mode, Name(Byte()));
                break;
            }
            case 2:
                binds->RemoveBindGroup(group);
                break;
            case 3:
                binds->RemoveBindItem(group, row);
                break;
            case 4:
                binds->SetBindGroupText(group, Text().c_str());
                binds->SetBindItemText(group, row, Text().c_str());
                break;
            case 5:
                if (CUIControlsBindItem* item = binds->GetBindItem(group, row))
                {
                    item->SetKey1Text(Text().c_str());
                    if (Byte() & 1)
                        item->SetKey2Text(Text().c_str());
                    else
                        item->SetKey2Text(nullptr);
                }
                break;
            case 6:
                binds->SetSeparatorLinePos(int(int8_t(Byte())) * 2);
                binds->SetBindTwoKey((Byte() & 1) != 0);
                break;
            case 7:
                binds->UpdateKeyBindingsText();
                break;
            case 8:
                binds->RemoveAllItems();
                break;
            case 9:
                binds->SetTextScale(float(Byte()) / 64.0f);
                break;
            case 10:
                if (CUIControlsBindItem* item = binds->GetSelectedBindItem())
                    item->UnSelect();
                break;
            default:
                // What drawing does to the rows, without a screen.
                binds->LayOutRows(false, 0.0f);
                break;
            }
        }
        break;
    case 31:
    {
        CUIObject*& object = objects[Byte() % kPool];
        switch (Byte() % 5)
        {
        case 0:
            if (!object)
            {
                object = new CUIObject;
                const int x = int(int8_t(Byte())) * 4, y = int(int8_t(Byte())) * 4;
                const bool named = Byte() & 1;
                const std::string name = named ? Text() : "";
                const int width = Byte(), height = Byte();
                object->Create(named ? name.c_str() : nullptr,
                               rect(point(x, y), point(x + width, y + height)));
            }
            break;
        case 1:
            if (object)
            {
                if (Byte() & 1)
                    object->SetText(Text().c_str());
                else
                    object->SetText(nullptr);
                object->SetHorzTextAlignment(Byte() % 6);
                object->SetVertTextAlignment(Byte() % 6);
                object->RightAlignCalcExtraSpace(Byte() & 1);
                object->SetTextScale(float(int8_t(Byte())) / 16.0f);
                object->TextOrigin();
            }
            break;
        case 2:
            ui.AddUIObject(object);
            break;
        case 3:
            ui.RemoveUIObject(object);
            break;
        default:
            // Deleted while it may be listed: it leaves the list.
            delete object;
            object = nullptr;
            break;
        }
        if (!inHandler)
            ui.TickUIObjects(0.01f);
        break;
    }
    }
    Check();
}

void Player::PropertyListStep(CPropertyList& list)
{
    static const char* const kNames[] = {"A", "a", "B", "Curve", ""};
    auto name = [this] { return kNames[Byte() % 5]; };
    switch (Byte() % 11)
    {
    case 0:
        list.AddHeadItem(name(), "head");
        break;
    case 1:
        // Types beyond both ends of the table too.
        list.AddSubItem(name(), name(), "item", int(Byte() % 14) - 1);
        break;
    case 2:
        list.RemoveHeadItem(name());
        break;
    case 3:
        list.RemoveSubItem(name(), name());
        break;
    case 4:
        list.SetHeadItemsAlwaysExpanded(Byte() & 1);
        break;
    case 5:
        list.SetSeparatorLinePos(int(int8_t(Byte())) * 2);
        break;
    case 6:
        list.RemoveAllItems();
        break;
    case 7:
        // An arbitrary text in the item's editor (as if typed) and in its values.
        if (CPropertyListSubItem* item = list.GetSubItem(name(), name()))
        {
            const std::string text = Text();
            if (CWindow* editor = item->GetEditor())
                editor->SetWndText(text.c_str());
            const uint8_t what = Byte();
            if (what & 1)
                item->SetValueString(text.c_str());
            if (what & 2)
                item->AddOptionString(text.c_str());
            if (what & 4)
                item->SetValueNumber(int(int8_t(Byte())) * (what & 8 ? 1 << 24 : 1));
            if (what & 16)
                item->SetValueVector(vector4(Float(), Float(), Float(), Float()));
            if (what & 32)
                item->SetValueFloat(Float());
            if (what & 64)
                item->CommitEdit();
        }
        break;
    case 8:
        list.LayoutRows();
        break;
    case 9:
        list.ScrollBarSetPos(SCROLLBAR_VERT, Byte());
        list.SetBoolAsYesNo(Byte() & 1);
        break;
    default:
        if (CPropertyListSubItem* item = list.GetSubItem(name(), name()))
        {
            (void)item->GetValueText(Byte() % 6);
            item->SetExpanded(Byte() & 1);
        }
        break;
    }
}

struct Host
{
    CCmdSystem cmdSystem;
    CVarSystem varSystem;
    CCmdBuffer cmdBuffer;
    CScriptSubsystem script;
    CUIManager ui;
    // The key names the key-binding editors read.
    CInput input;

    Host()
    {
        g_Input = &input;
        input.SetBinding('w', "+forward");
        input.SetBinding(273, "look");
        g_CmdSystem = &cmdSystem;
        g_VarSystem = &varSystem;
        g_CmdBuffer = &cmdBuffer;
        cmdSystem.RegisterSystemCommands();
        varSystem.RegisterSystemCommands();
        g_ScriptSubsystem = &script;
        ScriptPackageOpen openers[SCRIPT_PACKAGE_COUNT] = {};
        openers[SCRIPT_PACKAGE_CORE] = OpenFuzzCore;
        CScriptSubsystem::SetPackageOpeners(openers);
        CScriptSubsystem::SetDebugClientAPI(ScriptDebugClientAPI());
        CScriptSubsystem::debugAttachWaitMs = 0;
        script.Init();
        script.InitVM("editor");
        g_UIManager = &ui;
        s_ui = &ui;
        ui.RegisterCommands();
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Host* host = new Host;
    Player player;
    player.data = data;
    player.size = size;
    s_player = &player;
    host->ui.SetResolution(640, 480);
    g_ScriptSubsystem->RegisterUICmdHandler("FuzzHandler");
    while (player.More())
        player.Step(false);
    host->ui.RemoveAllWindows();
    for (CWindow*& w : player.pool)
    {
        delete w;
        w = nullptr;
    }
    for (CUIObject*& o : player.objects)
    {
        delete o;
        o = nullptr;
    }
    if (host->ui.GetUIObjectCount() != 0)
        std::abort();
    s_player = nullptr;
    return 0;
}
