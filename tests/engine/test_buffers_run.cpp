// The editor kind switching its geometry storage while it runs: buffer objects off and
// on around a windowed vid_restart.
#include "RunTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

// The count of waits sets the frame of each step: the restart has three waits after its own -wait
// and the last set has five, so vid_restart runs while gl_vb_use_vbo is 0 and gl_ib_use_vbo is 1,
// and both are flipped afterwards. The exit has seven, which leaves a spare frame after the last
// change before the program ends.
TEST(EngineBuffersRunTest, EditorSwitchesBufferStorageAroundAVideoRestart)
{
    RunTree tree;
    // Each step one frame after the one before it.
    RunResult r = tree.Run({"-set",
                            "engine",
                            "editor",
                            "-set",
                            "vid_fullscreen",
                            "0",
                            "-set",
                            "vid_res",
                            "640x480",
                            "-wait",
                            "set gl_vb_use_vbo 0",
                            "-wait",
                            "wait set gl_ib_use_vbo 1",
                            "-wait",
                            "wait wait set vid_bitdepth 16",
                            "-wait",
                            "wait wait wait vid_restart",
                            "-wait",
                            "wait wait wait wait set gl_vb_use_vbo 1",
                            "-wait",
                            "wait wait wait wait wait set gl_ib_use_vbo 0",
                            "-wait",
                            "wait wait wait wait wait wait wait exit"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string log = tree.Read("bin/tnh.log");
    std::vector<std::string> lines = SplitLines(log);
    // Counts lines, not occurrences: a line holding the text twice still counts once.
    auto count = [&](const std::string& text)
    {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line)
                             { return line.find(text) != std::string::npos; });
    };
    // One line comes from start-up and one from vid_restart, both at 640x480 because the script
    // changes only the bit depth. A restart that never ran would leave 1.
    EXPECT_EQ(count("...video mode set to: 640x480"), 2) << log;
    EXPECT_EQ(count("Failed to validate"), 0) << log;
    EXPECT_EQ(count("RequestExit"), 0) << log;
    // The editor saved the settings it ended with.
    std::string config = tree.Read("system/editor.cfg");
    // These are the last values set, not the 0 and 1 in force during the restart. The newline in
    // each pattern keeps a longer number, such as 160, from matching 16.
    EXPECT_NE(config.find("set gl_vb_use_vbo 1\n"), std::string::npos) << config;
    EXPECT_NE(config.find("set gl_ib_use_vbo 0\n"), std::string::npos) << config;
    EXPECT_NE(config.find("set vid_bitdepth 16\n"), std::string::npos) << config;
}
