#include "RecordBytes.h"

#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "TempDir.h"
#include "world/Path.h"
#include "world/World.h"

#include <gtest/gtest.h>

TEST(CPath, BoundsGrowFromFiveEachWay)
{
    CPath path;
    EXPECT_EQ(path.boundsMin, vector3(-5, -5, -5));
    EXPECT_EQ(path.boundsMax, vector3(5, 5, 5));
    path.AddPoint(0, vector3(20, 0, 0), quaternion());
    EXPECT_EQ(path.boundsMax, vector3(20, 5, 5));
    EXPECT_EQ(path.boundsMin, vector3(-5, -5, -5));
}

TEST(CPath, PointEditing)
{
    CPath path;
    path.AddPoint(0, vector3(1, 0, 0), quaternion());
    path.AddPoint(1, vector3(2, 0, 0), quaternion(0, 1, 0, 0));
    path.AddPoint(3, vector3(3, 0, 0), quaternion());
    path.DeletePoint(0);
    ASSERT_EQ(path.GetPointCount(), 2);
    float time = -1.0f;
    vector3 p;
    quaternion q;
    ASSERT_TRUE(path.GetPoint(0, time, p, q));
    EXPECT_EQ(time, 0.0f);
    EXPECT_EQ(p, vector3(2, 0, 0));
    EXPECT_EQ(q, quaternion(0, 1, 0, 0));
    EXPECT_EQ(path.rotIpol.keys[0].time, 0.0f);

    // Indices outside the way points change nothing and read zeros.
    EXPECT_FALSE(path.SetPoint(2, 9, vector3(9, 9, 9), quaternion()));
    EXPECT_FALSE(path.SetPoint(-1, 9, vector3(9, 9, 9), quaternion()));
    EXPECT_FALSE(path.GetPoint(5, time, p, q));
    EXPECT_EQ(p, vector3(0, 0, 0));
    EXPECT_EQ(path.GetPointCount(), 2);
    path.DeletePoint(7);
    EXPECT_EQ(path.GetPointCount(), 2);

    path.SetTimeScale(3.0f);
    path.SetTimeScale(0.0f);
    EXPECT_EQ(path.posIpol.timeScale, 3.0f);
    EXPECT_EQ(path.rotIpol.timeScale, 3.0f);
    path.SetTimeOffset(1.5f);
    EXPECT_EQ(path.posIpol.timeOffset, 0.0f);
    // Keys at 0 and 3, scaled to 0 and 9.
    EXPECT_NEAR(path.GetPosition(1.0f).x, 2.0f + 1.0f / 9.0f, 1e-4f);
}

TEST(CPath, RecordRoundTripAndBadCounts)
{
    CPath path;
    path.id = 4;
    path.AddPoint(0, vector3(1, 2, 3), quaternion());
    path.AddPoint(2, vector3(4, 5, 6), quaternion(0, 0, 1, 0));
    path.SetRepType(REPTYPE_PINGPONG);
    CStoreBuffer buffer;
    ASSERT_TRUE(path.Save(&buffer));
    std::string record = Contents(buffer);
    ASSERT_EQ(record.size(), 108u + 16u + 2u * 32u);
    EXPECT_EQ(IntAt(record, 108), IPOL_LINEAR);
    EXPECT_EQ(IntAt(record, 112), IPOL_QUATERNION);
    EXPECT_EQ(IntAt(record, 116), REPTYPE_PINGPONG);
    EXPECT_EQ(IntAt(record, 120), 2);

    CPath loaded;
    ASSERT_TRUE(loaded.Load(&buffer));
    EXPECT_EQ(loaded.posIpol.numKeys, 2);
    EXPECT_EQ(loaded.rotIpol.numKeys, 2);
    EXPECT_EQ(loaded.posIpol.keys[1].components, 3);
    EXPECT_EQ(loaded.rotIpol.keys[1].components, 4);
    EXPECT_EQ(loaded.rotIpol.repType, REPTYPE_PINGPONG);
    EXPECT_EQ(loaded.boundsMax, vector3(5, 5, 6));
    CStoreBuffer again;
    ASSERT_TRUE(loaded.Save(&again));
    EXPECT_EQ(Contents(again), record);

    for (size_t cut = 0; cut < record.size(); ++cut)
    {
        Fill(buffer, record.substr(0, cut));
        CPath p;
        EXPECT_FALSE(p.Load(&buffer)) << cut;
    }
    for (int32_t count : {-1, 3, 0x7FFFFFFF})
    {
        std::string bad = record;
        bad.replace(120, 4, Bytes().Int(count).data);
        Fill(buffer, bad);
        CPath p;
        EXPECT_FALSE(p.Load(&buffer)) << count;
    }
}

TEST(CPath, ObjectFileKeepsThePathsPlace)
{
    CoreSystems core;
    CaptureConsole console;
    TempDir dir;
    dir.MakeDir("paths");
    core.varSystem.CreateVar("objectsdir", (dir.EnginePath() + "\\").c_str(), 0, nullptr);
    CWorld world;
    CPath* saved = world.CreatePath("flight", true);
    saved->AddPoint(0, vector3(0, 0, 0), quaternion());
    saved->AddPoint(1, vector3(0, 9, 0), quaternion());
    ASSERT_TRUE(saved->SaveFile("paths\\flight"));
    std::string file = dir.ReadFile("paths/flight.path");
    EXPECT_EQ(file.substr(0, 7), std::string("flight\0", 7));
    EXPECT_FALSE(dir.Exists("paths/flight.path.tmp"));

    CPath* target = world.CreatePath("other", true);
    target->SetPosition(vector3(50, 0, 0));
    ASSERT_TRUE(target->LoadFile("paths\\flight"));
    EXPECT_EQ(target->id, 2);
    EXPECT_EQ(target->GetPosition(), vector3(50, 0, 0));
    EXPECT_EQ(target->GetPointCount(), 2);

    EXPECT_FALSE(target->LoadFile("..\\outside"));
    EXPECT_FALSE(target->SaveFile("\\tmp\\abs"));
    EXPECT_NE(console.text.find("refused"), std::string::npos);
    EXPECT_FALSE(target->LoadFile("missing"));
    EXPECT_NE(console.text.find("Failed to load path"), std::string::npos);
}

TEST(CWorld, PathsByNameIdAndIndex)
{
    CWorld world;
    world.idCounter = 9;
    char name[CWorld::NAME_SIZE];
    world.MakePathName(name);
    EXPECT_STREQ(name, "path9");
    CPath* a = world.CreatePath(name, true);
    CPath* b = world.CreatePath("b", false);
    CPath* c = world.CreatePath("c", true);
    EXPECT_EQ(a->id, 10);
    EXPECT_EQ(b->id, 0);
    EXPECT_EQ(c->id, 11);
    EXPECT_EQ(world.FindPath("PATH9"), a);
    EXPECT_EQ(world.FindPathByID(11), c);
    EXPECT_EQ(world.GetPath(3), nullptr);
    EXPECT_TRUE(world.LinkObject(a, false));
    world.DestroyPath(a);
    EXPECT_EQ(world.GetPath(0), c); // the last moves into the freed place
    EXPECT_EQ(world.GetPathCount(), 2);
    world.Clear();
    EXPECT_EQ(world.GetPathCount(), 0);
    EXPECT_EQ(world.idCounter, 0);
}

TEST(CWorld, RelinkIgnoresSmallMoves)
{
    CWorld world;
    CPath* path = world.CreatePath("p", true);
    ASSERT_TRUE(world.LinkObject(path, false));
    path->SetPosition(vector3(4.9f, 0, 0));
    EXPECT_TRUE(world.RelinkObject(path, false));
    EXPECT_EQ(path->lastPlacedPosition, vector3(0, 0, 0));
    path->SetPosition(vector3(5.1f, 0, 0));
    EXPECT_TRUE(world.RelinkObject(path, false));
    EXPECT_EQ(path->lastPlacedPosition, vector3(5.1f, 0, 0));
    CWorldObject other; // a kind this world does not place yet
    EXPECT_FALSE(world.LinkObject(&other, false));
    EXPECT_FALSE(other.linked);
    world.time = 3.0f;
    world.Tick(0.5f);
    EXPECT_EQ(world.GetTime(), 3.5f);
    world.ResetTime();
    EXPECT_EQ(world.GetTime(), 0.0f);
}
