// Skeletal animation, bones and transform controllers in the running game kind under
// Xvfb: once the default game plays on "map room", a script animates a two-bone Cal3D
// model the test wrote, hangs a light on a bone, and drives a camera by a curve
// controller and by a ".path" file the test wrote.
#include "../world/SkeletalFixture.h"
#include "ClientRunScript.h"
#include "RunTree.h"

#include "common/StoreBuffer.h"
#include "world/Path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace clientrun;

namespace
{
// A path of three way points with its types set (position curve 4, rotation curve 2,
// repeat 2), as the bytes of its file.
std::string RouteFile()
{
    CPath path;
    path.SetName("stored");
    for (int i = 0; i < 3; ++i)
        path.AddPoint(float(i), vector3(float(i), 0, 0), quaternion());
    path.posIpol.SetIpolType(4);
    path.rotIpol.SetIpolType(2);
    path.SetRepType(2);
    CStoreBuffer buffer;
    EXPECT_TRUE(buffer.WriteString("stored") && path.Save(&buffer));
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), size_t(buffer.GetLength()));
}

const char* const kScript = R"(
function EntTest()
    local e = lCL_EntCreate(0, "x")
    log("body", lCL_EntAttachSkeletalModel(e, "body", "body") > 0)
    log("lamp", lCL_EntAttachLight(e, "lamp") > 0, lCL_EntAttachCamera(e, "eye") > 0)
    log("ids", lCL_EntModelAnimGetId(e, "body", "walk"), lCL_EntModelAnimGetId(e, "body", "wave"),
        lCL_EntModelAnimGetId(e, "body", "run"))
    log("durations", lCL_EntModelAnimGetDuration(e, "body", "walk"),
        lCL_EntModelAnimGetDuration(e, "body", "wave"), lCL_EntModelAnimGetDuration(e, "body", 0),
        lCL_EntModelAnimGetDuration(e, "body", 1), lCL_EntModelAnimGetDuration(e, "body", "run"),
        lCL_EntModelAnimGetDuration(e, "lamp", "walk"))
    log("cycle", lCL_EntModelAnimNewCycle(e, "body", "walk", 1, 0),
        lCL_EntModelAnimNewCycle(e, "body", "walk", 1, 0),
        lCL_EntModelAnimCycleIsPlaying(e, "body", "walk"))
    log("blend", lCL_EntModelAnimBlendCycle(e, "body", "wave", 0.5, 0),
        lCL_EntModelAnimCycleIsPlaying(e, "body", "wave"))
    log("action", lCL_EntModelAnimAction(e, "body", "walk", 1, 0, 0, true),
        lCL_EntModelAnimActionIsPlaying(e, "body", "walk"),
        lCL_EntModelAnimActionInClear(e, "body", "walk"))
    log("clear", lCL_EntModelAnimActionClear(e, "body", "walk", 1),
        lCL_EntModelAnimActionInClear(e, "body", "walk"))
    log("remove", lCL_EntModelAnimActionRemove(e, "body", "walk"),
        lCL_EntModelAnimActionIsPlaying(e, "body", "walk"))
    local q = quaternion:new(1, 0, 0, 0)
    tolua.takeownership(q)
    log("tail", lCL_EntModelAnimAction(e, "body", "wave", 1, 0, 0, true, "tail", q))
    log("arm", lCL_EntModelAnimAction(e, "body", "wave", 1, 0, 0, true, "arm", q),
        lCL_EntModelAnimActionIsPlaying(e, "body", "wave"))
    log("hang", lCL_EntAttachToBone(e, "lamp", "body", "tail"),
        lCL_EntAttachToBone(e, "lamp", "body", "arm"))
    log("down", lCL_EntDetachFromBone(e, "lamp"), lCL_EntDetachFromBone(e, "lamp"))
    log("speed", lCL_EntModelAnimScaleSpeed(e, "body", "walk", 2),
        lCL_EntModelAnimScaleSpeed(e, "lamp", "walk", 2))

    log("ipol", lCL_EntIpolGetPosTimeScale(e, "eye"), lCL_EntAttachIpolTransController(e, "eye"),
        lCL_EntIpolGetPosTimeScale(e, "eye"), lCL_EntIpolSetPosTimeScale(e, "eye", 0),
        lCL_EntIpolGetPosTimeScale(e, "eye"))
    log("keys", lCL_EntIpolAddPosKey(e, "eye", 0.5, 1, 2, 3),
        lCL_EntIpolAddRotKey(e, "eye", 1, 0, 90, 0))
    log("objectsdir " .. lCore_GetVariableString("objectsdir"))
    log("nopath", lCL_EntPathGetTimeScale(e, "eye"),
        lCL_EntAttachPathTransController(e, "eye", "nosuch.path"))
    log("path", lCL_EntAttachPathTransController(e, "eye", "route.path"),
        lCL_EntPathGetRepType(e, "eye"), lCL_EntPathGetPosIpolType(e, "eye"),
        lCL_EntPathGetRotIpolType(e, "eye"), lCL_EntPathGetTimeScale(e, "eye"))
    log("scale", lCL_EntPathSetTimeScale(e, "eye", 3), lCL_EntPathGetTimeScale(e, "eye"))
    log("cut", lCL_EntAttachPathTransController(e, "eye", "cut"))
    lCore_ExecCmd("exit", nil, false)
end
)";
} // namespace

TEST(ClientSkeletalAnimRun, AModelAnimatesALightHangsOnABoneAndControllersDriveACamera)
{
    RunTree tree;
    tree.Write("models/body.cmdl", skeletalfixture::CmdlText(false));
    ASSERT_TRUE(skeletalfixture::WriteAll(tree.Root() + "/models/", 2));
    const std::string route = RouteFile();
    ASSERT_GT(route.size(), 40u);
    tree.Write("objects/route.path", route);
    tree.Write("objects/cut.path", route.substr(0, route.size() - 9));
    tree.Write("scripts/anim.lua", std::string(kPrelude) + kScript);
    RunResult r = tree.Run({"-set", "vid_fullscreen", "0", "-set", "vid_res", "640x480",
                            "-execscript", "anim.lua", "-wait", "map", "room"});
    const std::string log = tree.Read("bin/tnh.log");
    EXPECT_EQ(r.status, 0) << r.err << log;
    ExpectInOrder(log, {
                           "ent: body true",
                           "ent: lamp true true",
                           "ent: ids 0 1 -1",
                           "ent: durations 1 0.5 1 0.5 -1 0",
                           "ent: cycle true true true",
                           "ent: blend true true",
                           "ent: action true true false",
                           "ent: clear true true",
                           "ent: remove true false",
                           "lCL_EntModelAnimAction: return false\n",
                           "ent: tail false",
                           "ent: arm true true",
                           "ent: hang false true",
                           "ent: down true false",
                           "ent: speed true false",
                           "ent: ipol 0 true 1 true 1",
                           "ent: keys true true",
                           "ent: objectsdir ",
                           "ent: nopath -1 false",
                           "ent: path true 2 4 2 1",
                           "ent: scale true 3",
                           "Couldn't load path: 'cut'\n",
                           "ent: cut false",
                       });
    // The missing file's message names it with the objects folder in front.
    const size_t at = log.find("ent: objectsdir ");
    ASSERT_NE(at, std::string::npos);
    const size_t from = at + std::string("ent: objectsdir ").size();
    const std::string objects = log.substr(from, log.find('\n', from) - from);
    std::string root = tree.Root();
    std::replace(root.begin(), root.end(), '/', '\\');
    EXPECT_EQ(objects, root + "\\objects\\");
    EXPECT_NE(log.find("Couldn't open file for reading: '" + objects + "nosuch.path'\n", at),
              std::string::npos)
        << log;
}
