// The program's audio device at start-up: the null output opens as a real device;
// without any output the editor goes on silent and the game kind refuses to start.
#include "RunTree.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// Runs an engine kind for one frame with ALSOFT_DRIVERS set to the value.
std::string KindLog(RunTree& tree, const char* kind, const char* drivers, RunResult* result)
{
    const char* old = std::getenv("ALSOFT_DRIVERS");
    std::string saved = old ? old : "";
    setenv("ALSOFT_DRIVERS", drivers, 1);
    *result = tree.Run({"-set", "engine", kind, "-wait", "exit"});
    if (old)
        setenv("ALSOFT_DRIVERS", saved.c_str(), 1);
    else
        unsetenv("ALSOFT_DRIVERS");
    return tree.Read("bin/tnh.log");
}
} // namespace

TEST(EngineAudioTest, NullOutputOpensARealDevice)
{
    RunTree tree;
    RunResult r;
    std::string log = KindLog(tree, "editor", "null", &r);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(log, "Initializing OpenAL audio device\n")) << log;
    EXPECT_TRUE(Contains(log, "...using OpenAL Soft audio device.\n")) << log;
    EXPECT_TRUE(Contains(log, "...32 audio channels opened.\n")) << log;
    EXPECT_TRUE(Contains(log, "AL_VERSION: ")) << log;
    EXPECT_FALSE(Contains(log, "no audio device present"));
    // The device's variables are archived with the editor's configuration.
    EXPECT_TRUE(Contains(tree.Read("system/editor.cfg"), "set aud_musicvolume 0.6\n"));
}

TEST(EngineAudioTest, WithoutAnOutputTheEditorGoesOnSilent)
{
    RunTree tree;
    RunResult r;
    std::string log = KindLog(tree, "editor", "none", &r);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(log, "AudioDevice: no audio device present.\n")) << log;
    EXPECT_FALSE(Contains(log, "audio channels opened"));
    EXPECT_TRUE(Contains(log, "Engine: Shutdown AudioDev")) << log;
    EXPECT_FALSE(Contains(r.err, "No audio device found."));
}

TEST(EngineAudioTest, TheGameKindNeedsAnAudioDevice)
{
    {
        RunTree tree;
        RunResult r;
        std::string log = KindLog(tree, "game", "null", &r);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(Contains(log, "...using OpenAL Soft audio device.\n")) << log;
    }
    RunTree tree;
    RunResult r;
    std::string log = KindLog(tree, "game", "none", &r);
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(Contains(r.err, "No audio device found.")) << r.err;
    EXPECT_FALSE(Contains(r.err, "No compatible video card found."));
    EXPECT_TRUE(Contains(log, "Log file close: ")) << log;
}
