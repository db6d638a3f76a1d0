// A particle system built from a script in the editor kind as the program runs it, on a
// new map: a point emitter at 200 particles a second fills the screenshot with particles;
// with its rate set to 0 and the system restarted the picture is the one taken before it
// emitted anything (the system's and emitter's editor marks only).
#include "RunTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const char* const kScript = R"(
function L(s) lCore_Log(s) end
function owned(o) tolua.takeownership(o) return o end
function Later(frames, line)
    lCore_ExecCmd("wait", string.rep("wait ", frames - 1) .. line, false)
end
function Rate(rate)
    local p = owned(CObjectProperties:new())
    assert(lPSys_GetEmitterProperties(0, p))
    p:SetValF("General", "EmissionRate", rate)
    p:SetValColor("Color", "RangeStart", owned(color4:new(1, 1, 1, 1)))
    p:SetValColor("Color", "RangeEnd", owned(color4:new(1, 1, 1, 1)))
    p:SetValF("Emitter", "MinTimeToLive", 10)
    p:SetValF("Emitter", "MaxTimeToLive", 10)
    p:SetValF("Emitter", "MinSpeed", 1)
    p:SetValF("Emitter", "MaxSpeed", 3)
    p:SetValF("Emitter", "Angle", 60)
    return lPSys_SetEmitterProperties(0, p)
end

L("add " .. lPSys_AddParticleSystem() .. " " .. lEd_ObjGetType())
L("emitter " .. lPSys_AddEmitter(PEmitter_Point))
L("quiet " .. tostring(Rate(0)))
lPSys_Reset()

-- Each phase waits its time, then takes a picture and moves on.
phase, elapsed = 0, 0
local phases = {
    {0.5, function() Later(2, "screenshot") end},
    {0.3, function() L("busy " .. tostring(Rate(200))) end},
    {1.5, function() Later(2, "screenshot") end},
    {0.3, function() L("stopped " .. tostring(Rate(0))) lPSys_Reset() end},
    {0.5, function() Later(2, "screenshot") end},
    {0.5, function() L("done") lCore_ExecCmd("exit", nil, false) end},
}
function TickEditor(dt)
    local next = phases[phase + 1]
    if not next then return end
    elapsed = elapsed + dt
    if elapsed >= next[1] then
        elapsed = 0
        phase = phase + 1
        next[2]()
    end
end
)";

struct Shot
{
    int width = 0, height = 0, bytes = 0;
    std::string pixels;
    int Lit() const
    {
        int lit = 0;
        for (size_t at = 0; at + size_t(bytes) <= pixels.size(); at += size_t(bytes))
            if (pixels[at] != 0 || pixels[at + 1] != 0 || pixels[at + 2] != 0)
                ++lit;
        return lit;
    }
};

Shot ReadShot(const std::string& tga)
{
    Shot s;
    if (tga.size() < 18)
        return s;
    auto u8 = [&](size_t i) { return static_cast<unsigned char>(tga[i]); };
    s.width = u8(12) | u8(13) << 8;
    s.height = u8(14) | u8(15) << 8;
    s.bytes = u8(16) / 8;
    const size_t size = size_t(s.width) * s.height * s.bytes;
    if (s.bytes < 3 || tga.size() < 18 + u8(0) + size)
        return Shot{};
    s.pixels = tga.substr(18 + u8(0), size);
    return s;
}

TEST(EditorPSysRunTest, APointEmitterShowsItsParticlesUntilItsRateIsZeroAndItRestarts)
{
    RunTree tree;
    tree.Write("scripts/psys.lua", kScript);
    RunResult r =
        tree.Run({"-set", "vid_fullscreen", "0", "-set", "vid_res", "640x480", "-set", "engine",
                  "editor", "-set", "show_fps", "0", "-new", "-wait", "execscript", "psys.lua"});
    const std::string log = tree.Read("bin/tnh.log");
    ASSERT_EQ(r.status, 0) << r.err << log;
    for (const char* line : {"Script: add 1 4", "Script: emitter 0", "Script: quiet true",
                             "Script: busy true", "Script: stopped true", "Script: done"})
        ASSERT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    const Shot before = ReadShot(tree.Read("screenshots/screenshot00.tga"));
    const Shot busy = ReadShot(tree.Read("screenshots/screenshot01.tga"));
    const Shot after = ReadShot(tree.Read("screenshots/screenshot02.tga"));
    ASSERT_GT(before.width, 0);
    ASSERT_GT(busy.width, 0);
    ASSERT_GT(after.width, 0);
    // 300 particles in the air make far more lit pixels than the marks alone.
    EXPECT_GT(busy.Lit(), before.Lit() + 100) << before.Lit() << " " << busy.Lit();
    EXPECT_EQ(after.Lit(), before.Lit());
}
} // namespace
