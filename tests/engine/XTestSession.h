// Driving the program's window through an X server of the test's own with the XTEST
// extension (libXtst, opened at run time so that no headers are needed).
#pragma once

#include <cstring>
#include <string>

#include <csignal>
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

// An X server of the test's own, so that the windows of tests running beside it on the
// shared display never take its events; its display becomes the program's DISPLAY.
class PrivateXServer
{
public:
    PrivateXServer()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid = fork();
        if (pid == 0)
        {
            close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char text[16] = {};
        ssize_t n = pid > 0 ? read(fds[0], text, sizeof(text) - 1) : -1;
        close(fds[0]);
        if (n > 0)
        {
            display = ":" + std::string(text, text + n);
            while (!display.empty() && (display.back() == '\n' || display.back() == ' '))
                display.pop_back();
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
    std::string display;

private:
    pid_t pid = -1;
};

} // namespace xtest
