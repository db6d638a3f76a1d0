// The exports' life cycle, the connect handshake and its time-out, and output
// forwarding, against the test debugger.
#include "DebugHostHarness.h"
#include "DebuggerPeer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// Milliseconds; an upper bound for answers that normally come much sooner.
constexpr int kWait = 5000;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A run mode that never breaks, then "accepted".
Datagram CleanPreamble()
{
    return Datagram().Int(7).Int(7).Str("").Int(0);
}

// Reads the registry raw and pops the value again, so the caller's stack is unchanged.
bool RegistryHolds(lua_State* L, const char* name)
{
    lua_pushstring(L, name);
    lua_rawget(L, LUA_REGISTRYINDEX);
    bool table = lua_istable(L, -1);
    lua_pop(L, 1);
    return table;
}

// Shuts the client down before closing the state it is bound to, also when an ASSERT leaves the
// test early. The shut-down may come a second time or without an Initialize; the first test below
// relies on that too. Where a peer is declared before the guard, it is destroyed after it and
// still listens during the shut-down.
class StateGuard
{
public:
    StateGuard() : L(luaL_newstate()) { luaL_openlibs(L); }
    ~StateGuard()
    {
        LumoDebugClient_Shutdown();
        lua_close(L);
    }
    lua_State* L;
};
} // namespace

TEST(DebugClientLifecycle, ExportsFollowTheirCallingRules)
{
    StateGuard state;
    lua_State* L = state.L;
    // Connect needs a prior Initialize and reports its absence at once, without trying the
    // network.
    EXPECT_EQ(LumoDebugClient_Connect(nullptr, 7550), LUMO_DEBUG_NOT_INITIALISED);
    EXPECT_EQ(LumoDebugClient_Initialize(nullptr), LUMO_DEBUG_NO_STATE);
    LumoDebugClient_InitImportAPI(nullptr);
    LumoDebugClient_Shutdown(); // not initialised: nothing
    LumoDebugClient_Disconnect();

    ASSERT_EQ(LumoDebugClient_Initialize(L), LUMO_DEBUG_OK);
    EXPECT_NE(lua_gethook(L), nullptr);
    EXPECT_EQ(lua_gethookmask(L), LUA_MASKCALL | LUA_MASKRET | LUA_MASKLINE);
    EXPECT_TRUE(RegistryHolds(L, "lumoReferences"));
    lua_getglobal(L, "_ALERT");
    EXPECT_TRUE(lua_iscfunction(L, -1));
    lua_getglobal(L, "_ERRORMESSAGE");
    EXPECT_TRUE(lua_iscfunction(L, -1));
    lua_pop(L, 2);
    // Refused while the first worker runs. The refusal leaves that client in place, which the
    // shut-down below then ends.
    EXPECT_EQ(LumoDebugClient_Initialize(L), LUMO_DEBUG_NO_WORKER) << "the worker still runs";

    auto start = Clock::now();
    LumoDebugClient_Shutdown();
    EXPECT_LT(SecondsSince(start), 2.0);
    // The shut-down takes back the hook and the registry table, but the two global functions stay,
    // as the late calls below show.
    EXPECT_EQ(lua_gethook(L), nullptr);
    EXPECT_FALSE(RegistryHolds(L, "lumoReferences"));
    LumoDebugClient_Shutdown();
    EXPECT_EQ(LumoDebugClient_Connect(nullptr, 7550), LUMO_DEBUG_NOT_INITIALISED);

    // The forwarders stay installed and must not wait for a worker that is gone.
    start = Clock::now();
    EXPECT_EQ(luaL_dostring(L, "_ALERT('late') _ERRORMESSAGE('late')"), 0);
    EXPECT_LT(SecondsSince(start), 1.0);

    // This client is left running on purpose; the guard's destructor ends it.
    EXPECT_EQ(LumoDebugClient_Initialize(L), LUMO_DEBUG_OK) << "again after a shut-down";
}

TEST(DebugClientLifecycle, ConnectGivesUpWithoutADebugger)
{
    StateGuard state;
    ASSERT_EQ(LumoDebugClient_Initialize(state.L), LUMO_DEBUG_OK);
    auto start = Clock::now();
    EXPECT_EQ(LumoDebugClient_Connect(nullptr, 7550), LUMO_DEBUG_CONNECT_FAILED);
    double seconds = SecondsSince(start);
    // With no peer open nothing answers, so the connect has to last its whole time-out of about
    // four seconds: at least 3.9 s, and under 6 s to allow for a slow machine.
    EXPECT_GE(seconds, 3.9);
    EXPECT_LT(seconds, 6.0);
    // The clock starts again: after a failed connect, the disconnect and shut-down together must
    // not wait for a debugger a second time.
    start = Clock::now();
    LumoDebugClient_Disconnect();
    LumoDebugClient_Shutdown();
    EXPECT_LT(SecondsSince(start), 2.0);
}

TEST(DebugClientLifecycle, ConnectWaitsWhileTheDebuggerSaysPending)
{
    DebuggerPeer peer;
    ASSERT_TRUE(peer.Open());
    // 15 answers 300 ms apart: longer than the time-out of a debugger that stays silent.
    peer.AnswerHello(15, true, CleanPreamble());
    StateGuard state;
    ASSERT_EQ(LumoDebugClient_Initialize(state.L), LUMO_DEBUG_OK);
    auto start = Clock::now();
    EXPECT_EQ(LumoDebugClient_Connect(nullptr, 7550), LUMO_DEBUG_OK);
    // 15 times 300 ms is 4.5 s, and 4.2 leaves some slack. A time-out counted from the hello alone
    // would have failed the connect after about 4 s, so each pending answer has to extend the
    // wait.
    EXPECT_GE(SecondsSince(start), 4.2);
    // Pending answers must not make the client repeat its hello.
    EXPECT_EQ(peer.HelloCount(), 1);
    LumoDebugClient_Disconnect();
    EXPECT_TRUE(peer.WaitFor(1, -1, nullptr, kWait)) << "goodbye";
}

// The inner block destroys the peer while the client is still connected; the state is declared
// outside it so that the client outlives its debugger.
TEST(DebugClientLifecycle, ShutdownWithTheDebuggerGoneIsBounded)
{
    StateGuard state;
    {
        DebuggerPeer peer;
        ASSERT_TRUE(peer.Open());
        peer.AnswerHello(0, true, CleanPreamble());
        ASSERT_EQ(LumoDebugClient_Initialize(state.L), LUMO_DEBUG_OK);
        ASSERT_EQ(LumoDebugClient_Connect(nullptr, 7550), LUMO_DEBUG_OK);
        // A second connect says hello again over the same link.
        ASSERT_EQ(LumoDebugClient_Connect(nullptr, 7550), LUMO_DEBUG_OK);
        EXPECT_EQ(peer.HelloCount(), 2);
    }
    // Output with nobody listening still returns.
    LumoDebugClient_RegisterPrintFunc();
    // One bound covers the print, the disconnect and the shut-down, so none of them may wait long
    // for an answer from the closed peer.
    auto start = Clock::now();
    EXPECT_EQ(luaL_dostring(state.L, "print('nobody hears this')"), 0);
    LumoDebugClient_Disconnect();
    LumoDebugClient_Shutdown();
    EXPECT_LT(SecondsSince(start), 2.0);
}

TEST(DebugClientLifecycle, ABoundLocalPortFailsTheConnect)
{
    // Someone else holds the client's port (without address reuse).
    int holder = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(DebuggerPeer::ClientPort()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // From here the client cannot bind its own UDP port, so the connect fails before a hello could
    // go out.
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    StateGuard state;
    ASSERT_EQ(LumoDebugClient_Initialize(state.L), LUMO_DEBUG_OK);
    auto start = Clock::now();
    EXPECT_EQ(LumoDebugClient_Connect(nullptr, 7550), LUMO_DEBUG_CONNECT_FAILED);
    // Tells this failure from the silent debugger's: both return the same code, but that one takes
    // at least 3.9 s.
    EXPECT_LT(SecondsSince(start), 2.0) << "a failed open answers at once";
    close(holder);
}

TEST(DebugClientOutput, ForwardsPrintAlertAndTracebacks)
{
    // The count of three outputs at the end holds only with a fresh record.
    ResetRecord();
    DebuggerPeer peer;
    ASSERT_TRUE(peer.Open());
    peer.AnswerHello(0, true, CleanPreamble());
    std::string error;
    ScriptThread script(
        [&error](lua_State* L)
        {
            const char* code = "print(1, nil, 'a')\n"
                               "_ALERT('x')\n"
                               "local function deep(n)\n"
                               "  if n > 1 then return deep(n - 1) + 0 end\n"
                               "  _ERRORMESSAGE('boom') return 0\n"
                               "end\n"
                               "deep(29)\n";
            if (luaL_loadbuffer(L, code, std::strlen(code), "=deep") != 0 ||
                lua_pcall(L, 0, 0, 0) != 0)
                error = lua_tostring(L, -1);
        },
        true);
    PeerMessage m;
    ASSERT_TRUE(peer.WaitFor(8, -1, &m, kWait));
    EXPECT_EQ(m.texts[0], "1\tnil\ta\n");
    ASSERT_TRUE(peer.WaitFor(8, -1, &m, kWait));
    EXPECT_EQ(m.texts[0], "x\n");
    ASSERT_TRUE(peer.WaitFor(8, -1, &m, kWait));
    std::string trace = m.texts[0];
    // The script thread writes error, so it is read only after the join.
    ASSERT_TRUE(script.Join(kWait));
    EXPECT_EQ(error, "");

    // A search that may match only at position 0: the trace has to start with this text.
    EXPECT_EQ(trace.rfind("boom\nstack traceback:\n   1-  deep:5: in function <deep:3>\n", 0), 0u)
        << trace;
    // Of the 30 levels, 1 to 11 and the last ten, 21 to 30, are listed; "..." stands for the nine
    // between, 12 to 20.
    EXPECT_NE(trace.find("\n  11-  "), std::string::npos);
    EXPECT_NE(trace.find("\n       ...\n  21-  "), std::string::npos) << trace;
    EXPECT_EQ(trace.find("\n  12-  "), std::string::npos);
    EXPECT_EQ(trace.find("\n  20-  "), std::string::npos);
    EXPECT_NE(trace.find("  29-  deep:4: in function `deep'\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("  30-  deep:7: in main chunk\n\n"), std::string::npos) << trace;

    // The same three texts also went to the host's output callback, print first, then the alert,
    // then the trace.
    std::lock_guard<std::mutex> guard(Record().mutex);
    ASSERT_EQ(Record().outputs.size(), 3u);
    EXPECT_EQ(Record().outputs[1], "x\n");
}

TEST(DebugClientLifecycle, OutputBeforeTheConnectLeavesRoomForTheHello)
{
    DebuggerPeer peer;
    ASSERT_TRUE(peer.Open());
    peer.AnswerHello(0, true, CleanPreamble());
    StateGuard state;
    ASSERT_EQ(LumoDebugClient_Initialize(state.L), LUMO_DEBUG_OK);
    // More output than one datagram holds, made while no debugger is linked.
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(luaL_dostring(state.L, "_ALERT(string.rep('a', 60))"), 0);
    EXPECT_EQ(LumoDebugClient_Connect(nullptr, 7550), LUMO_DEBUG_OK);
    PeerMessage m;
    ASSERT_TRUE(peer.Next(&m, kWait));
    EXPECT_EQ(m.code, 0) << "the hello comes first";
    EXPECT_EQ(peer.HelloCount(), 1);
    ASSERT_EQ(luaL_dostring(state.L, "_ALERT('linked')"), 0);
    // The next message is already the new text, so the output made before the link was dropped,
    // not sent late.
    ASSERT_TRUE(peer.Next(&m, kWait));
    EXPECT_EQ(m.code, 8);
    EXPECT_EQ(m.texts[0], "linked\n");
}

TEST(DebugClientLifecycle, StrictGlobalsDoNotEndTheProgram)
{
    // A metatable on the globals that raises for every new or missing name.
    StateGuard state;
    lua_State* L = state.L;
    ASSERT_EQ(luaL_dostring(L, "setmetatable(_G, {"
                               "  __newindex = function(_, k) error('new global ' .. k, 2) end,"
                               "  __index = function(_, k) error('no global ' .. k, 2) end})"),
              0);
    // Initialize runs outside a protected call here. An error raised by __newindex or __index
    // would reach Lua's panic handling and end the process, so the client has to set its globals
    // without running metamethods.
    ASSERT_EQ(LumoDebugClient_Initialize(L), LUMO_DEBUG_OK);
    LumoDebugClient_RegisterPrintFunc();
    for (const char* name : {"_ALERT", "_ERRORMESSAGE", "print"})
    {
        lua_pushstring(L, name);
        // A raw read, because lua_getglobal would run __index and raise for a name that is
        // missing.
        lua_rawget(L, LUA_GLOBALSINDEX);
        EXPECT_TRUE(lua_iscfunction(L, -1)) << name;
        lua_pop(L, 1);
    }
    EXPECT_EQ(luaL_dostring(L, "_ALERT('a') print('b')"), 0);
    LumoDebugClient_Shutdown();
    EXPECT_FALSE(RegistryHolds(L, "lumoReferences"));
}
