-- The control classes from a script, against a UI manager without a screen.

-- A panel arranges its children by its own position each time it is asked.
local panel = CPanel:new()
panel:Create(nil, owned(rect:new(100, 50, 400, 250)), "panel", 0)
local child = CButton:new()
child:Create(panel, owned(rect:new(10, 10, 60, 30)), "ok", WNDSTYLE_BORDER)
panel:AddChildWindow(child)
panel:ArrangeChildren()
local at = owned(child:GetWndPosition())
assert(at.x == 110 and at.y == 60, "one arrange: " .. at.x .. "," .. at.y)
panel:ArrangeChildren()
at = owned(child:GetWndPosition())
assert(at.x == 210 and at.y == 110, "two arranges: " .. at.x .. "," .. at.y)
panel:RemoveChildWindow(child)
panel:RemoveChildWindow(child)

-- A window's scroll bars.
local w = CWindow:new()
w:Create(nil, owned(rect:new(0, 0, 200, 100)), "list", 0)
assert(w:ScrollBarEnable(3, true) == true and w:ScrollBarGet(3) == nil, "kind 3")
assert(w:ScrollBarGetPos(2) == 0 and w:ScrollBarGetMax(1) == 0, "no bar")
assert(w:ScrollBarEnable(1, true), "vertical bar")
assert(w:ScrollBarGet(1) ~= nil, "the bar is handed out")
w:ScrollBarShow(1, true)
w:ScrollBarSetRange(1, 0, 10)
w:ScrollBarSetPos(1, 15)
assert(w:ScrollBarGetPos(1) == 10, "clamped to the top")
w:ScrollBarSetPos(1, -3)
assert(w:ScrollBarGetPos(1) == 0, "clamped to the bottom")
assert(w:ScrollBarGetMin(1) == 0 and w:ScrollBarGetMax(1) == 10, "range")

-- Sliders and slideables.
local s = CSlider:new()
s:Create(nil, owned(rect:new(0, 0, 110, 20)), "slider", 0)
s:SetRange(0, 100)
s:SetPos(150)
assert(s:GetPos() == 100, "slider clamps: " .. s:GetPos())
s:SetBlockIncrement(5)
assert(s:GetBlockIncrement() == 5 and s:GetUnitIncrement() == 1, "increments")
assert(s:GetMin() == 0 and s:GetMax() == 100, "range")

-- Buttons and check boxes: states, colours in both forms.
child:SetState(BS_Pressed)
assert(child:GetState() == BS_Pressed, "state")
-- (color4 has no members here: the test reads the colours back.)
child:SetPressedColor(0.5, 0.25, 0.125, 1)
child:SetRollOverColor(child:GetPressedColor())
button = child
local box = CCheckBox:new()
box:Create(nil, owned(rect:new(0, 0, 100, 20)), "box", 0)
box:SetChecked(true)
assert(box:IsChecked() and box:GetState() == BS_Normal, "a check box is a button")
assert(box:GetBackgroundDrawType() == BDT_None, "a check box draws no background")

-- Static texts and bitmaps, draw windows.
local text = CStaticText:new()
text:SetMultiLine(true)
assert(text:IsMultiLine(), "multi-line")
local bitmap = CStaticBitmap:new()
assert(bitmap:GetBackgroundDrawType() == BDT_Texture, "bitmap draws its texture")
local d = CDrawWindow:new()
assert(d:GetDrawObjectMethod() == DrawObjMethod_Texture, "draw method")
d:SetDrawObjectType(DrawObjType_Sphere)
assert(d:GetDrawObjectType() == DrawObjType_Sphere, "draw type")
d:SetDrawWindowBackground(false)
assert(not d:GetDrawWindowBackground(), "background off")
assert(d:SetObjectTextureByName("none.tga") == false, "no resource manager, no texture")
d:SetMaterialActiveTechnique("whatever")

for _, o in ipairs({panel, w, s, box, text, bitmap, d}) do
    o:delete()
end
