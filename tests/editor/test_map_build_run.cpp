// The map build as the editor kind's scripts drive it: a script run from the command line
// builds the scenes the test wrote into the run tree's 3dfiles folder with lEd_MapBuild and
// saves the maps with lEd_MapSave; the test reads the log and loads the saved maps back.
#include "MapBuildFixture.h"
#include "RunTree.h"

#include "world/Light.h"
#include "world/MeshObject.h"

namespace
{
using namespace mapbuild;
using MapBuildRunTest = MapBuildFixture;

const char* const kScript = R"(
function L(s) lCore_Log(s .. "\n") end
L("nomap " .. tostring(lEd_MapBuild("hall")))
assert(lEd_MapNew())
L("missing " .. tostring(lEd_MapBuild("nosuch")))
L("hall " .. tostring(lEd_MapBuild("hall")))
L("again " .. tostring(lEd_MapBuild("hall")))
L("saved " .. tostring(lEd_MapSave("built")))
assert(lEd_MapNew())
L("slab " .. tostring(lEd_MapBuild("slab")))
lCore_SetVariableString("ed_mapbuild_replacemesh", "0")
L("kept " .. tostring(lEd_MapBuild("slab")))
L("saved " .. tostring(lEd_MapSave("slab")))
lCore_ExecCmd("wait", "exit", false)
)";

TEST_F(MapBuildRunTest, AScriptBuildsTheHallSceneAndSavesTheMap)
{
    RunTree tree;
    tree.Write("3dfiles/hall.vxm", Write(HallScene()));
    Scene slab;
    slab.meshes = {SquareNode("slab", 2)};
    tree.Write("3dfiles/slab.vxm", Write(slab));
    tree.Write("scripts/mapbuild.lua", kScript);
    const RunResult r =
        tree.Run({"-set", "engine", "editor", "-wait", "execscript", "mapbuild.lua"});
    const std::string log = tree.Read("bin/tnh.log");
    ASSERT_EQ(r.status, 0) << r.err << log;

    // The script's answers in its order, and the build's messages to the log (the failed
    // sector's goes to the console only).
    size_t at = 0;
    for (const char* line :
         {"nomap false", "Failed to import '", "nosuch.vxm'\n", "missing false",
          "Not a consolidated vxm mesh: 'ghost'. Ignoring...\n", "hall true", "again false",
          "saved true", "slab true", "vxm mesh 'slab' already exists\n", "kept true", "saved true"})
    {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << log;
        at = found + std::strlen(line);
    }

    // The hall map as saved after the second build failed, which changed nothing: the
    // floor's corners at their world positions in the server world objects lump, and
    // what the editor loads back.
    const std::string built = tree.Read("maps/built.map");
    ASSERT_FALSE(built.empty()) << log;
    EXPECT_EQ(
        LumpCorners(built, "floor"),
        (std::set<std::vector<float>>{{10, 5, -20}, {14, 5, -20}, {14, 5, -24}, {10, 5, -24}}));
    dir.WriteFile("maps/built.map", built);
    ASSERT_TRUE(editor.LoadMap(nullptr, "built", false)) << console.text;
    CWorldEditor* map = Map();
    EXPECT_TRUE(CountsOf(map) == (Counts{2, 2, 1, 1, 1}));
    EXPECT_NE(map->FindSector("GlobalWorldSector"), nullptr);
    EXPECT_NE(map->FindSector("Hall"), nullptr);
    ASSERT_NE(map->FindLight("spot"), nullptr);
    EXPECT_EQ(map->FindLight("spot")->GetKind(), 2);
    CStaticMesh* floor = map->FindStaticMesh("floor");
    ASSERT_NE(floor, nullptr);
    EXPECT_STREQ(floor->GetMesh(0)->GetSubMesh(0)->material.GetTextureLayer(0)->textureName,
                 "rock.tga");

    // The slab map keeps its one mesh.
    dir.WriteFile("maps/slab.map", tree.Read("maps/slab.map"));
    ASSERT_TRUE(editor.LoadMap(nullptr, "slab", false)) << console.text;
    EXPECT_TRUE(CountsOf(Map()) == (Counts{1, 1, 0, 0, 0}));
    EXPECT_NE(Map()->FindStaticMesh("slab"), nullptr);
}
} // namespace
