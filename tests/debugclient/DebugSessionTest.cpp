// A Lua 5.1 state driven through the debug client against the test debugger:
// breakpoints, breaks, stepping, the stack, locals, table members, evaluation, globals,
// watches, look-ups, stop, and the handling of the wire.
#include "DebugHostHarness.h"
#include "DebuggerPeer.h"
#include "TempDir.h"
#include "debugclient/DebugClientTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <map>
#include <memory>

namespace
{
// Milliseconds, for each single wait and not for a whole test.
constexpr int kWait = 5000;

// Lines of the script, numbered as in the file.
const char* const kMainScript = "local function add(a, b)\n" // 1
                                "    local sum = a + b\n"    // 2
                                "    return sum\n"           // 3
                                "end\n"                      // 4
                                "local x = 5\n"              // 5
                                "local t = {10, 20, 30}\n"   // 6
                                "local y = add(x, 2)\n"      // 7
                                "result = y\n"               // 8
                                "seenX = rawget(_G, 'x')\n"  // 9
                                "seenT = rawget(_G, 't')\n"  // 10
                                "done = true\n";             // 11

// One break as the debugger hears it: the stack frames, innermost first, then the place. line
// stays -1 until the place has arrived.
struct BreakInfo
{
    std::vector<PeerMessage> frames;
    std::string file;
    int line = -1;
};

// The test body plays the debugger through peer while the script runs on its own thread and is
// held at breakpoints and breaks. A usual test starts a script with a preamble, answers breakpoint
// reports, inspects at a break, sends continue and joins. error and globals are written by the
// script thread without a lock, so they may be read only after the join.
class DebugSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The record is shared by the whole process, so counts from an earlier test would spoil
        // the checks.
        ResetRecord();
        ASSERT_TRUE(peer.Open()) << "port 7550 is taken";
        path = dir.WriteFile("main.lua", kMainScript);
    }

    void TearDown() override
    {
        // A test that failed at a break leaves the script held: let it run out.
        for (int i = 0; script && i < 200 && !script->Join(50); ++i)
        {
            peer.Send(Datagram().Int(8).Int(0));
            peer.Send(Datagram().Int(7).Int(1));
        }
        // Joins the thread while the peer is still open. It must happen here: error and globals
        // are declared after script, so they would be destroyed before it while the body could
        // still write to them.
        script.reset();
        peer.Close();
    }

    // Starts with a run mode that never breaks (an earlier session may have left one),
    // the base directory, and the breakpoints given.
    Datagram Preamble(const std::vector<int>& lines)
    {
        Datagram d;
        d.Int(7).Int(7).Str("").Int(0);
        // The base directory goes before the breakpoints, whose relative names are joined with it
        // to match the full path the script is loaded under.
        d.Int(3).Str(dir.Path());
        for (int line : lines)
            d.Int(4).Str("main.lua").Int(line);
        return d;
    }

    // Runs main.lua with the global x set to "g" and gv to 42.
    void StartMain(const Datagram& preamble)
    {
        // Set before the thread starts, since the script thread connects right away and the peer
        // must know its answer by then.
        peer.AnswerHello(0, true, preamble);
        script = std::make_unique<ScriptThread>(
            [this](lua_State* L)
            {
                // The script later has a local x of 5. The differing global "g" shows which of the
                // two an inspection found, and whether an evaluation put the global back.
                lua_pushstring(L, "g");
                lua_setglobal(L, "x");
                lua_pushnumber(L, 42);
                lua_setglobal(L, "gv");
                error = RunFile(L, path);
                // Copied as text here because the state is closed soon after the body returns.
                for (const char* name : {"result", "seenX", "seenT", "done"})
                    globals[name] = GlobalText(L, name);
            });
    }

    // The stack and the break location that follow a break.
    bool ExpectBreak(BreakInfo* info)
    {
        PeerMessage m;
        // A break starts with code 4, part 0. One part 1 for each stack level follows, then code 2
        // with the file and line.
        if (!peer.WaitFor(4, 0, &m, kWait))
            return false;
        while (peer.Next(&m, kWait))
        {
            if (m.code == 4 && m.part == 1)
            {
                info->frames.push_back(m);
            }
            else
            {
                // Any other message between the frames and the place breaks the expected order, so
                // it fails here instead of being skipped.
                if (m.code != 2)
                    return false;
                info->file = m.texts[0];
                info->line = m.ints[0];
                return true;
            }
        }
        return false;
    }

    // -1 for a break that did not come; no script line has that number, so a comparison with the
    // expected line fails.
    int BreakLine()
    {
        BreakInfo info;
        return ExpectBreak(&info) ? info.line : -1;
    }

    // Locals of a level by name, from parts 2..4.
    std::map<std::string, PeerMessage> Locals(int level)
    {
        std::map<std::string, PeerMessage> locals;
        peer.Send(Datagram().Int(7).Int(0).Int(level));
        PeerMessage m;
        if (!peer.WaitFor(4, 2, &m, kWait))
            return locals;
        // Part 2 opens the list, and each part 3 is one local. The loop also consumes the message
        // that ends the list, normally part 4, so the next read starts after it. Of two locals
        // with one name, the later one stays in the map.
        while (peer.Next(&m, kWait) && m.code == 4 && m.part == 3)
            locals[m.texts[0]] = m;
        return locals;
    }

    // Code 11 asks and code 7 answers, with the value or error text first and the type name
    // second. An expression that fails is answered as well, with the type "Nil".
    PeerMessage Evaluate(const std::string& expression)
    {
        peer.Send(Datagram().Int(11).Str(expression));
        PeerMessage m;
        EXPECT_TRUE(peer.WaitFor(7, -1, &m, kWait)) << expression;
        return m;
    }

    // Takes only the report (code 3). The script then stays held until the test sends code 8, with
    // 0 to run on or 1 to break.
    void ExpectBreakpointReached(int line)
    {
        PeerMessage m;
        ASSERT_TRUE(peer.WaitFor(3, -1, &m, kWait)) << "line " << line;
        EXPECT_EQ(m.texts[0], path);
        EXPECT_EQ(m.ints[0], line);
    }

    // The join comes first, since it makes error and the results final. An ASSERT that fails here
    // leaves only this helper, not the calling test.
    void FinishScript()
    {
        ASSERT_TRUE(script->Join(kWait));
        EXPECT_EQ(script->initResult, 0);
        EXPECT_EQ(script->connectResult, 0);
        EXPECT_EQ(error, "");
    }

    // Covers the stop, break-enter and break-leave callbacks; they must not run on the client's
    // worker. Id() still holds the thread's id after the join.
    void ExpectCallbacksOnScriptThread()
    {
        std::lock_guard<std::mutex> guard(Record().mutex);
        for (std::thread::id id : Record().callbackThreads)
            EXPECT_EQ(id, script->Id());
    }

    TempDir dir;
    std::string path;
    DebuggerPeer peer;
    std::unique_ptr<ScriptThread> script;
    std::string error;
    std::map<std::string, std::string> globals;
};
} // namespace

TEST_F(DebugSessionTest, BreaksStepsAndInspectsAScript)
{
    StartMain(Preamble({7}));
    ExpectBreakpointReached(7);
    peer.Send(Datagram().Int(8).Int(1));

    BreakInfo brk;
    ASSERT_TRUE(ExpectBreak(&brk));
    EXPECT_EQ(brk.file, path);
    EXPECT_EQ(brk.line, 7);
    ASSERT_EQ(brk.frames.size(), 1u);
    EXPECT_EQ(brk.frames[0].texts[0], path);
    EXPECT_EQ(brk.frames[0].ints[0], 7);
    EXPECT_EQ(brk.frames[0].texts[3], "main");

    std::map<std::string, PeerMessage> locals = Locals(0);
    ASSERT_EQ(locals.count("x"), 1u);
    EXPECT_EQ(locals["x"].texts[1], "5");
    EXPECT_EQ(locals["x"].typeCode, LUA_TNUMBER);
    // ints[0] is the id under which a table's members can be asked for, and ints[1] the id of the
    // table a value belongs to. -2 means none, so a number held in a local has -2 in both.
    EXPECT_EQ(locals["x"].ints[0], -2);
    EXPECT_EQ(locals["x"].ints[1], -2);
    ASSERT_EQ(locals.count("t"), 1u);
    EXPECT_EQ(locals["t"].typeCode, LUA_TTABLE);
    EXPECT_NE(locals["t"].texts[1].find(" approx 3 items)"), std::string::npos);
    EXPECT_EQ(locals["add"].typeCode, LUA_TFUNCTION);
    EXPECT_EQ(locals.count("y"), 0u) << "y is not active before its line ran";
    int tableId = locals["t"].ints[0];
    ASSERT_GE(tableId, 1);

    PeerMessage m;
    // Code 13 opens the table by its id and is answered with the member count. Code 14 then asks
    // for one member by its index.
    peer.Send(Datagram().Int(13).Int(tableId));
    ASSERT_TRUE(peer.WaitFor(4, 8, &m, kWait));
    EXPECT_EQ(m.ints[0], 3);
    for (int twice = 0; twice < 2; ++twice)
    {
        // Member indexes count from 0: index 1 of {10, 20, 30} is the key 2 with the value 20.
        // Asking twice shows that a read does not use the member up.
        peer.Send(Datagram().Int(14).Int(1));
        ASSERT_TRUE(peer.WaitFor(4, 9, &m, kWait));
        EXPECT_EQ(m.texts[0], "2");
        EXPECT_EQ(m.texts[1], "20");
        EXPECT_EQ(m.typeCode, LUA_TNUMBER);
        EXPECT_EQ(m.ints[1], tableId);
    }

    // x is the local 5 here, so the result is 10. With the global "g" the multiplication would
    // fail.
    m = Evaluate("x * 2");
    EXPECT_EQ(m.texts, (std::vector<std::string>{"10", "Number"}));
    m = Evaluate("x + 0.5");
    EXPECT_EQ(m.texts, (std::vector<std::string>{"5.5", "Number"}));
    m = Evaluate("x +");
    // The message shows that the expression is compiled with "return " in front of it.
    EXPECT_EQ(m.texts[0].rfind("[string \"return x +\"]:1:", 0), 0u) << m.texts[0];
    EXPECT_EQ(m.texts[1], "Nil");
    m = Evaluate("nil + 1");
    EXPECT_EQ(m.texts[0], "attempt to perform arithmetic on a nil value");
    EXPECT_EQ(m.texts[1], "Nil");

    peer.Send(Datagram().Int(7).Int(4)); // step into
    BreakInfo inside;
    ASSERT_TRUE(ExpectBreak(&inside));
    EXPECT_EQ(inside.line, 2);
    ASSERT_EQ(inside.frames.size(), 2u);
    EXPECT_EQ(inside.frames[0].ints[0], 2);
    EXPECT_EQ(inside.frames[0].texts[1], "add");
    EXPECT_EQ(inside.frames[0].texts[3], "Lua");
    EXPECT_EQ(inside.frames[1].ints[0], 7);
    locals = Locals(0);
    EXPECT_EQ(locals["a"].texts[1], "5");
    EXPECT_EQ(locals["b"].texts[1], "2");
    EXPECT_EQ(Locals(1).count("t"), 1u) << "the caller's locals at level 1";

    peer.Send(Datagram().Int(7).Int(5)); // step over
    EXPECT_EQ(BreakLine(), 3);
    peer.Send(Datagram().Int(7).Int(6)); // step out
    EXPECT_EQ(BreakLine(), 8);
    peer.Send(Datagram().Int(7).Int(1)); // continue

    FinishScript();
    EXPECT_EQ(globals["result"], "7");
    EXPECT_EQ(globals["seenX"], "g") << "a global shadowed by a local keeps its value";
    EXPECT_EQ(globals["seenT"], "nil") << "a local made global for evaluation is removed";
    EXPECT_EQ(globals["done"], "true");
    EXPECT_EQ(Record().breakEnters, 4);
    EXPECT_EQ(Record().breakLeaves, 4);
    ExpectCallbacksOnScriptThread();
    EXPECT_TRUE(peer.WaitFor(1, -1, nullptr, kWait)) << "goodbye";
}

TEST_F(DebugSessionTest, TheBreakpointAnswerDecidesWhetherToBreak)
{
    StartMain(Preamble({5, 8}));
    ExpectBreakpointReached(5);
    peer.Send(Datagram().Int(8).Int(0));
    // No break at 5: the next thing the debugger hears is the breakpoint at 8.
    PeerMessage m;
    // Next and not WaitFor, so that an unwanted break at 5 would be seen here.
    ASSERT_TRUE(peer.Next(&m, kWait));
    EXPECT_EQ(m.code, 3);
    EXPECT_EQ(m.ints[0], 8);
    // An answer cut short reads -1, which means stop.
    peer.Send(Datagram().Int(8));
    EXPECT_EQ(BreakLine(), 8);
    peer.Send(Datagram().Int(7).Int(1));
    FinishScript();
    EXPECT_EQ(Record().breakEnters, 1);
    EXPECT_EQ(Record().breakLeaves, 1);
}

TEST_F(DebugSessionTest, StepOverKeepsItsModeAcrossABreakpointAndRunToStops)
{
    StartMain(Preamble({7, 9}));
    ExpectBreakpointReached(7);
    peer.Send(Datagram().Int(8).Int(1));
    EXPECT_EQ(BreakLine(), 7);
    peer.Send(Datagram().Int(7).Int(5)); // over the call of add
    EXPECT_EQ(BreakLine(), 8);
    peer.Send(Datagram().Int(7).Int(5));
    // The step from 8 would stop at 9 anyway, but the breakpoint there is reported first and the
    // debugger has to answer it.
    ExpectBreakpointReached(9);
    peer.Send(Datagram().Int(8).Int(1));
    EXPECT_EQ(BreakLine(), 9);
    peer.Send(Datagram().Int(7).Int(1)); // continue: still stepping over
    EXPECT_EQ(BreakLine(), 10);
    peer.Send(Datagram().Int(7).Int(7).Str(path).Int(11));
    EXPECT_EQ(BreakLine(), 11);
    peer.Send(Datagram().Int(7).Int(7).Str(path).Int(99)); // never reached
    FinishScript();
    EXPECT_EQ(globals["done"], "true");
    EXPECT_EQ(Record().breakEnters, 5);
}

TEST_F(DebugSessionTest, HandlesTheWireAsSpecified)
{
    // Two breakpoints in the one datagram of the preamble.
    StartMain(Preamble({5, 6}));
    ExpectBreakpointReached(5);
    peer.Send(Datagram().Int(8).Int(1));
    EXPECT_EQ(BreakLine(), 5);

    // Held at the break, the debugger sends datagrams the client must drop or cut.
    Datagram oversize;
    oversize.Int(4).Str("main.lua").Int(7).Raw(std::string(3000, '\x01'));
    ASSERT_TRUE(peer.Send(oversize));
    // Sent from another port than the debugger's, so the client has to ignore the breakpoint at 8.
    ASSERT_TRUE(DebuggerPeer::SendFromPort(0, Datagram().Int(4).Str("main.lua").Int(8)));
    ASSERT_TRUE(peer.Send(
        Datagram().Int(4).Str("main.lua").Int(9).Int(1234).Int(4).Str("main.lua").Int(10)));
    // A string ends at a byte 0xFF; the line follows it directly.
    ASSERT_TRUE(peer.Send(Datagram().Int(4).Raw("main.lua\xFF").Int(11)));
    // Run control 0 without its level reads level -1: an empty list.
    peer.Send(Datagram().Int(7).Int(0));
    PeerMessage m;
    // This answer also shows that the worker has got through the datagrams sent before the
    // request, so the drop counts can be read now.
    ASSERT_TRUE(peer.WaitFor(4, 2, &m, kWait));
    ASSERT_TRUE(peer.Next(&m, kWait));
    EXPECT_EQ(m.part, 4);
    // Each datagram dropped above was counted once, by its cause.
    LumoDebugDropCounts counts{};
    LumoDebugClientTest_GetDropCounts(&counts);
    EXPECT_EQ(counts.foreign, 1);
    EXPECT_EQ(counts.oversize, 1);
    EXPECT_EQ(counts.unknownCode, 1);

    peer.Send(Datagram().Int(7).Int(1));
    std::vector<int> reached;
    while (peer.Next(&m, kWait) && m.code != 1)
    {
        if (m.code == 3)
        {
            reached.push_back(m.ints[0]);
            // Without an answer the script would stay held at the breakpoint and no goodbye would
            // come.
            peer.Send(Datagram().Int(8).Int(0));
        }
    }
    EXPECT_EQ(m.code, 1) << "goodbye";
    // 6 comes from the preamble, 9 from the datagram that was cut and 11 from the string ended by
    // 0xFF. 7, 8 and 10 would show that a dropped part was read.
    EXPECT_EQ(reached, (std::vector<int>{6, 9, 11}));
    FinishScript();
}

TEST_F(DebugSessionTest, ShowsGlobalsWatchesAndLookUps)
{
    StartMain(Preamble({8}));
    ExpectBreakpointReached(8);
    peer.Send(Datagram().Int(8).Int(1));
    EXPECT_EQ(BreakLine(), 8);

    PeerMessage m;
    peer.Send(Datagram().Int(12));
    // The globals come as a list with a single entry, between a part 5 and a part 7. The entry
    // carries a table id, so its members are asked for like those of any other table.
    ASSERT_TRUE(peer.WaitFor(4, 5, &m, kWait));
    ASSERT_TRUE(peer.Next(&m, kWait));
    ASSERT_EQ(m.part, 6);
    EXPECT_EQ(m.texts, (std::vector<std::string>{"Globals", ""}));
    EXPECT_EQ(m.typeCode, LUA_TTABLE);
    EXPECT_EQ(m.ints[1], -2);
    int globalsId = m.ints[0];
    ASSERT_TRUE(peer.Next(&m, kWait));
    EXPECT_EQ(m.part, 7);

    peer.Send(Datagram().Int(13).Int(globalsId));
    ASSERT_TRUE(peer.WaitFor(4, 8, &m, kWait));
    int count = m.ints[0];
    // The standard library tables alone are more than five, as functions are not counted.
    EXPECT_GT(count, 5);
    bool foundGv = false;
    bool foundFunction = false;
    // Each index below the count has to give a member, so leaving out functions must not leave
    // gaps.
    for (int i = 0; i < count; ++i)
    {
        peer.Send(Datagram().Int(14).Int(i));
        ASSERT_TRUE(peer.WaitFor(4, 9, &m, kWait));
        EXPECT_EQ(m.ints[1], globalsId);
        foundFunction |= m.typeCode == LUA_TFUNCTION;
        if (m.texts[0] == "gv")
        {
            foundGv = true;
            EXPECT_EQ(m.texts[1], "42");
        }
    }
    EXPECT_TRUE(foundGv);
    EXPECT_FALSE(foundFunction) << "functions are left out of table members";
    // An index past the end is ignored: the next answer is the look-up's.
    peer.Send(Datagram().Int(14).Int(count));

    peer.Send(Datagram().Int(10).Str("t").Int(0));
    // If the index past the end were answered, that answer would come first and the code would not
    // be 6.
    ASSERT_TRUE(peer.Next(&m, kWait));
    ASSERT_EQ(m.code, 6);
    EXPECT_EQ(m.texts[0], "t");
    EXPECT_NE(m.texts[1].find(" approx 3 items)"), std::string::npos);
    EXPECT_EQ(m.texts[2], "Table");
    EXPECT_GE(m.ints[0], 1);
    EXPECT_EQ(m.ints[1], -2);

    // A failing watch sends nothing: the next message answers the look-up.
    peer.Send(Datagram().Int(10).Str("nil + 1").Int(0));
    peer.Send(Datagram().Int(9).Str("x").Int(0));
    ASSERT_TRUE(peer.Next(&m, kWait));
    ASSERT_EQ(m.code, 5);
    // The local is found before the global of the same name, whose value is "g".
    EXPECT_EQ(m.texts[0], "local x : Number : 5 ");
    peer.Send(Datagram().Int(9).Str("gv").Int(0));
    ASSERT_TRUE(peer.WaitFor(5, -1, &m, kWait));
    EXPECT_EQ(m.texts[0], "global gv : Number : 42 ");
    peer.Send(Datagram().Int(9).Str("nothing").Int(0));
    ASSERT_TRUE(peer.WaitFor(5, -1, &m, kWait));
    // A look-up that finds nothing still answers, with an empty text, unlike a watch that fails.
    EXPECT_EQ(m.texts[0], "");

    peer.Send(Datagram().Int(7).Int(1));
    FinishScript();
    EXPECT_EQ(globals["done"], "true");
}

TEST_F(DebugSessionTest, StopEndsAllDebugging)
{
    StartMain(Preamble({5, 9}));
    ExpectBreakpointReached(5);
    peer.Send(Datagram().Int(8).Int(1));
    EXPECT_EQ(BreakLine(), 5);
    peer.Send(Datagram().Int(0));
    PeerMessage m;
    std::vector<int> codes;
    while (peer.Next(&m, kWait) && m.code != 1)
        codes.push_back(m.code);
    EXPECT_TRUE(codes.empty()) << "no breakpoint or break after the stop";
    FinishScript();
    EXPECT_EQ(globals["done"], "true");
    EXPECT_EQ(Record().stops, 1);
    EXPECT_EQ(Record().breakEnters, 1);
    // The stop leaves the break in the normal way, so each enter still has its leave.
    EXPECT_EQ(Record().breakLeaves, 1);
    ExpectCallbacksOnScriptThread();
}

TEST_F(DebugSessionTest, ASessionAfterAStopBreaksAgain)
{
    StartMain(Preamble({5}));
    ExpectBreakpointReached(5);
    peer.Send(Datagram().Int(8).Int(1));
    EXPECT_EQ(BreakLine(), 5);
    peer.Send(Datagram().Int(0));
    FinishScript();
    // The record is not reset between the two sessions, so this count is the mark that the second
    // one has to pass.
    int hookEvents = Record().hookEvents;

    // The client starts again in the same program; its own set-up runs no hook event
    // before the debugger has set the run mode.
    script.reset();
    StartMain(Preamble({7}));
    // The stop must not carry over: the new client reports breakpoints again.
    ExpectBreakpointReached(7);
    peer.Send(Datagram().Int(8).Int(0));
    FinishScript();
    EXPECT_EQ(globals["done"], "true");
    // Counted over both sessions, so the second one ran no stop callback.
    EXPECT_EQ(Record().stops, 1);
    EXPECT_GT(Record().hookEvents, hookEvents);
}

TEST_F(DebugSessionTest, JoinsFileNamesWithTheBaseDirectory)
{
    Datagram preamble;
    preamble.Int(7).Int(7).Str("").Int(0);
    preamble.Int(3).Str("C:\\Game");
    // Differs in upper and lower case from the chunk "@scripts\main.lua", so names have to match
    // without regard to case. The report below keeps the chunk's spelling behind the base
    // directory.
    preamble.Int(4).Str("Scripts\\Main.lua").Int(2);
    // Added and removed under the same relative name.
    preamble.Int(4).Str("other.lua").Int(1).Int(5).Str("other.lua").Int(1);
    // The chunk "=string.lua" has the same name behind its mark. In Lua "@" marks a file name and
    // "=" a plain label, so the label must not be joined with the directory and hit this
    // breakpoint.
    preamble.Int(4).Str("C:\\Game\\string.lua").Int(1);
    peer.AnswerHello(0, true, preamble);
    script = std::make_unique<ScriptThread>(
        [this](lua_State* L)
        {
            const char* code = "local a = 1\nlocal b = 2\n";
            const char* names[] = {"@other.lua", "=string.lua", "@scripts\\main.lua"};
            for (const char* name : names)
            {
                if (luaL_loadbuffer(L, code, std::strlen(code), name) != 0 || lua_pcall(L, 0, 0, 0))
                    error = lua_tostring(L, -1);
            }
        });
    PeerMessage m;
    ASSERT_TRUE(peer.WaitFor(3, -1, &m, kWait));
    EXPECT_EQ(m.texts[0], "C:\\Game\\scripts\\main.lua");
    EXPECT_EQ(m.ints[0], 2);
    peer.Send(Datagram().Int(8).Int(0));
    ASSERT_TRUE(script->Join(kWait));
    EXPECT_EQ(error, "");
    // The two other chunks run before main.lua, and the WaitFor above could have passed over their
    // reports; the join and this read check what follows the one hit.
    ASSERT_TRUE(peer.Next(&m, kWait));
    EXPECT_EQ(m.code, 1) << "nothing between the one breakpoint and the goodbye";
}

TEST_F(DebugSessionTest, InspectsTheCoroutineThatHitTheBreak)
{
    // The hook has to run inside the coroutine too. Lua 5.1 gives a new coroutine the hook of the
    // state that creates it.
    std::string coroutinePath = dir.WriteFile("co.lua", "local co = coroutine.create(function(a)\n"
                                                        "    local inside = a * 2\n"
                                                        "    coroutine.yield(inside)\n"
                                                        "end)\n"
                                                        "local ok, v = coroutine.resume(co, 21)\n"
                                                        "coValue = v\n");
    Datagram preamble;
    preamble.Int(7).Int(7).Str("").Int(0).Int(3).Str(dir.Path()).Int(4).Str("co.lua").Int(3);
    peer.AnswerHello(0, true, preamble);
    std::string coValue;
    script = std::make_unique<ScriptThread>(
        [&](lua_State* L)
        {
            error = RunFile(L, coroutinePath);
            coValue = GlobalText(L, "coValue");
        });
    PeerMessage m;
    ASSERT_TRUE(peer.WaitFor(3, -1, &m, kWait));
    peer.Send(Datagram().Int(8).Int(1));
    BreakInfo brk;
    ASSERT_TRUE(ExpectBreak(&brk));
    EXPECT_EQ(brk.line, 3);
    ASSERT_FALSE(brk.frames.empty());
    EXPECT_EQ(brk.frames[0].ints[0], 3);
    // Level 0 has to be read from the coroutine's own stack. There a is 21 and inside 42; the main
    // state's stack has neither.
    std::map<std::string, PeerMessage> locals = Locals(0);
    EXPECT_EQ(locals["a"].texts[1], "21");
    EXPECT_EQ(locals["inside"].texts[1], "42");
    EXPECT_EQ(Evaluate("inside + 1").texts[0], "43");
    peer.Send(Datagram().Int(7).Int(1));
    ASSERT_TRUE(script->Join(kWait));
    EXPECT_EQ(error, "");
    // The yield passes 42 out after the break, so inspecting and evaluating did not disturb the
    // coroutine.
    EXPECT_EQ(coValue, "42");
}

TEST_F(DebugSessionTest, AnswersTableMembersOnlyWhileTheScriptIsHeld)
{
    StartMain(Preamble({7}));
    ExpectBreakpointReached(7);
    peer.Send(Datagram().Int(8).Int(1));
    BreakInfo brk;
    ASSERT_TRUE(ExpectBreak(&brk));
    int tableId = Locals(0)["t"].ints[0];
    PeerMessage m;
    peer.Send(Datagram().Int(13).Int(tableId));
    ASSERT_TRUE(peer.WaitFor(4, 8, &m, kWait));
    // Shows that index 0 does get an answer while the script is held; without that, the silence
    // checked below would prove nothing.
    peer.Send(Datagram().Int(14).Int(0));
    ASSERT_TRUE(peer.WaitFor(4, 9, &m, kWait));

    // From the continue on, through the end of the script and the client's shut-down
    // that frees the members, the same request keeps coming and is never answered.
    std::atomic<bool> flooding{true};
    peer.Send(Datagram().Int(7).Int(1));
    std::thread flood(
        [&]
        {
            while (flooding)
            {
                peer.Send(Datagram().Int(14).Int(0));
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
    // The flood thread is stopped and joined before the assertion, because leaving the test with a
    // joinable std::thread would end the process.
    bool finished = script->Join(kWait);
    flooding = false;
    flood.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(error, "");
    int members = 0;
    // Reads what is left until 200 ms pass without a message and counts the member answers (code
    // 4, part 9) among it.
    while (peer.Next(&m, 200))
        members += m.code == 4 && m.part == 9;
    EXPECT_EQ(members, 0);
}

namespace
{
// An allocator that can be told to refuse every growing allocation.
std::atomic<bool> g_refuseMemory{false};

// Follows Lua's allocator contract: size 0 frees and returns null, a null block with a size
// allocates, and a refused request leaves the old block as it was. Shrinking is still allowed
// under refusal, since Lua assumes that it cannot fail.
void* RefusingAllocator(void*, void* block, size_t oldSize, size_t newSize)
{
    if (newSize == 0)
    {
        std::free(block);
        return nullptr;
    }
    if (g_refuseMemory && newSize > oldSize)
        return nullptr;
    return std::realloc(block, newSize);
}
} // namespace

TEST_F(DebugSessionTest, AnInspectionOutOfMemoryAnswersAndTheScriptGoesOn)
{
    peer.AnswerHello(0, true, Preamble({7}));
    // Starts the thread directly, because StartMain has no way to pass an allocator. The globals x
    // and gv are not set here.
    script = std::make_unique<ScriptThread>(
        [this](lua_State* L)
        {
            error = RunFile(L, path);
            globals["result"] = GlobalText(L, "result");
        },
        false, RefusingAllocator);
    ExpectBreakpointReached(7);
    peer.Send(Datagram().Int(8).Int(1));
    BreakInfo brk;
    ASSERT_TRUE(ExpectBreak(&brk));

    // Held at the break, the worker's requests find no memory in the script's state.
    g_refuseMemory = true;
    PeerMessage m = Evaluate("x * 2");
    EXPECT_EQ(m.texts, (std::vector<std::string>{"not enough memory", "Nil"}));
    peer.Send(Datagram().Int(9).Str("x").Int(0));
    ASSERT_TRUE(peer.Next(&m, kWait));
    EXPECT_EQ(m.code, 5);
    // A look-up without memory answers as if nothing was found; it must still answer, or the
    // debugger would wait in vain.
    EXPECT_EQ(m.texts[0], "");
    // A watch that fails sends nothing; the locals come as an empty list.
    peer.Send(Datagram().Int(10).Str("x").Int(0));
    peer.Send(Datagram().Int(7).Int(0).Int(0));
    // The first message after the failed watch is already the opening of the locals list; its end
    // follows with no entry between.
    ASSERT_TRUE(peer.Next(&m, kWait));
    EXPECT_EQ(m.code, 4);
    EXPECT_EQ(m.part, 2);
    ASSERT_TRUE(peer.Next(&m, kWait));
    EXPECT_EQ(m.part, 4);
    // Memory is given back before the script goes on, as its own allocations use the same
    // allocator.
    g_refuseMemory = false;

    EXPECT_EQ(Evaluate("x * 2").texts[0], "10") << "with memory again";
    peer.Send(Datagram().Int(7).Int(1));
    FinishScript();
    // 5 + 2: the failed requests left the script's state usable and its result unchanged.
    EXPECT_EQ(globals["result"], "7");
}
