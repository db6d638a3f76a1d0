// The game console without a renderer: its font through the resource manager, sizes,
// output wrapping and the scroll-back's reuse of lines, keys, input history, key repeat,
// and what it draws through a recording canvas.
#include "CaptureConsole.h"
#include "CoreSystems.h"

#include "common/CmdSystem.h"
#include "common/GameConsole.h"
#include "common/Params.h"
#include "common/ResourceManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A font resource as the renderer would give it, with its cell sizes.
class FakeFont : public CResource
{
public:
    // Fails for a resource without a path or for one marked missing, which is how a test plays a
    // font file that cannot be loaded.
    bool Load() override
    {
        if (!HasPath() || missing)
            return false;
        loaded = 1;
        return true;
    }
    void Unload() override { loaded = 0; }
    int cellWidth = 0, cellHeight = 0, advance = 0;
    bool missing = false;
};

class FakeFontFactory : public CResourceFactory
{
public:
    // Copies the requested cell sizes into the font, so Describe can report them back and the
    // console gets the layout it asked for. The missing flag is copied at this moment, so a test
    // has to set it before Init. The factory keeps the name but not the font.
    CResource* Create(const ResourceRequest& request) override
    {
        FakeFont* font = new FakeFont;
        font->cellWidth = request.cellWidth;
        font->cellHeight = request.cellHeight;
        font->advance = request.advance;
        font->missing = missing;
        names.emplace_back(request.name);
        return font;
    }
    void Describe(const CResource* resource, ResourceInfo* info) const override
    {
        const FakeFont* font = static_cast<const FakeFont*>(resource);
        info->cellWidth = font->cellWidth;
        info->cellHeight = font->cellHeight;
        info->advance = font->advance;
    }
    bool missing = false;
    std::vector<std::string> names;
};

struct Draw
{
    int x, y;
    std::string text;
    float r, g, b;
};

// Stands in for the renderer. The colour is a state, as on a real canvas: each DrawString is
// stored with the colour set last before it.
class RecordingCanvas : public CConsoleCanvas
{
public:
    void Begin2D() override { ++begins; }
    void SetTextColor(float r, float g, float b, float) override
    {
        colour[0] = r;
        colour[1] = g;
        colour[2] = b;
    }
    void DrawString(CResource*, int x, int y, const char* text) override
    {
        draws.push_back({x, y, text, colour[0], colour[1], colour[2]});
    }
    // Finds the first text drawn at that height, or null for an empty row. The version label is
    // passed over because it may share its height with an output row. The pointer leads into draws
    // and is void once draws is cleared or grows.
    const Draw* At(int y) const
    {
        for (const Draw& d : draws)
            if (d.y == y && d.text != CGameConsole::VERSION_LABEL)
                return &d;
        return nullptr;
    }
    int begins = 0;
    float colour[3] = {};
    std::vector<Draw> draws;
};

struct EchoCommand : CCmdHandler
{
    void ExecCommand(int, Params* params) override
    {
        lines.emplace_back(params->GetLine());
        // ConsolePrintf writes to the global console, so a test sees this text in its own console
        // only after pointing g_Console at it.
        ConsolePrintf("echo: %s\n", params->GetLine());
    }
    std::vector<std::string> lines;
};

class GameConsoleTest : public ::testing::Test
{
protected:
    // Prepares what Init needs: a manager that can create fonts, the texture folder, and the
    // engine variable that picks the font's name.
    void SetUp() override
    {
        manager.SetFactory(RES_FONTS, &fonts);
        g_ResourceManager = &manager;
        core.varSystem.CreateVar("texdir", "textures\\", 0, nullptr);
        core.varSystem.CreateVar("engine", "game", 0, nullptr);
    }
    void TearDown() override
    {
        // The console shuts down while the manager and its fonts still exist. The canvas is a
        // static pointer to an object local to the test, so it must be cleared before the next
        // test ticks.
        console.Shutdown();
        CGameConsole::SetCanvas(nullptr);
        manager.DeleteAll();
        g_ResourceManager = nullptr;
    }
    // Presses and releases every key, because a key left down would count as held and repeat in
    // Tick.
    void Type(const std::string& text)
    {
        for (char c : text)
        {
            console.OnKey(c, true);
            console.OnKey(c, false);
        }
    }
    void Press(int code)
    {
        console.OnKey(code, true);
        console.OnKey(code, false);
    }
    // Newest line first, as GetLine counts, ending at the first null.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> out;
        for (int i = 0; console.GetLine(i); ++i)
            out.emplace_back(console.GetLine(i));
        return out;
    }

    CoreSystems core;
    CResourceManager manager;
    FakeFontFactory fonts;
    CGameConsole console;
};

TEST_F(GameConsoleTest, InitLoadsTheKindsFontAndSizesFollowIt)
{
    ASSERT_TRUE(console.Init());
    ASSERT_EQ(fonts.names.size(), 1u);
    EXPECT_EQ(fonts.names[0], "font_game.tga");
    // The layout in force before a resolution is set.
    EXPECT_EQ(console.GetColumns(), 60);
    EXPECT_EQ(console.GetRows(), 30);
    console.SetResolution(1024, 768);
    // A column is 14 pixels wide: 1024 / 14 is 73 with a rest. A row is 24 high: 768 / 24 gives
    // 32, of which one is the input row.
    EXPECT_EQ(console.GetColumns(), 73);
    EXPECT_EQ(console.GetRows(), 31);
    console.SetResolution(0, 600); // a zero size keeps the last layout
    EXPECT_EQ(console.GetColumns(), 73);
    console.Shutdown();

    // The mixed-case value gives a lower-case file name.
    core.varSystem.SetVar("engine", "Editor");
    ASSERT_TRUE(console.Init());
    EXPECT_EQ(fonts.names.back(), "font_editor.tga");
}

// At file level, so the exit handler's lambda can fill it without a capture.
static std::string s_exitReport;

TEST_F(GameConsoleTest, AMissingFontFailsInit)
{
    fonts.missing = true;
    CaptureLog log;
    s_exitReport.clear();
    SetRequestExitHandler(
        [](const char* message, const char* source, int line)
        { s_exitReport = std::string(message) + "|" + source + "|" + std::to_string(line); });
    EXPECT_FALSE(console.Init());
    // The handler is global to the process, so it is taken out before any check can go wrong.
    SetRequestExitHandler(nullptr);
    EXPECT_EQ(console.GetFont(), nullptr);
    // The fatal error names the console as its source.
    EXPECT_EQ(s_exitReport, "Out Of Memory|GameConsole|60");
}

TEST_F(GameConsoleTest, WithoutARendererThatMakesFontsItWorksUndrawn)
{
    // No factory at all is accepted, unlike a factory whose font fails to load. Input and history
    // work, and Tick draws nothing even with a canvas set.
    manager.SetFactory(RES_FONTS, nullptr);
    ASSERT_TRUE(console.Init());
    EXPECT_EQ(console.GetFont(), nullptr);
    console.AddHistory("kept");
    EXPECT_STREQ(console.GetHistoryEntry(0), "kept");
    RecordingCanvas canvas;
    CGameConsole::SetCanvas(&canvas);
    console.Tick(0.1f);
    EXPECT_TRUE(canvas.draws.empty());
}

TEST_F(GameConsoleTest, OutputContinuesOpenLinesAndWrapsAtTheWidth)
{
    // Text without a line end leaves its line open, and the next write goes on there.
    console.WriteLine("ab");
    console.WriteLine("c\n");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"abc"}));
    EXPECT_EQ(console.GetLineCount(), 1);

    console.Clear();
    // At 60 columns, 130 characters make 60, 60 and 10. The list starts with the newest, so the
    // short rest comes first.
    console.WriteLine((std::string(130, 'x') + "\n").c_str());
    EXPECT_EQ(Lines(), (std::vector<std::string>{std::string(10, 'x'), std::string(60, 'x'),
                                                 std::string(60, 'x')}));
    console.Clear();
    // The "\r" is dropped, the double "\n" makes an empty line, and "three" counts as a line
    // although it is still open.
    console.WriteLine("one\r\ntwo\n\nthree");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"three", "", "two", "one"}));

    // A window wider than a line holds still wraps at 511 characters.
    console.Clear();
    console.SetResolution(14 * 600, 480);
    console.WriteLine(std::string(600, 'y').c_str());
    // 600 characters fit the 600 columns, but a line takes 511, which leaves 89 for the next.
    EXPECT_EQ(Lines(), (std::vector<std::string>{std::string(89, 'y'), std::string(511, 'y')}));
}

TEST_F(GameConsoleTest, ScrollBackReusesItsOldestLinesAndSpareNodes)
{
    for (int i = 0; i < 1001; ++i)
        console.WriteLine(("line " + std::to_string(i) + "\n").c_str());
    EXPECT_EQ(console.GetLineCount(), 1001);
    console.WriteLine("newest\n");
    EXPECT_EQ(console.GetLineCount(), 1001);
    EXPECT_EQ(console.GetNodeCount(), 1001);
    EXPECT_EQ(std::string(console.GetLine(0)), "newest");
    EXPECT_EQ(std::string(console.GetLine(1000)), "line 1");

    // Cleared lines and continued output lines are reused, never piled up.
    console.Clear();
    for (int i = 0; i < 3000; ++i)
        console.WriteLine(".");
    EXPECT_EQ(console.GetLineCount(), 50); // 3000 dots in lines of 60
    EXPECT_EQ(std::string(console.GetLine(0)), std::string(60, '.'));
    // Spare nodes are counted too, so the bound shows that Clear and the 3000 writes reuse nodes
    // already made.
    EXPECT_LE(console.GetNodeCount(), 1001);
}

TEST_F(GameConsoleTest, TypingShiftAndBackspace)
{
    Type("echo 1");
    EXPECT_STREQ(console.GetInput(), "echo 1");
    console.OnKey(CGameConsole::KEY_LSHIFT, true);
    // With shift held, the layout table turns 1, a and / into !, A and ?.
    Type("1a/");
    console.OnKey('!', true); // outside the layout table: nothing
    console.OnKey(CGameConsole::KEY_LSHIFT, false);
    EXPECT_STREQ(console.GetInput(), "echo 1!A?");
    Press(CGameConsole::KEY_BACKSPACE);
    EXPECT_STREQ(console.GetInput(), "echo 1!A");
    // Backspace with shift empties the whole line, and the right shift key works like the left
    // one.
    console.OnKey(CGameConsole::KEY_RSHIFT, true);
    Press(CGameConsole::KEY_BACKSPACE);
    console.OnKey(CGameConsole::KEY_RSHIFT, false);
    EXPECT_STREQ(console.GetInput(), "");
    Press(CGameConsole::KEY_BACKSPACE); // nothing to remove
    Type(std::string(600, 'k'));
    // Input stops at 511 characters; the other 89 are ignored.
    EXPECT_EQ(std::string(console.GetInput()).size(), 511u);
}

TEST_F(GameConsoleTest, ReturnRunsTheLineAndShowsItsOutput)
{
    ASSERT_TRUE(console.Init());
    CConsole* previous = g_Console;
    // The echo command prints through the global console, so its output reaches this one only
    // while the pointer is switched. It is put back before the checks.
    g_Console = &console;
    EchoCommand echo;
    core.cmdSystem.AddCommand("echo", 0, &echo);
    Type("echo hello");
    Press(CGameConsole::KEY_RETURN);
    g_Console = previous;
    EXPECT_EQ(echo.lines, (std::vector<std::string>{"echo hello"}));
    EXPECT_STREQ(console.GetInput(), "");
    // The typed line is shown with its prompt before the command runs, so in newest-first order it
    // stands below the output.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"echo: echo hello", ">echo hello"}));
    EXPECT_STREQ(console.GetHistoryEntry(0), "echo hello");
    Press(CGameConsole::KEY_RETURN); // empty line: nothing runs
    EXPECT_EQ(echo.lines.size(), 1u);
    // echo is local to this test and is destroyed before the command system, which would otherwise
    // keep a pointer to it.
    core.cmdSystem.RemoveCommand("echo");
}

TEST_F(GameConsoleTest, HistoryKeepsFiveDistinctEntriesMostRecentFirst)
{
    ASSERT_TRUE(console.Init());
    EXPECT_EQ(console.GetLastHistoryIndex(), -1);
    EXPECT_EQ(console.HistoryOlder(), nullptr);
    console.AddHistory("map one");
    // Differs from the entry before only in case, so it is not stored again and the last index
    // stays 0.
    console.AddHistory("MAP ONE");
    EXPECT_EQ(console.GetLastHistoryIndex(), 0);
    for (const char* text : {"a", "b", "c", "d", "e"})
        console.AddHistory(text);
    EXPECT_EQ(console.GetLastHistoryIndex(), 4);
    EXPECT_STREQ(console.GetHistoryEntry(0), "e");
    // Six distinct texts went in and five are kept.
    EXPECT_STREQ(console.GetHistoryEntry(4), "a"); // "map one" pushed out
    EXPECT_EQ(console.GetHistoryEntry(5), nullptr);
}

TEST_F(GameConsoleTest, UpAndDownWalkTheHistory)
{
    ASSERT_TRUE(console.Init());
    console.AddHistory("older");
    console.AddHistory("newer");
    // The first step up shows the newest entry itself and does not skip it.
    Press(CGameConsole::KEY_UP);
    EXPECT_STREQ(console.GetInput(), "newer");
    Press(CGameConsole::KEY_UP);
    EXPECT_STREQ(console.GetInput(), "older");
    Press(CGameConsole::KEY_UP);
    EXPECT_STREQ(console.GetInput(), "older");
    EXPECT_EQ(console.GetHistoryPos(), 1);
    Press(CGameConsole::KEY_DOWN);
    EXPECT_STREQ(console.GetInput(), "newer");
    Press(CGameConsole::KEY_DOWN);
    // Down stops at the newest entry and does not return to an empty line.
    EXPECT_STREQ(console.GetInput(), "newer");
    EXPECT_EQ(console.GetHistoryPos(), 0);
}

TEST_F(GameConsoleTest, PagingScrollsByOneOrByAScreen)
{
    for (int i = 0; i < 100; ++i)
        console.WriteLine("x\n");
    Press(CGameConsole::KEY_PAGEUP);
    // The position starts at 1, so one page up makes 2. With shift a step is a full screen of 30
    // rows: 32, then 62, 92, and the next stops at 100, the number of lines.
    EXPECT_EQ(console.GetScrollPos(), 2);
    console.OnKey(CGameConsole::KEY_LSHIFT, true);
    Press(CGameConsole::KEY_PAGEUP);
    EXPECT_EQ(console.GetScrollPos(), 32);
    for (int i = 0; i < 5; ++i)
        Press(CGameConsole::KEY_PAGEUP);
    EXPECT_EQ(console.GetScrollPos(), 100);
    Press(CGameConsole::KEY_PAGEDOWN);
    EXPECT_EQ(console.GetScrollPos(), 70);
    for (int i = 0; i < 5; ++i)
        Press(CGameConsole::KEY_PAGEDOWN);
    // From 70 the steps reach 40 and 10, and the next stops at 1.
    EXPECT_EQ(console.GetScrollPos(), 1);
    console.OnKey(CGameConsole::KEY_LSHIFT, false);
    Press(CGameConsole::KEY_PAGEDOWN);
    EXPECT_EQ(console.GetScrollPos(), 1);
    console.Clear();
    EXPECT_EQ(console.GetScrollPos(), 1);
}

TEST_F(GameConsoleTest, HeldKeysRepeatAfterTheDelay)
{
    ASSERT_TRUE(console.Init());
    RecordingCanvas canvas;
    // Repeats are produced in Tick, which does nothing without a canvas.
    CGameConsole::SetCanvas(&canvas);
    Type("abcdef");
    console.OnKey(CGameConsole::KEY_BACKSPACE, true); // held
    EXPECT_STREQ(console.GetInput(), "abcde");
    // Held time so far is 0.4 s, still within the delay. At 0.6 s one repeat has come, at 0.63 s
    // no further one, and at 0.66 s the second.
    console.Tick(0.4f);
    EXPECT_STREQ(console.GetInput(), "abcde");
    console.Tick(0.2f); // past the delay: the time beyond it counts toward the interval
    EXPECT_STREQ(console.GetInput(), "abcd");
    console.Tick(0.03f);
    EXPECT_STREQ(console.GetInput(), "abcd");
    console.Tick(0.03f);
    EXPECT_STREQ(console.GetInput(), "abc");
    console.OnKey(CGameConsole::KEY_BACKSPACE, false);
    console.Tick(0.06f);
    EXPECT_STREQ(console.GetInput(), "abc");
}

TEST_F(GameConsoleTest, DrawsInputScrollBackMarksAndLabel)
{
    ASSERT_TRUE(console.Init());
    console.SetResolution(1024, 768);
    RecordingCanvas canvas;
    console.Tick(0.01f); // no canvas: nothing happens
    CGameConsole::SetCanvas(&canvas);
    for (int i = 0; i < 40; ++i)
        console.WriteLine(("l" + std::to_string(i) + "\n").c_str());
    Type("abc");
    console.Tick(0.01f);
    EXPECT_EQ(canvas.begins, 1);
    // The input row is the bottom one, 24 pixels high; the newest output stands directly above it
    // and older lines follow upwards.
    const Draw* inputRow = canvas.At(768 - 24);
    ASSERT_NE(inputRow, nullptr);
    EXPECT_EQ(inputRow->text, ">abc|");
    EXPECT_EQ(inputRow->r, 1.0f);
    EXPECT_EQ(canvas.At(768 - 48)->text, "l39");
    EXPECT_FLOAT_EQ(canvas.At(768 - 48)->r, 0.77f);
    EXPECT_EQ(canvas.At(768 - 24 * 32)->text, "l9"); // 31 rows of output
    EXPECT_EQ(canvas.At(768 - 24 * 33), nullptr);
    // The label is drawn last, on top of the output.
    const Draw& label = canvas.draws.back();
    EXPECT_EQ(label.text, CGameConsole::VERSION_LABEL);
    EXPECT_EQ(label.x, 1024 - 340);
    EXPECT_FLOAT_EQ(label.r, 0.97f);

    // Scrolled back: the first output row shows the marks, cut to the width.
    canvas.draws.clear();
    Press(CGameConsole::KEY_PAGEUP);
    Press(CGameConsole::KEY_PAGEUP);
    console.Tick(0.7f); // the cursor blinks off after this frame
    const Draw* marks = canvas.At(768 - 48);
    ASSERT_NE(marks, nullptr);
    EXPECT_EQ(marks->x, 1);
    EXPECT_EQ(marks->text.size(), 73u);
    EXPECT_EQ(marks->text.substr(0, 10), "^    ^    ");
    // Two pages up move the position from 1 to 3. The marks take the first output row, and the
    // text starts one row higher with the third newest line.
    EXPECT_EQ(canvas.At(768 - 72)->text, "l37");
    canvas.draws.clear();
    // A second frame is needed, because the blink takes effect after the 0.7 s frame was drawn;
    // the "|" is now gone.
    console.Tick(0.01f);
    EXPECT_EQ(canvas.At(768 - 24)->text, ">abc");
}
} // namespace
