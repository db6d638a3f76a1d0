#include "platform/Terminal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace platform
{
static bool s_open = false;
static bool s_interactive = false;
static bool s_restoreTermios = false;
static bool s_ended = false;
static bool s_outputClosed = false;
static termios s_saved{};

static void RestoreTermios()
{
    if (s_restoreTermios)
        tcsetattr(STDIN_FILENO, TCSANOW, &s_saved);
    s_restoreTermios = false;
}

bool TerminalOpen()
{
    if (s_open)
        return true;
    s_interactive = isatty(STDIN_FILENO) == 1;
    s_ended = false;
    if (s_interactive && tcgetattr(STDIN_FILENO, &s_saved) == 0)
    {
        // A way out that skips the ordered shutdown (exit from a fatal error) still
        // gives the user a terminal with echo and line mode.
        static bool s_atExitInstalled = false;
        if (!s_atExitInstalled)
            s_atExitInstalled = std::atexit(RestoreTermios) == 0;
        termios raw = s_saved;
        raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        s_restoreTermios = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    s_open = true;
    return true;
}

void TerminalClose()
{
    if (!s_open)
        return;
    RestoreTermios();
    s_open = false;
}

bool TerminalIsInteractive()
{
    return s_interactive;
}

bool TerminalInputEnded()
{
    return s_ended;
}

int TerminalRead(char* buffer, int size)
{
    if (!s_open || s_ended || size <= 0)
        return 0;
    pollfd pfd{STDIN_FILENO, POLLIN, 0};
    int ready = poll(&pfd, 1, 0);
    if (ready <= 0)
        return 0;
    if (pfd.revents & (POLLERR | POLLNVAL))
    {
        s_ended = true;
        return 0;
    }
    ssize_t n = read(STDIN_FILENO, buffer, size_t(size));
    if (n > 0)
        return int(n);
    if (n == 0 || (errno != EAGAIN && errno != EINTR))
        s_ended = true;
    return 0;
}

void TerminalWrite(const char* text, int length)
{
    while (length > 0 && !s_outputClosed)
    {
        ssize_t n = write(STDOUT_FILENO, text, size_t(length));
        if (n < 0 && errno == EINTR)
            continue;
        // A reader that went away (`| head -1`) leaves a server without a console.
        if (n < 0 && errno == EPIPE)
            s_outputClosed = true;
        if (n <= 0)
            return;
        text += n;
        length -= int(n);
    }
}

void TerminalSetTitle(const char* title)
{
    if (isatty(STDOUT_FILENO) != 1)
        return;
    char sequence[300];
    int length = std::snprintf(sequence, sizeof(sequence), "\033]0;%s\007", title);
    if (length > 0 && length < int(sizeof(sequence)))
        TerminalWrite(sequence, length);
}
} // namespace platform
