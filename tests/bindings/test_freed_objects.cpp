// Boxes of objects the engine frees: every path by which the engine frees an object a
// script holds a box of. Each row gets a box, has the engine free the object, then calls
// on the box: the calls return no values, and under ASan any call that reached freed
// memory fails the run. Then the rules around them: every state's box goes, a later
// object at the address gets a box of its own, and each bound base class reports its
// frees.
#include "LuaFixture.h"

#include "bindings/Packages.h"
#include "bindings/UIPackage.h"
#include "common/BoundObjects.h"
#include "common/Ipol.h"
#include "ui/Panel.h"
#include "ui/UIManager.h"
#include "world/ObjectProperties.h"
#include "world/WorldObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace
{
// Marks the bind item at position 1 selected, as a click on its key column does.
int SelectBindItem(lua_State* L)
{
    auto* item = static_cast<CUIControlsBindItem*>(binding::ToObject(L, 1, "CUIControlsBindItem"));
    if (item)
        item->selectedKey = 1;
    return 0;
}

const char* const kHelpers = R"(
    -- True when the call gave no values, as a call on a null box does.
    function none(...) return select("#", ...) == 0 end
    function area() return owned(rect:new(0, 0, 200, 120)) end
)";

class FreedObjects : public ::testing::Test
{
protected:
    FreedObjects()
    {
        g_UIManager = &ui;
        Open(lua);
    }
    ~FreedObjects() override
    {
        ui.RemoveAllWindows();
        g_UIManager = nullptr;
    }
    static void Open(LuaState& state)
    {
        OpenCorePackage(state.L);
        OpenMiscPackage(state.L);
        OpenWorldObjectPackage(state.L);
        OpenUIPackage(state.L);
        lua_register(state.L, "select_bind_item", SelectBindItem);
        state.Run(kHelpers);
    }

    CUIManager ui;
    LuaState lua;
};

struct FreeingPath
{
    const char* name;
    const char* script;
};

const FreeingPath kPaths[] = {
    {"a dialog's Destroy frees its tab panel", R"(
        local d = CDialogWindow:new()
        assert(d:CreateTabbed(nil, area(), "d", 0))
        local tabs, panel, client = d:GetTabPanel(), d:GetPanel(), d:GetClientWindow()
        assert(tabs and panel and client and tabs:GetActiveTab() ~= nil)
        d:Destroy()
        assert(none(tabs:GetActiveTab()) and none(panel:IsVisible()))
        assert(none(client:GetWndText()))
        assert(d:GetPanel() == nil and d:GetTabPanel() == nil)
        d:delete()
    )"},
    {"deleting a dialog frees its panel", R"(
        local d = CDialogWindow:new()
        assert(d:Create(nil, area(), "d", 0))
        local panel = d:GetPanel()
        assert(panel:IsVisible() ~= nil)
        d:delete()
        assert(none(panel:IsVisible()) and none(panel:GetWindowName()))
    )"},
    {"a second Create replaces a dialog's panel", R"(
        local d = CDialogWindow:new()
        assert(d:Create(nil, area(), "d", 0))
        local first = d:GetPanel()
        assert(d:CreateTabbed(nil, area(), "d", 0))
        assert(none(first:IsVisible()) and d:GetPanel():IsVisible() ~= nil)
        d:delete()
    )"},
    {"a base's view of a freed window", R"(
        local d = CDialogWindow:new()
        assert(d:Create(nil, area(), "d", 0))
        local node = tolua.cast(d:GetPanel(), "CNode")
        assert(node:IsLinked() ~= nil)
        d:Destroy()
        assert(none(node:IsLinked()) and none(node:GetNext()))
        d:delete()
    )"},
    {"RemoveAllItems frees a property list's sub items", R"(
        local list = CPropertyList:new()
        assert(list:Create(nil, area(), "list", 0))
        assert(list:AddHeadItem("head", "Head"))
        assert(list:AddSubItem("head", "sub", "Sub", ITEM_Int))
        local sub = list:GetSubItem("head", "sub")
        sub:SetValueNumber(7)
        assert(sub:GetValueNumber() == 7)
        list:RemoveAllItems()
        assert(none(sub:GetValueNumber()) and none(sub:SetValueNumber(8)))
        list:delete()
    )"},
    {"RemoveHeadItem frees its sub items", R"(
        local list = CPropertyList:new()
        assert(list:Create(nil, area(), "list", 0))
        assert(list:AddHeadItem("head", "Head"))
        assert(list:AddSubItem("head", "sub", "Sub", ITEM_Text))
        local sub = list:GetSubItem("head", "sub")
        list:RemoveHeadItem("head")
        assert(none(sub:GetValueString()))
        list:delete()
    )"},
    {"RemoveSubItem frees the sub item", R"(
        local list = CPropertyList:new()
        assert(list:Create(nil, area(), "list", 0))
        assert(list:AddHeadItem("head", "Head"))
        assert(list:AddSubItem("head", "sub", "Sub", ITEM_Float))
        local sub = list:GetSubItem("head", "sub")
        list:RemoveSubItem("head", "sub")
        assert(none(sub:GetValueFloat()))
        list:delete()
    )"},
    {"deleting a property list frees its sub items", R"(
        local list = CPropertyList:new()
        assert(list:Create(nil, area(), "list", 0))
        assert(list:AddHeadItem("head", "Head"))
        assert(list:AddSubItem("head", "sub", "Sub", ITEM_Int))
        local sub = list:GetSubItem("head", "sub")
        list:delete()
        assert(none(sub:GetValueNumber()))
    )"},
    {"filling a property list frees the sub items it had", R"(
        local list = CPropertyList:new()
        assert(list:Create(nil, area(), "list", 0))
        local props = owned(CObjectProperties:new())
        assert(props:AddI("general", "count", 3))
        lCore_FillPropertyListWnd(list, props)
        local sub = list:GetSubItem("general", "count")
        assert(sub:GetValueNumber() == 3)
        lCore_FillPropertyListWnd(list, props)
        assert(none(sub:GetValueNumber()))
        list:delete()
    )"},
    {"RemoveAllItems frees the bind items, the selected one too", R"(
        local binds = CUIControlsBind:new()
        assert(binds:Create(nil, area(), "binds", 0))
        assert(binds:AddBindGroup("group", "Group"))
        assert(binds:AddBindItem("group", "item", "Item", BindItemInsert_Tail, ""))
        local item = binds:GetBindItem("group", "item")
        select_bind_item(item)
        local selected = binds:GetSelectedBindItem()
        assert(selected == item and selected:GetSelectedKey() == 1)
        binds:RemoveAllItems()
        assert(none(item:GetKey1Text()) and none(selected:GetSelectedKey()))
        assert(binds:GetSelectedBindItem() == nil)
        binds:delete()
    )"},
    {"RemoveBindItem and RemoveBindGroup free their items", R"(
        local binds = CUIControlsBind:new()
        assert(binds:Create(nil, area(), "binds", 0))
        assert(binds:AddBindGroup("group", "Group"))
        assert(binds:AddBindItem("group", "a", "A", BindItemInsert_Tail, ""))
        assert(binds:AddBindItem("group", "b", "B", BindItemInsert_Tail, ""))
        local a, b = binds:GetBindItem("group", "a"), binds:GetBindItem("group", "b")
        binds:RemoveBindItem("group", "a")
        assert(none(a:GetKey1Text()) and b:GetKey1Text() ~= nil)
        binds:RemoveBindGroup("group")
        assert(none(b:GetKey1Text()))
        binds:delete()
    )"},
    {"Remove frees a property's enum names", R"(
        local props = owned(CObjectProperties:new())
        local names = owned(CPropertyEnum:new())
        assert(names:Add("one") and names:Add("two"))
        assert(props:AddEnum("general", "mode", names))
        local e = props:GetPropertyEnum(0)
        assert(e:GetCount() == 2)
        props:Remove("general", "mode")
        assert(none(e:GetCount()) and none(e:Get(0)) and none(e:Add("three")))
        assert(names:GetCount() == 2, "the script's own list stays")
    )"},
    {"RemoveAll and the properties' delete free the enum names", R"(
        local props = CObjectProperties:new()
        local names = owned(CPropertyEnum:new())
        assert(names:Add("one"))
        assert(props:AddEnum("general", "a", names) and props:AddEnum("general", "b", names))
        local a = props:GetPropertyEnum(0)
        props:RemoveAll()
        assert(none(a:GetCount()))
        assert(props:AddEnum("general", "c", names))
        local c = props:GetPropertyEnum(0)
        props:delete()
        assert(none(c:GetCount()))
    )"},
    {"lMisc_DeleteStrListNodes frees the nodes", R"(
        local list = owned(CStrList:new())
        list:AddTail(CStrNode:new("a"))
        local node = list:GetHead()
        assert(node:GetName() == "a")
        lMisc_DeleteStrListNodes(list)
        assert(none(node:GetName()))
    )"},
};

TEST_F(FreedObjects, EveryFreeingPathLeavesTheBoxNull)
{
    for (const FreeingPath& path : kPaths)
    {
        EXPECT_EQ(lua.Run(path.script), "") << path.name;
        // The boxes that outlived their objects are collected without freeing anything.
        lua_gc(lua.L, LUA_GCCOLLECT, 0);
    }
}

// A window another window made and holds goes only with its holder: a script's delete of
// it is refused (the holder would keep freed memory), and the holder frees it later.
TEST_F(FreedObjects, AScriptCannotDeleteAWindowAnotherWindowHolds)
{
    const FreeingPath kHeld[] = {
        {"a dialog's panel", R"(
            local d = CDialogWindow:new()
            assert(d:Create(nil, area(), "d", 0))
            local panel = d:GetPanel()
            panel:delete()
            assert(d:GetPanel() == panel and panel:IsVisible() ~= nil)
            d:delete()
            assert(none(panel:IsVisible()))
        )"},
        {"a tabbed dialog's tab panel and a frame's client", R"(
            local d = CDialogWindow:new()
            assert(d:CreateTabbed(nil, area(), "d", 0))
            local tabs, client = d:GetTabPanel(), d:GetClientWindow()
            tabs:delete()
            client:delete()
            assert(tabs:GetActiveTab() ~= nil and client:GetWindowName() ~= nil)
            d:Destroy()
            d:delete()
        )"},
        {"a property list's sub item", R"(
            local list = CPropertyList:new()
            assert(list:Create(nil, area(), "list", 0))
            assert(list:AddHeadItem("head", "Head"))
            assert(list:AddSubItem("head", "sub", "Sub", ITEM_Int))
            local sub = list:GetSubItem("head", "sub")
            sub:SetValueNumber(7)
            sub:delete()
            assert(sub:GetValueNumber() == 7)
            list:delete()
            assert(none(sub:GetValueNumber()))
        )"},
        {"a key-binding editor's item", R"(
            local binds = CUIControlsBind:new()
            assert(binds:Create(nil, area(), "binds", 0))
            assert(binds:AddBindGroup("group", "Group"))
            assert(binds:AddBindItem("group", "item", "Item", BindItemInsert_Tail, ""))
            local item = binds:GetBindItem("group", "item")
            item:delete()
            assert(binds:GetBindItem("group", "item") == item and item:GetKey1Text() ~= nil)
            binds:delete()
        )"},
    };
    for (const FreeingPath& path : kHeld)
    {
        EXPECT_EQ(lua.Run(path.script), "") << path.name;
        lua_gc(lua.L, LUA_GCCOLLECT, 0);
    }
    // A window of the script's own is still the script's to delete.
    EXPECT_EQ(lua.Run(R"(
        local w = CWindow:new()
        assert(w:Create(nil, area(), "w", 0))
        w:delete()
        assert(none(w:GetWindowName()))
    )"),
              "");
}

// A node box can reach an engine object through the list it is linked in (here a window
// among its siblings); a node's delete would free it as the wrong class, so only nodes a
// script made are deleted.
TEST_F(FreedObjects, ANodeBoxOfAnEngineWindowCannotDeleteIt)
{
    CPanel panel;
    CWindow first, second;
    ASSERT_TRUE(panel.AddChildWindow(&first));
    ASSERT_TRUE(panel.AddChildWindow(&second));
    binding::PushObject(lua.L, &first, "CNode");
    lua_setglobal(lua.L, "first");
    EXPECT_EQ(lua.Run(R"(
        local n = first:GetNext()
        assert(n ~= nil)
        n:delete()
        assert(n:IsLinked() ~= nil)
        first = nil
    )"),
              "");
    EXPECT_EQ(first.GetNext(), &second);
    // Nodes of the script's own still go, by delete and by the collector.
    EXPECT_EQ(lua.Run(R"(
        local n = CNode:new()
        n:delete()
        assert(none(n:IsLinked()))
        local m = owned(CNode:new(nil))
        m = nil
        collectgarbage("collect")
    )"),
              "");
}

// A member boxed at its own address goes with its owner, whether the collector or a
// delete frees it (a member at the owner's own address shares the owner's box).
TEST_F(FreedObjects, AMembersBoxGoesWithItsOwner)
{
    EXPECT_EQ(lua.Run(R"(
        local r = owned(rect:new(5, 6, 7, 8))
        local size = r.size
        assert(size.x ~= nil)
        r = nil
        collectgarbage("collect")
        assert(size.x == nil and none(size:zero()))
        r = rect:new(1, 2, 3, 4)
        size = r.size
        r:delete()
        assert(size.y == nil)
    )"),
              "");
}

// An engine object boxed in two states is null in both once it is freed.
TEST_F(FreedObjects, EveryStateLosesItsBox)
{
    LuaState other;
    Open(other);
    auto* dialog = new CDialogWindow;
    ASSERT_TRUE(dialog->Create(nullptr, rect(0, 0, 100, 100), "dialog", 0));
    for (LuaState* state : {&lua, &other})
    {
        binding::PushObject(state->L, dialog->GetPanel(), "CPanel");
        lua_setglobal(state->L, "panel");
        ASSERT_EQ(state->Run("assert(panel:IsVisible() ~= nil)"), "");
    }
    delete dialog;
    for (LuaState* state : {&lua, &other})
        EXPECT_EQ(state->Run("assert(none(panel:IsVisible()))"), "");
}

// A later object at a freed object's address gets a box of its own: the old box stays
// null, and its collection frees nothing even when the collector owned the old object.
TEST_F(FreedObjects, ANewObjectAtAFreedAddressGetsABoxOfItsOwn)
{
    alignas(CIpol) unsigned char storage[sizeof(CIpol)];
    CIpol* first = ::new (storage) CIpol;
    first->SetTimeScale(2);
    binding::PushObject(lua.L, first, "CIpol");
    lua_setglobal(lua.L, "old");
    ASSERT_EQ(lua.Run("tolua.takeownership(old) assert(old:GetTimeScale() == 2)"), "");
    first->~CIpol();

    CIpol* second = ::new (storage) CIpol;
    second->SetTimeScale(3);
    binding::PushObject(lua.L, second, "CIpol");
    lua_setglobal(lua.L, "new");
    EXPECT_EQ(lua.Run("assert(not rawequal(old, new) and none(old:GetTimeScale()))"
                      "assert(new:GetTimeScale() == 3)"
                      "old = nil collectgarbage('collect')"
                      "assert(new:GetTimeScale() == 3)"),
              "");
    EXPECT_EQ(lua.CollectorCount(), 0);
    lua_pushnil(lua.L);
    lua_setglobal(lua.L, "new");
    second->~CIpol();
}

// Each base class of a bound kind reports its storage as it is freed, also those no
// script path frees yet (UI objects, world objects).
std::vector<std::pair<const void*, size_t>> g_forgotten;

void Record(const void* object, size_t size)
{
    g_forgotten.emplace_back(object, size);
}

template <class T, class Make = T> std::function<std::pair<const void*, size_t>()> Freed()
{
    return []
    {
        T* object = new Make;
        g_forgotten.clear();
        delete object;
        return std::pair<const void*, size_t>(object, sizeof(T));
    };
}

TEST(BoundBaseClasses, EachReportsItsFree)
{
    const struct
    {
        const char* name;
        std::function<std::pair<const void*, size_t>()> free;
    } kBases[] = {
        {"CWindow", Freed<CWindow, CTabPanel>()},
        {"CUIObject", Freed<CUIObject>()},
        {"CIpol", Freed<CIpol>()},
        {"CPropertyEnum", Freed<CPropertyEnum>()},
        {"CObjectProperties", Freed<CObjectProperties>()},
        {"CWorldObject", Freed<CWorldObject>()},
    };
    BoundObjectForgetter installed = g_BoundObjectForgetter;
    SetBoundObjectForgetter(Record);
    for (const auto& base : kBases)
    {
        const auto expected = base.free();
        EXPECT_NE(std::find(g_forgotten.begin(), g_forgotten.end(), expected), g_forgotten.end())
            << base.name;
    }
    SetBoundObjectForgetter(installed);
}
} // namespace
