// A particle system built from a script in the editor kind as the program runs it, on a
// new map: a point emitter at 200 particles a second fills the screenshot with particles;
// with its rate set to 0 and the system restarted the picture is the one taken before it
// emitted anything (the system's and emitter's editor marks only).
#include "RunTree.h"
#include "TgaShot.h"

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
    const TgaShot before = ReadTgaShot(tree.Read("screenshots/screenshot00.tga"));
    const TgaShot busy = ReadTgaShot(tree.Read("screenshots/screenshot01.tga"));
    const TgaShot after = ReadTgaShot(tree.Read("screenshots/screenshot02.tga"));
    ASSERT_GT(before.width, 0);
    ASSERT_GT(busy.width, 0);
    ASSERT_GT(after.width, 0);
    // 300 particles in the air make far more lit pixels than the marks alone.
    EXPECT_GT(busy.CountOver(0), before.CountOver(0) + 100)
        << before.CountOver(0) << " " << busy.CountOver(0);
    EXPECT_EQ(after.CountOver(0), before.CountOver(0));
}
} // namespace
