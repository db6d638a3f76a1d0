#include "physics/OdeCollideSpace.h"

#include "physics/OdeCollideObject.h"
#include "physics/OdeCollideReport.h"

#include "common/Messages.h"

COdeCollideSpace::~COdeCollideSpace() = default;

COdeCollideSpace* COdeCollideSpace::FromSpace(dSpaceID s)
{
    return s ? static_cast<COdeCollideSpace*>(dGeomGetData(reinterpret_cast<dGeomID>(s))) : nullptr;
}

bool COdeCollideSpace::Adopt(dSpaceID s)
{
    space = s;
    if (!space)
        return false;
    dGeomSetData(reinterpret_cast<dGeomID>(space), this);
    // ODE would otherwise destroy the members with the space, behind their wrappers'
    // backs, and the wrappers would destroy them a second time.
    dSpaceSetCleanup(space, 0);
    return true;
}

void COdeCollideSpace::Destroy()
{
    if (!space)
        return;
    // Spaces still inside are let go, not destroyed: they no longer have a parent.
    const int count = dSpaceGetNumGeoms(space);
    for (int i = 0; i < count; ++i)
    {
        dGeomID g = dSpaceGetGeom(space, i);
        if (!dGeomIsSpace(g))
            continue;
        COdeCollideSpace* child = FromSpace(reinterpret_cast<dSpaceID>(g));
        if (child && child->parent == this)
            child->parent = nullptr;
    }
    dSpaceDestroy(space);
    space = nullptr;
}

// ODE aborts the process on a geom added to a second space or removed from a space that
// does not hold it. Add and AddSpace therefore move a member out of the space it is in;
// Remove and RemoveSpace refuse, with a message, a member this space does not hold.
static void LeaveSpace(dGeomID geom)
{
    if (dSpaceID current = dGeomGetSpace(geom))
        dSpaceRemove(current, geom);
}

void COdeCollideSpace::Add(COdeCollideObject* object)
{
    if (!space || !object || !object->GetGeom())
        return;
    dGeomID geom = object->GetGeom();
    if (dGeomGetSpace(geom) == space)
        return;
    LeaveSpace(geom);
    dSpaceAdd(space, geom);
}

void COdeCollideSpace::Remove(COdeCollideObject* object)
{
    if (!space || !object || !object->GetGeom())
        return;
    if (dGeomGetSpace(object->GetGeom()) != space)
    {
        OutputPrintf(OUT_LOG, "Collision object %i is not in this space\n", object->GetNumber());
        return;
    }
    dSpaceRemove(space, object->GetGeom());
}

bool COdeCollideSpace::Contains(const COdeCollideSpace* other) const
{
    // Walks up from other: true when this space is other or one of its ancestors.
    for (const COdeCollideSpace* s = other; s; s = s->GetParentSpace())
        if (s == this)
            return true;
    return false;
}

void COdeCollideSpace::AddSpace(COdeCollideSpace* child)
{
    if (!space || !child || !child->space)
        return;
    dGeomID geom = reinterpret_cast<dGeomID>(child->space);
    if (dGeomGetSpace(geom) == space)
    {
        child->parent = this;
        return;
    }
    // A space inside itself or inside its own descendant would make a loop that the
    // collision walk never leaves.
    if (child->Contains(this))
    {
        OutputPrintf(OUT_LOG, "A collision space cannot be placed inside itself\n");
        return;
    }
    LeaveSpace(geom);
    dSpaceAdd(space, geom);
    child->parent = this;
}

void COdeCollideSpace::RemoveSpace(COdeCollideSpace* child)
{
    if (!space || !child || !child->space)
        return;
    if (dGeomGetSpace(reinterpret_cast<dGeomID>(child->space)) != space)
    {
        OutputPrintf(OUT_LOG, "Collision space is not in this space\n");
        return;
    }
    dSpaceRemove(space, reinterpret_cast<dGeomID>(child->space));
    child->parent = nullptr;
}

COdeCollideSpace* COdeCollideSpace::GetParentSpace() const
{
    return space ? FromSpace(dGeomGetSpace(reinterpret_cast<dGeomID>(space))) : nullptr;
}

void COdeCollideSpace::SetCategoryBits(unsigned bits)
{
    if (space)
        dGeomSetCategoryBits(reinterpret_cast<dGeomID>(space), bits);
}

unsigned COdeCollideSpace::GetCategoryBits() const
{
    return space ? unsigned(dGeomGetCategoryBits(reinterpret_cast<dGeomID>(space))) : 0u;
}

void COdeCollideSpace::ResetContactCounts()
{
    if (!space)
        return;
    const int count = dSpaceGetNumGeoms(space);
    for (int i = 0; i < count; ++i)
    {
        dGeomID g = dSpaceGetGeom(space, i);
        if (dGeomIsSpace(g))
        {
            COdeCollideSpace* child = FromSpace(reinterpret_cast<dSpaceID>(g));
            if (child)
                child->ResetContactCounts();
        }
        else if (COdeCollideObject* object = COdeCollideObject::FromGeom(g))
            object->SetContactCount(0);
    }
}

int COdeCollideSpace::Collide()
{
    ResetContactCounts();
    return report ? report->CollideSpace(this) : 0;
}

int COdeCollideSpace::RayCast(const CSegment& segment, int mode, OdeCollidePair*** out)
{
    if (!report)
    {
        if (out)
            *out = nullptr;
        return 0;
    }
    return report->RayCast(this, segment, mode, out);
}

bool COdeCollideSimpleSpace::Create()
{
    return Adopt(dSimpleSpaceCreate(nullptr));
}

bool COdeCollideHashSpace::Create()
{
    return Adopt(dHashSpaceCreate(nullptr));
}
