// The AVI recorder in the running program: the editor kind under Xvfb records its
// window through the console commands given on the command line, and the files it
// leaves are checked by the tests' own RIFF reader (and by ffprobe and ffmpeg where a
// machine has them; the test does not need them).
#include "AviReader.h"
#include "RunTree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::vector<std::string> Editor(std::vector<std::string> commands)
{
    std::vector<std::string> args = {"-set",    "vid_fullscreen", "0",      "-set",  "vid_res",
                                     "640x480", "-set",           "engine", "editor"};
    args.insert(args.end(), commands.begin(), commands.end());
    return args;
}

// Every check of one recording: a whole RIFF file, one MJPG stream of the window's
// size at the rate, the same frame count in every place, each chunk one JPEG image.
void ExpectRecording(const RunTree& tree, const std::string& name, uint32_t rate, uint32_t frames)
{
    SCOPED_TRACE(name);
    AviFile avi;
    ASSERT_EQ(ReadAvi(tree.Read("movies/" + name), avi), "") << tree.Read("bin/tnh.log");
    EXPECT_EQ(avi.width, 640u);
    EXPECT_EQ(avi.height, 480u);
    EXPECT_EQ(avi.microSecPerFrame, (1000000 + rate / 2) / rate);
    ASSERT_EQ(avi.strl.size(), 1u) << "no capture device: no sound track";
    const AviStream& video = avi.strl[0];
    EXPECT_EQ(video.type, "vids");
    EXPECT_EQ(video.handler, "MJPG");
    EXPECT_EQ(FourCC(U32(video.format, 16)), "MJPG");
    EXPECT_EQ(U32(video.format, 4), 640u);
    EXPECT_EQ(U32(video.format, 8), 480u);
    EXPECT_EQ(video.scale, 1u);
    EXPECT_EQ(video.rate, rate);
    EXPECT_EQ(avi.totalFrames, frames);
    EXPECT_EQ(video.length, frames);
    EXPECT_EQ(avi.idx1.size(), frames);
    const std::vector<std::string> chunks = avi.Chunks("00dc");
    ASSERT_EQ(chunks.size(), frames);
    for (const std::string& jpeg : chunks)
    {
        int w = 0, h = 0;
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(DecodeJpeg(jpeg, w, h, rgb));
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 480);
    }
}

// What a command prints, or "" when it cannot run.
std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[512];
        while (size_t n = fread(buffer, 1, sizeof(buffer), pipe))
            out.append(buffer, n);
        if (pclose(pipe) != 0)
            out += "(failed)";
    }
    return out;
}

void ExpectFfmpegReads(const RunTree& tree, const std::string& name, const std::string& rate,
                       int frames)
{
    if (std::system("command -v ffprobe >/dev/null 2>&1 && command -v ffmpeg >/dev/null 2>&1"))
        return;
    const std::string path = tree.Root() + "/movies/" + name;
    EXPECT_EQ(Output("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                     "stream=codec_name,width,height,r_frame_rate,nb_read_frames -of csv=p=0 '" +
                     path + "'"),
              "mjpeg,640,480," + rate + "," + std::to_string(frames) + "\n");
    EXPECT_EQ(Output("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1"), "");
}
} // namespace

TEST(AVIRecorderRunTest, EditorRecordsItsWindowTickByTick)
{
    // Each "wait" puts its line one tick later: rec.avi records ticks 1 and 2 and stops
    // at tick 3; zero.avi starts at tick 4 and still runs at the exit of tick 7, whose
    // frame is drawn and recorded too.
    RunTree tree;
    RunResult r =
        tree.Run(Editor({"-screenshot", "-aviStartRec", "rec.avi", "25",    "-wait", "wait",
                         "wait",        "aviStopRec",   "-wait",   "wait",  "wait",  "wait",
                         "aviStartRec", "zero.avi",     "0",       "-wait", "wait",  "wait",
                         "wait",        "wait",         "wait",    "wait",  "exit"}));
    EXPECT_EQ(r.status, 0) << r.err;
    ExpectRecording(tree, "rec.avi", 25, 2);
    ExpectRecording(tree, "zero.avi", 30, 4);

    // The size of a screenshot of the same window.
    std::string tga = tree.Read("screenshots/screenshot00.tga");
    ASSERT_GE(tga.size(), 18u);
    EXPECT_EQ(U16(tga, 12), 640);
    EXPECT_EQ(U16(tga, 14), 480);

    // With OpenAL's null driver there is no capture device: no WAV file.
    EXPECT_FALSE(tree.Exists("movies/rec.wav"));
    EXPECT_FALSE(tree.Exists("movies/zero.wav"));
    EXPECT_FALSE(tree.Exists("movies/rec.avi.tmp"));
    ExpectFfmpegReads(tree, "rec.avi", "25/1", 2);
    ExpectFfmpegReads(tree, "zero.avi", "30/1", 4);
}

TEST(AVIRecorderRunTest, NewStartClosesTheRecordingAndRefusedNamesRecordNothing)
{
    RunTree tree;
    RunResult r =
        tree.Run(Editor({"-aviStartRec", "..\\out.avi", "-aviStartRec", "a.avi", "-wait", "wait",
                         "aviStartRec", "b.avi", "-wait", "wait", "wait", "wait", "exit"}));
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string log = tree.Read("bin/tnh.log");
    EXPECT_TRUE(Contains(log, "..\\out.avi is no file name inside the movies folder")) << log;
    EXPECT_FALSE(tree.Exists("out.avi"));
    EXPECT_FALSE(tree.Exists("out.avi.tmp"));
    EXPECT_FALSE(tree.Exists("out.wav"));
    ExpectRecording(tree, "a.avi", 30, 1);
    ExpectRecording(tree, "b.avi", 30, 3);
}
