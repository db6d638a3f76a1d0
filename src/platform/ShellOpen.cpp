#include "platform/ShellOpen.h"

#include "platform/FileSystem.h"

#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace platform
{
bool OpenDocument(const char* document, const char* directory)
{
    if (!document || !*document)
        return false;
    // Addresses go to the handler as they are; files become system paths.
    std::string target =
        std::strstr(document, "://") ? std::string(document) : ResolvePath(document);
    std::string folder = directory && *directory ? ResolvePath(directory) : std::string();

    // Two forks: the handler is orphaned at once, so nobody has to wait for it.
    pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        if (fork() == 0)
        {
            // The handler must not read the dedicated console's input.
            int null = open("/dev/null", O_RDONLY);
            if (null >= 0)
                dup2(null, STDIN_FILENO);
            if (!folder.empty() && chdir(folder.c_str()) != 0)
                _exit(127);
            execlp("xdg-open", "xdg-open", target.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        _exit(0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
} // namespace platform
