/*
 * Checks light map generation on three levels: the arithmetic that sizes a triangle's cell, the
 * random sample offsets, and whole runs on maps built from small scenes. A run goes through the
 * editor: Build makes the map, GenLightMaps starts the work, and Frame moves the command buffer on
 * until the mapper is done. The tests then read texels back from the map's light maps and compare
 * them with a formula, another run or a saved copy. The map has to be built before a run starts,
 * and pixels must be copied out before the map is replaced.
 */
#include "MapBuildFixture.h"

#include "common/CmdBuffer.h"
#include "gfx/IndexBuffer.h"
#include "gfx/LightMap.h"
#include "gfx/Mesh.h"
#include "gfx/VertexBuffer.h"
#include "platform/Random.h"
#include "shared/matrix.h"
#include "world/Light.h"
#include "world/MeshObject.h"

#include <algorithm>
#include <cmath>

namespace
{
using namespace mapbuild;

struct CellCase
{
    const char* name;
    float a, b, c; // edge lengths p0p1, p0p2, p1p2 in texels at density 1
    // Expected side of the square cell in texels: a multiple of 8, and 8 at the least.
    int side;
};

// Corners with |p0 p1| = a and |p0 p2| = b; the third edge follows from the angle at p0,
// chosen so that |p1 p2| = c (the law of cosines).
void Corners(const CellCase& cc, vector3& p0, vector3& p1, vector3& p2)
{
    // For 20, 20, 35 this is (400 + 400 - 1225) / 800 = -0.53, an obtuse corner, so p2 lands at x
    // = -10.6, z = 16.9, which is 35 away from p1.
    const float cosA = (cc.a * cc.a + cc.b * cc.b - cc.c * cc.c) / (2 * cc.a * cc.b);
    p0 = vector3(0, 0, 0);
    p1 = vector3(cc.a, 0, 0);
    // Rounding can push cosA a hair past 1 for a nearly flat triangle; the clamp keeps the root
    // from becoming NaN.
    p2 = vector3(cc.b * cosA, 0, cc.b * std::sqrt(std::max(0.0f, 1 - cosA * cosA)));
}

TEST(LightMapperCells, SizeFromTheEdgesAtTheFirstCorner)
{
    // The sides fit this rule: take p0p2 if it is longer than p0p1, otherwise the longer of p0p1
    // and p1p2, then round to the nearest 8. So 10, 11, 20 uses 11 and gives 8, although p1p2
    // alone would give 24, while 20, 20, 35 uses 35 and gives 32. 12 is one and a half steps and
    // goes up to 16; 11.9 stays at 8.
    const CellCase cases[] = {
        {"all edges below 4", 1, 2, 2.5f, 8},
        {"10, 25, 40: p0p2 wins", 10, 25, 34, 24},
        {"p0p1 longest", 30, 10, 25, 32},
        {"p1p2 longest when p0p2 is not longer than p0p1", 20, 20, 35, 32},
        {"p1p2 ignored when p0p2 is longer", 10, 11, 20, 8},
        {"rounds halves up", 12, 3, 11, 16},
        {"just below a half", 11.9f, 3, 10, 8},
    };
    for (const CellCase& cc : cases)
    {
        vector3 p0, p1, p2;
        Corners(cc, p0, p1, p2);
        EXPECT_EQ(CLightMapper::CellSize(p0, p1, p2, 1.0f), cc.side) << cc.name;
        // The density divides every edge.
        EXPECT_EQ(CLightMapper::CellSize(p0 * 8, p1 * 8, p2 * 8, 8.0f), cc.side) << cc.name;
    }
}

TEST(LightMapperInit, SampleOffsetsComeFromTheSeededEngineGenerator)
{
    CoreSystems core;
    EngineSeedRandom(1);
    // The classic 15-bit rule, seeded with 1, starts 41, 18467, 6334, 26500.
    EXPECT_EQ(EngineRandom(), 41);
    EXPECT_EQ(EngineRandom(), 18467);
    EXPECT_EQ(EngineRandom(), 6334);
    EXPECT_EQ(EngineRandom(), 26500);

    // The four draws above moved the generator on. Seeding again puts it level with the local
    // state below, so Init has to draw the same numbers as the copy.
    EngineSeedRandom(1);
    uint32_t state = 1;
    auto next = [&state]
    {
        // Unsigned arithmetic wraps at 32 bits, which the rule relies on. From 1 the state becomes
        // 2745024, and its upper half is 41, the first number expected above.
        state = state * 214013u + 2531011u;
        return int((state >> 16) & 0x7FFF);
    };
    vector3 expected[CLightMapper::SAMPLE_COUNT];
    for (vector3& e : expected)
        for (;;)
        {
            // Maps 0..32767 onto -1..1. The draws must stay in the order x, y, z, since swapping
            // them would shift every later offset.
            const float x = next() * (2.0f / 32767) - 1, y = next() * (2.0f / 32767) - 1,
                        z = next() * (2.0f / 32767) - 1;
            // A point outside the unit ball is dropped and all three numbers are drawn anew. The
            // first triple, 41, 18467, 6334, gives about (-1.00, 0.13, -0.61) with a squared
            // length of 1.39, so it is rejected.
            if (x * x + y * y + z * z <= 1)
            {
                e = vector3(x, y, z);
                break;
            }
        }
    CLightMapper mapper;
    ASSERT_TRUE(mapper.Init());
    for (int i = 0; i < CLightMapper::SAMPLE_COUNT; ++i)
    {
        EXPECT_EQ(mapper.GetSampleOffset(i), expected[i]) << i;
        EXPECT_LE(mapper.GetSampleOffset(i).len_squared(), 1.0f);
    }
    // The console commands live between Init and Shutdown: both are found here and gone after the
    // Shutdown below.
    EXPECT_NE(g_CmdSystem->FindCommand("genlm"), nullptr);
    EXPECT_NE(g_CmdSystem->FindCommand("cancelgenlms"), nullptr);
    mapper.Shutdown();
    EXPECT_EQ(g_CmdSystem->FindCommand("genlm"), nullptr);
    EXPECT_EQ(g_CmdSystem->FindCommand("cancelgenlms"), nullptr);
}

// Two floors of the scene's xy plane (the engine's floor) and a point light above the
// first; the second lies 600 units away, out of the light's range.
Scene FloorsScene(float firstSize = 80, bool roof = false)
{
    Scene scene;
    Mesh near = SquareNode("near", firstSize);
    Mesh far = SquareNode("far", 120);
    Place(far.h, 600, 0, 0);
    scene.meshes = {near, far};
    if (roof)
    {
        // Facing down: wound the other way round.
        Mesh top = MeshNode("roof", {0, 0, 0, 0, 30, 0, 30, 30, 0, 30, 0, 0}, {0, 1, 2, 0, 2, 3});
        // The 30-unit roof spans 25..55 at half the lamp's height of 30 and is centred under it,
        // so its shadow on the floor is twice as wide, 10..70.
        Place(top.h, 25, 25, 15);
        scene.meshes.push_back(top);
    }
    Light light = LightNode("lamp", 0);
    Place(light.h, 40, 40, 30);
    light.range = 120;
    // Three different values, so that a mix-up of channels shows in the texels.
    light.color[0] = 0.5f;
    light.color[1] = 0.25f;
    light.color[2] = 1.0f;
    scene.lights = {light};
    return scene;
}

class LightMapperFixture : public MapBuildFixture
{
protected:
    void SetUp() override
    {
        MapBuildFixture::SetUp();
        manager.SetFactory(RES_LIGHTMAPS, LightMapFactory());
    }
    CLightMapper& Mapper() { return editor.GetLightMapper(); }
    // The engine's tick: the lines "wait" held back, then the buffer.
    void Frame()
    {
        // Flushing comes first so that a line held back in the last frame runs in this one. A line
        // held while the buffer executes waits for the next Frame.
        core.cmdSystem.FlushWaitList();
        core.cmdBuffer.Execute();
    }
    // The name must be that of a static mesh in the map, because the result of the search is used
    // unchecked.
    CMesh* MeshOf(const char* name) { return Map()->FindStaticMesh(name)->GetMesh(0); }
    CLightMap* MapOf(const char* name) { return Map()->FindLightmap(MeshOf(name)->lightmapped); }
    // Starts at the density and steps until done; the frames it took.
    int Run(float density)
    {
        // A start that fails gives -1, which the callers' check for more than 0 catches. The limit
        // of 100 frames keeps a run that never ends from hanging the test.
        if (editor.GenLightMaps(density) < 0)
            return -1;
        int frames = 0;
        while (!Mapper().IsDone() && frames < 100)
        {
            Frame();
            ++frames;
        }
        return frames;
    }
    static std::vector<uint8_t> Pixels(const CLightMap* map)
    {
        // Three bytes a pixel, copied out, so the result outlives the light map when a test opens
        // another map.
        return std::vector<uint8_t>(map->GetData(), map->GetData() + size_t(map->GetWidth()) *
                                                                         map->GetHeight() * 3);
    }
};

TEST_F(LightMapperFixture, StartsCancelsAndLightsOneMeshAFrame)
{
    ASSERT_TRUE(Build("floors", FloorsScene()));
    ASSERT_EQ(editor.GenLightMaps(8), 2);
    // The cancel goes into the buffer after the start. Four frames would be enough to finish two
    // meshes, yet none is lit, and a cancelled run does not count as done.
    g_CmdBuffer->AddText("cancelgenlms");
    for (int i = 0; i < 4; ++i)
        Frame();
    EXPECT_FALSE(Mapper().IsDone());
    EXPECT_EQ(Mapper().GetMeshesDone(), 0);

    ASSERT_EQ(editor.GenLightMaps(8), 2);
    EXPECT_FALSE(Mapper().IsCancelled());
    // The first frame holds "genlm" back; then one mesh a frame, and a frame to end.
    std::vector<int> progress;
    std::vector<bool> done;
    for (int i = 0; i < 5; ++i)
    {
        Frame();
        progress.push_back(Mapper().GetMeshesDone());
        done.push_back(Mapper().IsDone());
    }
    // Frame 1 lights nothing, frames 2 and 3 light a mesh each, and frame 4 only sets the done
    // flag. Frame 5 shows that nothing moves after the end.
    EXPECT_EQ(progress, (std::vector<int>{0, 1, 2, 2, 2}));
    EXPECT_EQ(done, (std::vector<bool>{false, false, false, true, true}));

    ASSERT_EQ(Map()->GetLightmapCount(), 2);
    for (int i = 0; i < 2; ++i)
    {
        const CLightMap* map = Map()->GetLightmap(i);
        for (int side : {map->GetWidth(), map->GetHeight()})
        {
            EXPECT_LE(side, 1024);
            // Zero only for a power of two: 256 & 255 is 0, but 192 & 191 is 128.
            EXPECT_EQ(side & (side - 1), 0) << side;
        }
    }
    EXPECT_NE(MapOf("near"), nullptr);
    EXPECT_NE(MapOf("far"), nullptr);
    EXPECT_NE(MapOf("near"), MapOf("far"));
    // One coordinate pair for each index, not for each vertex: a corner shared by two triangles
    // lies in two cells and needs a place in both.
    EXPECT_EQ(MeshOf("near")->lightmapCoordCount, MeshOf("near")->indexBuffer->GetIndexCount());

    // The far floor keeps its sector's fill, which is the near floor's darkest value.
    const std::vector<uint8_t> nearTexels = Pixels(MapOf("near"));
    const std::vector<uint8_t> farTexels = Pixels(MapOf("far"));
    for (int c = 0; c < 3; ++c)
    {
        // Every point of the 80-unit floor is within about 64 units of the lamp, well inside its
        // range of 120. The darkest texels are therefore those left at the fill, such as the part
        // of a cell beyond its triangle.
        uint8_t nearMin = 255, nearMax = 0;
        for (size_t i = c; i < nearTexels.size(); i += 3)
        {
            nearMin = std::min(nearMin, nearTexels[i]);
            nearMax = std::max(nearMax, nearTexels[i]);
        }
        for (size_t i = c; i < farTexels.size(); i += 3)
            ASSERT_EQ(farTexels[i], nearMin) << c;
        EXPECT_GT(nearMax, nearMin + 30) << c;
    }

    // A second run at another density keeps the cells and so every size.
    const int w0 = MapOf("near")->GetWidth(), h0 = MapOf("near")->GetHeight();
    const int w1 = MapOf("far")->GetWidth(), h1 = MapOf("far")->GetHeight();
    ASSERT_GT(Run(4), 0);
    EXPECT_EQ(MapOf("near")->GetWidth(), w0);
    EXPECT_EQ(MapOf("near")->GetHeight(), h0);
    EXPECT_EQ(MapOf("far")->GetWidth(), w1);
    EXPECT_EQ(MapOf("far")->GetHeight(), h1);

    // Saved and loaded again, each mesh names its light map, pixels and all.
    const std::vector<uint8_t> lit = Pixels(MapOf("near"));
    ASSERT_TRUE(editor.SaveMap(nullptr, "lit"));
    ASSERT_TRUE(editor.LoadMap(nullptr, "lit", false)) << console.text;
    ASSERT_EQ(Map()->GetLightmapCount(), 2);
    ASSERT_NE(MapOf("near"), nullptr);
    ASSERT_NE(MapOf("far"), nullptr);
    EXPECT_NE(MapOf("near"), MapOf("far"));
    EXPECT_EQ(Pixels(MapOf("near")), lit);
    // The copy dates from the first run. It still matches after the second, because the far floor
    // holds nothing but the fill at either density.
    EXPECT_EQ(Pixels(MapOf("far")), farTexels);
    EXPECT_EQ(MeshOf("near")->lightmapCoordCount, 6);
}

TEST_F(LightMapperFixture, TexelsFollowTheFallOffFromTheAmbientFill)
{
    // Wide enough that its far corners lie beyond the light's range.
    ASSERT_TRUE(Build("floors", FloorsScene(200)));
    ASSERT_GT(Run(8), 0);
    CMesh* mesh = MeshOf("near");
    const CLightMap* map = MapOf("near");
    const CLight* light = Map()->FindLight("lamp");
    ASSERT_NE(light, nullptr);
    const vector3 lamp = const_cast<CLight*>(light)->GetWorldPosition();
    const float range = light->GetRange();
    const color4 diffuse = light->GetDiffuseColor();
    // The base that light is added to: the ambient colour of the mesh's sector, or black when the
    // sector is not found.
    const color4 fill =
        Map()->FindSector(Map()->FindStaticMesh("near")->GetSectorName())
            ? Map()->FindSector(Map()->FindStaticMesh("near")->GetSectorName())->GetAmbientColor()
            : color4(0, 0, 0, 1);
    matrix4 toWorld;
    mesh->GetWorldMatrix(toWorld);
    // Both buffers stay locked through the loops, which use EXPECT and not ASSERT: a failed ASSERT
    // would return before the Unlock calls.
    ASSERT_TRUE(mesh->vertexBuffer->Lock(LOCK_READ));
    ASSERT_TRUE(mesh->indexBuffer->Lock(LOCK_READ));
    int checked = 0, lit = 0, beyond = 0, mismatched = 0;
    const float sixth = 1.0f / 6;
    // Six open rays add a sixth each. Summing them in floats, instead of writing 1, carries the
    // same rounding into the expected value.
    float shadow = 0;
    for (int i = 0; i < 6; ++i)
        shadow += sixth;
    for (int t = 0; t < mesh->indexBuffer->GetIndexCount() / 3; ++t)
    {
        vector3 p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = toWorld.TransformPoint(
                mesh->vertexBuffer->GetPosition(mesh->indexBuffer->GetIndex(3 * t + k)));
        const CTexturePacker::Rect& cell = mesh->texturePacker.GetRect(t);
        const int w = int(cell.width), h = int(cell.height);
        // The UV corners at the texel centres of the cell's corners.
        const float* uv = mesh->lightmapCoords + 6 * t;
        EXPECT_FLOAT_EQ(uv[0], (cell.x + 0.5f) / map->GetWidth());
        EXPECT_FLOAT_EQ(uv[1], (cell.y + 0.5f) / map->GetHeight());
        // In a cell 8 texels wide p1 lies at 7.5, the centre of the last texel. That is why the
        // loop below divides by w - 1: k = 0 is p0 and k = 7 is p1.
        EXPECT_FLOAT_EQ(uv[2], (cell.x + w - 0.5f) / map->GetWidth());
        EXPECT_FLOAT_EQ(uv[3], (cell.y + 0.5f) / map->GetHeight());
        EXPECT_FLOAT_EQ(uv[4], (cell.x + 0.5f) / map->GetWidth());
        EXPECT_FLOAT_EQ(uv[5], (cell.y + h - 0.5f) / map->GetHeight());
        for (int K = 0; K < h; ++K)
            for (int k = 0; k < w; ++k)
            {
                const color4 got = map->GetPixel(cell.x + k, cell.y + K);
                color4 want = fill;
                // Texels past the middle in both directions keep the fill. With a side of 8 these
                // are k and K from 5 to 7, 9 texels of 64; the rest are lit even where they lie a
                // little beyond the triangle.
                if (!(k > w / 2 && K > h / 2))
                {
                    const vector3 at = p[0] + (p[1] - p[0]) * (float(k) / (w - 1)) +
                                       (p[2] - p[0]) * (float(K) / (h - 1));
                    const float d = (lamp - at).len();
                    if (d < range)
                    {
                        // The fall-off is the square of the remaining share of the range: at 60 of
                        // 120 units it is 0.5 * 0.5 = 0.25.
                        const float f = (range - d) / range * ((range - d) / range) * shadow;
                        want.r = std::min(1.0f, fill.r + diffuse.r * f);
                        want.g = std::min(1.0f, fill.g + diffuse.g * f);
                        want.b = std::min(1.0f, fill.b + diffuse.b * f);
                        ++lit;
                    }
                    else
                        ++beyond;
                }
                ++checked;
                // The point is pushed 0.01 off the floor first: a byte either way.
                if (std::abs(got.getRi() - int(want.r * 255)) > 1 ||
                    std::abs(got.getGi() - int(want.g * 255)) > 1 ||
                    std::abs(got.getBi() - int(want.b * 255)) > 1)
                    ++mismatched;
            }
    }
    mesh->indexBuffer->Unlock();
    mesh->vertexBuffer->Unlock();
    // These floors make sure that both branches above were really tried, so that zero mismatches
    // means something.
    EXPECT_GT(lit, 100);
    EXPECT_GT(beyond, 20);
    EXPECT_EQ(mismatched, 0) << "of " << checked;
}

TEST_F(LightMapperFixture, ARoofOverTheFloorDarkensItAndBrightensNothing)
{
    ASSERT_TRUE(Build("floors", FloorsScene()));
    ASSERT_GT(Run(8), 0);
    const std::vector<uint8_t> open = Pixels(MapOf("near"));

    ASSERT_TRUE(editor.NewMap());
    ASSERT_TRUE(Build("covered", FloorsScene(80, true)));
    ASSERT_GT(Run(8), 0);
    const std::vector<uint8_t> covered = Pixels(MapOf("near"));
    // The far floor is out of the light's range, so its first byte is the fill. Comparing all
    // three channels with this one byte works only while the ambient colour is grey.
    const uint8_t fill = Pixels(MapOf("far"))[0];
    // The texels are compared by index, which needs the same layout in both maps.
    ASSERT_EQ(open.size(), covered.size());
    int darkened = 0, brightened = 0, whollyShadowed = 0;
    for (size_t i = 0; i < open.size(); i += 3)
    {
        int drop = 0;
        for (int c = 0; c < 3; ++c)
        {
            drop = std::max(drop, int(open[i + c]) - int(covered[i + c]));
            brightened += covered[i + c] > open[i + c];
        }
        darkened += drop >= 60;
        // Below the roof's middle all six rays are blocked: the light adds nothing.
        whollyShadowed += open[i] > fill + 30 && covered[i] == fill && covered[i + 1] == fill &&
                          covered[i + 2] == fill;
    }
    EXPECT_GE(whollyShadowed, 20);
    EXPECT_GE(darkened, 20);
    EXPECT_EQ(brightened, 0);
}

TEST_F(LightMapperFixture, AFailedRunLeavesNoTrianglesForTheNext)
{
    // 12,000 units at 8 units a texel: 1,500-texel cells cannot fit.
    ASSERT_TRUE(Build("huge", FloorsScene(12000)));
    EXPECT_EQ(editor.GenLightMaps(8), -1);
    EXPECT_TRUE(Logged("Lightmap too small"));
    EXPECT_EQ(Mapper().GetWorld(), nullptr);
    // A failed start must not leave a run behind that later frames would carry to its end.
    Frame();
    Frame();
    EXPECT_FALSE(Mapper().IsDone());
    // The huge floor's triangles went into the list before its cells failed.
    EXPECT_GT(Mapper().GetCollisionSet().GetTriangleCount(), 0);

    ASSERT_TRUE(editor.NewMap());
    ASSERT_TRUE(Build("floors", FloorsScene()));
    ASSERT_EQ(editor.GenLightMaps(8), 2);
    // Only the two floors of this map, two triangles each, make the tree.
    int triangles = 0;
    // Walks the tree with a stack of its own. Empty children are pushed as well and skipped when
    // popped; triangles in a node's plane hang on its coplanar list.
    std::vector<const CCollisionNode*> nodes = {Mapper().GetCollisionSet().GetRoot()};
    while (!nodes.empty())
    {
        const CCollisionNode* node = nodes.back();
        nodes.pop_back();
        if (!node)
            continue;
        for (const CollisionTriangle* t = node->coplanar; t; t = t->next)
            ++triangles;
        nodes.push_back(node->front);
        nodes.push_back(node->back);
    }
    EXPECT_EQ(triangles, 4);
}

TEST_F(LightMapperFixture, TheCommandReportsFailuresAndCompletesAnEmptyMap)
{
    // The new map of the fixture has no static meshes.
    ASSERT_TRUE(editor.GetMapWorld());
    // With no mesh to light the command reports a failure, yet the run still ends as done after
    // two frames, with a count of 0.
    core.Run("genlightmaps");
    EXPECT_TRUE(Logged("Editor: Failed to generate lightmaps"));
    Frame();
    Frame();
    EXPECT_TRUE(Mapper().IsDone());
    EXPECT_EQ(Mapper().GetMeshesDone(), 0);

    // Logged searches the collected text, so it is emptied before each step to keep an earlier
    // message from passing for a new one.
    console.text.clear();
    core.Run("genlightmaps 8 9");
    EXPECT_TRUE(Logged("usage: genlightmaps [texel density]"));

    // A start that fails reports too.
    ASSERT_TRUE(Build("huge", FloorsScene(12000)));
    console.text.clear();
    core.Run("genlightmaps 8");
    EXPECT_TRUE(Logged("Lightmap too small"));
    EXPECT_TRUE(Logged("Editor: Failed to generate lightmaps"));

    editor.CloseMap();
    console.text.clear();
    core.Run("genlightmaps");
    EXPECT_TRUE(Logged("No map loaded."));
    EXPECT_FALSE(Logged("Failed to generate"));
    EXPECT_EQ(editor.GenLightMaps(8), -1);
}

TEST_F(LightMapperFixture, MeshesGoneDuringARunEndIt)
{
    ASSERT_TRUE(Build("floors", FloorsScene()));
    ASSERT_EQ(editor.GenLightMaps(8), 2);
    // The first frame holds the command back and the second lights one mesh, which leaves the run
    // waiting at index 1.
    Frame();
    Frame();
    ASSERT_EQ(Mapper().GetMeshesDone(), 1);
    // The map stays editable: with both meshes gone the next mesh lies past the count.
    Map()->DestroyStaticMesh(Map()->FindStaticMesh("near"));
    Map()->DestroyStaticMesh(Map()->FindStaticMesh("far"));
    for (int i = 0; i < 4; ++i)
        Frame();
    EXPECT_TRUE(Mapper().IsDone());
    EXPECT_EQ(Mapper().GetMeshesDone(), 1);
}
} // namespace
