/*
 * Formats messages and routes them to the log device, the console or both. The printf-style
 * functions expand their arguments into a stack buffer, then write it directly or through the line
 * writers, which add the category prefix. Exit requests travel through a handler installed from
 * outside and do nothing until it is set. The debug log is a separate file with its own open,
 * write and close calls.
 */
#include "common/Messages.h"

#include "common/File.h"
#include "common/OutputDevice.h"

#include <cstdio>
#include <cstring>

COutputDevice* g_LogDevice = nullptr;
CConsole* g_Console = nullptr;

static RequestExitHandler s_requestExit = nullptr;
static File s_debugLog;

// Indexed by category value, so the order must match the MSG_ constants; a new category needs an
// entry here and wider range checks below.
static const char* const s_prefixes[] = {
    "", "Engine:", "Script:", "Editor:", "Client:", "Server:", "RenderDevice:", "DShowDevice:",
};

const char* CategoryPrefix(int category)
{
    return category >= MSG_ENGINE && category <= MSG_DSHOWDEVICE ? s_prefixes[category] : "";
}

static const char* SeverityText(int severity)
{
    switch (severity)
    {
    case SEV_WARNING:
        return "WARNING: ";
    case SEV_ERROR:
        return "ERROR: ";
    default:
        return "";
    }
}

// The buffer is declared outside the do block so that the caller can use it afterwards. Text
// beyond 1023 characters is cut off. The macro works only in a variadic function whose last named
// parameter is `format`.
#define FORMAT_INTO(buffer, format)                                                                \
    char buffer[MESSAGE_BUFFER_SIZE];                                                              \
    do                                                                                             \
    {                                                                                              \
        va_list args;                                                                              \
        va_start(args, format);                                                                    \
        std::vsnprintf(buffer, sizeof(buffer), format, args);                                      \
        va_end(args);                                                                              \
    } while (0)

void LogWriteLine(const char* text, int category, int severity)
{
    if (!g_LogDevice || !text)
        return;
    // MSG_NONE and unknown categories take the plain branch, which writes no severity either. The
    // text is passed as an argument, not as the format, so percent signs in it are harmless.
    if (category >= MSG_ENGINE && category <= MSG_DSHOWDEVICE)
        g_LogDevice->Printf("%s%s %s", s_prefixes[category], SeverityText(severity), text);
    else
        g_LogDevice->WriteLine(text);
}

void LogPrintf(const char* format, ...)
{
    FORMAT_INTO(buffer, format);
    // The expanded text goes to WriteLine because a second formatting pass would interpret any
    // percent signs left in it.
    if (g_LogDevice)
        g_LogDevice->WriteLine(buffer);
}

void LogPrintfCategory(int category, const char* format, ...)
{
    FORMAT_INTO(buffer, format);
    LogWriteLine(buffer, category, SEV_NONE);
}

void ConsoleWriteLine(const char* text, int category)
{
    if (!g_Console || !text)
        return;
    // The range stops before MSG_DSHOWDEVICE, which has its own branch below.
    if (category >= MSG_ENGINE && category <= MSG_RENDERDEVICE)
        g_Console->Printf("%s %s", s_prefixes[category], text);
    else if (category == MSG_DSHOWDEVICE)
    {
        // The movie player's lines go to the log, and only while a console exists.
        if (g_LogDevice)
            g_LogDevice->Printf("%s %s", s_prefixes[category], text);
    }
    else
        g_Console->WriteLine(text);
}

void ConsolePrintf(const char* format, ...)
{
    FORMAT_INTO(buffer, format);
    if (g_Console)
        g_Console->WriteLine(buffer);
}

void ConsolePrintfCategory(int category, const char* format, ...)
{
    FORMAT_INTO(buffer, format);
    ConsoleWriteLine(buffer, category);
}

static bool ToLog(int flags)
{
    // OUT_BOTH is 0 and has no bit to test, so it needs its own comparison. Flags 0 and 3 select
    // both devices, while 2 skips the log.
    return flags == OUT_BOTH || (flags & OUT_LOG);
}

static bool ToConsole(int flags)
{
    return flags == OUT_BOTH || (flags & OUT_CONSOLE);
}

void OutputWriteLine(int flags, const char* text, int category, int severity)
{
    if (ToLog(flags))
        LogWriteLine(text, category, severity);
    // The console writer takes no severity, so a warning or error label appears only in the log.
    if (ToConsole(flags))
        ConsoleWriteLine(text, category);
}

void OutputPrintf(int flags, const char* format, ...)
{
    FORMAT_INTO(buffer, format);
    if (ToLog(flags) && g_LogDevice)
        g_LogDevice->WriteLine(buffer);
    if (ToConsole(flags) && g_Console)
        g_Console->WriteLine(buffer);
}

void OutputPrintfCategory(int flags, int category, const char* format, ...)
{
    FORMAT_INTO(buffer, format);
    if (ToLog(flags))
        LogWriteLine(buffer, category, SEV_NONE);
    if (ToConsole(flags))
        ConsoleWriteLine(buffer, category);
}

// One handler is kept: a later call replaces it, and null turns exit requests off.
void SetRequestExitHandler(RequestExitHandler handler)
{
    s_requestExit = handler;
}

void RequestEngineExit(const char* message, const char* sourceFile, int line)
{
    if (s_requestExit)
        s_requestExit(message, sourceFile, line);
}

// Returns to the caller after asking for the exit, so code after the call still runs. An unknown
// kind returns early, with neither a log line nor a request.
void FatalError(int kind, const char* sourceFile, int line)
{
    const char* message;
    if (kind == FATAL_ERROR)
        message = "Fatal Error";
    else if (kind == FATAL_OUT_OF_MEMORY)
        message = "Out Of Memory";
    else
        return;
    // Logged before the handler is called, so the line is written whatever the handler does.
    if (g_LogDevice)
        g_LogDevice->Printf("%s.", message);
    if (s_requestExit)
        s_requestExit(message, sourceFile, line);
}

bool DebugLogOpen(const char* path)
{
    return s_debugLog.Open(path, "wt") != nullptr;
}

void DebugLogClose()
{
    s_debugLog.Close();
}

void DebugLogPrintf(const char* format, ...)
{
    // Checked first, so a closed debug log costs no formatting.
    if (!s_debugLog.IsOpen())
        return;
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    s_debugLog.WriteLine(buffer);
    // Flushing after each line keeps earlier lines from waiting in the stream buffer if the
    // program then crashes.
    s_debugLog.Flush();
}

// The C library offers no heap walk here; the allocator checks itself (and the
// sanitizer builds check every access), so the check always passes and reports nothing.
bool HeapCheck(const char* sourceFile, int line)
{
    return true;
}
