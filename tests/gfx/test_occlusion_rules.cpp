// Occlusion rules over the device's records, on the test window: which frames issue a
// query, which results are read, when an object counts as occluded or is skipped.
#include "DeviceFixture.h"

#include "common/Subsystem.h"

#include <algorithm>

namespace
{
int s_frame = 0;

bool Issued(const std::vector<std::string>& calls)
{
    return std::any_of(calls.begin(), calls.end(),
                       [](const std::string& c) { return c.rfind("BeginQueryARB(", 0) == 0; });
}
} // namespace

class CRenderDeviceOcclusionTest : public DeviceFixture
{
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        s_frame = 0;
        SetFrameCountSource([] { return s_frame; });
        ToFrame(1);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        query = device.CreateOcclusionQuery();
        ASSERT_NE(query, nullptr);
        ASSERT_NE(query->query, 0u);
    }
    void TearDown() override
    {
        device.ReleaseOcclusionQuery(query);
        SetFrameCountSource(nullptr);
        DeviceFixture::TearDown();
    }
    void ToFrame(int frame)
    {
        s_frame = frame;
        device.Tick(0.02f);
    }
    // One scene of the frame: the object drawn inside the query rule as a full-window
    // quad, a single point (one sample) or nothing, then the read-back. True when this
    // frame issued a query.
    enum Shape
    {
        NOTHING,
        POINT,
        QUAD
    };
    bool Scene(Shape shape)
    {
        GLRecorder recorder;
        device.BeginOcclusionQuery(query);
        if (shape == QUAD)
        {
            glBegin(GL_QUADS);
            glVertex2f(-1.0f, -1.0f);
            glVertex2f(1.0f, -1.0f);
            glVertex2f(1.0f, 1.0f);
            glVertex2f(-1.0f, 1.0f);
            glEnd();
        }
        else if (shape == POINT)
        {
            glBegin(GL_POINTS);
            glVertex2f(0.001f, 0.001f);
            glEnd();
        }
        device.EndOcclusionQuery(query);
        device.MarkOcclusionQueriesIssued();
        device.QueryOcclusionTestResults();
        return Issued(recorder.Take());
    }

    OcclusionQuery* query = nullptr;
};

TEST_F(CRenderDeviceOcclusionTest, AVisibleObjectIsQueriedAgainOnTheFifthFrame)
{
    ToFrame(10);
    ASSERT_TRUE(Scene(QUAD));
    EXPECT_GT(query->lastResult, 0u);
    EXPECT_EQ(query->lastVisibleFrame, 10);
    EXPECT_EQ(query->lastQueryFrame, 10);
    EXPECT_EQ(device.GetOcclusionResultsRead(), 1);
    for (int frame = 11; frame <= 14; ++frame)
    {
        ToFrame(frame);
        EXPECT_FALSE(Scene(QUAD)) << frame;
        // Nothing issued, nothing read: the result of frame 10 stands.
        EXPECT_EQ(device.GetOcclusionResultsRead(), 0) << frame;
        EXPECT_EQ(query->lastVisibleFrame, 10);
    }
    ToFrame(15);
    EXPECT_TRUE(Scene(QUAD));
    EXPECT_EQ(query->lastVisibleFrame, 15);
}

TEST_F(CRenderDeviceOcclusionTest, AnOccludedObjectIsQueriedEveryFrame)
{
    ToFrame(10);
    ASSERT_TRUE(Scene(NOTHING));
    EXPECT_EQ(query->lastResult, 0u);
    EXPECT_EQ(query->previousResult, 1u);
    EXPECT_TRUE(device.IsOccluded(query));
    for (int frame = 11; frame <= 13; ++frame)
    {
        ToFrame(frame);
        EXPECT_TRUE(Scene(NOTHING)) << frame;
        EXPECT_EQ(query->lastVisibleFrame, 0);
    }
    // Seen again: visible, and left alone for the next four frames.
    ToFrame(14);
    EXPECT_TRUE(Scene(QUAD));
    EXPECT_FALSE(device.IsOccluded(query));
    ToFrame(15);
    EXPECT_FALSE(Scene(NOTHING));
}

TEST_F(CRenderDeviceOcclusionTest, ARecordNeverQueriedCountsAsVisible)
{
    // New: its made-up result of 1 is below the threshold of 5, yet it is not occluded.
    EXPECT_EQ(query->lastResult, 1u);
    EXPECT_FALSE(device.IsOccluded(query));
    // A point's few samples are below the threshold.
    ToFrame(10);
    ASSERT_TRUE(Scene(POINT));
    EXPECT_GT(query->lastResult, 0u);
    EXPECT_LT(query->lastResult, 5u);
    EXPECT_TRUE(device.IsOccluded(query));
    // A video mode change drops the GL query: never queried again, so visible again.
    Run("set vid_bitdepth 16");
    Run("vid_restart");
    ASSERT_NE(query->query, 0u);
    EXPECT_EQ(query->lastResult, 1u);
    EXPECT_FALSE(device.IsOccluded(query));
    // So are records while occlusion testing was off.
    ToFrame(20);
    ASSERT_TRUE(Scene(POINT));
    EXPECT_TRUE(device.IsOccluded(query));
    Run("set r_occlusiontest 0");
    Run("set r_occlusiontest 1");
    EXPECT_FALSE(device.IsOccluded(query));
}

// A new record is not queried while the frame number is below r_occlusiontestnthframes
// (the engine's first frames); its query was not begun, so nothing is read and it stays
// visible.
TEST_F(CRenderDeviceOcclusionTest, ASkippedQueryIsNotRead)
{
    for (int frame = 0; frame < 5; ++frame)
    {
        ToFrame(frame);
        EXPECT_FALSE(Scene(QUAD)) << frame;
        EXPECT_EQ(device.GetOcclusionResultsRead(), 0) << frame;
        EXPECT_EQ(query->lastResult, 1u) << frame;
        EXPECT_FALSE(device.IsOccluded(query)) << frame;
    }
    ToFrame(5);
    EXPECT_TRUE(Scene(NOTHING));
    EXPECT_EQ(device.GetOcclusionResultsRead(), 1);
    EXPECT_TRUE(device.IsOccluded(query));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Releasing a record deletes the name it was given, whether its query was ever begun or
// not: most of a map's meshes are released by the next load without one.
TEST_F(CRenderDeviceOcclusionTest, ReleasingARecordDeletesItsName)
{
    const auto count = [](const std::vector<std::string>& calls, const char* name)
    {
        return std::count_if(calls.begin(), calls.end(),
                             [name](const std::string& c) { return c.rfind(name, 0) == 0; });
    };
    GLRecorder gl;
    std::vector<OcclusionQuery*> records;
    for (int i = 0; i < 300; ++i)
        records.push_back(device.CreateOcclusionQuery());
    ToFrame(10);
    device.BeginOcclusionQuery(records[0]);
    device.EndOcclusionQuery(records[0]);
    device.MarkOcclusionQueriesIssued();
    device.QueryOcclusionTestResults();
    for (OcclusionQuery* record : records)
        device.ReleaseOcclusionQuery(record);
    const std::vector<std::string> calls = gl.Take();
    EXPECT_EQ(count(calls, "GenQueriesARB("), 300);
    EXPECT_EQ(count(calls, "DeleteQueriesARB("), 300);
    EXPECT_EQ(device.GetOcclusionQueryCount(), 1u); // the fixture's own
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(CRenderDeviceOcclusionTest, OnlyQueriesOfTheMarkedFrameAreRead)
{
    ToFrame(10);
    device.BeginOcclusionQuery(query);
    device.EndOcclusionQuery(query);
    ASSERT_EQ(query->lastQueryFrame, 10);
    ToFrame(11);
    device.MarkOcclusionQueriesIssued();
    device.QueryOcclusionTestResults();
    EXPECT_EQ(device.GetOcclusionResultsRead(), 0);
    EXPECT_EQ(query->lastResult, 1u);
    // Without the mark nothing is read at all.
    ToFrame(12);
    device.BeginOcclusionQuery(query);
    device.EndOcclusionQuery(query);
    device.QueryOcclusionTestResults();
    EXPECT_FALSE(device.AreOcclusionQueriesIssued());
    EXPECT_EQ(query->lastResult, 1u);
}

TEST_F(CRenderDeviceOcclusionTest, OcclusionTestingOffIssuesNothingAndHidesNothing)
{
    ToFrame(10);
    ASSERT_TRUE(Scene(NOTHING));
    ASSERT_TRUE(device.IsOccluded(query));
    device.GetFrameSettings().occlusionCulling = false;
    EXPECT_FALSE(device.IsOccluded(query));
    device.GetFrameSettings().occlusionCulling = true;
    Run("set r_occlusiontest 0");
    EXPECT_EQ(query->query, 0u);
    EXPECT_FALSE(device.IsOccluded(query));
    ToFrame(11);
    EXPECT_FALSE(Scene(NOTHING));
}

TEST_F(CRenderDeviceOcclusionTest, OccludedObjectsAreSkippedForTheSkipFrames)
{
    // With r_occludedskipframes 0 an occluded object is never skipped.
    ToFrame(10);
    ASSERT_TRUE(Scene(NOTHING));
    EXPECT_FALSE(device.IsWithinOccludedSkipFrames(query));
    EXPECT_FALSE(device.IsOcclusionSkipped(query));

    Run("set r_occludedskipframes 2");
    const struct
    {
        int frame;
        bool skipped;
    } cases[] = {{10, true}, {11, true}, {12, true}, {13, false}};
    for (const auto& c : cases)
    {
        ToFrame(c.frame);
        EXPECT_EQ(device.IsWithinOccludedSkipFrames(query), c.skipped) << c.frame;
        EXPECT_EQ(device.IsOcclusionSkipped(query), c.skipped) << c.frame;
    }
    // Billboards and fluids are skipped only while queries are allowed.
    ToFrame(11);
    device.GetFrameSettings().occlusionQueries = false;
    EXPECT_FALSE(device.IsOcclusionSkipped(query));
    device.GetFrameSettings().occlusionQueries = true;
    // Seen again by the query of this frame: no longer skipped.
    ASSERT_TRUE(Scene(QUAD));
    EXPECT_FALSE(device.IsOcclusionSkipped(query));
    EXPECT_TRUE(device.IsWithinOccludedSkipFrames(query));
}
