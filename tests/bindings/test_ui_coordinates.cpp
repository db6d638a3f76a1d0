// Rectangles a script hands to the controls' Create, and positions and sizes it sets,
// near the ends of the int range: each control stores them within the coordinate limit
// and lays its parts out from them without an overflow (UBSan).
#include "LuaFixture.h"

#include "bindings/Packages.h"
#include "bindings/UIPackage.h"
#include "ui/UIManager.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class UICoordinates : public ::testing::Test
{
protected:
    UICoordinates()
    {
        g_UIManager = &ui;
        OpenUIPackage(lua.L);
    }
    ~UICoordinates() override
    {
        ui.RemoveAllWindows();
        g_UIManager = nullptr;
    }

    CUIManager ui;
    LuaState lua;
};
} // namespace

TEST_F(UICoordinates, ScriptRectanglesNearTheIntRangeAreClampedWhereTheyEnter)
{
    const char* const classes[] = {
        "CWindow",      "CButton",         "CCheckBox",     "CSlider",
        "CSlideable",   "CStaticText",     "CEditField",    "CListBox",
        "COptionList",  "CUIDropDownList", "CPanel",        "CTabPanel",
        "CFrameWindow", "CDialogWindow",   "CPropertyList", "CUIControlsBind"};
    const std::string limit = std::to_string(UI_COORD_LIMIT);
    ASSERT_EQ(lua.Run("function Check(w, x, y, width, height, what) "
                      "local r = w:GetWndRect() "
                      "assert(r.pos.x == x and r.pos.y == y and r.size.x == width and "
                      "r.size.y == height, what .. ': ' .. r.pos.x .. ',' .. r.pos.y .. ' ' .. "
                      "r.size.x .. 'x' .. r.size.y) end "
                      "function Huge() local r = owned(rect:new()) "
                      "r.pos = owned(point:new(2147483000, -2147483000)) "
                      "r.size = owned(point:new(2147483647, 2147483000)) return r end"),
              "");
    for (const char* name : classes)
    {
        const std::string c = name;
        EXPECT_EQ(lua.Run("local w = " + c + ":new() w:Create(nil, Huge(), 'w', 1) Check(w, " +
                          limit + ", -" + limit + ", " + limit + ", " + limit +
                          ", 'Create') "
                          "w:SetWndPosition(owned(point:new(-2147483647, 2147483647))) "
                          "w:SetWndSize(owned(point:new(-2147483647, 16777216))) Check(w, -" +
                          limit + ", " + limit + ", -" + limit + ", " + limit +
                          ", 'set') "
                          "w:SetWndRect(Huge()) Check(w, " +
                          limit + ", -" + limit + ", " + limit + ", " + limit +
                          ", 'SetWndRect') w:Destroy() w:delete()"),
                  "")
            << c;
    }
    EXPECT_EQ(lua.Run("local d = CDialogWindow:new() d:CreateTabbed(nil, Huge(), 'd', 1) "
                      "Check(d, " +
                      limit + ", -" + limit + ", " + limit + ", " + limit +
                      ", 'CreateTabbed') d:Destroy() d:delete()"),
              "");
}
