// Sounds and music in the running game kind under Xvfb: a script run with execscript
// loads a WAV the test wrote into the sounds folder, plays, stops and destroys it, plays
// the default content's music on the main channel, pauses and stops it, and reads the
// priority constants; a name that leaves its folder loads nothing.
#include "RunTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace
{
const char* const kScript = R"(
local function log(s) lCore_Log("sound: " .. s) end
function SoundTest()
    local id = lCL_SoundLoad("beep.wav")
    log("load=" .. tostring(id > 0))
    log("play=" .. tostring(lCL_SoundPlay(id)) .. "," .. tostring(lCL_SoundIsPlaying(id)))
    log("stop=" .. tostring(lCL_SoundStop(id)) .. "," .. tostring(lCL_SoundIsPlaying(id)))
    lCL_SoundDestroy(id)
    log("destroyed=" .. tostring(lCL_SoundPlay(id)))
    log("outside=" .. lCL_SoundLoad("..\\beep.wav") .. "," .. lCL_SoundLoad("..\\sounds\\beep.wav"))
    local m = lCL_MusicLoad("theme.ogg")
    log("music=" .. tostring(m > 0) .. "," ..
        tostring(lCL_MusicPlay(m, true, true, AudioPlayPriority_Normal)) .. "," ..
        tostring(lCL_MusicIsPlaying(m)))
    lCL_MusicPause(m)
    log("paused=" .. tostring(lCL_MusicIsPaused(m)))
    lCL_MusicStop(m)
    log("stopped=" .. tostring(not lCL_MusicIsPlaying(m) and not lCL_MusicIsPaused(m)))
    log("high=" .. AudioPlayPriority_High)
    lCore_ExecCmd("exit", nil, false)
end
lCore_RegisterCmd("soundtest", "SoundTest")
)";

void Put16(std::string& s, uint32_t v)
{
    s.push_back(char(v & 0xFF));
    s.push_back(char((v >> 8) & 0xFF));
}

// Two seconds of a 440 Hz tone, 16-bit mono at 22050 Hz.
std::string Beep()
{
    std::string samples;
    for (int i = 0; i < 44100; ++i)
        Put16(samples, uint16_t(int16_t(10000.0 * std::sin(2.0 * M_PI * 440.0 * i / 22050.0))));
    std::string s = "RIFF";
    Put16(s, uint32_t(36 + samples.size()) & 0xFFFF);
    Put16(s, uint32_t(36 + samples.size()) >> 16);
    s += "WAVEfmt ";
    for (uint32_t v :
         {16u, 0u, 1u, 1u, 22050u & 0xFFFF, 22050u >> 16, 44100u & 0xFFFF, 44100u >> 16, 2u, 16u})
        Put16(s, v);
    s += "data";
    Put16(s, uint32_t(samples.size()) & 0xFFFF);
    Put16(s, uint32_t(samples.size()) >> 16);
    return s + samples;
}
} // namespace

TEST(ClientSoundRunTest, AScriptPlaysASoundAndTheDefaultMusic)
{
    RunTree tree;
    tree.Write("sounds/beep.wav", Beep());
    tree.Write("beep.wav", Beep());
    tree.Write("scripts/sound.lua", kScript);
    RunResult r = tree.Run({"-set", "vid_fullscreen", "0", "-set", "vid_res", "640x480",
                            "-execscript", "sound.lua", "-wait", "soundtest"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string log = tree.Read("bin/tnh.log");
    size_t last = 0;
    for (const char* line :
         {"sound: load=true", "sound: play=true,true", "sound: stop=true,false",
          "sound: destroyed=false", "sound: outside=0,0", "sound: music=true,true,true",
          "sound: paused=true", "sound: stopped=true", "sound: high=2"})
    {
        const size_t at = log.find(line, last);
        EXPECT_NE(at, std::string::npos) << line << "\n" << log;
        if (at != std::string::npos)
            last = at;
    }
}
