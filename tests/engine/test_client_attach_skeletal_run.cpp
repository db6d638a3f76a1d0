// Entities and their attachments in the running game kind under Xvfb: once the default
// game plays on "map room", a script gives ids, attaches a light, a camera, a Cal3D model
// and sounds of files the test wrote, moves a light between entities, looks outside the
// table and ends with a duplicate index that closes the client.
#include "../world/SkeletalFixture.h"
#include "ClientRunScript.h"
#include "RunTree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace clientrun;

// Ids from the client's range, attachments that load from files the test wrote and those
// that fail, an object moved between entities, the lookups outside the table, and the
// duplicate index that drops the game.
TEST(ClientEntitiesRun, EntitiesTakeIdsAndAttachmentsAndADuplicateClosesTheClient)
{
    RunTree tree;
    tree.Write("models/body.cmdl", skeletalfixture::CmdlText(false));
    ASSERT_TRUE(skeletalfixture::WriteAll(tree.Root() + "/models/", 2));
    tree.Write("sounds/tone.wav", Tone());
    tree.Write("scripts/ents.lua", std::string(kPrelude) + R"(
function EndLoadingScreen() log("EndLoadingScreen") end
function EntTest()
    log("ids", lCL_EntCreate(0, "a"), lCL_EntCreate(0, "b"))
    lCL_EntDestroy(6001)
    log("again", lCL_EntCreate(0, "a"))
    local e = 6001
    log("flags", lCL_EntGetAutoUnloadResources(e), lCL_EntGetForceAutoUnloadResSet(e))
    local lamp, eye = lCL_EntAttachLight(e, "lamp"), lCL_EntAttachCamera(e, "eye")
    log("attach", lamp > 0, eye > 0, lamp ~= eye, lCL_EntGetAttObjectId(e, "lamp") == lamp)
    log("taken", lCL_EntAttachLight(e, "lamp"), lCL_EntAttachCamera(e, "lamp"))
    log("nosuch", lCL_EntAttachSkeletalModel(e, "nosuch", "other"))
    local body = lCL_EntAttachSkeletalModel(e, "body", "body")
    log("body", body > 0, lCL_EntGetAttObjectId(e, "body") == body)
    local hum = lCL_EntAttachAudioObject(e, "tone.wav", "hum")
    local source = lCL_EntGetAttSoundId(e, "hum")
    log("hum", hum > 0, source > 0, source ~= hum, lCL_EntSndGetId(e, "hum") == source)
    log("nowav", lCL_EntAttachAudioObject(e, "nosuch.wav", "mute"))
    log("beep", lCL_EntAttachSound(e, "tone.wav", "beep") > 0)
    log("beeptaken", lCL_EntAttachSound(e, "tone.wav", "beep"))
    log("borrow", lCL_EntAttachObject(6002, lamp, "borrowed"))
    lCL_EntSetAttObjCleanup(e, "lamp", false)
    lCL_EntDetachObject(e, "lamp")
    log("detached", lCL_EntIsAttached(e, "lamp"), lCL_EntAttachObject(6002, lamp, "borrowed"),
        lCL_EntGetAttObjectId(6002, "borrowed") == lamp)
    for _, i in ipairs({0, -1, 8001}) do
        log("outside", i, lCL_EntGetObjectId(i), lCL_EntIsAttached(i, "body"),
            lCL_EntAttachLight(i, "x"))
    end
    log("dup", lCL_EntCreate(6001, "dup"))
    log("closed", lCL_EntCreate(0, "x"))
    lCore_ExecCmd("exit", nil, false)
end
)");
    RunResult r = tree.Run({"-set", "vid_fullscreen", "0", "-set", "vid_res", "640x480",
                            "-execscript", "ents.lua", "-wait", "map", "room"});
    const std::string log = tree.Read("bin/tnh.log");
    EXPECT_EQ(r.status, 0) << r.err << log;
    ExpectInOrder(log, {
                           "ent: ids 6001 6002",
                           "ent: again 6001",
                           "ent: flags true false",
                           "ent: attach true true true true",
                           "ent: taken 0 0",
                           "Couldn't load model: 'nosuch'\n",
                           "ent: nosuch 0",
                           "ent: body true true",
                           "ent: hum true true true true",
                           "Couldn't load 'nosuch.wav'\n",
                           "ent: nowav 0",
                           "ent: beep true",
                           "Couldn't load 'tone.wav'\n",
                           "ent: beeptaken 0",
                           "ent: borrow false",
                           "ent: detached false true true",
                           "ent: outside 0 0 false 0",
                           "ent: outside -1 0 false 0",
                           "ent: outside 8001 0 false 0",
                           "COMMERR_DROP: lEntCreate(): entity 'dup' with the same ID already "
                           "exists: 6001",
                           "ent: EndLoadingScreen",
                           "ent: dup 0",
                           "ent: closed 0",
                       });
    // The taken names of the light and the camera say nothing.
    const size_t taken = log.find("ent: taken"), attach = log.find("ent: attach");
    ASSERT_NE(taken, std::string::npos);
    ASSERT_NE(attach, std::string::npos);
    EXPECT_EQ(log.find('\n', attach) + 1, log.rfind('\n', taken) + 1) << log;
}

// Timed events on the game clock: two scheduled alike fire together in one later tick,
// the newer first; a cancel takes only the newer of two with one id; and after a model
// and a WAV failed to load (each pausing the clock) an event still falls due. Each event
// logs the ticks and the game time (the sum of the ticks' times) since it was scheduled.
TEST(ClientEntitiesRun, EventsFireTogetherNewestFirstCancelTheNewerAndOutlastFailedLoads)
{
    RunTree tree;
    tree.Write("scripts/ents.lua", std::string(kPrelude) + R"(
ticks, clock, fromTick, fromClock = 0, 0, nil, nil
function GameClientTick(t)
    if DefaultGame.GameClientTick then DefaultGame.GameClientTick(t) end
    ticks, clock = ticks + 1, clock + t
    if fromTick and ticks - fromTick > 5000 then
        log("timeout")
        lCore_ExecCmd("exit", nil, false)
    end
end
local function Mark() fromTick, fromClock = ticks, clock end
function GameClient_HandleEntityEvent(e, id)
    if DefaultGame.GameClient_HandleEntityEvent then
        DefaultGame.GameClient_HandleEntityEvent(e, id)
    end
    log("event", e, id, "tick", ticks - fromTick, string.format("after %.4f", clock - fromClock))
    if id == 3 then
        log("nosuch", lCL_EntAttachSkeletalModel(e, "nosuch", "body"),
            lCL_EntAttachAudioObject(e, "nosuch.wav", "hum"))
        Mark()
        log("later", lCL_EntScheduleEvent(e, 9, 0.3))
    elseif id == 9 then
        lCore_ExecCmd("exit", nil, false)
    end
end
function EntTest()
    local e = lCL_EntCreate(0, "a")
    Mark()
    log("schedule", e, lCL_EntScheduleEvent(e, 1, 0.5), lCL_EntScheduleEvent(e, 2, 0.5),
        lCL_EntScheduleEvent(e, 3, 1.0), lCL_EntScheduleEvent(e, 3, 0.1))
    lCL_EntCancelEvent(e, 3)
    log("none", lCL_EntScheduleEvent(6002, 4, 0.0), lCL_EntScheduleEvent(0, 4, 0.0))
end
)");
    RunResult r = tree.Run({"-set", "vid_fullscreen", "0", "-set", "vid_res", "640x480",
                            "-execscript", "ents.lua", "-wait", "map", "room"});
    const std::string log = tree.Read("bin/tnh.log");
    EXPECT_EQ(r.status, 0) << r.err << log;
    EXPECT_EQ(log.find("ent: timeout"), std::string::npos) << log;
    ExpectInOrder(log, {
                           "ent: schedule 6001 true true true true",
                           "ent: none false false",
                           "ent: event 6001 2 tick",
                           "ent: event 6001 1 tick",
                           "ent: event 6001 3 tick",
                           "Couldn't load model: 'nosuch'\n",
                           "Couldn't load 'nosuch.wav'\n",
                           "ent: nosuch 0 0",
                           "ent: later true",
                           "ent: event 6001 9 tick",
                       });
    // Each event fires once, in the first tick at or past its delay: the one before it
    // (a step is at most 0.15 s, with a millisecond or two held over) was still short of it.
    struct Fired
    {
        int tick = -1;
        float after = -1.0f;
    };
    auto fired = [&](int id, float delay)
    {
        const std::string key = "ent: event 6001 " + std::to_string(id) + " tick ";
        Fired f;
        const size_t at = log.find(key);
        EXPECT_NE(at, std::string::npos) << key << "\n" << log;
        if (at == std::string::npos)
            return f;
        EXPECT_EQ(log.find(key, at + 1), std::string::npos) << key << "\n" << log;
        EXPECT_EQ(std::sscanf(log.c_str() + at + key.size(), "%d after %f", &f.tick, &f.after), 2);
        EXPECT_GE(f.after, delay - 0.001f) << id << "\n" << log;
        EXPECT_LT(f.after, delay + 0.2f) << id << "\n" << log;
        return f;
    };
    const Fired second = fired(2, 0.5f), first = fired(1, 0.5f);
    EXPECT_GT(second.tick, 1);
    EXPECT_EQ(second.tick, first.tick);
    EXPECT_EQ(second.after, first.after);
    // The older event 3 (one second) fired, not the cancelled newer one (a tenth).
    fired(3, 1.0f);
    fired(9, 0.3f);
    EXPECT_EQ(log.find("ent: event 6001 4"), std::string::npos) << log;
}
