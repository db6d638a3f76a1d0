// The FX object affectors that react to a shape placed at Position + S (S the owner's
// world position): the bounces reflect an object's velocity when its step crosses the
// shape, the sinks switch off every object on one side of it (the stage keeps them).
#include "common/StoreBuffer.h"
#include "fx/FXObjectAffector.h"
#include "fx/FXObjectAffectorGizmos.h"
#include "fx/FXObjectAffectorProps.h"
#include "fx/FXSystem.h"
#include "fx/ShapeAffectorFields.h"
#include "world/ObjectProperties.h"

using namespace fxaffectors;

namespace
{
// Property group names. The Get and Set sides of a kind must use the same group and property name,
// since a changed value is looked up by that pair.
const char* const BOUNCE = "Bounce";
const char* const SINK = "Sink";
// The plane kinds' square, 60 by 60.
constexpr float PLANE_GIZMO_SIZE = 60.0f;
} // namespace

// ---- CFXBounceAffector

void CFXBounceAffector::SetFriction(float f)
{
    friction = f;
    oneMinusFriction = 1.0f - f;
}

// The square is stored with the value, 3 giving 9, so the two must change together.
void CFXBounceAffector::SetCutoff(float c)
{
    cutoff = c;
    cutoffSq = c * c;
}

// Changes the velocity in place through the shared shape code, which gets this affector for its
// bounce fields. The shapes differ only in when they call this and with which normal.
void CFXBounceAffector::Reflect(vector3& velocity, const vector3& n) const
{
    shapefields::Reflect(*this, velocity, n);
}

// Gives the object's world position and the shape's world anchor, the affector's position being an
// offset from its owner. Without a world object it answers false and leaves both outputs
// unwritten, so callers must return before using them.
bool CFXBounceAffector::Place(CFXStageObject* o, vector3& p, vector3& anchor) const
{
    if (!o->object)
        return false;
    p = ObjectPosition(o);
    anchor = position + OwnerPosition();
    return true;
}

void CFXBounceAffector::Affect(CFXSystemStage* stage, float step)
{
    // The base runs first, even for a disabled affector or a null stage.
    CFXObjectAffector::Affect(stage, step);
    if (!enabled || !stage)
        return;
    for (CFXStageObject* o : stage->objects)
        if (Acts(o))
            BounceObject(o);
}

// The base record comes first and && stops at the first failed read. Save writes in the same
// order, and a change to one needs the same change in the other.
bool CFXBounceAffector::Load(CStoreBuffer* b)
{
    return CFXObjectAffector::Load(b) && shapefields::LoadBounce(b, *this);
}

bool CFXBounceAffector::Save(CStoreBuffer* b)
{
    return CFXObjectAffector::Save(b) && shapefields::SaveBounce(b, *this);
}

void CFXBounceAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CFXObjectAffector::GetProperties(list);
    shapefields::AddBounceProperties(list, BOUNCE, *this);
}

void CFXBounceAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CFXObjectAffector::SetProperties(list);
    shapefields::SetBounceProperties(list, BOUNCE, *this);
}

// ---- CFXPlaneBounceAffector

void CFXPlaneBounceAffector::SetPlaneDirection(const vector3& d)
{
    planeDirection = d;
    planeDirection.normalize();
}

// Finds where the object's step meets the plane, from either side. The hit is relative to the
// anchor, not a world position, and is written only when the answer is true.
bool CFXPlaneBounceAffector::Crossing(CFXStageObject* o, vector3& hit) const
{
    vector3 p, anchor;
    if (!Place(o, p, anchor))
        return false;
    const vector3& n = planeDirection;
    // With g, DotProduct(n, x) + g is zero on the plane and its sign tells the side; a is the
    // value at the start of the step, b at its end.
    const float g = -DotProduct(n, anchor);
    const float a = DotProduct(n, p) + g;
    const float b = DotProduct(n, p + o->velocity * dt) + g;
    // Touching at either end is no crossing; a crossing implies a velocity across the plane.
    if (a * b >= 0.0f)
        return false;
    // Time to the plane. With n = (0, 1, 0), the anchor at height 0, the object at height 2,
    // velocity y -10 and dt 0.5, a is 2, b is -3 and t is 0.2. The divisor cannot be zero here: b
    // differs from a by dt times it, and their signs differ.
    const float t = -a / DotProduct(n, o->velocity);
    hit = p + o->velocity * t - anchor;
    return true;
}

// Only the velocity changes; the object is not moved to the hit point.
void CFXPlaneBounceAffector::BounceObject(CFXStageObject* o)
{
    vector3 hit;
    if (Crossing(o, hit))
        Reflect(o->velocity, planeDirection);
}

bool CFXPlaneBounceAffector::Load(CStoreBuffer* b)
{
    return CFXBounceAffector::Load(b) && ReadVec3(b, planeDirection);
}

bool CFXPlaneBounceAffector::Save(CStoreBuffer* b)
{
    return CFXBounceAffector::Save(b) && WriteVec3(b, planeDirection);
}

void CFXPlaneBounceAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CFXBounceAffector::GetProperties(list);
    list->AddVec3(BOUNCE, "PlaneDirection", planeDirection, PROPERTY_ARCHIVE);
}

void CFXPlaneBounceAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CFXBounceAffector::SetProperties(list);
    // Only a modified value is taken, and it goes through the setter so that an edited direction
    // is normalised.
    if (Modified(list, BOUNCE, "PlaneDirection"))
        SetPlaneDirection(list->GetValVec3(BOUNCE, "PlaneDirection"));
}

void CFXPlaneBounceAffector::DrawGizmo()
{
    // The plane kinds draw whatever bHiddenEd says.
    const vector3 at = position + OwnerPosition();
    // A red line two units long from the anchor shows which way the normal points.
    fxgizmos::DrawLine(at, at + planeDirection * 2.0f, 1.0f, 0.0f, 0.0f);
    fxgizmos::DrawTurnedRect(at, planeDirection, PLANE_GIZMO_SIZE, PLANE_GIZMO_SIZE, 0.5f, 0.0f,
                             1.0f);
}

// ---- CFXRectangleBounceAffector

void CFXRectangleBounceAffector::BounceObject(CFXStageObject* o)
{
    // A rectangle without width or depth holds no point.
    if (rectSize.x == 0.0f || rectSize.y == 0.0f)
        return;
    vector3 hit;
    if (!Crossing(o, hit))
        return;
    // Maps the offset from the anchor to 0..1 across the rectangle: with rectSize.x 10, a hit.x of
    // -5 gives 0, 0 gives 0.5 and 5 gives 1. Both edges count as hits.
    const float u = hit.x / rectSize.x + 0.5f;
    const float v = hit.z / rectSize.y + 0.5f;
    if (u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f)
        Reflect(o->velocity, planeDirection);
}

bool CFXRectangleBounceAffector::Load(CStoreBuffer* b)
{
    return CFXPlaneBounceAffector::Load(b) && particles::ReadVec2(b, rectSize);
}

bool CFXRectangleBounceAffector::Save(CStoreBuffer* b)
{
    return CFXPlaneBounceAffector::Save(b) && particles::WriteVec2(b, rectSize);
}

void CFXRectangleBounceAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CFXPlaneBounceAffector::GetProperties(list);
    list->AddVec2(BOUNCE, "RectSize", rectSize, PROPERTY_ARCHIVE);
}

void CFXRectangleBounceAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CFXPlaneBounceAffector::SetProperties(list);
    shapefields::SetRectSizeProperty(list, BOUNCE, *this);
}

// Replaces the plane's drawing, so the rectangle shows at its real size and without the normal
// line.
void CFXRectangleBounceAffector::DrawGizmo()
{
    const vector3 at = position + OwnerPosition();
    fxgizmos::DrawTurnedRect(at, planeDirection, rectSize.x, rectSize.y, 0.5f, 0.0f, 1.0f);
}

// ---- CFXSphereBounceAffector

void CFXSphereBounceAffector::BounceObject(CFXStageObject* o)
{
    vector3 p, anchor;
    if (!Place(o, p, anchor))
        return;
    const float r2 = sphereRadius * sphereRadius;
    const vector3 next = p + o->velocity * dt;
    if ((next - anchor).len_squared() > r2)
        return;
    // The normal runs from the centre to the object's present position, not to a point on the
    // surface.
    vector3 n = p - anchor;
    // At the centre there is no normal to reflect about.
    if (n.is_zero())
        return;
    n.normalize();
    const float vn = DotProduct(o->velocity, n);
    // q is the part of the velocity along the normal; taking it away once leaves the tangential
    // part, twice mirrors the motion.
    const vector3 q = n * vn;
    // For n = (0, 1, 0) and velocity (1, -4, 0), vn is -4 and the result is (1, 4, 0). Friction
    // and cutoff play no part in this branch, and an object already heading outwards keeps its
    // velocity.
    if ((p - anchor).len_squared() <= r2)
    {
        // Already inside: moving towards the centre is mirrored in full.
        if (vn < 0.0f)
            o->velocity = (o->velocity - q) - q;
        return;
    }
    // Here the object starts outside and its step ends inside or on the sphere.
    Reflect(o->velocity, n);
}

bool CFXSphereBounceAffector::Load(CStoreBuffer* b)
{
    return CFXBounceAffector::Load(b) && b->ReadFloat(sphereRadius);
}

bool CFXSphereBounceAffector::Save(CStoreBuffer* b)
{
    return CFXBounceAffector::Save(b) && b->WriteFloat(sphereRadius);
}

void CFXSphereBounceAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CFXBounceAffector::GetProperties(list);
    list->AddF(BOUNCE, "SphereRadius", sphereRadius, PROPERTY_ARCHIVE);
}

void CFXSphereBounceAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CFXBounceAffector::SetProperties(list);
    if (Modified(list, BOUNCE, "SphereRadius"))
        SetSphereRadius(list->GetValF(BOUNCE, "SphereRadius"));
}

void CFXSphereBounceAffector::DrawGizmo()
{
    if (hiddenEd)
        return;
    fxgizmos::DrawSphere(position + OwnerPosition(), sphereRadius, 0.5f, 0.0f, 1.0f);
}

// ---- CFXSinkAffector

void CFXSinkAffector::Affect(CFXSystemStage* stage, float step)
{
    CFXObjectAffector::Affect(stage, step);
    if (!enabled || !stage)
        return;
    const vector3 anchor = position + OwnerPosition();
    for (CFXStageObject* o : stage->objects)
        if (Acts(o) && IsInside(ObjectPosition(o), anchor) == (killInside != 0))
            stage->KillObject(o);
}

// Sink fields follow the base fields, and each shape appends its own after them; Save keeps the
// same order.
bool CFXSinkAffector::Load(CStoreBuffer* b)
{
    return CFXObjectAffector::Load(b) && shapefields::LoadSink(b, *this);
}

bool CFXSinkAffector::Save(CStoreBuffer* b)
{
    return CFXObjectAffector::Save(b) && shapefields::SaveSink(b, *this);
}

void CFXSinkAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CFXObjectAffector::GetProperties(list);
    shapefields::AddSinkProperties(list, SINK, *this);
}

void CFXSinkAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CFXObjectAffector::SetProperties(list);
    shapefields::SetSinkProperties(list, SINK, *this);
}

// ---- CFXPlaneSinkAffector

void CFXPlaneSinkAffector::SetDirection(const vector3& d)
{
    direction = d;
    direction.normalize();
}

// Each sink shape answers only this question; which answer kills is decided in Affect, so IsInside
// must not look at killInside.
bool CFXPlaneSinkAffector::IsInside(const vector3& p, const vector3& anchor) const
{
    return shapefields::InsidePlane(p, anchor, direction);
}

bool CFXPlaneSinkAffector::Load(CStoreBuffer* b)
{
    return CFXSinkAffector::Load(b) && ReadVec3(b, direction);
}

bool CFXPlaneSinkAffector::Save(CStoreBuffer* b)
{
    return CFXSinkAffector::Save(b) && WriteVec3(b, direction);
}

void CFXPlaneSinkAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CFXSinkAffector::GetProperties(list);
    list->AddVec3(SINK, "Direction", direction, PROPERTY_ARCHIVE);
}

void CFXPlaneSinkAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CFXSinkAffector::SetProperties(list);
    // The base has already taken its own changes; this adds only the shape's, normalised by
    // SetDirection.
    if (Modified(list, SINK, "Direction"))
        SetDirection(list->GetValVec3(SINK, "Direction"));
}

void CFXPlaneSinkAffector::DrawGizmo()
{
    const vector3 at = position + OwnerPosition();
    fxgizmos::DrawLine(at, at + direction * 2.0f, 1.0f, 0.0f, 0.0f);
    // Sinks draw in red where bounces draw in violet; the square only marks the plane and does not
    // limit it.
    fxgizmos::DrawTurnedRect(at, direction, PLANE_GIZMO_SIZE, PLANE_GIZMO_SIZE, 1.0f, 0.0f, 0.0f);
}

// ---- CFXBoxSinkAffector

bool CFXBoxSinkAffector::IsInside(const vector3& p, const vector3& anchor) const
{
    return shapefields::InsideBox(p, anchor, boxSize);
}

bool CFXBoxSinkAffector::Load(CStoreBuffer* b)
{
    return CFXSinkAffector::Load(b) && ReadVec3(b, boxSize);
}

bool CFXBoxSinkAffector::Save(CStoreBuffer* b)
{
    return CFXSinkAffector::Save(b) && WriteVec3(b, boxSize);
}

void CFXBoxSinkAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CFXSinkAffector::GetProperties(list);
    list->AddVec3(SINK, "BoxSize", boxSize, PROPERTY_ARCHIVE);
}

void CFXBoxSinkAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CFXSinkAffector::SetProperties(list);
    if (Modified(list, SINK, "BoxSize"))
        SetBoxSize(list->GetValVec3(SINK, "BoxSize"));
}

void CFXBoxSinkAffector::DrawGizmo()
{
    if (hiddenEd)
        return;
    // DrawBox takes boxSize as the full extent, so a size of 4 reaches 2 to each side of the
    // anchor.
    fxgizmos::DrawBox(position + OwnerPosition(), boxSize, 1.0f, 0.0f, 0.0f);
}

// ---- CFXSphereSinkAffector

bool CFXSphereSinkAffector::IsInside(const vector3& p, const vector3& anchor) const
{
    return shapefields::InsideSphere(p, anchor, sphereRadius);
}

bool CFXSphereSinkAffector::Load(CStoreBuffer* b)
{
    // The radius is the last value of this record, read only once the sink part has loaded.
    return CFXSinkAffector::Load(b) && b->ReadFloat(sphereRadius);
}

bool CFXSphereSinkAffector::Save(CStoreBuffer* b)
{
    return CFXSinkAffector::Save(b) && b->WriteFloat(sphereRadius);
}

void CFXSphereSinkAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CFXSinkAffector::GetProperties(list);
    list->AddF(SINK, "SphereRadius", sphereRadius, PROPERTY_ARCHIVE);
}

void CFXSphereSinkAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CFXSinkAffector::SetProperties(list);
    if (Modified(list, SINK, "SphereRadius"))
        SetSphereRadius(list->GetValF(SINK, "SphereRadius"));
}

void CFXSphereSinkAffector::DrawGizmo()
{
    if (hiddenEd)
        return;
    // Drawn around the same anchor that Affect hands to IsInside, so the gizmo follows the owner
    // as the test does.
    fxgizmos::DrawSphere(position + OwnerPosition(), sphereRadius, 1.0f, 0.0f, 0.0f);
}
