// The program's audio device at start-up: the null output opens as a real device, and
// without any output the editor goes on silent and says so.
#include "RunTree.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// Runs the editor kind for one frame with ALSOFT_DRIVERS set to the value.
std::string EditorLog(RunTree& tree, const char* drivers, RunResult* result)
{
    const char* old = std::getenv("ALSOFT_DRIVERS");
    std::string saved = old ? old : "";
    setenv("ALSOFT_DRIVERS", drivers, 1);
    *result = tree.Run({"-set", "engine", "editor", "-wait", "exit"});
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
    // The exit status is not checked: it belongs to the other subsystems of the editor.
    std::string log = EditorLog(tree, "null", &r);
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
    std::string log = EditorLog(tree, "none", &r);
    EXPECT_TRUE(Contains(log, "AudioDevice: no audio device present.\n")) << log;
    EXPECT_FALSE(Contains(log, "audio channels opened"));
    EXPECT_TRUE(Contains(log, "Engine: Shutdown AudioDev")) << log;
    EXPECT_FALSE(Contains(r.err, "No audio device found."));
}
