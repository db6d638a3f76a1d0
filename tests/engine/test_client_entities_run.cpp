// Client entities in the running game kind under Xvfb: once the default game plays on
// "map room", a script run with execscript creates an entity and gives it a light, a
// particle system and an FX system of files the test wrote, and its own sounds, and logs
// what the functions answer; and every function row of the Client package is a function
// in the program's Lua state.
#include "ClientRunScript.h"
#include "RunTree.h"

#include "bindings/ScriptObjectFile.h"
#include "fx/FXSystem.h"
#include "fx/ParticleEmitter.h"
#include "fx/ParticleSystem.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace clientrun;

// Nearly every value logged here is matched by the test's list, so the calls and that list must
// change together. The first "diff" comes before the lamp is attached and must answer false.
// Colours start as 9 where they are read back, so an untouched output shows, and fractions such as
// 0.375 are exact in binary and print unchanged. Of the sounds, the one 300 away plays and the one
// 500 away answers true without playing, while the looping one plays even at 900. With
// aud_effectson at 0 both calls still answer true but nothing is playing.
const char* const kScript = R"(
function EntTest()
    local e = lCL_EntCreate(0, "thing")
    log("entity", e)
    local c = color4:new(0.125, 0.25, 0.375, 0.5)
    tolua.takeownership(c)
    log("diff", lCL_EntLightSetDiffColor(e, "lamp", 0.25, 0.5, 0.75))
    log("lamp", lCL_EntAttachLight(e, "lamp") > 0)
    log("diff", lCL_EntLightSetDiffColor(e, "lamp", 0.25, 0.5, 0.75))
    log("diffget", lCL_EntLightGetDiffColor(e, "lamp", 9, 9, 9))
    log("specular", lCL_EntLightSetSpecColor(e, "lamp", c))
    local s = color4:new(9, 9, 9, 9)
    tolua.takeownership(s)
    log("specget", lCL_EntLightGetSpecColor(e, "lamp", s), s.r, s.g, s.b, s.a)
    log("range", lCL_EntLightSetRange(e, "lamp", 42), lCL_EntLightGetRange(e, "lamp"))
    log("flags", lCL_EntLightSetCastShadows(e, "lamp", true), lCL_EntLightGetCastShadows(e, "lamp"),
        lCL_EntLightSetLocal(e, "lamp", true), lCL_EntLightIsLocal(e, "lamp"))
    log("flagsoff", lCL_EntLightSetCastShadows(e, "lamp", false),
        lCL_EntLightGetCastShadows(e, "lamp"), lCL_EntLightSetLocal(e, "lamp", false),
        lCL_EntLightIsLocal(e, "lamp"))
    log("lamppsys", lCL_EntPSysReset(e, "lamp"), lCL_EntPSysPause(e, "lamp"),
        lCL_EntPSysUnPause(e, "lamp"), lCL_EntPSysIsPaused(e, "lamp"),
        lCL_EntPSysPauseEmitters(e, "lamp"), lCL_EntPSysUnPauseEmitters(e, "lamp"),
        lCL_EntPSysAreEmittersPaused(e, "lamp"),
        lCL_EntPSysLineEmitterSetStartPos(e, "lamp", "Line1", 1, 2, 3),
        lCL_EntPSysLineEmitterSetEndPos(e, "lamp", "Line1", 1, 2, 3))
    log("lampfx", lCL_EntFXSysPlay(e, "lamp"), lCL_EntFXSysStop(e, "lamp", true),
        lCL_EntFXSysIsPlaying(e, "lamp"), lCL_EntFXSysGetPlayLength(e, "lamp"))

    local p = lCL_EntAttachPSys(e, "smoke", "sparks")
    log("psys", p > 0, p == 777, lCL_EntGetAttObjectId(e, "smoke") == p)
    log("line", lCL_EntPSysLineEmitterSetStartPos(e, "smoke", "Line1", 4, 5, 6),
        lCL_EntPSysLineEmitterSetStartPos(e, "smoke", "Box2", 4, 5, 6),
        lCL_EntPSysLineEmitterSetStartPos(e, "smoke", "Line9", 4, 5, 6))
    log("pause", lCL_EntPSysIsPaused(e, "smoke"), lCL_EntPSysPause(e, "smoke"),
        lCL_EntPSysIsPaused(e, "smoke"), lCL_EntPSysAreEmittersPaused(e, "smoke"),
        lCL_EntPSysPauseEmitters(e, "smoke"), lCL_EntPSysAreEmittersPaused(e, "smoke"),
        lCL_EntPSysUnPause(e, "smoke"), lCL_EntPSysIsPaused(e, "smoke"))
    log("cut", lCL_EntAttachPSys(e, "cut", "cut"))
    log("taken", lCL_EntAttachPSys(e, "smoke", "sparks"))

    local f = lCL_EntAttachFXSys(e, "boom", "boom")
    log("fx", f > 0, f ~= p, lCL_EntGetAttObjectId(e, "boom") == f)
    log("length", lCL_EntFXSysGetPlayLength(e, "boom"))
    log("play", lCL_EntFXSysPlay(e, "boom"), lCL_EntFXSysIsPlaying(e, "boom"))
    log("stop", lCL_EntFXSysStop(e, "boom", true), lCL_EntFXSysIsPlaying(e, "boom"))

    -- Sounds with the listener at the origin and the default radii.
    lCL_AudioListenerSetPosition(0, 0, 0)
    local near, far, loop = lCL_EntCreate(0, "near"), lCL_EntCreate(0, "far"),
        lCL_EntCreate(0, "loop")
    lCL_EntSetPos(near, 300, 0, 0)
    lCL_EntSetPos(far, 0, 0, 500)
    lCL_EntSetPos(loop, 0, 0, 900)
    log("sounds", lCL_EntAttachSound(near, "tone.wav", "s") > 0,
        lCL_EntAttachSound(far, "tone.wav", "s") > 0, lCL_EntAttachSound(loop, "tone.wav", "s") > 0)
    log("looping", lCL_SoundSetLooping(lCL_EntSndGetId(loop, "s"), true))
    log("near", lCL_EntSndPlay(near, "s"), lCL_EntSndIsPlaying(near, "s"))
    log("far", lCL_EntSndPlay(far, "s"), lCL_EntSndIsPlaying(far, "s"))
    log("loop", lCL_EntSndPlay(loop, "s"), lCL_EntSndIsPlaying(loop, "s"))
    lCL_EntSndPause(near, "s")
    lCL_EntSndStop(loop, "s")
    lCore_SetVariableString("aud_effectson", "0")
    log("off", lCL_EntSndUnPause(near, "s"), lCL_EntSndIsPlaying(near, "s"),
        lCL_EntSndPlay(loop, "s"), lCL_EntSndIsPlaying(loop, "s"))
    lCore_SetVariableString("aud_effectson", "1")

    local missing = {}
    for _, name in ipairs(rowNames) do
        if type(_G[name]) ~= "function" then missing[#missing + 1] = name end
    end
    log("rows", #rowNames, "missing:" .. table.concat(missing, ","))
    lCore_ExecCmd("exit", nil, false)
end
)";

// A particle system with the line emitter "Line1" and the box emitter "Box2", stored
// under the id 777, as the file's bytes.
std::string Sparks(const RunTree& tree)
{
    // Building the system with the program's own classes and saver gives bytes in the format its
    // loader reads, with no binary fixture to keep in step.
    CParticleSystem system;
    system.SetName("sparks.psys");
    // Set as the record holds it: the program makes the buffers when it reads the file.
    system.maxParticles = 50;
    // The order of creation fixes the names the script uses: the line emitter comes first and is
    // Line1, the box second and is Box2. The script then expects true for Line1, false for Box2,
    // which is not a line emitter, and false for Line9, which does not exist.
    CParticleEmitter* line = system.CreateEmitter(PEMITTER_LINE);
    EXPECT_NE(system.CreateEmitter(PEMITTER_BOX), nullptr);
    // A null emitter is compared as an empty name, so the test reports a failure instead of
    // crashing.
    EXPECT_STREQ(line ? line->GetName() : "", "Line1");
    // The script logs whether the attached system's id equals 777 and expects false: the id stored
    // in the file must not become the id of the loaded object.
    system.id = 777;
    const std::string path = tree.Root() + "/sparks.tmp";
    EXPECT_TRUE(SaveObjectFile(&system, path));
    system.Reset();
    // The bytes are returned rather than left in place, so that the caller can write both a whole
    // file and a shortened one from them.
    return tree.Read("sparks.tmp");
}

// An FX system of the stages (delay 0, duration 1) and (0.5, 2).
std::string Boom(const RunTree& tree)
{
    CFXSystemObject system;
    system.SetName("boom");
    EXPECT_NE(system.AddStage(), nullptr);
    // The first stage keeps the values it was created with. Delays and durations add up to the
    // play length the script expects: 0 + 1 + 0.5 + 2 = 3.5.
    CFXSystemStage* second = system.AddStage();
    EXPECT_NE(second, nullptr);
    // EXPECT_NE records a failure but does not stop the function, so the pointer still has to be
    // tested before use.
    if (second)
    {
        second->SetDelay(0.5f);
        second->SetDuration(2.0f);
    }
    system.id = 778;
    const std::string path = tree.Root() + "/boom.tmp";
    EXPECT_TRUE(SaveObjectFile(&system, path));
    system.Reset();
    return tree.Read("boom.tmp");
}

// The names of the Client package's function rows, as a Lua table.
std::string RowNames(size_t& count)
{
    // If the file can't be opened, the loop reads nothing and the result is an empty table with a
    // count of 0, which the caller's check on the number of rows turns into a stop.
    std::ifstream in(std::string(TNH_SOURCE_DIR) + "/tests/bindings/rows/client.rows");
    EXPECT_TRUE(in);
    std::string text, names = "rowNames = {";
    count = 0;
    while (std::getline(in, text))
    {
        // A blank or short line leaves the later words empty and so fails the test below, which
        // skips it.
        std::istringstream words(text);
        std::string scope, kind, name;
        words >> scope >> kind >> name;
        // Only rows with "-" as their first word are taken, because the script looks each name up
        // as a global in _G.
        if (scope == "-" && kind == "function")
        {
            // A comma follows each name, the last one too, as Lua allows a trailing comma in a
            // table.
            names += "'" + name + "',";
            ++count;
        }
    }
    return names + "}\n";
}
} // namespace

// The files are made first and the program is run once on them; all checks then read the log it
// left. The script ends the run itself with exit, so a status of 0 together with the final "rows"
// line shows that it got to its end.
TEST(ClientEntitiesRun, LightsParticleAndFXSystemsAndEntitySoundsAnswerInTheGame)
{
    RunTree tree;
    const std::string sparks = Sparks(tree), boom = Boom(tree);
    // Being fatal, this also protects the cut below: with fewer than 5 bytes, size() - 5 would
    // wrap round to a huge number and substr would return the whole file.
    ASSERT_GT(sparks.size(), 10u);
    ASSERT_GT(boom.size(), 10u);
    tree.Write("objects/sparks.psys", sparks);
    // The same system without its last 5 bytes. Loading it must fail, with a message and an id of
    // 0, rather than attach a half-read system.
    tree.Write("objects/cut.psys", sparks.substr(0, sparks.size() - 5));
    tree.Write("objects/boom.fx", boom);
    tree.Write("sounds/tone.wav", Tone());
    size_t rows = 0;
    // The table of names goes in front as a global, so it is set before EntTest walks it. RowNames
    // also fills in rows, which is why the count is checked only after this line.
    tree.Write("scripts/ents.lua", RowNames(rows) + kPrelude + kScript);
    // Without a lower limit an empty list would pass unnoticed: the script would log 0 rows with
    // none missing, and the expected line, built from the same count, would match.
    ASSERT_GT(rows, 200u);
    RunResult r = tree.Run({"-set", "vid_fullscreen", "0", "-set", "vid_res", "640x480",
                            "-execscript", "ents.lua", "-wait", "map", "room"});
    const std::string log = tree.Read("bin/tnh.log");
    EXPECT_EQ(r.status, 0) << r.err << log;
    // The loader's message about 'cut' stands before "ent: cut 0" because the attach call runs
    // before log can print its answer. In the last entry the newline straight after "missing:"
    // makes any absent function a failure.
    ExpectInOrder(log, {
                           "ent: entity 6001",
                           "ent: diff false",
                           "ent: lamp true",
                           "ent: diff true",
                           "ent: diffget true 0.25 0.5 0.75",
                           "ent: specular true",
                           "ent: specget true 0.125 0.25 0.375 0.5",
                           "ent: range true 42",
                           "ent: flags true true true true",
                           "ent: flagsoff true false true false",
                           "ent: lamppsys false false false false false false false false false",
                           "ent: lampfx false false false -1",
                           "ent: psys true false true",
                           "ent: line true false false",
                           "ent: pause false true true false true true true false",
                           "Couldn't load particle system: 'cut'",
                           "ent: cut 0",
                           "ent: taken 0",
                           "ent: fx true true true",
                           "ent: length 3.5",
                           "ent: play true true",
                           "ent: stop true false",
                           "ent: sounds true true true",
                           "ent: looping true",
                           "ent: near true true",
                           "ent: far true false",
                           "ent: loop true true",
                           "ent: off true false true false",
                           "ent: rows " + std::to_string(rows) + " missing:\n",
                       });
    // The refused calls and the failed load must stay plain answers: an error that drops the
    // client would appear in the log as COMMERR_DROP.
    EXPECT_EQ(log.find("COMMERR"), std::string::npos) << log;
}
