// Panels and draw windows: children placed relative to the panel, input from the last
// child to the first, links kept sound when children or panels go away, and the draw
// window's hover and clicks.
#include "ControlFixture.h"

#include "ui/Button.h"
#include "ui/DrawWindow.h"
#include "ui/Panel.h"

#include <lua.hpp>

class PanelTest : public ControlTest
{
};
class DrawWindowTest : public ControlTest
{
};

TEST_F(PanelTest, ArrangeMovesChildrenByThePanelEachTime)
{
    CPanel panel;
    panel.Create(nullptr, Box(100, 50, 300, 200), "p", 0);
    CPanel inner;
    inner.Create(nullptr, Box(10, 10, 100, 100), "inner", 0);
    CWindow child;
    child.Create(nullptr, Box(10, 10, 20, 20), "c", 0);
    ASSERT_TRUE(panel.AddChildWindow(&inner));
    ASSERT_TRUE(inner.AddChildWindow(&child));
    panel.ArrangeChildren();
    EXPECT_EQ(inner.GetWndPosition().x, 110);
    EXPECT_EQ(inner.GetWndPosition().y, 60);
    EXPECT_EQ(child.GetWndPosition().x, 120) << "nested panels arrange their own children";
    EXPECT_EQ(child.GetWndSize().x, 20);
    panel.ArrangeChildren();
    EXPECT_EQ(inner.GetWndPosition().x, 210);
    EXPECT_EQ(inner.GetWndPosition().y, 110);
    EXPECT_EQ(panel.FindChildByName("C"), &child);
    EXPECT_EQ(panel.FindChildByName("P"), &panel);
    EXPECT_EQ(panel.FindChildByName("none"), nullptr);
}

TEST_F(PanelTest, TheLastChildIsAskedFirstAndHiddenChildrenRefuse)
{
    CPanel panel;
    panel.Create(nullptr, Box(0, 0, 300, 300), "p", 0);
    CButton a, b;
    a.Create(nullptr, Box(10, 10, 100, 100), "a", 0);
    b.Create(nullptr, Box(50, 50, 100, 100), "b", 0);
    MapAll(a);
    MapAll(b);
    panel.AddChildWindow(&a);
    panel.AddChildWindow(&b);
    Calls();
    EXPECT_TRUE(Down(panel, 60, 60));
    EXPECT_EQ(Calls(), "b:1");
    EXPECT_EQ(panel.WindowFromPoint(point(60, 60)), &b);
    EXPECT_EQ(panel.WindowFromPoint(point(20, 20)), &a);
    EXPECT_EQ(panel.WindowFromPoint(point(250, 250)), &panel);
    EXPECT_EQ(panel.WindowFromPoint(point(301, 20)), nullptr);

    b.Show(false);
    EXPECT_TRUE(Down(panel, 60, 60));
    EXPECT_EQ(Calls(), "a:1") << "the hidden child is asked and refuses";
    EXPECT_FALSE(Down(panel, 250, 250)) << "the panel takes nothing itself";

    panel.Enable(false);
    EXPECT_FALSE(a.IsEnabled());
    EXPECT_FALSE(Down(panel, 20, 20));
    panel.Enable(true);
    panel.Show(false);
    EXPECT_FALSE(a.IsVisible());
    EXPECT_FALSE(Down(panel, 20, 20));
    EXPECT_EQ(Calls(), "");
}

TEST_F(PanelTest, ChildListsStaySound)
{
    CPanel panel, other;
    panel.Create(nullptr, Box(0, 0, 100, 100), "p", 0);
    other.Create(nullptr, Box(0, 0, 100, 100), "o", 0);
    CWindow stranger, child;
    panel.AddChildWindow(&child);
    other.RemoveChildWindow(&child);
    panel.RemoveChildWindow(&stranger);
    panel.RemoveChildWindow(nullptr);
    EXPECT_EQ(panel.GetChildCount(), 1) << "removing a stranger changes nothing";
    EXPECT_EQ(child.GetContainer(), &panel);

    EXPECT_FALSE(other.AddChildWindow(&child)) << "a window in a list is refused";
    EXPECT_FALSE(panel.AddChildWindow(&panel));
    EXPECT_FALSE(panel.AddChildWindow(nullptr));
    other.AddChildWindow(&panel);
    EXPECT_FALSE(panel.AddChildWindow(&other)) << "no loop of containers";
    other.RemoveChildWindow(&panel);
    EXPECT_TRUE(ui.AddWindow(&stranger));
    EXPECT_FALSE(panel.AddChildWindow(&stranger));
    ui.RemoveWindow(&stranger);

    panel.RemoveChildWindow(&child);
    EXPECT_EQ(panel.GetChildCount(), 0);
    EXPECT_EQ(child.GetContainer(), nullptr);
    EXPECT_FALSE(child.IsLinked());

    // Destroy unlinks and destroys the children without deleting them.
    child.SetWndText("text");
    panel.AddChildWindow(&child);
    panel.Destroy();
    EXPECT_EQ(panel.GetChildCount(), 0);
    EXPECT_EQ(child.GetContainer(), nullptr);
    EXPECT_EQ(child.GetWndText(), nullptr);
    EXPECT_TRUE(ui.AddWindow(&child));
    ui.RemoveWindow(&child);

    // A deleted panel leaves its children free; a deleted child leaves the panel's list.
    auto* doomed = new CPanel;
    auto* gone = new CWindow;
    doomed->AddChildWindow(&child);
    doomed->AddChildWindow(gone);
    delete gone;
    EXPECT_EQ(doomed->GetChildCount(), 1);
    delete doomed;
    EXPECT_EQ(child.GetContainer(), nullptr);
    EXPECT_FALSE(child.IsLinked());
}

TEST_F(PanelTest, AHandlerDeletingChildrenDuringInputIsSafe)
{
    // A top-level panel whose front child's press makes the script delete the panel's
    // other child and the child itself.
    auto* panel = new CPanel;
    panel->Create(nullptr, Box(0, 0, 200, 200), "p", 0);
    auto* back = new CButton;
    back->Create(nullptr, Box(0, 0, 200, 200), "back", 0);
    auto* front = new CButton;
    front->Create(nullptr, Box(0, 0, 100, 100), "front", 0);
    panel->AddChildWindow(back);
    panel->AddChildWindow(front);
    front->RegisterUICmd(WCMD_PRESSED, 1);
    back->RegisterUICmd(WCMD_PRESSED, 2);
    ASSERT_TRUE(ui.AddWindow(panel));
    owned.push_back(panel);
    static CButton* s_back;
    static CButton* s_front;
    s_back = back;
    s_front = front;
    lua_register(script.GetState(), "DeleteChildren",
                 [](lua_State*) -> int
                 {
                     delete s_back;
                     delete s_front;
                     return 0;
                 });
    Run("function Handler(id, name) calls = calls .. name DeleteChildren() end");
    // The release is not consumed: after the front child's handler the panel would go
    // on to the back child, which is gone.
    front->RegisterUICmd(WCMD_RELEASED, 3);
    back->RegisterUICmd(WCMD_RELEASED, 4);
    ui.OnMouseButton(Button(1, false, 50, 50));
    EXPECT_EQ(Calls(), "front");
    EXPECT_EQ(panel->GetChildCount(), 0);
    Press(150, 150);
    EXPECT_EQ(Calls(), "");
}

TEST_F(DrawWindowTest, HoverAndClicks)
{
    CDrawWindow d;
    d.Create(nullptr, Box(10, 10, 100, 100), "d", 0);
    MapAll(d);
    EXPECT_FLOAT_EQ(d.GetBackgroundColor()[0], 1.0f);
    EXPECT_EQ(d.GetDrawObjectMethod(), DrawObjMethod_Texture);
    EXPECT_TRUE(d.GetDrawWindowBackground());
    Move(d, 20, 20);
    EXPECT_EQ(d.mouseOver, 1);
    Move(d, 30, 30);
    Move(d, 200, 20);
    EXPECT_EQ(d.mouseOver, 0);
    Move(d, 300, 20);
    for (int type : {UIEVENT_LBUTTON_DOWN, UIEVENT_MBUTTON_DOWN, UIEVENT_RBUTTON_DOWN})
        EXPECT_TRUE(Feed(d, type, 50, 50));
    EXPECT_FALSE(Feed(d, UIEVENT_LBUTTON_UP, 50, 50));
    EXPECT_FALSE(Down(d, 150, 50));
    EXPECT_EQ(Calls(), "d:7 d:8 d:3 d:3 d:3");
    d.Enable(false);
    EXPECT_FALSE(Down(d, 50, 50));
    EXPECT_EQ(Calls(), "");
    EXPECT_FALSE(d.SetObjectTextureByName(nullptr));
    d.style = WNDSTYLE_BORDER;
    EXPECT_EQ(d.GetObjectRect().pos.x, 15);
    EXPECT_EQ(d.GetObjectRect().size.x, 90);
}
