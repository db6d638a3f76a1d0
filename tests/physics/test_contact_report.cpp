#include "PhysicsScene.h"

#include "CaptureConsole.h"
#include "shared/segment.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
struct FatalCall
{
    std::string message;
    std::string source;
    int line;
};
std::vector<FatalCall> g_fatalCalls;

// Records the fatal errors raised while it lives.
class FatalRecorder
{
public:
    FatalRecorder()
    {
        g_fatalCalls.clear();
        SetRequestExitHandler(
            [](const char* message, const char* source, int line) {
                g_fatalCalls.push_back({message, source, line});
            });
    }
    ~FatalRecorder() { SetRequestExitHandler(nullptr); }
    CaptureLog log;
};

// Pairs of the last collision pass by key.
std::map<uint64_t, int> KeyCounts(OdeSystem& system)
{
    std::map<uint64_t, int> counts;
    OdeCollideSubReport& sub = system.GetReport()->GetCollision();
    for (int i = 0; i < sub.GetPairCount(); ++i)
        ++counts[sub.GetPair(i).key];
    return counts;
}
} // namespace

TEST(ContactReport, PairKeysOrderByNumbersAndNeverCollide)
{
    EXPECT_EQ(OdePairKey(3, 7), OdePairKey(7, 3));
    // Sorted as the lower number, then the higher.
    EXPECT_LT(OdePairKey(3, 7), OdePairKey(3, 8));
    EXPECT_LT(OdePairKey(3, 70000), OdePairKey(4, 5));
    // Numbers past 16 bits keep their pairs apart, and a ray is above every object.
    EXPECT_NE(OdePairKey(1, 65536), OdePairKey(1, 0));
    EXPECT_NE(OdePairKey(5, ODE_RAY_NUMBER), OdePairKey(5, 0xFFFF));
    EXPECT_LT(OdePairKey(5, 0x7FFFFFFF), OdePairKey(5, ODE_RAY_NUMBER));
}

TEST(ContactReport, ObjectsNumberedPast65535KeepTheirPairs)
{
    PhysicsScene scene;
    COdeCollideObject* first = scene.AddSphere(vector3(0, 0, 0), 1.0f);
    COdeCollideObject* second = scene.AddSphere(vector3(1, 0, 0), 1.0f);
    while (scene.system.GetObjectCounter() < 65537)
        scene.system.DestroyCollideObject(scene.system.CreateCollideObject(ODE_COLLIDE_BOX));
    // Number 65537: its low 16 bits equal the second sphere's number.
    COdeCollideObject* late = scene.AddSphere(vector3(-1, 0, 0), 1.0f);
    ASSERT_EQ(late->GetNumber(), 65537);
    ASSERT_EQ(late->GetNumber() & 0xFFFF, second->GetNumber());

    scene.system.EndStep();
    std::map<uint64_t, int> keys = KeyCounts(scene.system);
    EXPECT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[OdePairKey(first->GetNumber(), second->GetNumber())], 1);
    EXPECT_EQ(keys[OdePairKey(first->GetNumber(), late->GetNumber())], 1);
    EXPECT_EQ(keys[OdePairKey(second->GetNumber(), late->GetNumber())], 1);
}

TEST(ContactReport, PairMetAgainThroughASelfCollidingSpaceIsStoredOnce)
{
    PhysicsScene scene;
    COdeCollideSpace* group = scene.system.CreateCollideSpace(ODE_SPACE_SIMPLE);
    group->SetCategoryBits(0x20);
    COdeCollideObject* a = scene.system.CreateCollideObject(ODE_COLLIDE_SPHERE);
    COdeCollideObject* b = scene.system.CreateCollideObject(ODE_COLLIDE_SPHERE);
    for (COdeCollideObject* object : {a, b})
    {
        scene.objects.push_back(object);
        group->Add(object);
        object->SetCategoryBits(0x1);
        object->SetCollideBits(0x3);
        static_cast<COdeCollideSphere*>(object)->SetRadius(1.0f);
    }
    a->SetPosition(vector3(0, 0, 0));
    b->SetPosition(vector3(0.5f, 0, 0));
    // Two partners outside the group: each meeting collides the group with itself.
    COdeCollideObject* c = scene.AddSphere(vector3(1.2f, 0, 0), 0.5f);
    COdeCollideObject* d = scene.AddSphere(vector3(-0.8f, 0, 0), 0.5f);

    scene.system.EndStep();
    std::map<uint64_t, int> keys = KeyCounts(scene.system);
    EXPECT_EQ(keys[OdePairKey(a->GetNumber(), b->GetNumber())], 1);
    for (const auto& entry : keys)
        EXPECT_EQ(entry.second, 1) << entry.first;
    // Each object's contact count is the contacts of its pairs, counted once.
    OdeCollideSubReport& sub = scene.system.GetReport()->GetCollision();
    std::map<COdeCollideObject*, int> counted;
    int total = 0;
    for (int i = 0; i < sub.GetPairCount(); ++i)
    {
        const OdeCollidePair& pair = sub.GetPair(i);
        const int n = pair.lastContact - pair.firstContact + 1;
        counted[pair.object1] += n;
        counted[pair.object2] += n;
        total += n;
    }
    EXPECT_EQ(total, sub.GetContactCount());
    for (COdeCollideObject* object : {a, b, c, d})
        EXPECT_EQ(object->GetContactCount(), counted[object]);
    scene.system.DestroyCollideSpace(group);
}

TEST(ContactReport, FilterSkipsDisabledEntitiesAndWorldMeshesThatIgnoreThem)
{
    PhysicsScene scene;
    TestOwner entityOwner;
    TestOwner worldOwner;
    COdeCollideObject* entity = scene.AddSphere(vector3(0, 0, 0), 1.0f);
    entity->SetOwner(&entityOwner);
    COdeCollideObject* world = scene.Add(ODE_COLLIDE_BOX, 0x2, 0x0);
    world->SetOwner(&worldOwner);
    world->SetPosition(vector3(0, -1, 0));

    struct Case
    {
        bool entityEnabled;
        bool worldWithEntities;
        int pairs;
    };
    for (const Case& c : {Case{true, true, 1}, Case{false, true, 0}, Case{true, false, 0}})
    {
        entityOwner.enabled = c.entityEnabled;
        worldOwner.withEntities = c.worldWithEntities;
        scene.system.EndStep();
        EXPECT_EQ(scene.system.GetReport()->CollideAll(nullptr), c.pairs)
            << c.entityEnabled << c.worldWithEntities;
    }
}

TEST(ContactReport, HandsOutAtMost192PairsWithTheLowestKeys)
{
    PhysicsScene scene;
    for (int i = 0; i < 300; ++i)
    {
        scene.AddSphere(vector3(i * 10.0f, 0, 0), 1.0f);
        scene.AddSphere(vector3(i * 10.0f + 1.0f, 0, 0), 1.0f);
    }
    scene.system.EndStep();
    EXPECT_EQ(scene.system.GetReport()->GetCollision().GetPairCount(), 300);
    OdeCollidePair** pairs = nullptr;
    ASSERT_EQ(scene.system.GetReport()->CollideAll(&pairs), OdeCollideSubReport::MAX_OUTPUT_PAIRS);
    for (int i = 0; i < OdeCollideSubReport::MAX_OUTPUT_PAIRS; ++i)
    {
        EXPECT_EQ(pairs[i]->key, OdePairKey(2 * i, 2 * i + 1)) << i;
        EXPECT_EQ(pairs[i]->report, &scene.system.GetReport()->GetCollision());
    }
}

TEST(ContactReport, FullContactTableRaisesTheFatalErrorOnceAndStoresNoMore)
{
    FatalRecorder fatal;
    PhysicsScene scene;
    // Boxes on top of each other: thousands of contacts in one pass.
    for (int i = 0; i < 70; ++i)
        scene.Add(ODE_COLLIDE_BOX)->SetPosition(vector3(i * 0.01f, 0, 0));
    scene.system.EndStep();
    OdeCollideSubReport& sub = scene.system.GetReport()->GetCollision();
    EXPECT_EQ(sub.GetContactCount(), OdeCollideSubReport::MAX_CONTACTS);
    EXPECT_TRUE(sub.IsFull());
    ASSERT_EQ(g_fatalCalls.size(), 1u);
    EXPECT_EQ(g_fatalCalls[0].message, "Fatal Error");
    EXPECT_EQ(g_fatalCalls[0].source, "..\\physics\\OdeCollideReport");
    EXPECT_EQ(g_fatalCalls[0].line, 211);
    for (int i = 0; i < sub.GetPairCount(); ++i)
    {
        EXPECT_GE(sub.GetPair(i).firstContact, 0);
        EXPECT_LT(sub.GetPair(i).lastContact, OdeCollideSubReport::MAX_CONTACTS);
    }
    // The next pass starts empty and reports again.
    scene.system.EndStep();
    EXPECT_EQ(sub.GetContactCount(), OdeCollideSubReport::MAX_CONTACTS);
    EXPECT_EQ(g_fatalCalls.size(), 2u);
}

TEST(ContactReport, RayFindsTheNearestHitAndHonoursItsCategoryMask)
{
    PhysicsScene scene;
    COdeCollideObject* far = scene.AddSphere(vector3(10, 0, 0), 1.0f);
    COdeCollideObject* near = scene.AddSphere(vector3(3, 0, 0), 1.0f);
    COdeCollideObject* middle = scene.AddSphere(vector3(6, 0, 0), 1.0f);
    COdeCollideObject* wall = scene.Add(ODE_COLLIDE_BOX, 0x2, 0x0);
    wall->SetPosition(vector3(1.5f, 0, 0));
    wall->SetOwner(nullptr);
    static_cast<COdeCollideBox*>(wall)->SetLengths(0.2f, 4, 4);

    // Touching spheres keep their collision pair through the casts.
    scene.AddSphere(vector3(0, 50, 0), 1.0f);
    scene.AddSphere(vector3(1, 50, 0), 1.0f);
    scene.system.EndStep();
    ASSERT_EQ(scene.system.GetReport()->CollideAll(nullptr), 1);

    COdeCollideSpace* root = scene.system.GetRootSpace();
    CSegment segment(vector3(0, 0, 0), vector3(20, 0, 0));
    OdeCollidePair** hits = nullptr;
    ASSERT_EQ(root->RayCast(segment, ODE_RAY_NEAREST, &hits), 1);
    EXPECT_EQ(hits[0]->object1, near);
    EXPECT_EQ(hits[0]->object2, near);
    EXPECT_EQ(hits[0]->key, OdePairKey(near->GetNumber(), ODE_RAY_NUMBER));
    const CCollideContact& hit = hits[0]->report->GetContact(hits[0]->firstContact);
    EXPECT_NEAR(hit.contact.x, 2.0f, 1e-4f);
    // A ray's contacts count for the object hit, until the next collision pass.
    EXPECT_EQ(near->GetContactCount(), 1);
    ASSERT_EQ(root->RayCast(segment, ODE_RAY_ALL, &hits), 3);
    // Every hit, in key order (the objects' numbers), whatever order the space met them in.
    EXPECT_EQ(hits[0]->object1, far);
    EXPECT_EQ(hits[1]->object1, near);
    EXPECT_EQ(hits[2]->object1, middle);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(hits[i]->report->GetContact(hits[i]->firstContact).contact.x,
                  hits[i]->object1 == far    ? 9.0f
                  : hits[i]->object1 == near ? 2.0f
                                             : 5.0f);

    // The world is off for rays until the mask says otherwise.
    scene.system.GetReport()->rayCategory |= 0x2;
    ASSERT_EQ(root->RayCast(segment, ODE_RAY_NEAREST, &hits), 1);
    EXPECT_EQ(hits[0]->object1, wall);

    // Short of every object, and empty: no hit.
    EXPECT_EQ(root->RayCast(CSegment(vector3(0, 0, 0), vector3(0, 0, 5)), ODE_RAY_NEAREST, &hits),
              0);
    EXPECT_EQ(hits, nullptr);
    EXPECT_EQ(root->RayCast(CSegment(vector3(1, 1, 1), vector3(1, 1, 1)), ODE_RAY_ALL, &hits), 0);
    EXPECT_EQ(scene.system.GetReport()->CollideAll(nullptr), 1);
}
