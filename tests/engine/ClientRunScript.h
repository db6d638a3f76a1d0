// What the game kind's run tests of client entities share: a script prelude that runs
// the test's function once the default game plays, a WAV tone, and an ordered log check.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace clientrun
{
// Waits for the play, then runs the command "enttest" (the function EntTest) a few
// ticks later, when the client's world is there; log() writes its arguments to the log.
inline const char* const kPrelude = R"(
function log(...)
    local out = {}
    for i = 1, select('#', ...) do out[#out + 1] = tostring((select(i, ...))) end
    lCore_Log("ent: " .. table.concat(out, " "))
end
function GameClient_Play()
    if DefaultGame.GameClient_Play then DefaultGame.GameClient_Play() end
    lCore_ExecCmd("wait", string.rep("wait ", 5) .. "enttest", false)
end
lCore_RegisterCmd("enttest", "EntTest")
)";

inline void Put16(std::string& s, uint32_t v)
{
    s.push_back(char(v & 0xFF));
    s.push_back(char((v >> 8) & 0xFF));
}

// Three seconds of a 440 Hz tone, 16-bit mono at 22050 Hz.
inline std::string Tone()
{
    std::string samples;
    for (int i = 0; i < 3 * 22050; ++i)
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

// Each line in the log, in this order.
inline void ExpectInOrder(const std::string& log, const std::vector<std::string>& lines)
{
    size_t last = 0;
    for (const std::string& line : lines)
    {
        const size_t at = log.find(line, last);
        EXPECT_NE(at, std::string::npos) << line << "\n" << log;
        if (at != std::string::npos)
            last = at;
    }
}
} // namespace clientrun
