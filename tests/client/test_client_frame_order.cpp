// The client's frame: the order of its steps in each state (console open, paused, the
// menu world shown, a frame window up, occlusion results read at the end), the game
// time and its update accumulator, the frame rate and statistics lines, and the
// render-option notifications' argument checks.
#include "CaptureConsole.h"
#include "CoreSystems.h"

#include "client/ClientPresentation.h"
#include "common/Camera.h"
#include "common/FrameStats.h"
#include "common/Params.h"
#include "gfx/FrameSettings.h"
#include "world/MapHandler.h"
#include "world/WorldRenderable.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// A host that notes each step; the menu and game worlds are told apart by name.
class LoggingHost : public CClientPresentationHost
{
public:
    bool IsConsoleOpen() const override { return consoleOpen; }
    bool IsPlayingActive() const override { return playing; }
    CWorldRenderable* GetGameWorld() const override { return gameWorld; }
    void UpdateGame(float accumulated) override
    {
        // The step and its time are kept apart: the log shows the order, while updates holds the
        // seconds handed over at each call.
        Note("UpdateGame");
        updates.push_back(accumulated);
    }
    bool IsPaused() const override { return paused; }
    void TickConsole(float) override { Note("TickConsole"); }
    void BeginFrame(CViewport*) override { Note("BeginFrame"); }
    // The time is left out of the log, so the expected strings depend only on the order of steps
    // and on which world was meant.
    void TickWorld(CWorldRenderable* world, float) override { Note("Tick " + Which(world)); }
    void RenderWorld(CWorldRenderable* world) override { Note("Render " + Which(world)); }
    void QueryOcclusionResults() override { Note("Occlusion"); }
    bool IsFrameWindowVisible() const override { return frameWindow; }
    bool IsAnyWindowVisible() const override { return anyWindow; }
    void Begin2D() override { Note("Begin2D"); }
    void TickUI(float) override { Note("TickUI"); }
    void CallClientTick(float) override { Note("ClientTick"); }
    void DrawCursor() override { Note("Cursor"); }
    void DrawText(float x, float y, float sx, float sy, const char* text) override
    {
        // Both lists grow together, so texts[i] was drawn at textPlaces[i]. A test that clears
        // only one of them breaks that match.
        texts.push_back(text);
        textPlaces.push_back({x, y, sx, sy});
    }
    float GetEngineFps() const override { return engineFps; }
    bool ShowFps() const override { return showFps; }
    bool ShowStats() const override { return showStats; }
    void GetStatsLines(std::vector<StatsLine>& lines) const override
    {
        // Two fixed lines that replace whatever the caller's list held, enough to see that each is
        // drawn at its own height.
        lines = {{40, "first"}, {60, "second"}};
    }
    void EndFrame() override { Note("EndFrame"); }
    bool QueryOcclusionAtEnd() const override { return occlusionAtEnd; }

    std::string Which(CWorldRenderable* world) const
    {
        // A world that is neither of the two would show up as "other" in the log instead of
        // passing for one of them.
        return world == gameWorld ? "game" : world == menuWorld ? "menu" : "other";
    }
    void Note(const std::string& step) { log += step + ";"; }
    std::string Take()
    {
        std::string s = log;
        log.clear();
        return s;
    }

    // The defaults describe ordinary play: a game running, no console, no window and no extra
    // text.
    bool consoleOpen = false, playing = true, paused = false, frameWindow = false,
         anyWindow = false, occlusionAtEnd = false, showFps = false, showStats = false;
    float engineFps = 0.0f;
    CWorldRenderable* gameWorld = nullptr;
    // Used for naming alone. Which menu world is shown is decided by the presentation's own
    // menuWorld, which the tests set separately.
    CWorldRenderable* menuWorld = nullptr;
    std::string log;
    std::vector<float> updates;
    std::vector<std::string> texts;
    struct Place
    {
        float x, y, sx, sy;
    };
    std::vector<Place> textPlaces;
};

class ClientPresentationTest : public ::testing::Test
{
protected:
    // Both worlds are members of the fixture and are only lent, to the host and in some cases to
    // the presentation.
    void SetUp() override
    {
        host.gameWorld = &game;
        menu.kind = WORLD_CLIENT;
        host.menuWorld = &menu;
    }
    // The presentation must not be left holding a world it did not load: this one belongs to the
    // fixture, which destroys it itself.
    void TearDown() override { frame.menuWorld.world = nullptr; }

    CoreSystems core;
    CaptureConsole console;
    CWorldRenderable game, menu;
    LoggingHost host;
    CClientPresentation frame;
};

TEST_F(ClientPresentationTest, TheStepsOfAFrameInEachState)
{
    // The closing steps shared by the states that reach the 2D part. The script's tick comes after
    // the interface's, and the cursor comes last so that it lies on top.
    const std::string ui = "Begin2D;TickUI;ClientTick;Cursor;";
    struct Case
    {
        const char* what;
        bool console, playing, paused, menuShown, frameWindow, atEnd;
        // Feeds both boolean arguments of RenderWorld at once and, when false, makes the frame's
        // time 0 as well.
        bool flags;
        std::string steps;
    };
    // An open console leaves out everything between its own tick and the end of the frame. A pause
    // stops the update and the tick but still draws. A shown menu world takes the game's place
    // even while playing, and a frame window hides the world, which still ticks.
    const Case cases[] = {
        {"playing", false, true, false, false, false, false, true,
         "BeginFrame;UpdateGame;Tick game;Occlusion;Render game;" + ui + "EndFrame;"},
        {"console open", true, true, false, false, false, false, true,
         "BeginFrame;TickConsole;EndFrame;"},
        {"paused", false, true, true, false, false, false, true,
         "BeginFrame;Occlusion;Render game;" + ui + "EndFrame;"},
        {"menu world shown", false, true, false, true, false, false, true,
         "BeginFrame;Tick menu;Render menu;" + ui + "EndFrame;"},
        {"menu world shown, console open", true, true, false, true, false, false, true,
         "BeginFrame;TickConsole;EndFrame;"},
        {"not playing", false, false, false, false, false, false, true,
         "BeginFrame;" + ui + "EndFrame;"},
        {"a frame window up", false, true, false, false, true, false, true,
         "BeginFrame;UpdateGame;Tick game;" + ui + "EndFrame;"},
        {"occlusion read at the end", false, true, false, false, false, true, true,
         "BeginFrame;UpdateGame;Tick game;Render game;" + ui + "EndFrame;Occlusion;"},
        {"an immediate screen update", false, true, false, false, false, false, false,
         "BeginFrame;Occlusion;Render game;" + ui + "EndFrame;"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        host.consoleOpen = c.console;
        host.playing = c.playing;
        host.paused = c.paused;
        host.frameWindow = c.frameWindow;
        host.occlusionAtEnd = c.atEnd;
        // The menu world is shown only with both a world and its render flag, so the two are set
        // together, and cleared together for the next case.
        frame.menuWorld.world = c.menuShown ? &menu : nullptr;
        frame.menuWorld.render = c.menuShown;
        // The game time runs on from case to case, so only the difference over one frame can be
        // compared.
        const float before = frame.gameTime;
        // 0.02 s is well over the millisecond an update waits for, so the accumulator never holds
        // an update back in these cases.
        frame.RenderWorld(host, c.flags ? 0.02f : 0.0f, c.flags, c.flags);
        EXPECT_EQ(host.Take(), c.steps);
        // Game time runs only while the game is updated.
        const bool advances = c.steps.find("UpdateGame") != std::string::npos;
        // Judged by the expected steps and not by the log, which Take has already emptied.
        EXPECT_FLOAT_EQ(frame.gameTime - before, advances ? 0.02f : 0.0f);
    }
}

TEST_F(ClientPresentationTest, TheGameUpdatesOnceMoreThanAMillisecondHasGathered)
{
    // 0.6 ms is below the threshold, so nothing is updated and the time is kept for the next
    // frame.
    frame.RenderWorld(host, 0.0006f, true, true);
    EXPECT_TRUE(host.updates.empty());
    frame.RenderWorld(host, 0.0006f, true, true);
    // 0.6 + 0.6 = 1.2 ms passes the threshold. A single update receives all of it, not just the
    // last frame's share, and the accumulator starts again from exactly 0.
    ASSERT_EQ(host.updates.size(), 1u);
    EXPECT_NEAR(host.updates[0], 0.0012f, 1e-6f);
    EXPECT_EQ(frame.updateAccumulator, 0.0f);
    // Paused frames gather nothing.
    host.paused = true;
    // Half a second would bring a huge update once the pause ends, so it must enter neither the
    // accumulator nor the game time.
    frame.RenderWorld(host, 0.5f, true, true);
    EXPECT_EQ(frame.updateAccumulator, 0.0f);
    EXPECT_NEAR(frame.gameTime, 0.0012f, 1e-6f);
}

TEST_F(ClientPresentationTest, AShakeRunsOnTheGameTimeOfTheWorldTicks)
{
    CCamera* camera = game.CreateCamera("player");
    game.activeCamera = camera;
    frame.ShakeCamera(0.0f, 0.5f, 5.0f);
    // An offset set by hand, so that the end of the shake can be seen to put it back to zero.
    camera->SetPositionOffset(vector3(1.0f, 1.0f, 1.0f));
    // Paused: no tick, the shake waits.
    host.paused = true;
    // The frame still draws the world, but a shake is moved on only by a world tick, so it is
    // still active afterwards.
    frame.RenderWorld(host, 0.02f, true, true);
    EXPECT_TRUE(frame.shake.active);
    host.paused = false;
    // The first ticking frame ends the shake and clears the camera's offset along with it.
    frame.RenderWorld(host, 0.02f, true, true);
    EXPECT_FALSE(frame.shake.active);
    EXPECT_TRUE(camera->GetPositionOffset().Equals(vector3(0.0f, 0.0f, 0.0f)));
}

TEST_F(ClientPresentationTest, TheFrameRateIsTakenEveryTenthOfASecondAndDrawnWithTheStatistics)
{
    // No game is needed, as the text belongs to the 2D part, which is drawn without a world too.
    host.playing = false;
    host.showFps = true;
    host.engineFps = 62.4f;
    std::vector<std::string> shown;
    for (int i = 0; i < 4; ++i)
    {
        // Only the texts are cleared, so textPlaces[0] below is still the place from the first of
        // the four frames.
        host.texts.clear();
        frame.RenderWorld(host, 0.03f, true, true);
        ASSERT_EQ(host.texts.size(), 1u);
        shown.push_back(host.texts[0]);
    }
    // 0.03, 0.06, 0.09 s: not yet; 0.12 s: the engine's rate.
    EXPECT_EQ(shown, (std::vector<std::string>{"0fps", "0fps", "0fps", "62fps"}));
    EXPECT_EQ(host.textPlaces[0].x, 10.0f);
    EXPECT_EQ(host.textPlaces[0].y, 30.0f);
    EXPECT_EQ(host.textPlaces[0].sx, 0.9f);
    EXPECT_EQ(host.textPlaces[0].sy, 0.8f);

    host.showStats = true;
    host.texts.clear();
    // Cleared along with the texts so that the two lists match again: place 2 is that of "second",
    // at y = 60.
    host.textPlaces.clear();
    frame.RenderWorld(host, 0.03f, true, true);
    EXPECT_EQ(host.texts, (std::vector<std::string>{"62fps", "first", "second"}));
    EXPECT_EQ(host.textPlaces[2].y, 60.0f);
    EXPECT_EQ(host.textPlaces[2].sx, 0.8f);

    // A window up: neither is drawn and the countdown stands still.
    host.anyWindow = true;
    host.texts.clear();
    // Remembered to show that a frame without the text takes nothing off the countdown, so the
    // held rate does not age behind a window.
    const float countdown = frame.fps.countdown;
    frame.RenderWorld(host, 0.03f, true, true);
    EXPECT_TRUE(host.texts.empty());
    EXPECT_EQ(frame.fps.countdown, countdown);
}

TEST(ClientStatistics, LinesAtTheirPlacesWithTheirValues)
{
    FrameCounters counters;
    // Each counter gets its own power of two, from 1 to 32. The total of 63 is reached only if
    // each is added once, and swapped lines would show the wrong number.
    const FrameCounter polys[] = {FC_AMB_POLYS,      FC_AMB_FOR_OCCL_POLYS, FC_LIT_POLYS,
                                  FC_FULL_FOG_POLYS, FC_FOG_OF_WAR_POLYS,   FC_SHADOW_POLYS};
    for (int i = 0; i < 6; ++i)
        counters.Add(polys[i], 1 << i);
    // Particles have a line of their own and are no part of the total, which would otherwise be
    // 140.
    counters.Add(FC_PARTICLES_REND, 77);
    FrameStats s;
    // The twenty fields get the values 1 to 20, so a line that reads the wrong field prints a
    // number that is not its own.
    s.render = 1;
    s.serverTick = 2;
    s.clientTick = 3;
    s.scriptTick = 4;
    s.physicsUpdate = 5;
    s.execMovements = 6;
    s.updateCollisions = 7;
    s.handleCollisions = 8;
    s.updatePhysics = 9;
    s.entityUpdate = 10;
    s.worldTick = 11;
    s.skeletalModels = 12;
    s.staticModels = 13;
    s.lights = 14;
    s.particleSystems = 15;
    s.fxSystems = 16;
    s.gameUpdate = 17;
    s.beginFrame = 18;
    s.endFrame = 19;
    s.occlusionQueries = 20;
    // Lines stand 20 apart, with wider gaps between groups, as from 180 to 220. Two heights occur
    // twice: the second text there begins with spaces, which put its bracketed details to the
    // right of the first.
    const std::vector<StatsLine> expected = {
        {40, "TotalPolys: 63"},
        {60, "AmbPolys: 1"},
        {80, "AmbForOcclPolys: 2"},
        {100, "LitPolys: 4"},
        {120, "FullFogPolys: 8"},
        {140, "FogOfWarPolys: 16"},
        {160, "ShadowPolys: 32"},
        {180, "ParticlesRend: 77"},
        {220, "Render: 1 ms"},
        {240, "Server: 2 ms"},
        {260, "Client: 3 ms"},
        {290, "SVScript: 4 ms"},
        {310, "SVPhysic: 5 ms"},
        {310, "                  (6/7/8/9)"},
        {330, "SVEState: 10 ms"},
        {370, "CLWorldT: 11 ms"},
        {370, "                  (SkM:12 StM:13 L:14 P:15 FX:16)"},
        {390, "CLGameUp: 17 ms"},
        {410, "CLBeginF: 18 ms"},
        {430, "CLEndFrm: 19 ms"},
        {450, "CLQueryO: 20 ms (3 of 9)"},
    };
    // The last two arguments appear only in the closing line, as "(3 of 9)".
    const std::vector<StatsLine> lines = BuildStatsLines(counters, s, 3, 9);
    // The loop indexes both lists by the length of one, so a difference in length has to stop the
    // test here.
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i)
    {
        EXPECT_EQ(lines[i].y, expected[i].y) << i;
        EXPECT_EQ(lines[i].text, expected[i].text) << i;
    }
}

TEST(ClientRenderOptions, GenLODsTakesALevelCountAndAReductionStrictlyInside)
{
    CoreSystems core;
    CaptureConsole console;
    struct Case
    {
        const char* line;
        bool accepted;
        bool usage;
    };
    // The count must be at least 1. Both ends of the reduction's range are excluded: 0.0001 and
    // 0.9999 are refused, while 0.00011 just passes. The usage text is only for too few arguments;
    // a value out of range is refused without a word.
    const Case cases[] = {
        {"genlods", false, true},           {"genlods 3", false, true},
        {"genlods 0 0.5", false, false},    {"genlods -1 0.5", false, false},
        {"genlods 2 1.0", false, false},    {"genlods 2 0.9999", false, false},
        {"genlods 2 0.0001", false, false}, {"genlods 2 0", false, false},
        {"genlods 2 0.5", true, false},     {"genlods 1 0.00011", true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        console.text.clear();
        Params params;
        // The line has to be set before it is split. It includes the command word, so "genlods 3"
        // carries just one real argument and counts as too few.
        params.SetLine(c.line);
        params.Tokenize(" ");
        int count = 0;
        float reduction = 0.0f;
        EXPECT_EQ(CClientPresentation::ReadGenLODsArguments(&params, count, reduction), c.accepted);
        EXPECT_EQ(console.text, c.usage ? "Client: usage: genlods <NumLODs> <ReductionValue>" : "");
    }
}

// A client's map handler whose world is a drawn one.
class DrawnWorldOwner : public CMapHandler
{
public:
    // Returning a drawn world is what later lets the presentation accept the owner's world as its
    // game world.
    CWorld* CreateWorld() override { return new CWorldRenderable; }
};

TEST(ClientRenderOptions, TheNotificationsActOnTheWorldsThatExist)
{
    CoreSystems core;
    CaptureConsole console;
    // Neither world: nothing to do, nothing breaks.
    DrawnWorldOwner owner;
    // The owner has no world yet, so the calls that follow run with neither a game world nor a
    // menu world.
    CClientPresentation frame(&owner);
    // The whole window until told otherwise.
    frame.VidResChanged(640, 480);
    EXPECT_EQ(frame.viewport.pixelWidth, 640);
    EXPECT_EQ(frame.viewport.pixelHeight, 480);
    // The viewport is kept as fractions of the window, so half of 800 x 600 comes out as 400 x 300
    // at the next change of resolution.
    frame.viewport.Set(0.0f, 0.0f, 0.5f, 0.5f);
    frame.VidResChanged(800, 600);
    EXPECT_EQ(frame.viewport.pixelWidth, 400);
    EXPECT_EQ(frame.viewport.pixelHeight, 300);
    // Each of these has to look for the worlds first and return quietly when there are none.
    frame.OnShadowMapSizeChanged();
    frame.OnShadowsFlagChanged();
    frame.OnLightingDetailChanged();
    frame.OnLightMappingChanged();
    frame.ReleaseLODs();
    Params params;
    // Valid arguments, so that GenLODs gets past its argument check and on to the worlds
    // themselves.
    params.SetLine("genlods 2 0.5");
    params.Tokenize(" ");
    frame.GenLODs(&params);
    // The game world is the owner's when it is a drawn one.
    owner.world = owner.CreateWorld();
    // The presentation asks the owner each time and keeps no copy, so a world made after the
    // presentation is found as well.
    EXPECT_EQ(frame.GetGameWorld(), owner.world);
    frame.VidResChanged(1024, 768);
    // The half set earlier still holds with a world present: 1024 * 0.5 = 512.
    EXPECT_EQ(frame.viewport.pixelWidth, 512);
    frame.GenLODs(&params);
    frame.ReleaseLODs();
    // Covers the whole test: no notification printed anything, either without a world or with an
    // empty one.
    EXPECT_EQ(console.text, "");
}
} // namespace
