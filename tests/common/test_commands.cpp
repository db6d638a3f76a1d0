// Command lines: splitting, dispatch, re-entrant execution, the wait list and exec.
#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "TempDir.h"

#include "common/Params.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// Runs one line through Params and copies the words into strings, so they outlive the local
// Params. On the way it checks that asking for the word one past the last gives null.
std::vector<std::string> Words(const char* line)
{
    Params params;
    params.SetLine(line);
    int count = params.Tokenize(" ");
    std::vector<std::string> words;
    for (int i = 0; i < count; ++i)
        words.emplace_back(params.GetParam(i));
    EXPECT_EQ(params.GetParam(count), nullptr);
    return words;
}

// Records every command it is given.
struct RecordingHandler : CCmdHandler
{
    // One entry per call: the id, a colon and the whole unsplit line, such as "7:hello there
    // world" with both inner blanks kept.
    std::vector<std::string> calls;
    // Optional follow-up that runs after the call is recorded, so commands it sets off are listed
    // behind the one that caused them.
    std::function<void(int, Params*)> action;
    void ExecCommand(int id, Params* params) override
    {
        calls.push_back(std::to_string(id) + ":" + params->GetLine());
        if (action)
            action(id, params);
    }
};

class CommandTest : public ::testing::Test
{
protected:
    // The body runs once all members exist, so whatever was printed or logged while the systems
    // were being built is dropped and tests can compare the complete text.
    CommandTest()
    {
        console.text.clear();
        log.lines.clear();
    }

    // The captures stand before the systems in declaration order, so they are built first and
    // destroyed last and cover the systems' whole lifetime.
    CaptureConsole console;
    CaptureLog log;
    CoreSystems core;
    RecordingHandler handler;
};
} // namespace

TEST(ParamsTest, SplitsAtBlanksOnly)
{
    using W = std::vector<std::string>;
    EXPECT_EQ(Words("set foo bar"), (W{"set", "foo", "bar"}));
    // Leading, trailing and repeated blanks yield no empty words.
    EXPECT_EQ(Words("   a    b   "), (W{"a", "b"}));
    // Quotes mean nothing; tabs belong to the words.
    EXPECT_EQ(Words("say \"two words\""), (W{"say", "\"two", "words\""}));
    EXPECT_EQ(Words("a\tb c"), (W{"a\tb", "c"}));
    EXPECT_EQ(Words("     "), W{});
}

TEST(ParamsTest, LongLineIsCutAtTheWorkBuffer)
{
    std::string line = "first " + std::string(2000, 'x') + " lost";
    std::vector<std::string> words = Words(line.c_str());
    ASSERT_EQ(words.size(), 2u);
    // The buffer holds WORK_BUFFER_SIZE - 1 characters and a terminator. "first " takes 6 of them
    // and the x's fill the rest, so "lost" never gets in. This holds only while the 2000 x's are
    // enough to overrun the buffer.
    EXPECT_EQ(words[1].size(), size_t(Params::WORK_BUFFER_SIZE - 1 - 6));
}

TEST(ParamsTest, NoLineGivesNoWords)
{
    Params params;
    // Without SetLine there is nothing to split, and a negative index is answered with null like
    // one past the end.
    EXPECT_EQ(params.Tokenize(" "), 0);
    EXPECT_EQ(params.GetParam(0), nullptr);
    EXPECT_EQ(params.GetParam(-1), nullptr);
}

TEST_F(CommandTest, EmptyTextIsReportedAndNothingQueued)
{
    core.cmdBuffer.AddText("");
    core.cmdBuffer.AddText(nullptr);
    EXPECT_TRUE(core.cmdBuffer.IsEmpty());
    // Two calls leave a single message, so one of them is silent. The exec test with a blank line
    // in its file expects the same message, which points to the empty string as the reported case.
    EXPECT_EQ(console.text, "CCmdBuffer::AddText()\n");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "CCmdBuffer::AddText()\n");
}

TEST_F(CommandTest, DispatchOrderCommandsVariablesUnknown)
{
    core.cmdSystem.AddCommand("hello", 7, &handler);
    // A null handler is a valid registration: running the command prints the forwarding message
    // expected below.
    core.cmdSystem.AddCommand("forward", 1, nullptr);
    core.Run("hello there  world");
    ASSERT_EQ(handler.calls.size(), 1u);
    EXPECT_EQ(handler.calls[0], "7:hello there  world");

    console.text.clear();
    // "set" creates foo silently and a bare "foo" prints it. "foo baz ignored" stores just the
    // first word after the name, again silently, so the next "foo" shows baz. The line of blanks
    // leaves no trace, not even an unknown-command message.
    core.Run("set foo bar");
    core.Run("foo");
    core.Run("foo baz ignored");
    core.Run("foo");
    core.Run("forward x");
    core.Run("zzz");
    core.Run("   ");
    EXPECT_EQ(console.text, "\"foo\" is \"bar\"\n"
                            "\"foo\" is \"baz\"\n"
                            "WE NEED TO FORWARD THIS CMD TO SERVER: forward\n"
                            "unknown command: \"zzz\"\n");
}

TEST_F(CommandTest, ScriptCommandsComeAfterVariables)
{
    // Static, so the lambda can use it without a capture; cleared because it would keep its
    // entries if the test ran twice in one process.
    static std::vector<std::string> seen;
    seen.clear();
    CCmdBuffer::SetScriptCommandHandler(
        [](Params* p)
        {
            seen.emplace_back(p->GetParam(0));
            // True claims the line and ends the dispatch; false lets it go on to the
            // unknown-command message, as "other" shows.
            return std::string(p->GetParam(0)) == "scripted";
        });
    core.Run("scripted 1");
    core.Run("other");
    // The handler belongs to the class rather than to this fixture's buffer, so it has to be taken
    // out before other tests run.
    CCmdBuffer::SetScriptCommandHandler(nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"scripted", "other"}));
    EXPECT_EQ(console.text, "unknown command: \"other\"\n");
}

TEST_F(CommandTest, NestedExecuteRunsQueuedLinesInOrder)
{
    // A handler that queues lines and drains the buffer itself, while its own words
    // are still in use afterwards (the sanitizer build catches a freed line).
    core.cmdSystem.AddCommand("outer", 0, &handler);
    core.cmdSystem.AddCommand("inner", 1, &handler);
    handler.action = [&](int id, Params* params)
    {
        // Without this check each inner command would queue two more and the drain would never
        // end.
        if (id != 0)
            return;
        core.cmdBuffer.AddText("inner a");
        core.cmdBuffer.AddText("inner b");
        core.cmdBuffer.Execute();
        EXPECT_STREQ(params->GetParam(1), "x");
    };
    core.cmdBuffer.AddText("outer x");
    core.cmdBuffer.AddText("inner c");
    core.cmdBuffer.Execute();
    // While "outer x" runs, "inner c" is still waiting, and the handler's two lines go behind it.
    // The nested Execute therefore runs c, a, b, and the outer Execute finds nothing left.
    EXPECT_EQ(handler.calls,
              (std::vector<std::string>{"0:outer x", "1:inner c", "1:inner a", "1:inner b"}));
    EXPECT_TRUE(core.cmdBuffer.IsEmpty());
}

TEST_F(CommandTest, AddAndRemoveCommandRefusals)
{
    // Gives the second AddCommand below a variable to collide with; cmdlist is already there as a
    // built-in command.
    core.Run("set taken 1");
    core.cmdSystem.AddCommand("cmdlist", 9, &handler);
    core.cmdSystem.AddCommand("taken", 9, &handler);
    core.cmdSystem.AddCommand("mine", 9, &handler);
    // The first removal succeeds without a message, so the single "not found" line comes from the
    // second.
    core.cmdSystem.RemoveCommand("mine");
    core.cmdSystem.RemoveCommand("mine");
    EXPECT_EQ(console.text, "AddCommand: cmdlist already defined.\n"
                            "AddCommand: taken already defined as a var.\n"
                            "RemoveCommand: mine command not found.\n");
    // Names compare with case.
    core.cmdSystem.AddCommand("CMDLIST", 9, &handler);
    EXPECT_NE(core.cmdSystem.FindCommand("CMDLIST"), nullptr);
    EXPECT_EQ(core.cmdSystem.FindCommand("CmdList"), nullptr);
}

TEST_F(CommandTest, CmdlistListsNewestFirst)
{
    core.cmdSystem.AddCommand("zeta", 0, &handler);
    // The newest command heads the list, so the output has to begin with zeta; searching backwards
    // from position 0 can match nowhere but at the very start.
    core.Run("cmdlist");
    // The four command-system commands, varlist, set, and zeta.
    EXPECT_EQ(console.text.rfind("zeta\n", 0), 0u) << console.text;
    EXPECT_NE(console.text.find("\n7 commands\n"), std::string::npos) << console.text;
}

TEST_F(CommandTest, WaitRunsNextTickAndNestsPerTick)
{
    core.cmdSystem.AddCommand("mark", 0, &handler);
    // One game tick. The flush must come first: it releases the waiting lines, and Execute then
    // runs what has reached the buffer.
    auto tick = [&]
    {
        core.cmdSystem.FlushWaitList();
        core.cmdBuffer.Execute();
    };
    core.Run("wait mark once");
    // Each "wait" takes off one word and holds the rest for a tick. The first tick runs "wait mark
    // twice", which waits again, and the second runs "mark twice".
    core.Run("wait wait mark twice");
    EXPECT_TRUE(handler.calls.empty());
    tick();
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"0:mark once"}));
    tick();
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"0:mark once", "0:mark twice"}));

    core.Run("wait mark never");
    core.Run("clearwaitlist");
    tick();
    EXPECT_EQ(handler.calls.size(), 2u);

    // The text is compared as a whole, so this also shows that the waits and clearwaitlist above
    // printed nothing.
    core.Run("wait");
    EXPECT_EQ(console.text, "usage: wait <cmds>\n");
}

TEST_F(CommandTest, WaitLineIsBounded)
{
    core.cmdSystem.AddCommand("mark", 0, &handler);
    // After "wait " is taken off, 504 characters remain: "mark" and 100 times " word". The limit
    // has to be smaller than that for the cut to show.
    std::string line = "wait mark";
    for (int i = 0; i < 100; ++i)
        line += " word";
    core.Run(line.c_str());
    ASSERT_EQ(core.cmdSystem.GetWaitList().GetCount(), 1);
    // No tick follows, so the line is still in the list and can be read from its node. The cast
    // relies on wait list entries being CStrNode objects.
    auto* node = static_cast<CStrNode*>(core.cmdSystem.GetWaitList().GetHead());
    EXPECT_EQ(std::string(node->name).size(), size_t(CCmdSystem::MAX_WAIT_LINE));
}

class ExecTest : public CommandTest
{
protected:
    TempDir dir;
    void SetUp() override
    {
        // The base folder ends with a separator, the same form FileManager gives to basedir.
        std::string base = dir.EnginePath() + "\\";
        core.varSystem.ForceSetVar("basedir", base.c_str());
        core.cmdSystem.AddCommand("mark", 0, &handler);
    }
    void Write(const std::string& name, const std::string& bytes) { dir.WriteFile(name, bytes); }
};

TEST_F(ExecTest, RunsEveryLineIncludingAfterBlankOnes)
{
    // Four kinds of line in one file: a plain one, an empty one, one ended by "\r\n" and a last
    // one without a line end. The "\r" must not reach the command, and the empty line causes the
    // AddText message without stopping the rest.
    Write("a.cfg", "mark 1\n\nmark 2\r\nmark 3");
    core.Run("exec a.cfg");
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"0:mark 1", "0:mark 2", "0:mark 3"}));
    EXPECT_EQ(console.text, "CCmdBuffer::AddText()\n");
}

TEST_F(ExecTest, NameMayHoldBlanksAndFindsFilesIgnoringCase)
{
    // Everything after "exec " is one file name, so blanks need no quotes.
    Write("My File.CFG", "mark spaced\n");
    core.Run("exec my file.cfg");
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"0:mark spaced"}));
}

TEST_F(ExecTest, MissingFileAndUsage)
{
    core.Run("exec nosuch.cfg");
    core.Run("exec");
    EXPECT_EQ(console.text, "Couldn't open file: \"nosuch.cfg\"\nusage: exec <filename>\n");
}

TEST_F(ExecTest, LongLinesKeepTheirStartAndNeverRunTheirTail)
{
    // A saved "set" line longer than the line limit must not become a second command.
    std::string value(1500, 'v');
    // The nine characters replace nine v's, so the value stays 1500 long. With "set longvar "
    // before it, " mark bad" starts at offset 1112 of the line, in the part that has to be
    // dropped.
    value.replace(1100, 9, " mark bad");
    Write("long.cfg", "set longvar " + value + "\nmark ok\n");
    core.Run("exec long.cfg");
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"0:mark ok"}));
    // "set longvar " uses 12 characters of the limit, and the v's that still fit become the value.
    // The rest is skipped up to the line end, so "mark ok" runs as its own line.
    EXPECT_EQ(std::string(core.varSystem.GetString("longvar")).size(),
              size_t(CCmdSystem::MAX_FILE_LINE - 12));
}

TEST_F(ExecTest, BinaryBytesAndNulsAreHarmless)
{
    std::string bytes = "mark a";
    // Added on its own because a string literal converted to std::string would end at the zero. In
    // the file the zero acts as a line end: "mark a" and "mark b" run as two commands.
    bytes += '\0';
    bytes += "mark b\n\xff\xfe\x01 junk\nmark c\n";
    Write("bin.cfg", bytes);
    core.Run("exec bin.cfg");
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"0:mark a", "0:mark b", "0:mark c"}));
    // Just the first word is quoted in the message, so "junk" is absent.
    EXPECT_NE(console.text.find("unknown command: \"\xff\xfe\x01\""), std::string::npos);
}

TEST_F(ExecTest, FileAlreadyInItsOwnChainIsRefused)
{
    // Two exec lines of itself would fan out to 2^16 reads under a depth limit alone.
    Write("loop.cfg", "mark x\nexec loop.cfg\nexec LOOP.cfg\n");
    // Both inner exec lines are refused because names compare without case, while each message
    // repeats the name as it was typed.
    core.Run("exec loop.cfg");
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"0:mark x"}));
    EXPECT_EQ(console.text, "exec: \"loop.cfg\" is already being executed, not run again\n"
                            "exec: \"LOOP.cfg\" is already being executed, not run again\n");

    // Through another file; and a file run twice side by side is no loop.
    handler.calls.clear();
    console.text.clear();
    Write("a.cfg", "mark a\nexec b.cfg\nexec b.cfg\n");
    // The second "exec b.cfg" in a.cfg runs because the first b.cfg has already left the chain.
    // Each b.cfg run has its "exec a.cfg" refused, since a.cfg is still open above it.
    Write("b.cfg", "mark b\nexec a.cfg\n");
    core.Run("exec a.cfg");
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"0:mark a", "0:mark b", "0:mark b"}));
    EXPECT_NE(console.text.find("exec: \"a.cfg\" is already being executed"), std::string::npos);

    // Once the chain has run out, the file may be executed again.
    handler.calls.clear();
    core.Run("exec loop.cfg");
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"0:mark x"}));
}

TEST_F(ExecTest, ChainOfDistinctFilesStopsAtTheNestingLimit)
{
    // Twenty files, so f16.cfg really exists and its refusal comes from the depth limit and not
    // from a missing file.
    for (int i = 0; i < 20; ++i)
        Write("f" + std::to_string(i) + ".cfg",
              "mark " + std::to_string(i) + "\nexec f" + std::to_string(i + 1) + ".cfg\n");
    core.Run("exec f0.cfg");
    // f0 to f15 each run their mark, which makes 16; the exec of f16 is the one refused.
    EXPECT_EQ(handler.calls.size(), size_t(CCmdBuffer::MAX_EXEC_DEPTH));
    EXPECT_NE(console.text.find("exec: \"f16.cfg\" nests command files more than 16 deep"),
              std::string::npos)
        << console.text;
}

TEST_F(ExecTest, FolderIsNotACommandFile)
{
    // A folder gets the same message as a missing file, although its name matches.
    dir.MakeDir("folder.cfg");
    core.Run("exec folder.cfg");
    EXPECT_TRUE(handler.calls.empty());
    EXPECT_EQ(console.text, "Couldn't open file: \"folder.cfg\"\n");
}
