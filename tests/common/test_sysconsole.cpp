// The dedicated server's console: typed bytes become command lines.
#include "CaptureConsole.h"
#include "CoreSystems.h"

#include "common/SysConsole.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Adds a bar after each executed line, so the text shows both where lines end and how many ran.
struct Recorder : CCmdHandler
{
    std::string lines;
    void ExecCommand(int, Params* p) override { lines += std::string(p->GetLine()) + "|"; }
};

class SysConsoleTest : public ::testing::Test
{
protected:
    SysConsoleTest() { core.cmdSystem.AddCommand("say", 0, &recorder); }
    void Type(const std::string& bytes)
    {
        for (char c : bytes)
            console.OnChar(c);
        // Typed lines are queued, and the recorder sees them when the buffer is executed.
        core.cmdBuffer.Execute();
    }
    CoreSystems core;
    Recorder recorder;
    CSysConsole console;
};
} // namespace

TEST_F(SysConsoleTest, LinesEndAtReturnOrLineFeedOnce)
{
    Type("say a\nsay b\r\nsay c\rsay d");
    // A return with its line feed ends one line, not two. "say d" has no ending yet and waits in
    // the console for the next call.
    EXPECT_EQ(recorder.lines, "say a|say b|say c|");
    Type("\n");
    EXPECT_EQ(recorder.lines, "say a|say b|say c|say d|");
}

TEST_F(SysConsoleTest, BackspaceControlAndHighBytes)
{
    // Backspace and 0x7F both erase: "abX" becomes "ab", "c" comes and goes, and "d" makes "abd".
    // The literal is split so that "d" is not read as part of the hex escape.
    Type("say abX\bc\x7f"
         "d\x01\x1b\x80\xff\n");
    EXPECT_EQ(recorder.lines, "say abd|");
    // Backspace on an empty line and an empty line do nothing.
    Type("\b\b\n\n");
    EXPECT_EQ(recorder.lines, "say abd|");
}

TEST_F(SysConsoleTest, TypingStopsAtTheLineLimit)
{
    Type("say " + std::string(2000, 'x') + "\n");
    // The extra one is the recorder's bar. Characters past the limit are dropped, but the newline
    // still sends the line.
    ASSERT_EQ(recorder.lines.size(), size_t(CSysConsole::MAX_TYPED) + 1);
}
