// Advanced water without a window: the record and the property rules, the update schedule
// as a table of counted passes (detail levels, frequencies with alternation, the distance
// and visible-fraction cut-offs), the mirrored camera and the projective texture matrix.
#include "SystemMemoryDevice.h"

#include "common/Camera.h"
#include "common/StoreBuffer.h"
#include "common/VarSystem.h"
#include "world/AdvancedWater.h"
#include "world/ObjectProperties.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Tests the water's update decisions and its camera maths by setting its fields directly and, for
// the schedule, replacing the two drawing passes with ones that write a letter. CountedWater::Run
// numbers the frames and calls Render, and the resulting string is compared with a table row. Var
// stands behind the water's variable pointers, so each row picks its own settings. Where a test
// uses a SystemMemoryDevice, it is declared before the water so that it outlives the water's
// buffers.
const char* const FLUID = "Fluid Effect";

// The passes the schedule asks for, frame by frame: "R" refraction, "L" reflection, "."
// none; frames joined by "|".
class CountedWater : public CAdvancedWater
{
public:
    // The base pass is not called, so nothing is drawn. Letters are added in call order, so "RL"
    // also shows that refraction came before reflection.
    void UpdateRefraction() override { frameLog += "R"; }
    void UpdateReflection() override { frameLog += "L"; }
    // Frames count from 0 on each call, and the number is put in lastUpdateFrame before Render.
    // Each frame adds at least ".", so the log is empty only before the first one and the
    // separator falls between frames: "RL|.|R" is three frames.
    std::string Run(int frames)
    {
        std::string log;
        for (int frame = 0; frame < frames; ++frame)
        {
            frameLog.clear();
            lastUpdateFrame = frame;
            Render();
            log += (log.empty() ? "" : "|") + (frameLog.empty() ? std::string(".") : frameLog);
        }
        return log;
    }
    std::string frameLog;
};

// A renderer variable as the variable system holds it.
struct Var
{
    // The CVar points into this object's own string, so a Var must stay where it was built and
    // outlive the water that reads it; a copy would still point at the first one's text.
    explicit Var(const char* text) : value(text) { var.value = value.data(); }
    std::string value;
    CVar var;
};
} // namespace

TEST(CAdvancedWater, DefaultsAndRecordFollowTheFluidRecord)
{
    // The inner block destroys the waters before the pools are checked, so Empty at the end can
    // tell whether their buffers went back.
    SystemMemoryDevice pools;
    {
        CAdvancedWater water;
        EXPECT_EQ(water.kind, FLUID_ADVANCED_WATER);
        EXPECT_EQ(water.vertexPoolKind, VP_STATIC);
        EXPECT_EQ(water.tileCountX, 3);
        EXPECT_FLOAT_EQ(water.boundsMin.y, -25.0f);
        CAdvancedWater2 second;
        EXPECT_EQ(second.kind, FLUID_ADVANCED_WATER2);
        EXPECT_TRUE(second.secondShader);
        EXPECT_FALSE(water.secondShader);

        // The first and the last field of the twelve floats get values of their own, which pins
        // both ends of the block.
        water.refrBaseRenderColor = color4(0.1f, 0.2f, 0.3f, 0.4f);
        water.reflCollectObjsBBoxHeight = 42.0f;
        ASSERT_TRUE(water.CreateMesh());
        CStoreBuffer buffer;
        ASSERT_TRUE(water.Save(&buffer));
        // Twelve floats after the fluid's record, in the record's order.
        float tail[12];
        // Twelve floats of 4 bytes are 48. Counting back from the end keeps the check independent
        // of the length of the fluid's part.
        std::memcpy(tail, buffer.GetData() + buffer.GetLength() - 48, sizeof(tail));
        // Entries 0 to 3 and 11 are the values set above. The others were left alone and are
        // defaults, such as the cull distance scales 0.5 and 0.8.
        const float want[12] = {0.1f, 0.2f, 0.3f, 0.4f, 0.4f, 0.4f,
                                0.4f, 1.0f, 0.5f, 0.8f, 2.0f, 42.0f};
        for (int i = 0; i < 12; ++i)
            EXPECT_FLOAT_EQ(tail[i], want[i]) << i;
        // Loading into the second class shows that both share one record layout.
        CAdvancedWater2 again;
        ASSERT_TRUE(again.Load(&buffer));
        // Nothing left over means Load read exactly as many bytes as Save wrote.
        EXPECT_EQ(buffer.GetRemaining(), 0);
        EXPECT_FLOAT_EQ(again.refrBaseRenderColor.g, 0.2f);
        EXPECT_FLOAT_EQ(again.reflCollectObjsBBoxHeight, 42.0f);
        // Three tiles along a side need four vertices, so the grid has 4 * 4 = 16. The test never
        // calls CreateMesh on this object.
        EXPECT_EQ(again.GetVertexCount(), 16);
    }
    EXPECT_TRUE(pools.Empty());
}

TEST(CAdvancedWater, PropertiesIgnoreValuesNotAboveZeroAndClampTheFraction)
{
    SystemMemoryDevice pools;
    CAdvancedWater water;
    CObjectProperties list;
    water.GetProperties(&list);
    struct Case
    {
        const char* name;
        float value;
        float want;
        // A pointer to member, so that one loop can check a different field in each row.
        float CAdvancedWater::*field;
    };
    // The rows share one water and one list, so their order matters: an ignored value must leave
    // what was there before. UpdateIgnoreMinDist gets 0 first and keeps its 800, then takes 500;
    // the other way round the 0 row would find 500. The visible fraction is different, because it
    // is clamped to 0..1 rather than ignored: 3 becomes 1 and -1 becomes 0.
    const Case cases[] = {
        {"RefrCullDistScale", -1.0f, 0.5f, &CAdvancedWater::refrCullDistScale},
        {"RefrCullDistScale", 0.0f, 0.5f, &CAdvancedWater::refrCullDistScale},
        {"RefrCullDistScale", 0.25f, 0.25f, &CAdvancedWater::refrCullDistScale},
        {"ReflCullDistScale", -2.0f, 0.8f, &CAdvancedWater::reflCullDistScale},
        {"ReflCollectObjsBBoxScale", 3.0f, 3.0f, &CAdvancedWater::reflCollectObjsBBoxScale},
        {"ReflCollectObjsBBoxHeight", 0.0f, 100.0f, &CAdvancedWater::reflCollectObjsBBoxHeight},
        {"UpdateFreqDecreaseMinDist", -5.0f, 100.0f, &CAdvancedWater::updateFreqDecreaseMinDist},
        {"UpdateFreqDecreaseStepSize", 7.0f, 7.0f, &CAdvancedWater::updateFreqDecreaseStepSize},
        {"UpdateIgnoreMinDist", 0.0f, 800.0f, &CAdvancedWater::updateIgnoreMinDist},
        {"UpdateIgnoreMinDist", 500.0f, 500.0f, &CAdvancedWater::updateIgnoreMinDist},
        {"UpdateVisFragThresholdPct", 3.0f, 1.0f, &CAdvancedWater::updateVisFragThresholdPct},
        {"UpdateVisFragThresholdPct", -1.0f, 0.0f, &CAdvancedWater::updateVisFragThresholdPct},
        {"UpdateVisFragThresholdPct", 0.2f, 0.2f, &CAdvancedWater::updateVisFragThresholdPct},
    };
    for (const Case& c : cases)
    {
        // Stops on a name that GetProperties did not publish, before a value is set under it.
        ASSERT_TRUE(list.IsValid(FLUID, c.name)) << c.name;
        list.SetValF(FLUID, c.name, c.value);
        water.SetProperties(&list, false);
        EXPECT_FLOAT_EQ(water.*c.field, c.want) << c.name << " " << c.value;
    }
    // A colour component of 0 is accepted, unlike a distance or scale of 0.
    list.SetValColor(FLUID, "ReflBaseRenderColor", color4(0, 0, 1, 1));
    water.SetProperties(&list, false);
    EXPECT_FLOAT_EQ(water.reflBaseRenderColor.b, 1.0f);
    EXPECT_FLOAT_EQ(water.reflBaseRenderColor.r, 0.0f);
}

TEST(CAdvancedWater, ScheduleRendersTheTexturesAsDetailAndFrequencyAsk)
{
    SystemMemoryDevice pools;
    struct Case
    {
        const char* detail;
        const char* freq;
        std::string passes;
    };
    // Each row covers frames 0 to 6. At detail 1 refraction comes once per period, so frequency 3
    // gives frames 0, 3 and 6. From detail 2 on both textures are kept, and with a frequency above
    // 1 they take turns; the half period rounds up, so 3 and 4 both give a step of 2, while 2
    // gives a step of 1. Frequency 0 acts like 1.
    const Case cases[] = {
        {"0", "1", ".|.|.|.|.|.|."},
        {"1", "1", "R|R|R|R|R|R|R"},
        {"1", "3", "R|.|.|R|.|.|R"},
        {"1", "4", "R|.|.|.|R|.|."},
        {"2", "1", "RL|RL|RL|RL|RL|RL|RL"},
        {"2", "0", "RL|RL|RL|RL|RL|RL|RL"},
        // After the first frame the two alternate at half the period.
        {"2", "4", "RL|.|R|.|L|.|R"},
        {"2", "3", "RL|.|R|.|L|.|R"},
        {"3", "2", "RL|R|L|R|L|R|L"},
    };
    for (const Case& c : cases)
    {
        // A new water for each row starts with no textures rendered. No camera or occlusion query
        // is set here, so the rows show detail and frequency alone.
        Var detail(c.detail), freq(c.freq), occlusion("1");
        CountedWater water;
        water.waterDetails = &detail.var;
        water.updateFrequency = &freq.var;
        water.occlusionTest = &occlusion.var;
        EXPECT_EQ(water.Run(7), c.passes) << "detail " << c.detail << " freq " << c.freq;
    }
}

TEST(CAdvancedWater, ScheduleSetsTheUpdatedFlagsTheSurfaceCapturesBy)
{
    SystemMemoryDevice pools;
    CountedWater water;
    EXPECT_TRUE(water.refractionUpdated && water.reflectionUpdated);
    // Detail 0 renders nothing and clears both.
    water.Schedule(0, 1, 0);
    EXPECT_FALSE(water.refractionUpdated || water.reflectionUpdated);
    // With nothing rendered the frame of the last update stays at -1, so the next call, also for
    // frame 0, still renders.
    EXPECT_EQ(water.lastUpdateFrameOfTextures, -1);

    // Refraction only: the reflection flag keeps whatever it had.
    water.reflectionUpdated = 1;
    // Frame 0 renders refraction with a period of 3; frame 1 below falls inside that period and
    // clears only the refraction flag.
    water.Schedule(1, 3, 0);
    EXPECT_TRUE(water.refractionUpdated && water.reflectionUpdated);
    water.Schedule(1, 3, 1);
    EXPECT_FALSE(water.refractionUpdated);
    EXPECT_TRUE(water.reflectionUpdated);

    CountedWater alternating;
    // These are the first frames of the "2", "4" row above, seen through the flags. Alternation
    // changes only on a frame that renders a single texture: it is 1 after refraction alone
    // (frames 2 and 6) and 0 after reflection alone (frame 4). Frame 5 is left out, and frame 6 is
    // still due because it is two frames after 4.
    const struct
    {
        int frame;
        bool refraction, reflection;
        int alternation;
    } steps[] = {{0, true, true, 0},   {1, false, false, 0}, {2, true, false, 1},
                 {3, false, false, 1}, {4, false, true, 0},  {6, true, false, 1}};
    for (const auto& s : steps)
    {
        alternating.Schedule(2, 4, s.frame);
        EXPECT_EQ(bool(alternating.refractionUpdated), s.refraction) << s.frame;
        EXPECT_EQ(bool(alternating.reflectionUpdated), s.reflection) << s.frame;
        EXPECT_EQ(alternating.alternation, s.alternation) << s.frame;
    }
    EXPECT_EQ(CAdvancedWater::TechniqueName(0), std::string("water_low"));
    EXPECT_EQ(CAdvancedWater::TechniqueName(1), std::string("water_medium"));
    EXPECT_EQ(CAdvancedWater::TechniqueName(2), std::string("water_high"));
    // Levels above 2 use the highest technique.
    EXPECT_EQ(CAdvancedWater::TechniqueName(5), std::string("water_high"));
}

TEST(CAdvancedWater, FarOrHiddenWaterRendersOnceAndKeepsItsTextures)
{
    SystemMemoryDevice pools;
    // The water's box reaches (50, 0, 50); the eye is 900 from that corner, 850 above.
    const float across = std::sqrt(900.0f * 900.0f - 850.0f * 850.0f);
    struct Case
    {
        const char* what;
        vector3 eye;
        const char* occlusionTest;
        float visible; // fraction of the 640 x 480 window the last query saw
        std::string passes;
    };
    // The first frame renders both textures in every row, so even water that is cut off has
    // something to show. Distance alone does not stop the updates: the eye at (2000, 0, 2000) is
    // about 2758 from the nearest corner and still gets all three frames. The fraction must be
    // below the threshold to stop them, since the row exactly at it goes on. With the occlusion
    // test off, a result of 0 is ignored.
    const Case cases[] = {
        {"near", vector3(0, 100, 0), "1", 1.0f, "RL|RL|RL"},
        {"900 from the corner, 850 above", vector3(50 + across, 850, 50), "1", 1.0f, "RL|.|."},
        {"799 above", vector3(0, 799, 0), "1", 1.0f, "RL|RL|RL"},
        {"2000 away at the surface's height", vector3(2000, 0, 2000), "1", 1.0f, "RL|RL|RL"},
        {"below the fraction", vector3(0, 100, 0), "1", 0.005f, "RL|.|."},
        {"at the fraction", vector3(0, 100, 0), "1", 0.01f, "RL|RL|RL"},
        {"not occlusion tested", vector3(0, 100, 0), "0", 0.0f, "RL|RL|RL"},
    };
    for (const Case& c : cases)
    {
        Var detail("2"), freq("1"), occlusion(c.occlusionTest);
        CountedWater water;
        water.waterDetails = &detail.var;
        water.updateFrequency = &freq.var;
        water.occlusionTest = &occlusion.var;
        OcclusionQuery query;
        // Turns the fraction into a pixel count: 0.005 gives 1536 and 0.01 gives 3072. Rounding
        // matters because 0.01f is slightly below 0.01 and truncation could give 3071, which is
        // under the threshold.
        query.lastResult = uint32_t(std::lround(c.visible * 640 * 480));
        water.occlusionQuery = &query;
        CCamera camera("test");
        // The eye point includes the camera's offset.
        camera.SetPosition(c.eye - vector3(0, 2, 0));
        camera.SetPositionOffset(vector3(0, 2, 0));
        water.sceneCamera = &camera;
        EXPECT_EQ(water.Run(3), c.passes) << c.what;
        // The query is a local declared after the water and is destroyed first, so the water must
        // let go of it before its own destructor runs.
        water.occlusionQuery = nullptr;
    }
    // Detail 1 keeps its refraction the same way.
    Var detail("1"), freq("1");
    CountedWater water;
    water.waterDetails = &detail.var;
    water.updateFrequency = &freq.var;
    CCamera camera("test");
    camera.SetPosition(vector3(0, 900, 0));
    water.sceneCamera = &camera;
    EXPECT_EQ(water.Run(3), "R|.|.");
}

TEST(CAdvancedWater, MirrorCameraReflectsTheEyeAndTheViewInTheSurface)
{
    CAdvancedWater water;
    water.SetPosition(vector3(5, 2, -3));
    CCamera source("source"), target("mirrored");
    source.SetPosition(vector3(7, 10, 4));
    source.SetPositionOffset(vector3(0, 2, 0));
    quaternion q;
    q.SetRotateXYZ(-30.0f * 0.017453292f, 40.0f * 0.017453292f, 0.0f);
    source.SetOrientation(q);
    // The eye is at 10 + 2 = 12 and the surface at 2, so the mirrored eye is at 2 * 2 - 12 = -8.
    // Leaving out the offset would give -6. Only the height of the water counts; its x and z leave
    // the result unchanged.
    water.MirrorCamera(&source, &target);
    EXPECT_NEAR(target.GetPosition().x, 7.0f, 1e-5f);
    EXPECT_NEAR(target.GetPosition().y, -8.0f, 1e-5f);
    EXPECT_NEAR(target.GetPosition().z, 4.0f, 1e-5f);
    // Mirroring in a level surface flips the y of the view direction and keeps x and z.
    const vector3 d = source.GetDirection(), m = target.GetDirection();
    EXPECT_NEAR(m.x, d.x, 1e-4f);
    EXPECT_NEAR(m.y, -d.y, 1e-4f);
    EXPECT_NEAR(m.z, d.z, 1e-4f);

    // The reflection update keeps the mirrored camera's view: it takes the mirrored eye
    // to the origin.
    water.sceneCamera = &source;
    // A plain CAdvancedWater, so this runs the real pass and not the logging one. It takes the
    // camera to mirror from sceneCamera, which has to be set first.
    water.UpdateReflection();
    const vector3 origin = water.mirroredView.TransformPoint(vector3(7, -8, 4));
    EXPECT_NEAR(origin.len(), 0.0f, 1e-3f);
}

TEST(CAdvancedWater, ProjectiveTextureMatrixMapsTheViewOntoTheTexture)
{
    CCamera camera("test");
    camera.SetPosition(vector3(0, 10, 0));
    camera.SetDirection(vector3(0, 0, -1));
    // Takes a world point through view and projection, then moves the -1..1 range of the view to
    // the 0..1 range of a texture.
    const matrix4 m = CAdvancedWater::ProjectiveTextureMatrix(camera.GetProjectionMatrix(),
                                                              camera.GetViewMatrix());
    // Multiplies by rows with the translation in the fourth column, then divides by the fourth
    // component, as a projective texture lookup does. Without the division the result would grow
    // with depth.
    auto project = [&](const vector3& p)
    {
        float v[4];
        for (int r = 0; r < 4; ++r)
            v[r] = m.m[r][0] * p.x + m.m[r][1] * p.y + m.m[r][2] * p.z + m.m[r][3];
        return vector3(v[0] / v[3], v[1] / v[3], 0);
    };
    // Straight ahead: the texture's centre.
    const vector3 centre = project(vector3(0, 10, -50));
    EXPECT_NEAR(centre.x, 0.5f, 1e-5f);
    EXPECT_NEAR(centre.y, 0.5f, 1e-5f);
    // On the top edge of the view (half the 45 degree field above the axis): t = 1.
    const float up = 50.0f * std::tan(22.5f * 0.017453292f);
    // Here up is 50 * 0.4142 = 20.7, which projects to 1 on the vertical axis, and 0.5 * 1 + 0.5 =
    // 1.
    const vector3 top = project(vector3(0, 10 + up, -50));
    EXPECT_NEAR(top.x, 0.5f, 1e-4f);
    EXPECT_NEAR(top.y, 1.0f, 1e-4f);
    // Right of the axis lands right of the centre.
    EXPECT_GT(project(vector3(5, 10, -50)).x, 0.5f);
}
