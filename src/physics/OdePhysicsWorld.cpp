/*
 * Runs the rigid-body side of a physics step: it hands out body nodes, turns contacts and surface
 * sets into contact joints, and advances the ODE world. Until Create succeeds, CreateBody and
 * CreateContact return null and Step does nothing. Joints from CreateContact collect in one group,
 * act in the next Step and are gone when it returns. Body nodes move between an active and a free
 * list and are deleted only in Destroy.
 */
#include "physics/OdePhysicsWorld.h"

#include "common/Messages.h"
#include "common/Profiler.h"
#include "physics/CollideContact.h"

#include <initializer_list>
#include <new>

OdePhysicsWorld::~OdePhysicsWorld()
{
    Destroy();
}

bool OdePhysicsWorld::Create()
{
    world = dWorldCreate();
    if (!world)
        return false;
    contactGroup = dJointGroupCreate(0);
    if (!contactGroup)
    {
        dWorldDestroy(world);
        world = nullptr;
        return false;
    }
    for (OdeSurfaceSet*& slot : surfaces)
        slot = nullptr;
    return true;
}

void OdePhysicsWorld::Destroy()
{
    // The ODE bodies go with the world.
    for (CList* list : {&activeBodies, &freeBodies})
        while (CNode* node = list->RemHead())
            delete static_cast<OdeBody*>(node);
    if (contactGroup)
        dJointGroupDestroy(contactGroup);
    // Clearing both handles lets Destroy run twice, as happens when OdeSystem::Shutdown calls it
    // and then deletes the world.
    contactGroup = nullptr;
    if (world)
        dWorldDestroy(world);
    world = nullptr;
    DeleteAllSurfaces();
}

OdeBody* OdePhysicsWorld::CreateBody()
{
    if (!world)
        return nullptr;
    // DestroyBody adds at the head, so the node freed last is reused first. Its old ODE body is
    // gone, hence the new one below.
    OdeBody* body = static_cast<OdeBody*>(freeBodies.RemHead());
    if (!body)
    {
        body = new (std::nothrow) OdeBody;
        if (!body)
        {
            FatalError(FATAL_OUT_OF_MEMORY, "..\\physics\\OdePhysicsWorld", __LINE__);
            return nullptr;
        }
    }
    body->body = dBodyCreate(world);
    activeBodies.AddTail(body);
    return body;
}

void OdePhysicsWorld::DestroyBody(OdeBody* body)
{
    // A node already on the free list has no ODE body left to destroy.
    if (!body || !body->body)
        return;
    // The node must leave the active list before it joins the free one. The null handle then marks
    // it as free, which the check above relies on.
    body->Remove();
    dBodyDestroy(body->body);
    body->body = nullptr;
    freeBodies.AddHead(body);
}

dJointID OdePhysicsWorld::CreateContact(OdeBody* body1, OdeBody* body2,
                                        const CCollideContact& contact,
                                        const OdeSurfaceSet* surface, const vector3& direction)
{
    if (!world || !surface)
        return nullptr;
    dBodyID b1 = body1 ? body1->body : nullptr;
    dBodyID b2 = body2 ? body2->body : nullptr;
    if (b1 && b1 == b2)
        return nullptr;
    // The single-precision maximum stands for unlimited friction; ODE's own infinity is
    // what its solver recognises as such.
    auto friction = [](float value) -> dReal
    { return value >= INFINITE_FRICTION ? dReal(dInfinity) : dReal(value); };

    dContact c = {};
    c.surface.mode = SurfaceModeToOde(surface->mode);
    // A friction of -1 is stored by SetSurfaceParam as 3.4028235e38 and reaches ODE as dInfinity;
    // 0.8 passes through unchanged.
    c.surface.mu = friction(surface->mu);
    c.surface.mu2 = friction(surface->mu2);
    c.surface.bounce = surface->bounce;
    c.surface.bounce_vel = surface->bounceVel;
    c.surface.soft_erp = surface->softErp;
    c.surface.soft_cfm = surface->softCfm;
    c.surface.motion1 = surface->motion1;
    c.surface.motion2 = surface->motion2;
    c.surface.slip1 = surface->slip1;
    c.surface.slip2 = surface->slip2;
    c.geom.pos[0] = contact.contact.x;
    c.geom.pos[1] = contact.contact.y;
    c.geom.pos[2] = contact.contact.z;
    c.geom.normal[0] = contact.normal.x;
    c.geom.normal[1] = contact.normal.y;
    c.geom.normal[2] = contact.normal.z;
    c.geom.depth = contact.depth;
    // ODE reads this direction only when the mode has dContactFDir1, so it can be filled in for
    // every contact.
    c.fdir1[0] = direction.x;
    c.fdir1[1] = direction.y;
    c.fdir1[2] = direction.z;
    dJointID joint = dJointCreateContact(world, contactGroup, &c);
    if (joint)
        dJointAttach(joint, b1, b2);
    return joint;
}

void OdePhysicsWorld::Step(float step)
{
    if (!world)
        return;
    if (g_Profiler)
        g_Profiler->Begin("OdePhysics_WorldStep");
    // ODE refuses a step that is not positive.
    if (step > 0.0f)
        dWorldStep(world, step);
    if (g_Profiler)
        g_Profiler->End("OdePhysics_WorldStep");
    // The joints must last through the step and no longer, or old contacts would act again in the
    // next one. This also happens when the step was not positive.
    dJointGroupEmpty(contactGroup);
    if (g_Profiler)
        g_Profiler->Begin("OdePhysics_AdjustVel");
    AdjustVelocities(step);
    if (g_Profiler)
        g_Profiler->End("OdePhysics_AdjustVel");
}
