// Messages: prefixes and severities, routing by flags, fatal errors and the log file.
#include "CaptureConsole.h"
#include "TempDir.h"

#include "common/Messages.h"
#include "common/OutputDevice.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

TEST(MessagesTest, LogLinesCarryPrefixAndSeverity)
{
    // An unknown severity such as 7 adds nothing after the category. Without a known category, as
    // with MSG_NONE or 42, the severity is left out too, even for an error or a warning.
    struct
    {
        int category, severity;
        const char* expected;
    } cases[] = {
        {MSG_ENGINE, SEV_NONE, "Engine: text"},
        {MSG_ENGINE, SEV_WARNING, "Engine:WARNING:  text"},
        {MSG_SCRIPT, SEV_ERROR, "Script:ERROR:  text"},
        {MSG_DSHOWDEVICE, 7, "DShowDevice: text"},
        {MSG_NONE, SEV_ERROR, "text"},
        {42, SEV_WARNING, "text"},
    };
    for (const auto& c : cases)
    {
        // A new capture for each case keeps the count at one line.
        CaptureLog log;
        LogWriteLine("text", c.category, c.severity);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0], c.expected) << c.category << "/" << c.severity;
    }
}

TEST(MessagesTest, ConsoleLinesAndTheMoviePlayerCategory)
{
    {
        CaptureLog log;
        CaptureConsole console;
        ConsoleWriteLine("a\n", MSG_SERVER);
        ConsoleWriteLine("b\n", MSG_NONE);
        // This category goes to the log instead of the console, which is why the console text
        // below lacks it.
        ConsoleWriteLine("movie\n", MSG_DSHOWDEVICE);
        EXPECT_EQ(console.text, "Server: a\nb\n");
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0], "DShowDevice: movie\n");
    }
    // Without a console the movie player's lines go nowhere.
    CaptureLog log;
    // The pointer is saved and put back by hand, so later tests find the console they expect.
    CConsole* saved = g_Console;
    g_Console = nullptr;
    ConsoleWriteLine("movie", MSG_DSHOWDEVICE);
    g_Console = saved;
    EXPECT_TRUE(log.lines.empty());
}

TEST(MessagesTest, OutputFlagsChooseTheDevices)
{
    struct
    {
        int flags;
        bool log, console;
    } cases[] = {{OUT_BOTH, true, true},
                 {OUT_LOG, true, false},
                 {OUT_CONSOLE, false, true},
                 {OUT_LOG | OUT_CONSOLE, true, true}};
    // OUT_BOTH and the two single flags joined must act alike: each device gets the same prefixed
    // text.
    for (const auto& c : cases)
    {
        CaptureLog log;
        CaptureConsole console;
        OutputPrintfCategory(c.flags, MSG_CLIENT, "n=%d\n", 5);
        EXPECT_EQ(!log.lines.empty(), c.log) << c.flags;
        EXPECT_EQ(!console.text.empty(), c.console) << c.flags;
        if (c.log)
        {
            EXPECT_EQ(log.lines[0], "Client: n=5\n");
        }
        if (c.console)
        {
            EXPECT_EQ(console.text, "Client: n=5\n");
        }
    }
}

TEST(MessagesTest, LongMessagesAreCut)
{
    CaptureConsole console;
    std::string big(5000, 'x');
    ConsolePrintf("%s", big.c_str());
    // 5000 characters do not fit, so the text is cut to the buffer size less one for the
    // terminator.
    EXPECT_EQ(console.text.size(), size_t(MESSAGE_BUFFER_SIZE - 1));
}

namespace
{
std::string s_exitMessage;
int s_exitLine = 0;
// Stands in for the exit handler and only records the call, so the test goes on after a fatal
// error. It takes no object, hence the variables outside any class.
void RecordExit(const char* message, const char*, int line)
{
    s_exitMessage = message;
    s_exitLine = line;
}
} // namespace

TEST(MessagesTest, FatalErrorsLogAndRequestExit)
{
    SetRequestExitHandler(RecordExit);
    // The logged text ends in a full stop and the handler's message does not. Kind 2 is unknown:
    // nothing is logged and no exit is requested.
    struct
    {
        int kind;
        const char* logged;
        const char* message;
    } cases[] = {{FATAL_ERROR, "Fatal Error.", "Fatal Error"},
                 {FATAL_OUT_OF_MEMORY, "Out Of Memory.", "Out Of Memory"},
                 {2, nullptr, ""}};
    for (const auto& c : cases)
    {
        CaptureLog log;
        // Values left from the previous case would otherwise look like an exit request for the
        // unknown kind.
        s_exitMessage.clear();
        s_exitLine = 0;
        FatalError(c.kind, "..\\common\\Test", 12);
        if (c.logged)
        {
            ASSERT_EQ(log.lines.size(), 1u);
            EXPECT_EQ(log.lines[0], c.logged);
            EXPECT_EQ(s_exitLine, 12);
        }
        else
        {
            EXPECT_TRUE(log.lines.empty());
            EXPECT_EQ(s_exitLine, 0);
        }
        EXPECT_EQ(s_exitMessage, c.message);
    }
    // The handler is global, so it is removed before other tests run.
    SetRequestExitHandler(nullptr);
}

TEST(LogFileTest, WritesOneLinePerMessageBetweenStamps)
{
    TempDir dir;
    {
        COutputDeviceFile file;
        ASSERT_TRUE(file.Open(dir.EngineJoin("tnh.log").c_str()));
        // The line feed inside the text is kept and one more is added at the end; Printf ends its
        // line the same way.
        file.WriteLine("first\nsecond");
        file.Printf("%s %d", "n", 3);
        // Flushed after every line: the text is there before the file closes.
        EXPECT_NE(dir.ReadFile("tnh.log").find("first\nn 3\n"), std::string::npos);
        // Closing writes the second stamp, so the file is read again afterwards.
        file.Close();
    }
    std::string text = dir.ReadFile("tnh.log");
    std::regex form("Log file open: \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d\n"
                    "first\nn 3\n"
                    "Log file close: \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d\n");
    // regex_match must cover the whole file, so a missing or extra line fails. The form of the
    // stamps is checked, not their time.
    EXPECT_TRUE(std::regex_match(text, form)) << text;
}

TEST(LogFileTest, UnopenableLogStaysClosedAndQuiet)
{
    COutputDeviceFile file;
    EXPECT_FALSE(file.Open("\\nonexistent-folder-xyz\\sub\\tnh.log"));
    EXPECT_FALSE(file.IsOpen());
    // Writing to and closing a log that never opened must do nothing; the test passes if neither
    // call crashes.
    file.WriteLine("dropped");
    file.Close();
}
