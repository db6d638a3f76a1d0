// Light maps as the editor kind's scripts drive them: scripts run one frame after another
// through "wait execscript", start, cancel and watch the light mapper with the Editor
// package's functions, and save the lit map; the test reads the log and the map.
#include "MapBuildFixture.h"
#include "RunTree.h"

#include "gfx/LightMap.h"
#include "gfx/Mesh.h"
#include "world/MeshObject.h"

namespace
{
using namespace mapbuild;
using LightMapperRunTest = MapBuildFixture;

const char* const kStart = R"(
function L(s) lCore_Log(s .. "\n") end
L("nomap " .. lEd_GenLightMaps(8))
assert(lEd_MapNew())
lCore_ExecCmd("genlightmaps", "8", true)
L("at once " .. tostring(lEd_IsGenLightmapsDone()))
lCore_ExecCmd("wait", "execscript empty.lua", false)
)";

// A frame later: the empty map is done; the floors' run is started and cancelled.
const char* const kEmpty = R"(
function L(s) lCore_Log(s .. "\n") end
L("empty " .. tostring(lEd_IsGenLightmapsDone()) .. " " .. lEd_GetLightmappingProgress())
L("built " .. tostring(lEd_MapBuild("floors")))
L("start " .. lEd_GenLightMaps(8))
lEd_CancelGenLightMaps()
lCore_ExecCmd("wait", "wait wait execscript cancelled.lua", false)
)";

const char* const kCancelled = R"(
function L(s) lCore_Log(s .. "\n") end
L("cancelled " .. tostring(lEd_IsGenLightmapsDone()) .. " " .. lEd_GetLightmappingProgress())
L("again " .. lEd_GenLightMaps(8))
lCore_ExecCmd("wait", "execscript poll.lua", false)
)";

const char* const kPoll = R"(
function L(s) lCore_Log(s .. "\n") end
L("progress " .. lEd_GetLightmappingProgress() .. " " .. tostring(lEd_IsGenLightmapsDone()))
if lEd_IsGenLightmapsDone() then
    L("saved " .. tostring(lEd_MapSave("lit")))
    lCore_ExecCmd("wait", "exit", false)
else
    lCore_ExecCmd("wait", "execscript poll.lua", false)
end
)";

Scene Floors()
{
    Scene scene;
    Mesh far = SquareNode("far", 120);
    Place(far.h, 600, 0, 0);
    scene.meshes = {SquareNode("near", 80), far};
    Light light = LightNode("lamp", 0);
    Place(light.h, 40, 40, 30);
    light.range = 120;
    light.color[0] = light.color[1] = light.color[2] = 1.0f;
    scene.lights = {light};
    return scene;
}

TEST_F(LightMapperRunTest, ScriptsStartCancelAndWatchTheLightMapper)
{
    RunTree tree;
    tree.Write("3dfiles/floors.vxm", Write(Floors()));
    tree.Write("scripts/start.lua", kStart);
    tree.Write("scripts/empty.lua", kEmpty);
    tree.Write("scripts/cancelled.lua", kCancelled);
    tree.Write("scripts/poll.lua", kPoll);
    const RunResult r = tree.Run({"-set", "engine", "editor", "-wait", "execscript", "start.lua"});
    const std::string log = tree.Read("bin/tnh.log");
    ASSERT_EQ(r.status, 0) << r.err << log;

    size_t at = 0;
    for (const char* line :
         {"nomap -1\n", "Editor: Failed to generate lightmaps\n", "at once false\n",
          "empty true 0\n", "built true\n", "start 2\n", "cancelled false 0\n", "again 2\n",
          "progress 1 false\n", "progress 2 false\n", "progress 2 true\n", "saved true\n"})
    {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << log;
        at = found + std::strlen(line);
    }

    // The saved map binds each floor to a light map of its own.
    dir.WriteFile("maps/lit.map", tree.Read("maps/lit.map"));
    manager.SetFactory(RES_LIGHTMAPS, LightMapFactory());
    ASSERT_TRUE(editor.LoadMap(nullptr, "lit", false)) << console.text;
    ASSERT_EQ(Map()->GetLightmapCount(), 2);
    CLightMap* nearMap =
        Map()->FindLightmap(Map()->FindStaticMesh("near")->GetMesh(0)->lightmapped);
    CLightMap* farMap = Map()->FindLightmap(Map()->FindStaticMesh("far")->GetMesh(0)->lightmapped);
    ASSERT_NE(nearMap, nullptr);
    ASSERT_NE(farMap, nullptr);
    EXPECT_NE(nearMap, farMap);
    for (const CLightMap* map : {nearMap, farMap})
        for (int side : {map->GetWidth(), map->GetHeight()})
        {
            EXPECT_LE(side, 1024);
            EXPECT_EQ(side & (side - 1), 0) << side;
        }
}
} // namespace
