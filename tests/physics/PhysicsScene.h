// A physics system for one test, with the server's step loop: collision pass, a contact
// joint for every contact of every pair handed out, world step. Header only, so the
// collision mesh tests share it.
#pragma once

#include "physics/OdeOwner.h"
#include "physics/OdeSystem.h"

#include <gtest/gtest.h>

#include <vector>

// An owner whose flags a test sets.
class TestOwner : public OdeOwner
{
public:
    bool IsOdeEnabled() const override { return enabled; }
    bool CollidesWithEntities() const override { return withEntities; }
    const OdeMovement* GetOdeMovement() const override { return hasMovement ? &movement : nullptr; }

    bool enabled = true;
    bool withEntities = true;
    bool hasMovement = false;
    OdeMovement movement;
};

class PhysicsScene
{
public:
    PhysicsScene()
    {
        EXPECT_TRUE(system.Init());
        world = system.GetWorld();
        surface = world->CreateSurface("default");
        world->SetSurfaceParam(surface, "mu", 0.0f);
        world->SetSurfaceParam(surface, "mu2", 0.0f);
        world->SetSurfaceParam(surface, "erp", 0.3f);
        world->SetSurfaceParam(surface, "cfm", 0.01f);
        world->SetSurfaceParam(surface, "bounce", 0.05f);
        world->SetSurfaceParam(surface, "bouncevel", 0.05f);
        world->EnableSurfaceParam(surface, "approxfboth");
    }
    ~PhysicsScene()
    {
        for (COdeCollideObject* object : objects)
            system.DestroyCollideObject(object);
        system.Shutdown();
    }
    PhysicsScene(const PhysicsScene&) = delete;
    PhysicsScene& operator=(const PhysicsScene&) = delete;

    // An object of the kind in the root space, with entity bits (category 0x1,
    // collide 0x3) unless told otherwise; destroyed with the scene.
    COdeCollideObject* Add(int kind, unsigned category = 0x1, unsigned collide = 0x3)
    {
        COdeCollideObject* object = system.CreateCollideObject(kind);
        if (!object)
            return nullptr;
        objects.push_back(object);
        if (object->GetGeom())
            Place(object, category, collide);
        return object;
    }
    void Place(COdeCollideObject* object, unsigned category, unsigned collide)
    {
        system.GetRootSpace()->Add(object);
        object->SetCategoryBits(category);
        object->SetCollideBits(collide);
    }
    COdeCollideObject* AddSphere(const vector3& at, float radius)
    {
        auto* sphere = static_cast<COdeCollideSphere*>(Add(ODE_COLLIDE_SPHERE));
        sphere->SetRadius(radius);
        sphere->SetPosition(at);
        return sphere;
    }
    // A sphere that follows a new body of unit density.
    OdeBody* AddBall(const vector3& at, float radius)
    {
        COdeCollideObject* sphere = AddSphere(at, radius);
        OdeBody* body = world->CreateBody();
        dMass mass;
        dMassSetSphere(&mass, 1, radius);
        dBodySetMass(body->body, &mass);
        dBodySetPosition(body->body, at.x, at.y, at.z);
        sphere->SetBody(body);
        return body;
    }

    // One step as the server runs it.
    void Step(float dt)
    {
        system.BeginStep(dt);
        system.EndStep();
        OdeCollidePair** pairs = nullptr;
        const int n = system.GetReport()->CollideAll(&pairs);
        const OdeSurfaceSet* set = world->GetSurface(surface);
        for (int i = 0; i < n; ++i)
        {
            const OdeCollidePair* pair = pairs[i];
            for (int k = pair->firstContact; k <= pair->lastContact; ++k)
                world->CreateContact(pair->object1->GetBody(), pair->object2->GetBody(),
                                     pair->report->GetContact(k), set, vector3());
        }
        system.StepWorld();
    }

    OdeSystem system;
    OdePhysicsWorld* world = nullptr;
    int surface = -1;
    std::vector<COdeCollideObject*> objects;
};
