// Messages: the one family of print functions through which the engine reports.
// A message goes to the log device (tnh.log), the console, or both; either may be
// absent, and a missing device is skipped. A fatal error is a message plus a request
// to leave the main loop: the program never stops in the middle of a frame.
// Main thread only.
#pragma once

#include <cstdarg>

class COutputDevice;
class CConsole;

// Message categories: the prefix written in front of a line.
enum
{
    MSG_NONE = 0,
    MSG_ENGINE = 1,
    MSG_SCRIPT = 2,
    MSG_EDITOR = 3,
    MSG_CLIENT = 4,
    MSG_SERVER = 5,
    MSG_RENDERDEVICE = 6,
    MSG_DSHOWDEVICE = 7,
};

// Severities of the log writers.
enum
{
    SEV_NONE = 0,
    SEV_WARNING = 1,
    SEV_ERROR = 2,
};

// Output flags: 0 both, bit 0 the log, bit 1 the console.
enum
{
    OUT_BOTH = 0,
    OUT_LOG = 1,
    OUT_CONSOLE = 2,
};

// Fatal error kinds.
enum
{
    FATAL_ERROR = 0,
    FATAL_OUT_OF_MEMORY = 1,
};

// Formatting buffers of the print functions.
constexpr int MESSAGE_BUFFER_SIZE = 1024;
constexpr int DEVICE_BUFFER_SIZE = 4096;

const char* CategoryPrefix(int category);

void LogWriteLine(const char* text, int category, int severity);
void LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogPrintfCategory(int category, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ConsoleWriteLine(const char* text, int category);
void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsolePrintfCategory(int category, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void OutputWriteLine(int flags, const char* text, int category, int severity);
void OutputPrintf(int flags, const char* format, ...) __attribute__((format(printf, 2, 3)));
void OutputPrintfCategory(int flags, int category, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Writes the kind's text to the log and asks the engine to exit (kinds 0 and 1).
void FatalError(int kind, const char* sourceFile, int line);

// The debug log: open only when somebody opens it; the engine itself never does.
bool DebugLogOpen(const char* path);
void DebugLogClose();
void DebugLogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool HeapCheck(const char* sourceFile, int line);

// The engine installs its exit request here; common code calls upward only through it.
using RequestExitHandler = void (*)(const char* message, const char* sourceFile, int line);
void SetRequestExitHandler(RequestExitHandler handler);
// Asks the engine to leave its main loop with the caller's message; nothing without one.
void RequestEngineExit(const char* message, const char* sourceFile, int line);

// The devices the functions write to; null when absent.
extern COutputDevice* g_LogDevice;
extern CConsole* g_Console;
