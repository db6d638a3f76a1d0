// The key-binding editor and UI objects in the editor kind at 1024 x 768 (UI scale 1.6):
// a script run with execscript builds the editor and its rows and watches the selection
// every frame through a command that queues itself again, with a screenshot of the table
// before the first click and one with the selection; the test clicks a row's key column
// and then its caption through XTEST on an X server of its own. Once the selection is
// gone the script reads the key names back, removes the windows, draws its UI objects
// over the empty frame and takes a third screenshot. The UI font of this tree is solid
// white in every cell, so each glyph is a filled box.
#include "RunTree.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

// After the test framework: Xlib's macros would break its headers.
#include "XTestSession.h"

using namespace xtest;

namespace
{
const char* const kScript = R"(
function L(s) lCore_Log(s) end

binds = owned(CUIControlsBind:new())
binds:Create(nil, owned(rect:new(20, 20, 320, 125)), "Binds", WNDSTYLE_BORDER)
binds:AddBindGroup("move", "Movement")
binds:AddBindItem("move", "+forward", "Forward", BindItemInsert_Tail)
binds:AddBindItem("move", "+back", "Back", BindItemInsert_Tail)
L("again=" .. tostring(binds:AddBindItem("move", "+BACK", "Back", BindItemInsert_Tail)))
binds:AddBindGroup("look", "Looking")
binds:AddBindItem("look", "+lookup", "Look up", BindItemInsert_Tail)
lUI_AddWindow(binds)
lCore_ExecCmd("bindkey", "w +forward", true)
lCore_ExecCmd("bindkey", "uparrow +lookup", true)

-- A base texture filling (100, 100, 200, 40); a text wider than (300, 260, 40, 40),
-- centred and clipped; a short text centred in (300, 320, 100, 40) in a font of its own;
-- a quad of the shader's flat technique in (20, 200, 60, 40).
pic = owned(CUIObject:new())
local unnamed = pic:Create(nil, owned(rect:new(0, 0, 10, 10)))
pic:Create("pic", owned(rect:new(100, 100, 300, 140)))
L("checks=" .. tostring(unnamed) .. "," .. tostring(pic:SetShaderActiveTechique("flat")) ..
  "," .. tostring(pic:SetFont("nofont.tga", 16, 16, 10)) .. "," ..
  tostring(pic:SetBaseTexture("pic.tga")))
-- A font file that is there but no image is refused like a missing one.
L("badfont=" .. tostring(pic:SetFont("badfont.tga", 16, 16, 10)))
wide = owned(CUIObject:new())
wide:Create("wide", owned(rect:new(300, 260, 340, 300)))
wide:SetText("abcdefgh")
mid = owned(CUIObject:new())
mid:Create("mid", owned(rect:new(300, 320, 400, 360)))
L("font=" .. tostring(mid:SetFont("font_editor.tga", 16, 16, 10)))
mid:SetText("ab")
flat = owned(CUIObject:new())
flat:Create("flat", owned(rect:new(20, 200, 80, 240)))
L("shader=" .. tostring(flat:SetShader("uiflat")) .. "," ..
  tostring(flat:SetShaderActiveTechique("nope")) .. "," ..
  tostring(flat:SetShaderActiveTechique("flat")))
flat:SetBaseColor(0, 1, 0, 1)
-- A shader that cannot be made takes the base texture's layer with it: nothing is drawn.
gone = owned(CUIObject:new())
gone:Create("gone", owned(rect:new(400, 100, 460, 140)))
gone:SetBaseTexture("pic.tga")
L("missing=" .. tostring(gone:SetShader("nosuch")))
for _, o in ipairs({pic, wide, mid, flat, gone}) do lUI_AddUIObject(o) end

function Shoot()
    lUI_BeginUIObjectsDraw()
    for _, o in ipairs({pic, wide, mid, flat, gone}) do lUI_DrawUIObject(o) end
    lUI_EndUIObjectsDraw()
    lCore_ExecCmd("screenshot", nil, true)
    lCore_ExecCmd("wait", "wait wait exit", true)
end
lCore_RegisterCmd("uishoot", "Shoot")

last = ""
cleared = false
function Poll()
    local item = binds:GetSelectedBindItem()
    local fwd = binds:GetBindItem("move", "+forward")
    -- (== of two different rows would raise: each row has one box, so a row is only
    -- equal to itself.)
    local now = fwd:GetSelectedKey() .. " " .. (item and item:GetWindowName() or "none") ..
                " " .. tostring(item ~= nil and rawequal(item, fwd))
    if now ~= last then
        L("sel=" .. now)
        if last ~= "" and item == nil then
            cleared = true
        else
            -- The table before the click and with the selection, two frames on.
            lCore_ExecCmd("wait", "wait screenshot", false)
        end
        last = now
    end
    if not cleared then
        lCore_ExecCmd("wait", "uipoll", false)
        return
    end
    binds:UpdateKeyBindingsText()
    L("keys=" .. fwd:GetKey1Text() .. "," .. binds:GetBindItem("move", "+back"):GetKey1Text() ..
      "," .. binds:GetBindItem("look", "+lookup"):GetKey1Text())
    lUI_RemoveAllWindows()
    lCore_ExecCmd("wait", "wait wait uishoot", false)
end
-- An error is logged with its text (the engine's report names only the function).
function SafePoll()
    local ok, e = pcall(Poll)
    if not ok then L("err=" .. tostring(e)) end
end
lCore_RegisterCmd("uipoll", "SafePoll")
lCore_ExecCmd("uipoll", nil, false)
L("ready")
)";

// One technique, "flat": a pass without texture stages, so the quad has the vertex colour.
const char* const kShader = R"(
assert(lShader_Begin())
assert(lShader_BeginNewTechnique("flat", 1))
lTch_SetLightEnable(false)
lTch_SetFogEnable(false)
assert(lTch_BeginRenderPass(0))
lRPass_SetCullMode(CULL_NONE)
lRPass_SetDepthWriteEnable(false)
lRPass_SetNumStages(0)
lTch_EndRenderPass()
lShader_EndTechnique()
lShader_End()
)";

// An uncompressed 32-bit TGA of one colour, bottom row first.
std::string PlainTga(int size, uint8_t r, uint8_t g, uint8_t b)
{
    std::string out(18, '\0');
    out[2] = 2;
    out[12] = char(size & 0xFF);
    out[13] = char(size >> 8);
    out[14] = char(size & 0xFF);
    out[15] = char(size >> 8);
    out[16] = 32;
    out[17] = 0x08;
    for (int i = 0; i < size * size; ++i)
        out += {char(b), char(g), char(r), char(255)};
    return out;
}

// A screenshot of 1024 x 768: bottom row first, blue-green-red.
struct Shot
{
    static constexpr int W = 1024, H = 768;
    std::string tga;
    bool Valid() const { return tga.size() >= 18 + size_t(W) * H * 3; }
    int Bytes() const { return uint8_t(tga[16]) / 8; }
    std::array<int, 3> At(int x, int y) const
    {
        size_t at = 18 + (size_t(H - 1 - y) * W + size_t(x)) * size_t(Bytes());
        return {uint8_t(tga[at + 2]), uint8_t(tga[at + 1]), uint8_t(tga[at])};
    }
    bool Lit(int x, int y) const
    {
        auto c = At(x, y);
        return c[0] + c[1] + c[2] > 60;
    }
};

bool IsMagenta(std::array<int, 3> c)
{
    return c[0] > 200 && c[1] < 40 && c[2] > 200;
}
bool IsGreen(std::array<int, 3> c)
{
    return c[0] < 40 && c[1] > 200 && c[2] < 40;
}
bool IsWhite(std::array<int, 3> c)
{
    return c[0] > 200 && c[1] > 200 && c[2] > 200;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
} // namespace

TEST(UIBindRunTest, BindingRowsTakeClicksAndUIObjectsDraw)
{
    void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
    if (!xtst)
        GTEST_SKIP() << "no XTEST client library";
    auto motion = reinterpret_cast<FakeMotion>(dlsym(xtst, "XTestFakeMotionEvent"));
    auto button = reinterpret_cast<FakeButton>(dlsym(xtst, "XTestFakeButtonEvent"));
    ASSERT_TRUE(motion && button);
    PrivateXServer server;
    if (server.absent)
        GTEST_SKIP() << "no X server of its own (Xvfb)";
    ASSERT_FALSE(server.display.empty()) << "its X server named no display";
    const char* shared = std::getenv("DISPLAY");
    const std::string previous = shared ? shared : "";
    setenv("DISPLAY", server.display.c_str(), 1);
    Display* display = XOpenDisplay(server.display.c_str());
    ASSERT_NE(display, nullptr);
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });

    RunTree tree;
    tree.Write("textures/pic.tga", PlainTga(8, 255, 0, 255));
    tree.Write("textures/badfont.tga", "not an image at all");
    tree.Write("textures/font_editor.tga", PlainTga(256, 255, 255, 255));
    tree.Write("shaders/uiflat.sha", kShader);
    tree.Write("scripts/uibind.lua",
               std::string("function owned(o) tolua.takeownership(o) return o end\n") + kScript);
    RunResult result;
    std::thread program(
        [&]
        {
            result = tree.Run({"-set", "vid_fullscreen", "0", "-set", "vid_res", "1024x768", "-set",
                               "engine", "editor", "-wait", "execscript", "uibind.lua"},
                              nullptr, "", 60);
        });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline &&
           !Contains(tree.Read("bin/tnh.log"), "Script: ready"))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Window window = FindNamed(display, DefaultRootWindow(display), "Tarnholm : Vethric Voru");
    ASSERT_NE(window, 0u) << tree.Read("bin/tnh.log");
    int left = 0, top = 0;
    Window child;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &left, &top, &child);

    auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(250)); };
    // A click at a point of the UI's 640 x 480 space.
    auto click = [&](int x, int y)
    {
        motion(display, -1, left + x * 8 / 5, top + y * 8 / 5, 0);
        XFlush(display);
        settle();
        button(display, 1, True, 0);
        XFlush(display);
        settle();
        button(display, 1, False, 0);
        XFlush(display);
        settle();
    };
    settle();
    // The editor at (20, 20) is 300 wide: slot 1 (the row "+forward") spans y 42 to 62
    // and x 21 to 293; its key column starts at 21 + 272 * 40 / 100 + 6 = 135.
    click(200, 52); // the key column: selected
    click(60, 52);  // the caption: cleared
    program.join();
    XCloseDisplay(display);
    dlclose(xtst);
    if (shared)
        setenv("DISPLAY", previous.c_str(), 1);

    EXPECT_EQ(result.status, 0) << result.err;
    const std::string log = tree.Read("bin/tnh.log");
    EXPECT_TRUE(Contains(log, "Script: again=false\n")) << log;
    EXPECT_TRUE(Contains(log, "Script: checks=false,false,false,true\n")) << log;
    EXPECT_TRUE(Contains(log, "Script: font=true\n")) << log;
    EXPECT_TRUE(Contains(log, "Script: badfont=false\n")) << log;
    EXPECT_TRUE(Contains(log, "Script: shader=true,false,true\n")) << log;
    EXPECT_TRUE(Contains(log, "Script: missing=false\n")) << log;
    // The selection as each frame saw it: none, the key column of "+forward", none again.
    const size_t none = log.find("Script: sel=0 none false\n");
    const size_t selected = log.find("Script: sel=1 +forward true\n");
    const size_t cleared = log.rfind("Script: sel=0 none false\n");
    EXPECT_NE(selected, std::string::npos) << log;
    EXPECT_LT(none, selected) << log;
    EXPECT_GT(cleared, selected) << log;
    EXPECT_TRUE(Contains(log, "Script: keys=W,,UPARROW\n")) << log;

    // The table: the group's caption "Movement" at x 21 + 25, y 21 + 2 (on the screen
    // from (73, 36)), the row's caption "Forward" at (46, 44) (screen (73, 70)); the
    // selected key column of "+forward" (x 132 to 293, the text at x 157: 0.40 of 272 is
    // 108, less 3, plus 6) shows "???" (screen 251 to 309, 70 to 96) only once selected;
    // the key column of "+back" below stays empty. One-key texts are in the caption colour.
    Shot before{tree.Read("screenshots/screenshot00.tga")};
    Shot chosen{tree.Read("screenshots/screenshot01.tga")};
    ASSERT_TRUE(before.Valid()) << log;
    ASSERT_TRUE(chosen.Valid()) << log;
    for (const Shot* table : {&before, &chosen})
    {
        EXPECT_TRUE(table->Lit(100, 49));
        EXPECT_TRUE(table->Lit(100, 83));
        EXPECT_FALSE(table->Lit(280, 116));
    }
    EXPECT_FALSE(before.Lit(280, 83));
    EXPECT_TRUE(chosen.Lit(260, 83));
    EXPECT_TRUE(chosen.Lit(300, 83));

    Shot shot{tree.Read("screenshots/screenshot02.tga")};
    ASSERT_TRUE(shot.Valid()) << log;
    // The base texture fills (100, 100, 200, 40), on the screen from (160, 160) to
    // (481, 225), and nothing is drawn around it.
    for (auto [x, y] : {std::pair{162, 162}, {320, 192}, {478, 222}})
        EXPECT_TRUE(IsMagenta(shot.At(x, y))) << x << "," << y;
    for (auto [x, y] : {std::pair{155, 192}, {486, 192}, {320, 155}, {320, 230}, {155, 155}})
        EXPECT_FALSE(shot.Lit(x, y)) << x << "," << y;
    // "abcdefgh" spans 86 from x 277, wider than its box (300, 260, 40, 40): its glyphs
    // (y 272 to 288; on the screen 435 to 460) are lit across the box (480 to 544) and
    // nowhere beside it; the box's rows above and below them stay dark.
    for (int x : {483, 512, 541})
        EXPECT_TRUE(IsWhite(shot.At(x, 448))) << x;
    for (int x : {460, 475, 550, 570})
        EXPECT_FALSE(shot.Lit(x, 448)) << x;
    for (int y : {425, 470})
        EXPECT_FALSE(shot.Lit(512, y)) << y;
    // "ab" in its own font, centred in (300, 320, 100, 40): x 337 to 363, y 332 to 348,
    // on the screen 539 to 580 and 531 to 556.
    EXPECT_TRUE(IsWhite(shot.At(545, 544)));
    EXPECT_TRUE(IsWhite(shot.At(575, 544)));
    for (auto [x, y] : {std::pair{530, 544}, {588, 544}, {560, 522}, {560, 565}})
        EXPECT_FALSE(shot.Lit(x, y)) << x << "," << y;
    // The shader's pass fills (20, 200, 60, 40), on the screen from (32, 320) to (129, 385),
    // in the base colour.
    EXPECT_TRUE(IsGreen(shot.At(80, 352)));
    EXPECT_FALSE(shot.Lit(80, 392));
    // The object whose shader could not be made: (400, 100, 60, 40) stays dark.
    EXPECT_FALSE(shot.Lit(688, 192));
}
