// Frame and dialog windows: the client rectangle, hidden start and focus on showing,
// input passed to the client, modal dialogs swallowing input, and the name lookup.
#include "ControlFixture.h"

#include "ui/Button.h"
#include "ui/FrameWindow.h"
#include "ui/TabPanel.h"

#include <string>

class FrameWindowTest : public ControlTest
{
};

TEST_F(FrameWindowTest, TheClientRectangleLeavesRoomForTheCaption)
{
    const struct
    {
        int style;
        rect client;
    } cases[] = {
        {WNDSTYLE_CAPTION, Box(102, 130, 196, 118)},
        {WNDSTYLE_CAPTION | WNDSTYLE_BORDER, Box(102, 130, 196, 118)},
        {0, Box(102, 102, 196, 146)},
        {WNDSTYLE_BORDER, Box(102, 102, 196, 146)},
    };
    for (const auto& c : cases)
    {
        CDialogWindow dialog;
        ASSERT_TRUE(dialog.Create(nullptr, Box(100, 100, 200, 150), "d", c.style));
        EXPECT_EQ(dialog.GetClientRect(), c.client) << c.style;
        ASSERT_NE(dialog.GetPanel(), nullptr);
        EXPECT_EQ(dialog.GetPanel()->GetWndRect(), c.client) << c.style;
        EXPECT_FALSE(dialog.IsVisible());
        EXPECT_TRUE(dialog.IsModalWnd());
        EXPECT_EQ(dialog.tabbed, 0);
    }
    CFrameWindow frame;
    EXPECT_FALSE(frame.IsVisible());
    EXPECT_TRUE(frame.IsFrameWnd());
    EXPECT_FALSE(frame.IsModalWnd());
    EXPECT_EQ(frame.GetBackgroundDrawType(), BDT_Transparent);
}

TEST_F(FrameWindowTest, AShownFrameHasTheFocusUntilHidden)
{
    CFrameWindow frame;
    frame.Create(nullptr, Box(100, 100, 200, 150), "f", 0);
    CPanel client;
    client.Create(nullptr, Box(0, 0, 10, 10), "c", 0);
    frame.SetClientWindow(&client);
    EXPECT_EQ(client.GetWndRect(), Box(102, 102, 196, 146));
    ui.AddWindow(&frame);
    frame.Show(true);
    EXPECT_EQ(ui.GetFocusedWindow(), &frame);
    EXPECT_TRUE(client.IsVisible());
    frame.Show(false);
    EXPECT_EQ(ui.GetFocusedWindow(), nullptr);
    EXPECT_FALSE(client.IsVisible());
    ui.RemoveWindow(&frame);
    frame.SetClientWindow(nullptr);
    EXPECT_EQ(frame.WindowFromPoint(point(150, 150)), &frame);
    EXPECT_EQ(frame.WindowFromPoint(point(301, 150)), nullptr);
}

TEST_F(FrameWindowTest, InputGoesToTheClientAndAModalDialogSwallowsTheRest)
{
    CButton child;
    CButton* button = &child;
    CDialogWindow dialog;
    dialog.Create(nullptr, Box(100, 100, 200, 150), "d", WNDSTYLE_CAPTION);
    // At (20, 20) in the client, which starts at (102, 130).
    button->Create(nullptr, Box(20, 20, 50, 20), "b", 0);
    MapAll(*button);
    dialog.GetPanel()->AddChildWindow(button);
    dialog.ArrangeChildren();
    EXPECT_EQ(button->GetWndRect(), Box(122, 150, 50, 20));

    EXPECT_FALSE(Down(dialog, 130, 160)) << "hidden";
    dialog.Show(true);
    EXPECT_TRUE(Down(dialog, 130, 160));
    EXPECT_EQ(Calls(), "b:1");
    EXPECT_TRUE(Down(dialog, 500, 500)) << "modal: a click outside is swallowed";
    dialog.SetModal(false);
    EXPECT_FALSE(Down(dialog, 500, 500));
    EXPECT_TRUE(Down(dialog, 130, 160));
    Calls();

    dialog.Enable(false);
    dialog.SetModal(true);
    EXPECT_FALSE(Down(dialog, 130, 160)) << "a disabled frame passes nothing on";
    EXPECT_EQ(Calls(), "");
    EXPECT_FALSE(button->IsEnabled());

    EXPECT_EQ(dialog.FindChildByName("d"), &dialog) << "not its panel of the same name";
    EXPECT_EQ(dialog.FindChildByName("B"), button);
    EXPECT_EQ(dialog.FindChildByName("x"), nullptr);
    EXPECT_EQ(dialog.WindowFromPoint(point(130, 160)), button);
    EXPECT_EQ(dialog.WindowFromPoint(point(150, 110)), nullptr) << "the caption";
    dialog.Destroy();
    EXPECT_EQ(dialog.GetPanel(), nullptr);
}

TEST_F(FrameWindowTest, TheCaptionLineKeepsItsFirstCharacters)
{
    CFrameWindow frame;
    frame.Create(nullptr, Box(0, 0, 100, 100), "f", WNDSTYLE_CAPTION);
    EXPECT_EQ(frame.GetCaptionLine(), "");
    frame.SetWndText("Options");
    EXPECT_EQ(frame.GetCaptionLine(), "Options");
    const std::string longText(300, 'c');
    frame.SetWndText(longText.c_str());
    EXPECT_EQ(frame.GetCaptionLine(), longText.substr(0, 255));
    EXPECT_FALSE(frame.SetCaptionBackTexture(nullptr));
}

TEST_F(FrameWindowTest, ATabbedDialogsCaptionFollowsTheActiveTab)
{
    CDialogWindow plain;
    ASSERT_TRUE(plain.Create(nullptr, Box(100, 100, 200, 150), "p", WNDSTYLE_CAPTION));
    EXPECT_EQ(plain.GetTabPanel(), nullptr);

    CDialogWindow dialog;
    ASSERT_TRUE(dialog.CreateTabbed(nullptr, Box(100, 100, 300, 200), "Opt", WNDSTYLE_CAPTION));
    EXPECT_EQ(dialog.tabbed, 1);
    CTabPanel* tabs = dialog.GetTabPanel();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(static_cast<CPanel*>(tabs), dialog.GetPanel());
    dialog.SetWndText("Options");
    EXPECT_EQ(dialog.GetCaptionLine(), "Options") << "no tab yet";
    ASSERT_TRUE(tabs->AddTab("video"));
    ASSERT_TRUE(tabs->AddTab("audio"));
    tabs->SetTabWndText("video", " - Video");
    tabs->SetTabWndText("audio", " - Audio");
    EXPECT_EQ(dialog.GetCaptionLine(), "Options - Video");
    tabs->SetActiveTab("audio");
    EXPECT_EQ(dialog.GetCaptionLine(), "Options - Audio");
    const std::string longText(250, 'c');
    dialog.SetWndText(longText.c_str());
    EXPECT_EQ(dialog.GetCaptionLine(), longText + " - Au") << "cut to 255 characters";

    // The dialog's arranging puts the row, its arrows and the pages into the client area.
    dialog.ArrangeChildren();
    EXPECT_EQ(tabs->GetWndRect(), Box(102, 130, 296, 168));
    EXPECT_EQ(tabs->scrollRightButton->GetWndRect(), Box(373, 130, 25, 25));
    EXPECT_EQ(tabs->GetTabButtonAt(0)->GetWndRect().pos, point(104, 130));
    EXPECT_EQ(tabs->GetPageAt(0)->GetWndRect(), Box(102, 155, 294, 143));
    EXPECT_EQ(dialog.FindChildByName("audio"), tabs->GetPageAt(1));
    dialog.Show(true);
    EXPECT_FALSE(tabs->GetPageAt(0)->IsVisible());
    EXPECT_TRUE(tabs->GetPageAt(1)->IsVisible());

    // Made anew plain, the dialog's tab panel is gone.
    ASSERT_TRUE(dialog.Create(nullptr, Box(100, 100, 300, 200), "Opt", WNDSTYLE_CAPTION));
    EXPECT_EQ(dialog.GetTabPanel(), nullptr);
    EXPECT_EQ(dialog.GetCaptionLine(), longText);
}

TEST_F(FrameWindowTest, NeitherAFrameNorItsClientGoesInsideTheOther)
{
    CDialogWindow dialog;
    ASSERT_TRUE(dialog.CreateTabbed(nullptr, Box(100, 100, 200, 150), "d", 0));
    ASSERT_TRUE(dialog.GetTabPanel()->AddTab("A"));
    EXPECT_FALSE(dialog.GetPanel()->AddChildWindow(&dialog));
    dialog.GetTabPanel()->AddTabChildWindow(&dialog, "A");
    EXPECT_EQ(dialog.GetTabPanel()->GetPageAt(0)->GetChildCount(), 0);

    CFrameWindow frame;
    frame.Create(nullptr, Box(0, 0, 100, 100), "f", 0);
    CPanel outer;
    outer.Create(nullptr, Box(0, 0, 10, 10), "o", 0);
    ASSERT_TRUE(outer.AddChildWindow(&frame));
    frame.SetClientWindow(&outer);
    EXPECT_EQ(frame.GetClientWindow(), nullptr) << "refused";
    outer.RemoveChildWindow(&frame);
    frame.ArrangeChildren();

    // A window on a page of a shown dialog keeps the focus until the dialog is hidden.
    CButton child;
    child.Create(nullptr, Box(10, 10, 20, 20), "c", 0);
    dialog.GetTabPanel()->AddTabChildWindow(&child, "A");
    ui.AddWindow(&dialog);
    dialog.Show(true);
    ui.SetFocusedWindow(&child);
    dialog.Show(false);
    EXPECT_EQ(ui.GetFocusedWindow(), nullptr);
    ui.RemoveWindow(&dialog);
    dialog.GetTabPanel()->RemoveTabChildWindow(&child, "A");
}
