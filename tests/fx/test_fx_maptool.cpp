// maptool on maps whose FX lump the test writes: a system whose stage holds one object of
// each kind and one affector of each kind reads with every object in its kind's line,
// saves and reads again the same, and the records a load refuses fail it with status 1.
#include "FXFixture.h"
#include "RunTree.h"
#include "TempDir.h"
#include "ToolRun.h"

#include "misc/StaticModelResource.h"
#include "world/Billboard.h"
#include "world/Light.h"
#include "world/Model.h"
#include "world/World.h"

#include <algorithm>
#include <filesystem>
#include <string>

namespace
{
struct LumpPlan
{
    int32_t lightType = WorldObj_Light;
    int32_t keyframeType = WorldObj_StaticModel;
    const char* staticModel = "props\\crate.smdl";
    int32_t lastAffectorKind = FXAFFECTOR_VORTEX;
};

// One FX system "fx" of one stage: a light, a particle system, a static model, a
// keyframe model and a billboard, and one affector of each kind.
std::vector<uint8_t> FXLump(const LumpPlan& plan)
{
    PSysDevice device;
    CStoreBuffer b;
    b.WriteLong(1);
    b.WriteString("fx");
    CFXSystemObject plain;
    EXPECT_TRUE(plain.CWorldObject::Save(&b));
    b.WriteLong(1);
    b.WriteFloat(1.0f);
    b.WriteFloat(0.0f);
    b.WriteLong(5);
    CFXStageObject wrapper;
    auto put = [&](int32_t type, const char* model, CWorldObject* object)
    {
        b.WriteLong(type);
        if (model)
            b.WriteString(model);
        wrapper.object = object;
        EXPECT_TRUE(wrapper.Save(&b));
    };
    CPointLight light;
    put(plan.lightType, nullptr, &light);
    CParticleSystem system;
    EXPECT_TRUE(system.SetMaxParticles(50, true));
    put(WorldObj_ParticleSystem, nullptr, &system);
    CStaticModel crate;
    put(WorldObj_StaticModel, plan.staticModel, &crate);
    CKeyframeModel spark;
    put(plan.keyframeType, "spark.kmdl", &spark);
    CBillboard board;
    put(WorldObj_Billboard, nullptr, &board);
    wrapper.object = nullptr;
    system.Reset();
    b.WriteLong(FXAFFECTOR_KIND_COUNT);
    for (int kind = 0; kind < FXAFFECTOR_KIND_COUNT; ++kind)
    {
        std::unique_ptr<CFXObjectAffector> a(NewFXObjectAffector(kind));
        b.WriteLong(kind == FXAFFECTOR_VORTEX ? plan.lastAffectorKind : kind);
        EXPECT_TRUE(a->Save(&b));
    }
    return Contents(b);
}

// A run tree of its own whose models folder holds the static model.
void WriteModel(const RunTree& base)
{
    CStaticModelResource model;
    auto* mesh = new CSMDLMesh;
    mesh->vertexCount = 4;
    mesh->indexCount = 6;
    mesh->positions = new float[12]{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    mesh->texCoords = new float[8]{0, 0, 1, 0, 1, 1, 0, 1};
    mesh->indices = new uint16_t[6]{0, 1, 2, 0, 2, 3};
    CMDLSubMesh* sub = mesh->CreateSubMesh();
    sub->materialIndex = -1;
    sub->indexCount = 6;
    sub->indices = new uint16_t[6]{0, 1, 2, 0, 2, 3};
    for (int c = 0; c < 3; ++c)
        mesh->boundsMax[c] = 1;
    model.meshes.Push(mesh);
    std::filesystem::create_directories(base.Root() + "/models/props");
    ASSERT_TRUE(model.Save((base.Root() + "/models/props/crate.smdl").c_str()));
}

ToolRun MapTool(const RunTree& base, const std::string& in, const std::string& out = "")
{
    return Command(std::string(TNH_TEST_BIN_DIR) + "/maptool -renderable " + base.Root() + " " +
                   in + (out.empty() ? "" : " " + out));
}

ToolRun WithLump(const RunTree& dir, const std::vector<uint8_t>& lump, const std::string& out)
{
    std::vector<MapLump> lumps = EmptyMapLumps();
    MapLump fx;
    fx.type = LUMP_FXSYSTEMS;
    fx.payload = lump;
    ReplaceLump(lumps, fx);
    EXPECT_TRUE(WriteBytes(dir.Root() + "/in.map", MapFile(1, lumps)));
    return MapTool(dir, dir.Root() + "/in.map", out);
}

const char* const LINES[] = {"FXSystem : 1 (1 enabled)\n",
                             "Lights : 1 (0 enabled)\n",
                             "ParticleSystems : 1 (0 enabled)\n",
                             "StaticModels : 1 (0 enabled)\n",
                             "KeyframeModels : 1\n",
                             "Billboards : 1\n"};
} // namespace

TEST(MapToolFX, EveryStageObjectIsInItsKindsLineAndTheSavedMapReadsTheSame)
{
    RunTree dir;
    WriteModel(dir);
    const ToolRun first = WithLump(dir, FXLump(LumpPlan()), dir.Root() + "/out.map");
    ASSERT_EQ(first.status, 0) << first.output;
    for (const char* line : LINES)
        EXPECT_NE(first.output.find(line), std::string::npos) << line << first.output;
    // The stage objects are written inside the FX record only.
    const std::vector<uint8_t> saved = ReadBytes(dir.Root() + "/out.map");
    EXPECT_EQ(GetInt(FindLump(saved, LUMP_LIGHTS), 0), 0);
    EXPECT_EQ(GetInt(FindLump(saved, LUMP_BILLBOARDS), 0), 0);
    EXPECT_EQ(GetInt(FindLump(saved, LUMP_PSYSTEMS), 0), 0);
    const ToolRun again = MapTool(dir, dir.Root() + "/out.map", dir.Root() + "/again.map");
    ASSERT_EQ(again.status, 0) << again.output;
    for (const char* line : LINES)
        EXPECT_NE(again.output.find(line), std::string::npos) << line << again.output;
    // The wrapped objects take the world's next ids on each load: the records of the light,
    // the particle system and the billboard carry ids moved on by the same amount, and
    // nothing else differs.
    const std::vector<uint8_t> a = FindLump(saved, LUMP_FXSYSTEMS);
    const std::vector<uint8_t> b = FindLump(ReadBytes(dir.Root() + "/again.map"), LUMP_FXSYSTEMS);
    ASSERT_EQ(a.size(), b.size());
    std::vector<int> shifts;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            shifts.push_back(int(b[i]) - int(a[i]));
    ASSERT_EQ(shifts.size(), 3u);
    EXPECT_GT(shifts[0], 0);
    EXPECT_EQ(shifts[1], shifts[0]);
    EXPECT_EQ(shifts[2], shifts[0]);
}

TEST(MapToolFX, AKeyframeModelWrittenWithItsOwnTypeIsReadAndSavedAsAModel)
{
    RunTree dir;
    WriteModel(dir);
    LumpPlan plan;
    plan.keyframeType = WorldObj_KeyframeModel;
    const ToolRun run = WithLump(dir, FXLump(plan), dir.Root() + "/out.map");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("KeyframeModels : 1\n"), std::string::npos) << run.output;
    const std::vector<uint8_t> lump = FindLump(ReadBytes(dir.Root() + "/out.map"), LUMP_FXSYSTEMS);
    auto typed = [&](int32_t type)
    {
        std::vector<uint8_t> pattern = Bytes().Long(type).Text("spark.kmdl").data;
        return std::search(lump.begin(), lump.end(), pattern.begin(), pattern.end()) != lump.end();
    };
    EXPECT_TRUE(typed(WorldObj_StaticModel));
    EXPECT_FALSE(typed(WorldObj_KeyframeModel));
}

TEST(MapToolFX, RefusedRecordsFailTheLoad)
{
    struct Case
    {
        const char* what;
        LumpPlan plan;
    } cases[4];
    cases[0] = {"type 5", LumpPlan()};
    cases[0].plan.lightType = WorldObj_Entity;
    cases[1] = {"model leaving the models folder", LumpPlan()};
    cases[1].plan.staticModel = "..\\props\\crate.smdl";
    cases[2] = {"obj model", LumpPlan()};
    cases[2].plan.staticModel = "props\\crate.obj";
    cases[3] = {"affector kind 12", LumpPlan()};
    cases[3].plan.lastAffectorKind = FXAFFECTOR_KIND_COUNT;
    for (const Case& c : cases)
    {
        RunTree dir;
        WriteModel(dir);
        const ToolRun run = WithLump(dir, FXLump(c.plan), "");
        EXPECT_EQ(run.status, 1) << c.what << run.output;
        EXPECT_NE(run.output.find("Failed to load fx system object 'fx'"), std::string::npos)
            << c.what << run.output;
    }
}
