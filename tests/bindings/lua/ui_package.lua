-- The UI package's value types and window class on their main paths, run against a UI
-- manager without a screen (no textures, no sounds, no script handler).

-- point: four constructors; the one-number form gives its number back.
local p, n = point:new(5)
owned(p)
assert(p.x == 5 and p.y == 0 and n == 5, "point from one number")
local q = owned(point:new("a", "b"))
assert(q.x == 0 and q.y == 0, "two non-numbers fall back to (0, 0)")
local r = owned(point:new(3, 4))
assert(r.x == 3 and r.y == 4, "point from two numbers")
local c = owned(point:new(r))
assert(c.x == 3 and c.y == 4, "copy")
c:Scale(1.5, 2.5)
assert(c.x == 4 and c.y == 10, "Scale truncates")
c:set(-7, 8)
assert(c.x == -7 and c.y == 8, "set")
c:zero()
assert(c.x == 0 and c.y == 0, "zero")
c.x = 12
assert(c.x == 12, "member write")

-- rect: from two points in any order, from four numbers, or zero.
local box = owned(rect:new(owned(point:new(10, 40)), owned(point:new(30, 20))))
assert(box.pos.x == 10 and box.pos.y == 20 and box.size.x == 20 and box.size.y == 20,
       "rect spans its points")
box.pos.x = 11
assert(box:minX() == 11, "the pos member is the rectangle's own")
local four = owned(rect:new(0, 0, 5, 5))
local centre = owned(four:CenterPoint())
assert(centre.x == 2 and centre.y == 2, "CenterPoint halves to integers")
assert(four:IsInRect(owned(point:new(5, 5))) and not four:IsInRect(owned(point:new(6, 5))),
       "IsInRect includes both edges")
assert(four:IsInVertRange(owned(point:new(99, 3))) and not four:IsInHorzRange(owned(point:new(99, 3))))
local br = owned(four:BottomRight())
assert(br.x == 5 and br.y == 5 and four:maxX() == 5 and four:SizeY() == 5)
local zero = owned(rect:new("x"))
assert(zero:SizeX() == 0 and zero:minY() == 0, "other arguments give a zero rectangle")
four:Scale(2, 3)
assert(four:maxX() == 10 and four:maxY() == 15, "rect Scale")

-- CWindow: create, fields, colours in both forms, rectangle copies.
local w = CWindow:new()
assert(w:Create(nil, owned(rect:new(0, 0, 100, 50)), "Menu", WNDSTYLE_BORDER + WNDSTYLE_CAPTION))
assert(w:GetWindowName() == "Menu" and w:IsWindowName("MENU"))
assert(w:IsVisible() and w:IsEnabled() and not w:IsFocused() and not w:IsModalWnd())
assert(w:GetWndText() == nil, "no text yet")
assert(w:SetWndText("100%") == nil, "the length is not returned")
assert(w:GetWndText() == "100%")
w:SetTextScale(0)
assert(near(w:GetTextScale(), 0.001), "text scale minimum")
w:SetTextAlignment(TEXTALIGN_Center)
assert(w:GetTextAlignment() == 0)
w:SetBackgroundDrawType(BDT_Effect2)
assert(w:GetBackgroundDrawType() == 6)
w:SetKeepBackTexAspectRatio()
assert(w:GetKeepBackTexAspectRatio() == true, "absent, the flag is set")
w:SetKeepBackTexAspectRatio(false)
assert(w:GetKeepBackTexAspectRatio() == false)
w:SetTextColor(1, 0, 0, 1)
local red = owned(w:GetTextColor())
w:SetTextColor(0, 0, 1)
w:SetBackgroundColor(red)
w:SetForegroundColor(owned(w:GetBackgroundColor()))
local rr = owned(w:GetWndRect())
rr.pos.x = 77
assert(owned(w:GetWndRect()):minX() == 0, "a rectangle copy changes nothing")
w:SetWndPosition(owned(point:new(7, 9)))
assert(owned(w:GetWndPosition()).y == 9 and owned(w:GetWndSize()).x == 100)
w:SetModal(true)
assert(w:IsModalWnd())
window = w
