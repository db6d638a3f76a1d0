// A movie in the running game kind under Xvfb: a script drives the player through the
// MoviePlayer package on an uncompressed clip with sound made by the tests' own AVI
// writer, the clip runs to its end through the event loop's notice, "on_endmovie" runs
// with the player stopped, and a screenshot taken then shows the clip over the window.
#include "RawAviWriter.h"
#include "RunTree.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
const char* const kScript = R"(
local function log(s) lCore_Log("movie: " .. s) end
function MovieTest()
    log("stop=" .. tostring(lMoviePlayer_Stop()))
    log("missing=" .. tostring(lMoviePlayer_Open("missing.avi")))
    log("open=" .. tostring(lMoviePlayer_Open("clip.avi")))
    log("play=" .. tostring(lMoviePlayer_Play()) .. "," .. tostring(lMoviePlayer_IsPlaying()))
    log("pause=" .. tostring(lMoviePlayer_Pause()) .. "," .. tostring(lMoviePlayer_IsPaused()))
    log("resume=" .. tostring(lMoviePlayer_Pause()) .. "," .. tostring(lMoviePlayer_IsPlaying()))
    local n = lAudio_GetDeviceNum()
    log("devices=" .. tostring(n >= 1) .. "," .. tostring(lAudio_GetDeviceName(n)))
end
function OnEndMovie()
    log("end stopped=" .. tostring(lMoviePlayer_IsStopped()))
    lCore_ExecCmd("screenshot", nil, false)
    lCore_ExecCmd("movieclose", nil, false)
end
function MovieClose()
    lMoviePlayer_Close()
    log("closed=" .. tostring(not (lMoviePlayer_IsPlaying() or lMoviePlayer_IsPaused() or
                                   lMoviePlayer_IsStopped())))
    lCore_ExecCmd("exit", nil, false)
end
lCore_RegisterCmd("movietest", "MovieTest")
lCore_RegisterCmd("on_endmovie", "OnEndMovie")
lCore_RegisterCmd("movieclose", "MovieClose")
)";
} // namespace

TEST(MoviePlayerRunTest, AScriptPlaysAClipToItsEndInTheGameWindow)
{
    RunTree tree;
    RawAviClip clip;
    clip.width = 80;
    clip.height = 60;
    for (int i = 0; i < 10; ++i) // 0.4 s
    {
        clip.frames.push_back(SolidDib(clip.width, clip.height, 200, 40, 160));
        clip.sound.push_back(std::string(882 * 4, '\x10'));
    }
    tree.Write("movies/clip.avi", WriteRawAvi(clip));
    tree.Write("scripts/movie.lua", kScript);
    RunResult r = tree.Run({"-set", "vid_fullscreen", "0", "-set", "vid_res", "640x480",
                            "-execscript", "movie.lua", "-wait", "movietest"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string log = tree.Read("bin/tnh.log");
    std::string expected;
    for (const char* line :
         {"movie: stop=false", "DShowDevice: Failed to open media clip", "movie: missing=false",
          "movie: open=true", "movie: play=true,true", "movie: pause=true,true",
          "movie: resume=true,true", "movie: devices=true,nil", "movie: end stopped=true",
          "movie: closed=true"})
    {
        size_t at = log.find(line);
        EXPECT_NE(at, std::string::npos) << line << "\n" << log;
    }
    EXPECT_LT(log.find("movie: resume="), log.find("movie: end stopped=")) << log;

    // The screenshot: an 18-byte TGA header, then BGR rows.
    const std::string tga = tree.Read("screenshots/screenshot00.tga");
    ASSERT_EQ(tga.size(), 18u + 640u * 480u * 3u);
    for (size_t pixel : {size_t(0), size_t(240 * 640 + 320), size_t(640 * 480 - 1)})
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(tga.data()) + 18 + pixel * 3;
        EXPECT_NEAR(p[2], 200, 4) << pixel;
        EXPECT_NEAR(p[1], 40, 4) << pixel;
        EXPECT_NEAR(p[0], 160, 4) << pixel;
    }
}
