// Driving the program's window through an X server of the test's own with the XTEST
// extension (libXtst, opened at run time so that no headers are needed).
#pragma once

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// After the test framework: Xlib's macros would break its headers.
#include <X11/Xlib.h>
#include <dlfcn.h>

namespace xtest
{
using FakeMotion = int (*)(Display*, int, int, int, unsigned long);
using FakeButton = int (*)(Display*, unsigned int, int, unsigned long);
using FakeKey = int (*)(Display*, unsigned int, int, unsigned long);

inline Window FindNamed(Display* d, Window w, const char* name)
{
    char* text = nullptr;
    if (XFetchName(d, w, &text) && text)
    {
        bool match = std::strcmp(text, name) == 0;
        XFree(text);
        if (match)
            return w;
    }
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &count))
    {
        for (unsigned int i = 0; i < count && !found; ++i)
            found = FindNamed(d, children[i], name);
        if (children)
            XFree(children);
    }
    return found;
}

// The display number a server started with -displayfd writes to the pipe, as ":<n>";
// empty when it ended without one. The server writes the number and its newline in two
// writes and fails if the pipe is gone before the second: read up to the newline.
inline std::string ReadDisplay(int fd)
{
    std::string number;
    char c = 0;
    for (;;)
    {
        const ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            break;
        number += c;
    }
    while (!number.empty() && number.back() == ' ')
        number.pop_back();
    return number.empty() ? std::string() : ":" + number;
}

// An X server of the test's own, so that the windows of tests running beside it on the
// shared display never take its events; its display becomes the program's DISPLAY. The
// server picks the first display number free of a listening socket, which only one
// server can hold, so servers started at once never share one.
class PrivateXServer
{
public:
    PrivateXServer()
    {
        // Close-on-exec: no other child of the test holds the pipe open.
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        pid = fork();
        if (pid == 0)
        {
            fcntl(fds[1], F_SETFD, 0);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (pid > 0)
            display = ReadDisplay(fds[0]);
        close(fds[0]);
        if (pid > 0 && display.empty())
        {
            // Ended without a display: not installed when the program could not be run.
            int status = 0;
            waitpid(pid, &status, 0);
            absent = WIFEXITED(status) && WEXITSTATUS(status) == 127;
            pid = -1;
        }
    }
    ~PrivateXServer()
    {
        if (pid > 0)
        {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    // ":<n>" once the server listens; empty when it could not be started.
    std::string display;
    // The machine has no Xvfb to run (a test is then skipped; a server that ran and
    // named no display is a failure).
    bool absent = false;

private:
    pid_t pid = -1;
};

// The whole set-up of a driven run: the XTEST functions, an X server of the test's own
// made the program's DISPLAY for the test's lifetime, a connection to it, and the
// program's window once it shows. Missing() names what this machine lacks (the test is
// then skipped), Broken() what failed on a machine that has it all. Coordinates are the window's;
// each action waits for the program.
class Session
{
public:
    Session()
    {
        lib = dlopen("libXtst.so.6", RTLD_NOW);
        if (!lib)
        {
            missing = "no XTEST client library";
            return;
        }
        motion = reinterpret_cast<FakeMotion>(dlsym(lib, "XTestFakeMotionEvent"));
        button = reinterpret_cast<FakeButton>(dlsym(lib, "XTestFakeButtonEvent"));
        key = reinterpret_cast<FakeKey>(dlsym(lib, "XTestFakeKeyEvent"));
        if (!motion || !button || !key)
        {
            missing = "no XTEST functions";
            return;
        }
        if (server.absent)
        {
            missing = "no X server of its own (Xvfb)";
            return;
        }
        if (server.display.empty())
        {
            broken = "its X server named no display";
            return;
        }
        const char* shared = std::getenv("DISPLAY");
        hadDisplay = shared != nullptr;
        previous = shared ? shared : "";
        setenv("DISPLAY", server.display.c_str(), 1);
        display = XOpenDisplay(server.display.c_str());
        if (!display)
        {
            broken = "cannot open its X server";
            return;
        }
        // Windows of other clients come and go while the tree is searched.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~Session()
    {
        if (display)
            XCloseDisplay(display);
        if (hadDisplay)
            setenv("DISPLAY", previous.c_str(), 1);
        else if (!server.display.empty())
            unsetenv("DISPLAY");
        if (lib)
            dlclose(lib);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const char* Missing() const { return missing; }
    // What went wrong on a machine that has everything (the test then fails).
    const char* Broken() const { return broken; }
    // Finds the program's window by its title; false when it is not there.
    bool FindWindow(const char* title)
    {
        Window window = FindNamed(display, DefaultRootWindow(display), title);
        if (!window)
            return false;
        Window child;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &left, &top,
                              &child);
        return true;
    }
    void Move(int x, int y)
    {
        motion(display, -1, left + x, top + y, 0);
        Flush();
    }
    void Click(int x, int y)
    {
        Move(x, y);
        button(display, 1, True, 0);
        Flush();
        button(display, 1, False, 0);
        Flush();
    }
    // Mouse button 1 (left) to 3 (right) pressed or let go where the pointer is.
    void Button(unsigned int number, bool down)
    {
        button(display, number, down ? True : False, 0);
        Flush();
    }
    // The key pressed and held, or let go.
    void Hold(unsigned long symbol, bool down)
    {
        key(display, XKeysymToKeycode(display, symbol), down ? True : False, 0);
        Flush();
    }
    // A press and release of the key, with Shift held around it when asked.
    void Key(unsigned long symbol, bool shift = false)
    {
        const unsigned int shiftCode = XKeysymToKeycode(display, 0xffe1); // Shift_L
        const unsigned int code = XKeysymToKeycode(display, symbol);
        if (shift)
            key(display, shiftCode, True, 0);
        key(display, code, True, 0);
        key(display, code, False, 0);
        if (shift)
            key(display, shiftCode, False, 0);
        Flush();
    }

private:
    void Flush()
    {
        XFlush(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }

    PrivateXServer server;
    void* lib = nullptr;
    FakeMotion motion = nullptr;
    FakeButton button = nullptr;
    FakeKey key = nullptr;
    Display* display = nullptr;
    const char* missing = nullptr;
    const char* broken = nullptr;
    bool hadDisplay = false;
    std::string previous;
    int left = 0, top = 0;
};

} // namespace xtest
