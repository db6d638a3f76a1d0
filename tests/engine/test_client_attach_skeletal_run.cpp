// Entities and their attachments in the running game kind under Xvfb: once the default
// game plays on "map room", a script gives ids, attaches a light, a camera, a Cal3D model
// and sounds of files the test wrote, moves a light between entities, looks outside the
// table and ends with a duplicate index that closes the client.
#include "../world/SkeletalFixture.h"
#include "ClientRunScript.h"
#include "RunTree.h"

#include <gtest/gtest.h>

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
