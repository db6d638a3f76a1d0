// The driven tests' own X servers: the display number is read whole however the server
// writes it, and servers started at the same moment (tests running side by side) each
// get a display of their own that opens.
#include <gtest/gtest.h>

#include "XTestSession.h"

#include <memory>
#include <set>
#include <vector>

namespace
{
// Ignores SIGPIPE while it lives, so that a write into a closed pipe fails and shows.
struct NoPipeSignal
{
    NoPipeSignal() { previous = std::signal(SIGPIPE, SIG_IGN); }
    ~NoPipeSignal() { std::signal(SIGPIPE, previous); }
    void (*previous)(int) = nullptr;
};
} // namespace

TEST(PrivateXServerTest, TheDisplayNumberIsReadUpToItsNewlineWhateverTheWrites)
{
    NoPipeSignal quiet;
    const struct
    {
        std::vector<const char*> writes;
        const char* display;
    } cases[] = {
        {{"7\n"}, ":7"},
        // As the server writes it: the number, then the newline, which fails the
        // server when the reader has gone.
        {{"7", "\n"}, ":7"},
        {{"1", "2", "\n"}, ":12"},
        // Ended without naming one.
        {{}, ""},
    };
    for (const auto& c : cases)
    {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        bool allWritten = true;
        std::thread server(
            [&]
            {
                for (const char* text : c.writes)
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    if (write(fds[1], text, std::strlen(text)) != ssize_t(std::strlen(text)))
                        allWritten = false;
                }
                close(fds[1]);
            });
        // The reader closes its end once it has the number, as the session does.
        const std::string display = xtest::ReadDisplay(fds[0]);
        close(fds[0]);
        server.join();
        EXPECT_EQ(display, c.display) << c.writes.size() << " writes";
        EXPECT_TRUE(allWritten) << c.display;
    }
}

TEST(PrivateXServerTest, ServersStartedTogetherEachOpenADisplayOfTheirOwn)
{
    constexpr int COUNT = 6;
    std::vector<std::unique_ptr<xtest::PrivateXServer>> servers(COUNT);
    std::vector<std::thread> starts;
    for (auto& server : servers)
        starts.emplace_back([&server] { server = std::make_unique<xtest::PrivateXServer>(); });
    for (std::thread& t : starts)
        t.join();
    if (servers[0]->absent)
        GTEST_SKIP() << "no X server of its own (Xvfb)";
    std::set<std::string> displays;
    for (const auto& server : servers)
    {
        ASSERT_FALSE(server->display.empty());
        displays.insert(server->display);
        Display* display = XOpenDisplay(server->display.c_str());
        EXPECT_NE(display, nullptr) << server->display;
        if (display)
            XCloseDisplay(display);
    }
    EXPECT_EQ(displays.size(), size_t(COUNT));
}
