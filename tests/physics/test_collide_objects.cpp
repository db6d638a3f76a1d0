#include "PhysicsScene.h"

#include <gtest/gtest.h>

TEST(CollideObjects, FactoryNumbersOnlyKnownKinds)
{
    PhysicsScene scene;
    for (int kind : {0, 6, 8, -1})
        EXPECT_EQ(scene.system.CreateCollideObject(kind), nullptr) << kind;
    EXPECT_EQ(scene.system.GetObjectCounter(), 0);
    COdeCollideObject* sphere = scene.Add(ODE_COLLIDE_SPHERE);
    COdeCollideObject* box = scene.Add(ODE_COLLIDE_BOX);
    COdeCollideObject* transform = scene.Add(ODE_COLLIDE_TRANSFORM);
    ASSERT_TRUE(sphere && box && transform);
    EXPECT_EQ(sphere->GetNumber(), 0);
    EXPECT_EQ(box->GetNumber(), 1);
    EXPECT_EQ(transform->GetNumber(), 2);
    EXPECT_EQ(transform->GetKind(), ODE_COLLIDE_TRANSFORM);
    EXPECT_EQ(COdeCollideObject::FromGeom(box->GetGeom()), box);
    EXPECT_EQ(box->GetSpace(), scene.system.GetRootSpace());
}

TEST(CollideObjects, NewObjectsCollideWithNothingUntilTheirBitsAreSet)
{
    PhysicsScene scene;
    COdeCollideObject* a = scene.system.CreateCollideObject(ODE_COLLIDE_SPHERE);
    COdeCollideObject* b = scene.system.CreateCollideObject(ODE_COLLIDE_SPHERE);
    scene.objects = {a, b};
    EXPECT_EQ(a->GetCategoryBits(), 0u);
    EXPECT_EQ(a->GetCollideBits(), 0u);
    scene.system.GetRootSpace()->Add(a);
    scene.system.GetRootSpace()->Add(b);
    scene.system.EndStep();
    EXPECT_EQ(scene.system.GetReport()->CollideAll(nullptr), 0);

    a->SetCategoryBits(0x1);
    b->SetCollideBits(0x1);
    scene.system.EndStep();
    EXPECT_EQ(scene.system.GetReport()->CollideAll(nullptr), 1);
    EXPECT_GT(a->GetContactCount(), 0);
}

TEST(CollideObjects, TransformRoundTripAndQuaternion)
{
    PhysicsScene scene;
    COdeCollideObject* box = scene.Add(ODE_COLLIDE_BOX);
    // A rotation of 90 degrees about z, then a translation.
    matrix4 m(0, -1, 0, 4, 1, 0, 0, 5, 0, 0, 1, 6, 9, 9, 9, 9);
    box->SetTransform(m);
    matrix4 out(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    box->GetTransform(out);
    const float expected[16] = {0, -1, 0, 4, 1, 0, 0, 5, 0, 0, 1, 6, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(out.Data()[i], expected[i]) << i;

    quaternion q;
    box->GetQuaternion(q);
    EXPECT_NEAR(q.w, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(q.z, std::sqrt(0.5f), 1e-6f);
    box->SetQuaternion(quaternion(1, 0, 0, 0));
    matrix3 r;
    box->GetRotation(r);
    EXPECT_FLOAT_EQ(r.m[0][0], 1.0f);
    EXPECT_FLOAT_EQ(r.m[0][1], 0.0f);
    vector3 p;
    box->GetPosition(p);
    EXPECT_EQ(p, vector3(4, 5, 6));
}

TEST(CollideObjects, PlaneCannotBePlacedNorFollowABody)
{
    PhysicsScene scene;
    auto* plane = static_cast<COdeCollidePlane*>(scene.Add(ODE_COLLIDE_PLANE, 0x2, 0x0));
    plane->SetParams(vector3(0, 1, 0), 0.0f);
    plane->SetPosition(vector3(1, 2, 3));
    vector3 p(7, 8, 9);
    plane->GetPosition(p);
    EXPECT_EQ(p, vector3(7, 8, 9));
    matrix4 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    plane->GetTransform(m);
    EXPECT_EQ(m.Data()[3], 4.0f);

    // ODE aborts on a body attached to a plane: the wrapper refuses it.
    OdeBody* body = scene.world->CreateBody();
    plane->SetBody(body);
    plane->ReattachBody();
    EXPECT_EQ(plane->GetBody(), nullptr);
    EXPECT_EQ(dGeomGetBody(plane->GetGeom()), nullptr);

    // A falling ball still lands on it.
    OdeBody* ball = scene.AddBall(vector3(0, 2, 0), 0.5f);
    dWorldSetGravity(scene.world->GetWorld(), 0, -9.81, 0);
    for (int i = 0; i < 120; ++i)
        scene.Step(1.0f / 60.0f);
    EXPECT_NEAR(dBodyGetPosition(ball->body)[1], 0.5, 0.05);
}

TEST(CollideObjects, GeomTransformOwnsWhatItWraps)
{
    PhysicsScene scene;
    auto* transform = static_cast<COdeCollideGeomTransform*>(scene.Add(ODE_COLLIDE_TRANSFORM));
    auto* sphere =
        static_cast<COdeCollideSphere*>(scene.system.CreateCollideObject(ODE_COLLIDE_SPHERE));
    // A wrapped geom in a space is refused (ODE aborts on it).
    scene.system.GetRootSpace()->Add(sphere);
    transform->SetGeom(sphere);
    EXPECT_EQ(transform->GetGeom(), nullptr);
    scene.system.GetRootSpace()->Remove(sphere);
    transform->SetGeom(sphere);
    EXPECT_EQ(transform->GetGeom(), sphere);
    sphere->SetPosition(vector3(0, 0, 0.0f));
    sphere->SetRadius(0.5f);
    transform->SetPosition(vector3(3, 0, 0));

    // The transform is what the contact report names.
    COdeCollideObject* other = scene.AddSphere(vector3(3.5f, 0, 0), 0.25f);
    scene.system.EndStep();
    OdeCollidePair** pairs = nullptr;
    ASSERT_EQ(scene.system.GetReport()->CollideAll(&pairs), 1);
    EXPECT_EQ(pairs[0]->object1 == transform ? pairs[0]->object2 : pairs[0]->object1, other);

    // Destroying the transform destroys the sphere too (the leak checker would see it
    // left behind, the address checker a second destruction).
    scene.objects.erase(scene.objects.begin());
    scene.system.DestroyCollideObject(transform);
}

TEST(CollideObjects, SpacesNestBelowTheRootAndLetGoOfTheirMembers)
{
    PhysicsScene scene;
    COdeCollideSpace* sector = scene.system.CreateCollideSpace(ODE_SPACE_HASH);
    ASSERT_NE(sector, nullptr);
    EXPECT_EQ(scene.system.CreateCollideSpace(3), nullptr);
    EXPECT_EQ(sector->GetParentSpace(), scene.system.GetRootSpace());
    EXPECT_EQ(sector->GetParent(), scene.system.GetRootSpace());
    EXPECT_EQ(scene.system.GetRootSpace()->GetCategoryBits(), 0x20u);
    COdeCollideObject* sphere = scene.system.CreateCollideObject(ODE_COLLIDE_SPHERE);
    scene.objects.push_back(sphere);
    sector->Add(sphere);
    EXPECT_EQ(sphere->GetSpace(), sector);
    sphere->SetContactCount(5);
    scene.system.GetRootSpace()->ResetContactCounts();
    EXPECT_EQ(sphere->GetContactCount(), 0);

    // The space goes first; the sphere stays its wrapper's to destroy.
    scene.system.DestroyCollideSpace(sector);
    EXPECT_EQ(sphere->GetSpace(), nullptr);
    EXPECT_NE(sphere->GetGeom(), nullptr);
}
