/*
 * Checks the physics world's surface table, the translation of surface flags to ODE contact modes,
 * contact joints and the reuse of bodies. A surface is a named slot whose parameters store values
 * and, apart from mu, raise flags in its mode; SurfaceModeToOde turns such a mode into ODE's bits.
 * Tests that need a world build their own PhysicsScene, so slot numbers and body counts start
 * afresh.
 */
#include "PhysicsScene.h"

#include <gtest/gtest.h>

#include <string>

TEST(Surfaces, ParameterNamesSetTheirValueAndFlag)
{
    PhysicsScene scene;
    OdePhysicsWorld& world = *scene.world;
    struct Case
    {
        const char* name;
        float OdeSurfaceSet::*value;
        int flag;
    };
    // mu has no flag because ODE reads it for every contact. bounce and bouncevel share one, as
    // ODE uses both under dContactBounce.
    const Case cases[] = {
        {"mu", &OdeSurfaceSet::mu, 0},
        {"mu2", &OdeSurfaceSet::mu2, SURFACE_MU2},
        {"cfm", &OdeSurfaceSet::softCfm, SURFACE_SOFT_CFM},
        {"erp", &OdeSurfaceSet::softErp, SURFACE_SOFT_ERP},
        {"bounce", &OdeSurfaceSet::bounce, SURFACE_BOUNCE},
        {"bouncevel", &OdeSurfaceSet::bounceVel, SURFACE_BOUNCE},
        {"motion1", &OdeSurfaceSet::motion1, SURFACE_MOTION1},
        {"motion2", &OdeSurfaceSet::motion2, SURFACE_MOTION2},
        {"slip1", &OdeSurfaceSet::slip1, SURFACE_SLIP1},
        {"slip2", &OdeSurfaceSet::slip2, SURFACE_SLIP2},
    };
    for (const Case& c : cases)
    {
        // A new surface for each name starts with mode 0, so the equality below also shows that no
        // other flag was raised.
        const int index = world.CreateSurface(c.name);
        ASSERT_GE(index, 0);
        ASSERT_TRUE(world.SetSurfaceParam(index, c.name, 0.25f)) << c.name;
        const OdeSurfaceSet* set = world.GetSurface(index);
        EXPECT_EQ(set->*c.value, 0.25f) << c.name;
        EXPECT_EQ(set->mode, c.flag) << c.name;
    }

    const int s = world.CreateSurface("friction");
    // A negative friction becomes the largest float, whatever its size: -1 and -5 end up alike.
    EXPECT_TRUE(world.SetSurfaceParam(s, "mu", -1.0f));
    EXPECT_TRUE(world.SetSurfaceParam(s, "mu2", -5.0f));
    EXPECT_EQ(world.GetSurface(s)->mu, 3.4028235e38f);
    EXPECT_EQ(world.GetSurface(s)->mu2, 3.4028235e38f);
    // Names are exact; bad slots change nothing.
    EXPECT_FALSE(world.SetSurfaceParam(s, "MU", 1.0f));
    EXPECT_FALSE(world.SetSurfaceParam(s, "friction", 1.0f));
    // Neither slot holds a surface: creation fills the lowest free number, and this scene has used
    // 0 to 11.
    EXPECT_FALSE(world.SetSurfaceParam(300, "mu", 1.0f));
    EXPECT_FALSE(world.SetSurfaceParam(200, "mu", 1.0f));
    EXPECT_FALSE(world.EnableSurfaceParam(s, "FDIR1"));

    // These parameters are switched on without a value, so the mode is all there is to check.
    struct Switch
    {
        const char* name;
        int flag;
    };
    for (const Switch& sw :
         {Switch{"fdir1", SURFACE_FDIR1}, Switch{"approxfdir1", SURFACE_APPROX1_1},
          Switch{"approxfdir2", SURFACE_APPROX1_2}, Switch{"approxfboth", SURFACE_APPROX1}})
    {
        const int index = world.CreateSurface((std::string("switch ") + sw.name).c_str());
        ASSERT_TRUE(world.EnableSurfaceParam(index, sw.name));
        EXPECT_EQ(world.GetSurface(index)->mode, sw.flag) << sw.name;
    }
}

TEST(Surfaces, FlagsMapToOdeContactModesByName)
{
    struct Case
    {
        int flag;
        int ode;
    };
    // ODE 0.16 numbers slip, and the approximation of both directions, differently
    // from the set's flags.
    const Case cases[] = {
        {SURFACE_MU2, dContactMu2},
        {SURFACE_FDIR1, dContactFDir1},
        {SURFACE_BOUNCE, dContactBounce},
        {SURFACE_SOFT_ERP, dContactSoftERP},
        {SURFACE_SOFT_CFM, dContactSoftCFM},
        {SURFACE_MOTION1, dContactMotion1},
        {SURFACE_MOTION2, dContactMotion2},
        {SURFACE_SLIP1, dContactSlip1},
        {SURFACE_SLIP2, dContactSlip2},
        {SURFACE_APPROX1_1, dContactApprox1_1},
        {SURFACE_APPROX1_2, dContactApprox1_2},
        {SURFACE_APPROX1, dContactApprox1},
    };
    // Both columns are collected to show after the loop that a mode with several flags is
    // translated with none lost.
    int all = 0;
    int allOde = 0;
    for (const Case& c : cases)
    {
        EXPECT_EQ(SurfaceModeToOde(c.flag), c.ode) << std::hex << c.flag;
        all |= c.flag;
        allOde |= c.ode;
    }
    EXPECT_EQ(SurfaceModeToOde(all), allOde);
    // A plain number, which pins the ODE value itself and not just agreement with the header.
    EXPECT_EQ(SurfaceModeToOde(SURFACE_SLIP2), 0x200);
    EXPECT_EQ(SurfaceModeToOde(0), 0);
}

TEST(Surfaces, SlotsNamesAndLookup)
{
    PhysicsScene scene; // holds "default" in slot 0
    OdePhysicsWorld& world = *scene.world;
    EXPECT_EQ(world.CreateSurface(nullptr), -1);
    // Surface names ignore case, unlike parameter names, so this duplicates slot 0 and is refused.
    EXPECT_EQ(world.CreateSurface("DEFAULT"), -1);
    EXPECT_EQ(world.FindSurfaceIndex("Default"), 0);
    EXPECT_EQ(world.FindSurface("deFAULT"), world.GetSurface(0));
    EXPECT_EQ(world.GetSurface(256), nullptr);
    for (int i = 1; i < OdePhysicsWorld::MAX_SURFACES; ++i)
        ASSERT_EQ(world.CreateSurface(("s" + std::to_string(i)).c_str()), i);
    EXPECT_EQ(world.CreateSurface("one more"), -1);
    // A freed slot is the first one taken again.
    world.DestroySurface(17);
    // Freeing a slot a second time changes nothing. With the table full, 17 is the one free slot
    // for the next surface.
    world.DestroySurface(17);
    world.DestroySurface(999);
    EXPECT_EQ(world.FindSurfaceIndex("s17"), -1);
    EXPECT_EQ(world.CreateSurface("again"), 17);
    EXPECT_EQ(std::string(world.GetSurface(17)->name), "again");
    EXPECT_EQ(world.GetSurface(17)->mode, 0);
}

TEST(Surfaces, ContactsJoinTwoBodiesOrABodyAndTheWorldButNeverABodyWithItself)
{
    PhysicsScene scene;
    OdePhysicsWorld& world = *scene.world;
    OdeBody* a = world.CreateBody();
    OdeBody* b = world.CreateBody();
    const OdeSurfaceSet* set = world.GetSurface(scene.surface);
    CCollideContact contact;
    contact.normal.set(0, 1, 0);
    contact.depth = 0.01f;
    EXPECT_EQ(world.CreateContact(a, a, contact, set, vector3()), nullptr);
    // Without a surface no joint is made; otherwise b would have three joints below.
    EXPECT_EQ(world.CreateContact(a, b, contact, nullptr, vector3()), nullptr);
    dJointID joint = world.CreateContact(a, b, contact, set, vector3());
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(dJointGetBody(joint, 0), a->body);
    EXPECT_EQ(dJointGetBody(joint, 1), b->body);
    dJointID ground = world.CreateContact(nullptr, b, contact, set, vector3());
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(dJointGetType(ground), dJointTypeContact);
    EXPECT_EQ(dBodyGetNumJoints(b->body), 2);
    // The step empties the contact group.
    world.Step(0.01f);
    // Joints from CreateContact are thus valid only until the next step and must not be kept.
    EXPECT_EQ(dBodyGetNumJoints(b->body), 0);
}

TEST(Surfaces, BodiesAreRecycledThroughTheFreeList)
{
    PhysicsScene scene;
    OdePhysicsWorld& world = *scene.world;
    OdeBody* a = world.CreateBody();
    OdeBody* b = world.CreateBody();
    EXPECT_EQ(world.GetActiveBodies().GetCount(), 2);
    world.DestroyBody(a);
    // A second destroy and a null are ignored; otherwise the counts below would be off.
    world.DestroyBody(a);
    world.DestroyBody(nullptr);
    EXPECT_EQ(world.GetActiveBodies().GetCount(), 1);
    EXPECT_EQ(world.GetFreeBodies().GetCount(), 1);
    OdeBody* c = world.CreateBody();
    // The same OdeBody comes back, so an old pointer to a destroyed body can later refer to a
    // live, different one.
    EXPECT_EQ(c, a);
    EXPECT_NE(c->body, nullptr);
    // Reuse puts it at the end of the active list, behind b, not back in its old place.
    EXPECT_EQ(world.GetActiveBodies().GetTail(), c);
    EXPECT_EQ(world.GetFreeBodies().GetCount(), 0);
    (void)b;
}
