/*
 * Builds the physics in dependency order, drives its steps and makes or destroys the collision
 * objects and spaces. Init starts ODE, then creates the world, the report and the root space,
 * which needs the report for its collision pass; Shutdown undoes this in reverse. BeginStep only
 * records the step length, which StepWorld later passes to the world, while EndStep refills the
 * report in between.
 */
#include "physics/OdeSystem.h"

#include "common/Messages.h"

#include <new>

namespace
{
constexpr const char* SOURCE = "..\\physics\\OdeSystem";
constexpr int WORLD_ALLOC_LINE = 43;
constexpr int REPORT_ALLOC_LINE = 59;
} // namespace

OdeSystem::~OdeSystem()
{
    Shutdown();
}

// On failure, whatever was already built stays in place; Shutdown checks each pointer and can
// clean up from any point.
bool OdeSystem::Init()
{
    if (!odeInitialised)
        dInitODE();
    odeInitialised = true;

    world = new (std::nothrow) OdePhysicsWorld;
    if (!world)
    {
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, WORLD_ALLOC_LINE);
        return false;
    }
    if (!world->Create())
    {
        OutputPrintf(OUT_BOTH, "Failed to create OdePhysicsWorld\n");
        return false;
    }

    report = new (std::nothrow) OdeCollideReport;
    if (!report)
    {
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, REPORT_ALLOC_LINE);
        return false;
    }
    report->Init(this);

    rootSpace = new (std::nothrow) COdeCollideHashSpace;
    if (!rootSpace || !rootSpace->Create())
    {
        // Create fails only when ODE returned no space, so there is nothing for Destroy to release
        // before the delete.
        delete rootSpace;
        rootSpace = nullptr;
        OutputPrintf(OUT_BOTH, "Failed to create OdeCollideSpace\n");
        return false;
    }
    rootSpace->SetCategoryBits(ODE_CATEGORY_SELF_COLLIDE);
    rootSpace->SetReport(report);
    return true;
}

void OdeSystem::Shutdown()
{
    if (rootSpace)
    {
        rootSpace->Destroy();
        delete rootSpace;
        rootSpace = nullptr;
    }
    if (report)
    {
        report->Shutdown();
        delete report;
        report = nullptr;
    }
    if (world)
    {
        world->Destroy();
        delete world;
        world = nullptr;
    }
    // ODE is closed last because the Destroy calls above still use it.
    if (odeInitialised)
        dCloseODE();
    odeInitialised = false;
}

void OdeSystem::BeginStep(float step)
{
    simulatedTime += step;
    currentStep = step;
}

void OdeSystem::EndStep()
{
    if (!report || !rootSpace)
        return;
    // Results of the previous pass are dropped first. Collide also sets the contact counts to 0
    // throughout the space tree before it looks for contacts.
    report->GetCollision().Clear();
    rootSpace->Collide();
}

void OdeSystem::StepWorld()
{
    if (world)
        world->Step(currentStep);
}

COdeCollideObject* OdeSystem::CreateCollideObject(int kind)
{
    COdeCollideObject* object = nullptr;
    switch (kind)
    {
    case ODE_COLLIDE_SPHERE:
        object = new (std::nothrow) COdeCollideSphere;
        break;
    case ODE_COLLIDE_BOX:
        object = new (std::nothrow) COdeCollideBox;
        break;
    case ODE_COLLIDE_CAPSULE:
        object = new (std::nothrow) COdeCollideCapsule;
        break;
    case ODE_COLLIDE_PLANE:
        object = new (std::nothrow) COdeCollidePlane;
        break;
    case ODE_COLLIDE_MESH:
        object = new (std::nothrow) COdeCollideMesh;
        break;
    case ODE_COLLIDE_TRANSFORM:
    {
        // Kept in its own type because SetSystem is called on the transform itself, and before
        // Create runs.
        auto* transform = new (std::nothrow) COdeCollideGeomTransform;
        if (transform)
            transform->SetSystem(this);
        object = transform;
        break;
    }
    default:
        return nullptr;
    }
    if (!object)
        return nullptr;
    if (!object->Create())
    {
        object->Destroy();
        delete object;
        return nullptr;
    }
    // Only objects that were created successfully use up a number: the first gets 0, and a failed
    // Create leaves no gap. Numbers of destroyed objects are not given out again.
    object->SetNumber(objectCounter++);
    object->SetCollideBits(0);
    object->SetCategoryBits(0);
    return object;
}

void OdeSystem::DestroyCollideObject(COdeCollideObject* object)
{
    if (!object)
        return;
    // The report has to let go of the object while it still exists, or it could keep a pointer to
    // freed memory.
    if (report)
        report->ForgetObject(object);
    object->Destroy();
    delete object;
}

COdeCollideSpace* OdeSystem::CreateCollideSpace(int kind)
{
    COdeCollideSpace* space = nullptr;
    if (kind == ODE_SPACE_SIMPLE)
        space = new (std::nothrow) COdeCollideSimpleSpace;
    else if (kind == ODE_SPACE_HASH)
        space = new (std::nothrow) COdeCollideHashSpace;
    if (!space)
        return nullptr;
    if (!space->Create())
    {
        delete space;
        return nullptr;
    }
    space->SetReport(report);
    if (rootSpace)
        rootSpace->AddSpace(space);
    return space;
}

void OdeSystem::DestroyCollideSpace(COdeCollideSpace* space)
{
    if (!space)
        return;
    // The space ODE holds it in, which AddSpace keeps equal to the recorded parent.
    if (COdeCollideSpace* parent = space->GetParentSpace())
        parent->RemoveSpace(space);
    // Spaces still inside are neither destroyed nor moved up to the old parent; they end up with
    // no parent, out of reach of the root space's pass.
    space->Destroy();
    delete space;
}
