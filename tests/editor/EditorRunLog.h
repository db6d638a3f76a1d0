// The log of an editor run as it grows: the script's lines waited for one by one.
#pragma once

#include "RunTree.h"

#include <chrono>
#include <string>
#include <thread>

// The run's log as it grows, read back until a line shows up.
class LogWatch
{
public:
    explicit LogWatch(const RunTree& tree) : tree(tree) {}
    // Waits (at most 20 seconds) for the script's line starting with the prefix; the
    // rest of that line, or empty when it never came. After one line failed to come the
    // steps that follow are not waited for.
    std::string Wait(const std::string& prefix)
    {
        if (lost)
            return {};
        const std::string wanted = "Script: " + prefix;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;)
        {
            const std::string log = tree.Read("bin/tnh.log");
            const size_t at = log.find(wanted);
            if (at != std::string::npos)
            {
                const size_t end = log.find('\n', at);
                if (end != std::string::npos)
                    return log.substr(at + wanted.size(), end - at - wanted.size()) + "\n";
            }
            if (std::chrono::steady_clock::now() > deadline)
            {
                lost = true;
                return {};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    bool Lost() const { return lost; }

private:
    const RunTree& tree;
    bool lost = false;
};
