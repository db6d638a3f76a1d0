/*
 * Steers live particles away from planes, rectangles and spheres, bounces them off such shapes, or
 * removes them by which side of a plane, box or sphere they are on. Each family's Affect runs the
 * base step, stops if disabled, sets the shared anchor to position plus systemPosition, and then
 * calls the shape's own test for each live particle. Those tests read anchor, and for the avoid
 * kinds magdt, so they depend on Affect having run first. Load and Save call the parent class
 * before handling their own fields, which fixes the record order from base to most derived. Gizmos
 * are drawn at position, without the system's offset.
 */
#include "fx/ParticleShapeAffectors.h"

#include "fx/ParticleAffectorIO.h"
#include "fx/ParticleForceAffectors.h"
#include "fx/ParticleSystem.h"
#include "fx/ShapeAffectorFields.h"
#include "gfx/GLDispatch.h"
#include "shared/quaternion.h"

#include <GL/gl.h>
#include <algorithm>
#include <cmath>
#include <new>

using particles::Divided;
using particles::Modified;
using particles::Normalized;
using particles::ReadVec2;
using particles::ReadVec3;
using particles::TakeFloat;
using particles::WriteVec2;
using particles::WriteVec3;

namespace
{
// Category names under which the properties are listed. GetProperties and SetProperties must use
// the same category and property name, or an edited value is not found again.
const char* const AVOID = "Avoid";
const char* const BOUNCE = "Bounce";
const char* const SINK = "Sink";

// A look-ahead this large means no limit.
constexpr float LOOK_AHEAD_UNLIMITED = 3.4e28f;
// Half the side of the square drawn for plane kinds, so 60 by 60 units. It affects the drawing
// alone: the plane tests have no edge.
constexpr float PLANE_GIZMO_HALF = 30.0f;

struct Colour
{
    float r, g, b;
};
// Gizmo colours by family: red for sinks, magenta for avoid kinds, violet for bounce kinds. Red
// also serves for the direction line of all plane kinds.
constexpr Colour RED{1.0f, 0.0f, 0.0f};
constexpr Colour MAGENTA{1.0f, 0.0f, 1.0f};
constexpr Colour VIOLET{0.5f, 0.0f, 1.0f};

void SetColour(const Colour& c)
{
    // Alpha is fixed at 0.4 for every gizmo, so a Colour carries no alpha of its own.
    g_GL.Color4f(c.r, c.g, c.b, 0.4f);
}

// The velocity turned towards d's direction at its old speed; a zero d leaves it.
void SteerKeepingSpeed(vector3& velocity, const vector3& d, float speed)
{
    const float length = d.len();
    if (length == 0.0f)
        return;
    // Here d may have any nonzero length, since the division takes it out. With d = (3, 0, 4) and
    // speed 10 the length is 5, the factor 2 and the result (6, 0, 8).
    velocity = d * (speed / length);
}

float Sign(float v)
{
    // Zero counts as positive, so an axis built from this keeps length 1 even for a zero size.
    return v < 0.0f ? -1.0f : 1.0f;
}

// The hit of a rectangle measured along world X and Z from its centre, as fractions
// 0 .. 1 of its width and depth; false outside, or for a zero width or depth.
bool InsideRectangle(const vector3& o, const vector2& size)
{
    // Tested before the divisions below, which a zero size would turn into infinity or NaN.
    if (size.x == 0.0f || size.y == 0.0f)
        return false;
    // Adding 0.5 moves the origin from the centre to an edge. For a width of 10, an offset of 4
    // gives 0.9 and is inside, while 6 gives 1.1 and is outside. Both edges count as inside.
    const float u = o.x / size.x + 0.5f;
    const float v = o.z / size.y + 0.5f;
    return u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f;
}

// With `line`, a red line from the position along twice the direction; then the
// rectangle of half sizes hx, hz in the local X-Z plane turned from +Y to the direction.
void DrawPlaneGizmo(const vector3& at, const vector3& direction, float hx, float hz,
                    const Colour& colour, bool line)
{
    if (line)
    {
        const vector3 end = at + direction * 2.0f;
        SetColour(RED);
        g_GL.Begin(GL_LINES);
        g_GL.Vertex3f(at.x, at.y, at.z);
        g_GL.Vertex3f(end.x, end.y, end.z);
        g_GL.End();
    }
    // The corners are laid out flat around +Y and then turned, so a direction of +Y leaves the
    // rectangle lying in the X-Z plane.
    vector3 from(0.0f, 1.0f, 0.0f);
    vector3 to = direction;
    quaternion turn;
    turn.GetRotationTo(from, to);
    const vector3 corners[4] = {
        at + turn.RotateVector(vector3(-hx, 0.0f, -hz)),
        at + turn.RotateVector(vector3(hx, 0.0f, -hz)),
        at + turn.RotateVector(vector3(hx, 0.0f, hz)),
        at + turn.RotateVector(vector3(-hx, 0.0f, hz)),
    };
    SetColour(colour);
    g_GL.Begin(GL_TRIANGLES);
    // Two triangles that share the diagonal from corner 0 to corner 2.
    for (int i : {0, 1, 2, 0, 2, 3})
        g_GL.Vertex3f(corners[i].x, corners[i].y, corners[i].z);
    g_GL.End();
}

// Calls f on each live particle in store order; a null system is ignored. The count is read once
// before the loop, so f must not add or remove particles. The sinks, which do remove them, run
// their own loop instead.
template <class F> void ForEachLive(CParticleSystem* system, F f)
{
    if (!system)
        return;
    CParticle* p = system->GetParticles();
    const int n = system->GetLiveCount();
    for (int i = 0; i < n; ++i)
        f(p[i]);
}
} // namespace

// Creates the affector of that kind, sized to fit extents where the shape has a size. Returns null
// for a kind not listed here and also when the allocation fails, so callers must test the result;
// the caller owns the object.
CParticleAffector* NewShapeAffector(int kind, const vector3& extents)
{
    // A sphere takes half the largest extent as its radius: extents of (2, 6, 4) give 3.
    const float half = 0.5f * std::max(extents.x, std::max(extents.y, extents.z));
    switch (kind)
    {
    case PAFFECTOR_PLANE_SINK:
        return new (std::nothrow) CPlaneSinkAffector;
    case PAFFECTOR_BOX_SINK:
        if (auto* a = new (std::nothrow) CBoxSinkAffector)
        {
            a->SetBoxSize(extents.x, extents.y, extents.z);
            return a;
        }
        return nullptr;
    case PAFFECTOR_SPHERE_SINK:
        if (auto* a = new (std::nothrow) CSphereSinkAffector)
        {
            a->SetSphereRadius(half);
            return a;
        }
        return nullptr;
    case PAFFECTOR_PLANE_BOUNCE:
        return new (std::nothrow) CPlaneBounceAffector;
    case PAFFECTOR_RECTANGLE_BOUNCE:
        if (auto* a = new (std::nothrow) CRectangleBounceAffector)
        {
            // A rectangle lies flat, so it takes the x and z extents and ignores y.
            a->SetRectSize(extents.x, extents.z);
            return a;
        }
        return nullptr;
    case PAFFECTOR_SPHERE_BOUNCE:
        if (auto* a = new (std::nothrow) CSphereBounceAffector)
        {
            a->SetSphereRadius(half);
            return a;
        }
        return nullptr;
    case PAFFECTOR_PLANE_AVOID:
        return new (std::nothrow) CPlaneAvoidAffector;
    case PAFFECTOR_RECTANGLE_AVOID:
        if (auto* a = new (std::nothrow) CRectangleAvoidAffector)
        {
            a->SetRectSize(extents.x, extents.z);
            return a;
        }
        return nullptr;
    case PAFFECTOR_SPHERE_AVOID:
        if (auto* a = new (std::nothrow) CSphereAvoidAffector)
        {
            a->SetSphereRadius(half);
            return a;
        }
        return nullptr;
    default:
        return nullptr;
    }
}

// ---- CParticleAvoidAffector

void CParticleAvoidAffector::Affect(CParticleSystem* system, float dt)
{
    // The timing step runs even for a disabled affector, and enabled is read after it, so a change
    // made by the step counts at once.
    CParticleAffector::Affect(system, dt);
    if (!enabled)
        return;
    // Worked out once per step and shared by all particles. Both values belong to the current step
    // and are neither stored nor listed as properties.
    magdt = magnitude * dt;
    anchor = position + systemPosition;
    ForEachLive(system, [this](CParticle& p) { AvoidParticle(p); });
}

bool CParticleAvoidAffector::Load(CStoreBuffer* b)
{
    // Reads in exactly the order Save writes; changing one without the other breaks stored
    // records. The chain stops at the first failure, and fields read before it keep their new
    // values, so a false result can leave the object partly loaded.
    return CParticleAffector::Load(b) && ReadVec3(b, position) && b->ReadFloat(magnitude) &&
           b->ReadFloat(epsilon) && b->ReadFloat(lookAhead);
}

bool CParticleAvoidAffector::Save(CStoreBuffer* b)
{
    return CParticleAffector::Save(b) && WriteVec3(b, position) && b->WriteFloat(magnitude) &&
           b->WriteFloat(epsilon) && b->WriteFloat(lookAhead);
}

void CParticleAvoidAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleAffector::GetProperties(list);
    list->AddF(AVOID, "Magnitude", magnitude, PROPERTY_ARCHIVE);
    list->AddF(AVOID, "Epsilon", epsilon, PROPERTY_ARCHIVE);
    list->AddF(AVOID, "LookAhead", lookAhead, PROPERTY_ARCHIVE);
    list->AddVec3(AVOID, "Position", position, PROPERTY_ARCHIVE);
}

void CParticleAvoidAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleAffector::SetProperties(list);
    // Values go through the setters, and just for properties marked as modified, so the rest keep
    // what they had.
    if (Modified(list, AVOID, "Magnitude"))
        SetMagnitude(list->GetValF(AVOID, "Magnitude"));
    if (Modified(list, AVOID, "Epsilon"))
        SetEpsilon(list->GetValF(AVOID, "Epsilon"));
    if (Modified(list, AVOID, "LookAhead"))
        SetLookAhead(list->GetValF(AVOID, "LookAhead"));
    if (Modified(list, AVOID, "Position"))
        SetPosition(list->GetValVec3(AVOID, "Position"));
}

// ---- CPlaneAvoidAffector

void CPlaneAvoidAffector::SetPlaneDirection(const vector3& v)
{
    // The tests use dot products with this vector as distances, which holds for unit length. Load
    // does not pass through here: a stored direction is used as read.
    planeDirection = Normalized(v);
}

void CPlaneAvoidAffector::AvoidParticle(CParticle& p)
{
    const vector3& n = planeDirection;
    // Signed distance, positive on the side the direction points to: a particle behind
    // the plane is always steered.
    const float e = DotProduct(n, p.position) - DotProduct(n, anchor);
    // In this kind LookAhead is a distance. With 10, a particle 12 units in front is left alone,
    // one 3 units in front is steered, and so is one at -50 behind. A value at or above the limit
    // constant skips the test altogether.
    if (lookAhead < LOOK_AHEAD_UNLIMITED && !(lookAhead > e))
        return;
    const float speed = p.velocity.len();
    // A particle at rest has no direction to turn, and the division by speed below needs a nonzero
    // value.
    if (speed == 0.0f)
        return;
    // The push falls with the square of the distance, and epsilon keeps it finite on the plane
    // itself. With magdt 2, a distance of 3 and epsilon 1, k is 2 / (9 + 1) = 0.2. It is added to
    // the unit direction of travel, so it sets how far the path turns, not how fast the particle
    // goes.
    const float k = magdt / (e * e + epsilon);
    SteerKeepingSpeed(p.velocity, n * k + Divided(p.velocity, speed), speed);
}

bool CPlaneAvoidAffector::Load(CStoreBuffer* b)
{
    // The direction follows the avoid fields, and the rectangle kind appends its size after it.
    return CParticleAvoidAffector::Load(b) && ReadVec3(b, planeDirection);
}

bool CPlaneAvoidAffector::Save(CStoreBuffer* b)
{
    return CParticleAvoidAffector::Save(b) && WriteVec3(b, planeDirection);
}

void CPlaneAvoidAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleAvoidAffector::GetProperties(list);
    list->AddVec3(AVOID, "PlaneDirection", planeDirection, PROPERTY_ARCHIVE);
}

void CPlaneAvoidAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleAvoidAffector::SetProperties(list);
    if (Modified(list, AVOID, "PlaneDirection"))
        SetPlaneDirection(list->GetValVec3(AVOID, "PlaneDirection"));
}

void CPlaneAvoidAffector::DrawGizmo()
{
    // Plane kinds draw also while hidden.
    DrawPlaneGizmo(position, planeDirection, PLANE_GIZMO_HALF, PLANE_GIZMO_HALF, MAGENTA, true);
}

// ---- CRectangleAvoidAffector

CRectangleAvoidAffector::CRectangleAvoidAffector()
{
    // Replaces the inherited kind and tuning values. The epsilon is added to a squared time in
    // this class, so it is not on the same scale as the plane's.
    kind = PAFFECTOR_RECTANGLE_AVOID;
    magnitude = 500.0f;
    epsilon = 5.0f;
    lookAhead = 10.0f;
}

void CRectangleAvoidAffector::AvoidParticle(CParticle& p)
{
    const vector3& n = planeDirection;
    const float np = DotProduct(n, anchor);
    const float a = DotProduct(n, p.position) - np;
    // In this kind LookAhead counts steps: with 10 and a stepTime of 0.02 the path is checked 0.2
    // seconds ahead. Both a and b are signed distances, so opposite signs mean that the plane is
    // crossed in that time, from either side. A particle exactly on the plane has a = 0 and is
    // skipped.
    const float b = DotProduct(n, p.position + p.velocity * (stepTime * lookAhead)) - np;
    if (a * b >= 0.0f)
        return; // the plane is not reached within the look-ahead
    const float nv = DotProduct(n, p.velocity);
    if (nv == 0.0f)
        return;
    // Time until the plane is reached at the present velocity: 6 units in front and closing at 3
    // per second gives -6 / -3 = 2 seconds.
    const float t = -a / nv;
    // The point where the path meets the plane, measured from the rectangle's centre as
    // InsideRectangle expects.
    const vector3 o = p.position + p.velocity * t - anchor;
    if (!InsideRectangle(o, rectSize))
        return;
    const vector3 xAxis(Sign(rectSize.x), 0.0f, 0.0f);
    const vector3 zAxis(0.0f, 0.0f, Sign(rectSize.y));
    const vector3 d = vector3(rectSize.x, 0.0f, rectSize.y) - o;
    const vector3 candidates[4] = {
        xAxis * DotProduct(o, xAxis) - o,
        zAxis * DotProduct(o, zAxis) - o,
        xAxis * DotProduct(d, xAxis) - d,
        zAxis * DotProduct(d, zAxis) - d,
    };
    // The shortest wins; on equal lengths the earlier one.
    int best = 0;
    for (int i = 1; i < 4; ++i)
        if (candidates[i].len_squared() < candidates[best].len_squared())
            best = i;
    const vector3 away = Normalized(candidates[best]);
    const float speed = p.velocity.len();
    // The falloff runs on the time to the hit, not on distance, so a fast particle is pushed
    // harder from the same place. With magdt 12, t = 1 and epsilon 5, k is 12 / 6 = 2.
    const float k = magdt / (t * t + epsilon);
    SteerKeepingSpeed(p.velocity, Divided(p.velocity, speed) + away * k, speed);
}

bool CRectangleAvoidAffector::Load(CStoreBuffer* b)
{
    return CPlaneAvoidAffector::Load(b) && ReadVec2(b, rectSize);
}

bool CRectangleAvoidAffector::Save(CStoreBuffer* b)
{
    return CPlaneAvoidAffector::Save(b) && WriteVec2(b, rectSize);
}

void CRectangleAvoidAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CPlaneAvoidAffector::GetProperties(list);
    list->AddVec2(AVOID, "RectSize", rectSize, PROPERTY_ARCHIVE);
}

void CRectangleAvoidAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CPlaneAvoidAffector::SetProperties(list);
    shapefields::SetRectSizeProperty(list, AVOID, *this);
}

void CRectangleAvoidAffector::DrawGizmo()
{
    // rectSize holds full sizes while the drawing takes half sizes.
    DrawPlaneGizmo(position, planeDirection, 0.5f * rectSize.x, 0.5f * rectSize.y, MAGENTA, false);
}

// ---- CSphereAvoidAffector

CSphereAvoidAffector::CSphereAvoidAffector()
{
    // Replaces the inherited kind and tuning values; epsilon is added to a squared distance here,
    // unlike in the rectangle kind.
    kind = PAFFECTOR_SPHERE_AVOID;
    magnitude = 50.0f;
    epsilon = 2.0f;
    lookAhead = 10.0f;
}

void CSphereAvoidAffector::AvoidParticle(CParticle& p)
{
    const float speed = p.velocity.len();
    if (speed == 0.0f)
        return;
    const vector3 c = anchor - p.position;
    const vector3 u = Divided(p.velocity, speed);
    // Distance along the path to the point nearest the sphere's centre; negative when the centre
    // lies behind the particle.
    const float l = DotProduct(c, u);
    // Squared radius minus the squared miss distance, which is |c|^2 - l^2. With a radius of 5, l
    // = 10 and a miss distance of 3, |c|^2 is 109 and m is 25 - 109 + 100 = 16.
    const float m = sphereRadius * sphereRadius - c.len_squared() + l * l;
    if (m < 0.0f)
        return; // the path misses the sphere
    // Distance to the point of entry: the half chord is taken off l, so the numbers above give 10
    // - 4 = 6.
    const float h = l - std::sqrt(m);
    // A negative h means the particle is inside the sphere or already past it. In this kind
    // LookAhead is in seconds: at speed 2 a value of 10 reaches 20 units ahead.
    if (h < 0.0f || h > lookAhead * speed)
        return;
    // The normal of the plane that holds the path and the centre. Crossing u with it gives a
    // sideways direction away from the centre: for u = (1, 0, 0) and c = (10, 3, 0), n is (0, 0,
    // 1) and the push goes along (0, -1, 0).
    const vector3 n = Normalized(CrossProduct(u, c));
    const float k = magdt / (h * h + epsilon);
    SteerKeepingSpeed(p.velocity, u + CrossProduct(u, n) * k, speed);
}

bool CSphereAvoidAffector::Load(CStoreBuffer* b)
{
    return CParticleAvoidAffector::Load(b) && b->ReadFloat(sphereRadius);
}

bool CSphereAvoidAffector::Save(CStoreBuffer* b)
{
    return CParticleAvoidAffector::Save(b) && b->WriteFloat(sphereRadius);
}

void CSphereAvoidAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleAvoidAffector::GetProperties(list);
    list->AddF(AVOID, "SphereRadius", sphereRadius, PROPERTY_ARCHIVE);
}

void CSphereAvoidAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleAvoidAffector::SetProperties(list);
    if (Modified(list, AVOID, "SphereRadius"))
        SetSphereRadius(list->GetValF(AVOID, "SphereRadius"));
}

void CSphereAvoidAffector::DrawGizmo()
{
    // Unlike the plane and rectangle kinds, the sphere is not drawn while hidden in the editor.
    if (hiddenEd)
        return;
    SetColour(MAGENTA);
    particles::DrawGizmoSphere(position, sphereRadius);
}

// ---- CParticleBounceAffector

void CParticleBounceAffector::SetFriction(float v)
{
    // The two fields must change together: friction 0.1 goes with 0.9. Writing friction directly
    // would leave the other one stale.
    friction = v;
    oneMinusFriction = 1.0f - v;
}

void CParticleBounceAffector::SetCutoff(float v)
{
    // The square is kept beside the cutoff, so 3 goes with 9; set both through here.
    cutoff = v;
    cutoffSq = v * v;
}

void CParticleBounceAffector::Reflect(vector3& velocity, const vector3& n) const
{
    shapefields::Reflect(*this, velocity, n);
}

void CParticleBounceAffector::Affect(CParticleSystem* system, float dt)
{
    CParticleAffector::Affect(system, dt);
    if (!enabled)
        return;
    // No magnitude is scaled by dt here, since a bounce is a single event. The tests look ahead by
    // stepTime.
    anchor = position + systemPosition;
    ForEachLive(system, [this](CParticle& p) { BounceParticle(p); });
}

bool CParticleBounceAffector::Load(CStoreBuffer* b)
{
    return CParticleAffector::Load(b) && shapefields::LoadBounce(b, *this);
}

bool CParticleBounceAffector::Save(CStoreBuffer* b)
{
    return CParticleAffector::Save(b) && shapefields::SaveBounce(b, *this);
}

void CParticleBounceAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleAffector::GetProperties(list);
    shapefields::AddBounceProperties(list, BOUNCE, *this);
}

void CParticleBounceAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleAffector::SetProperties(list);
    shapefields::SetBounceProperties(list, BOUNCE, *this);
}

// ---- CPlaneBounceAffector

void CPlaneBounceAffector::SetPlaneDirection(const vector3& v)
{
    // Unit length makes the values in Crosses true distances and gives Reflect a unit normal. Load
    // stores the vector as read, without this.
    planeDirection = Normalized(v);
}

// True when this step's straight move takes the particle from one side of the plane to the other,
// in either direction. Starting or ending exactly on the plane does not count. The signed start
// distance is returned in a whatever the result, for the rectangle kind to find the hit.
bool CPlaneBounceAffector::Crosses(const CParticle& p, float& a) const
{
    const vector3& n = planeDirection;
    const float g = -DotProduct(n, anchor);
    a = DotProduct(n, p.position) + g;
    // With a = 0.5, a normal speed of -40 and a stepTime of 0.02, b is 0.5 - 0.8 = -0.3, so the
    // signs differ and the plane is crossed.
    const float b = DotProduct(n, p.position + p.velocity * stepTime) + g;
    return a * b < 0.0f;
}

void CPlaneBounceAffector::BounceParticle(CParticle& p)
{
    float a;
    // The velocity alone is changed; the particle stays where it is, on the side it came from.
    if (Crosses(p, a))
        Reflect(p.velocity, planeDirection);
}

bool CPlaneBounceAffector::Load(CStoreBuffer* b)
{
    return CParticleBounceAffector::Load(b) && ReadVec3(b, planeDirection);
}

bool CPlaneBounceAffector::Save(CStoreBuffer* b)
{
    return CParticleBounceAffector::Save(b) && WriteVec3(b, planeDirection);
}

void CPlaneBounceAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleBounceAffector::GetProperties(list);
    list->AddVec3(BOUNCE, "PlaneDirection", planeDirection, PROPERTY_ARCHIVE);
}

void CPlaneBounceAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleBounceAffector::SetProperties(list);
    if (Modified(list, BOUNCE, "PlaneDirection"))
        SetPlaneDirection(list->GetValVec3(BOUNCE, "PlaneDirection"));
}

void CPlaneBounceAffector::DrawGizmo()
{
    DrawPlaneGizmo(position, planeDirection, PLANE_GIZMO_HALF, PLANE_GIZMO_HALF, VIOLET, true);
}

// ---- CRectangleBounceAffector

void CRectangleBounceAffector::BounceParticle(CParticle& p)
{
    float a;
    if (!Crosses(p, a))
        return;
    const float nv = DotProduct(planeDirection, p.velocity);
    if (nv == 0.0f)
        return;
    // As the plane is crossed within the step, t lies between 0 and stepTime. For a = 0.5 and nv =
    // -40 it is 0.0125 seconds of a 0.02 step.
    const float t = -a / nv;
    // Crossing the plane beyond the rectangle's edges leaves the velocity as it is.
    if (InsideRectangle(p.position + p.velocity * t - anchor, rectSize))
        Reflect(p.velocity, planeDirection);
}

bool CRectangleBounceAffector::Load(CStoreBuffer* b)
{
    return CPlaneBounceAffector::Load(b) && ReadVec2(b, rectSize);
}

bool CRectangleBounceAffector::Save(CStoreBuffer* b)
{
    return CPlaneBounceAffector::Save(b) && WriteVec2(b, rectSize);
}

void CRectangleBounceAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CPlaneBounceAffector::GetProperties(list);
    list->AddVec2(BOUNCE, "RectSize", rectSize, PROPERTY_ARCHIVE);
}

void CRectangleBounceAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CPlaneBounceAffector::SetProperties(list);
    shapefields::SetRectSizeProperty(list, BOUNCE, *this);
}

void CRectangleBounceAffector::DrawGizmo()
{
    DrawPlaneGizmo(position, planeDirection, 0.5f * rectSize.x, 0.5f * rectSize.y, VIOLET, false);
}

// ---- CSphereBounceAffector

void CSphereBounceAffector::BounceParticle(CParticle& p)
{
    const float r2 = sphereRadius * sphereRadius;
    const vector3 next = p.position + p.velocity * stepTime;
    // The test is on where the step ends, so a particle still outside bounces before it enters.
    // Written with the negation so that a NaN distance also returns.
    if (!((next - anchor).len_squared() <= r2))
        return;
    const vector3 fromCentre = p.position - anchor;
    if (fromCentre.is_zero())
        return; // no normal at the centre
    // The normal is taken at the particle's present position, not at the point where the path
    // meets the surface.
    const vector3 n = Normalized(fromCentre);
    const float vn = DotProduct(p.velocity, n);
    // The part of the velocity along the normal. Taking it off twice mirrors the velocity: (-3, 2,
    // 0) with n = (1, 0, 0) has q = (-3, 0, 0) and becomes (3, 2, 0).
    const vector3 q = n * vn;
    if (fromCentre.len_squared() <= r2)
    {
        // Inside already: heading for the centre mirrors fully, with no friction,
        // resilience or cutoff; heading out is left alone.
        if (vn < 0.0f)
            p.velocity = (p.velocity - q) - q;
    }
    else
        Reflect(p.velocity, n);
}

bool CSphereBounceAffector::Load(CStoreBuffer* b)
{
    return CParticleBounceAffector::Load(b) && b->ReadFloat(sphereRadius);
}

bool CSphereBounceAffector::Save(CStoreBuffer* b)
{
    return CParticleBounceAffector::Save(b) && b->WriteFloat(sphereRadius);
}

void CSphereBounceAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleBounceAffector::GetProperties(list);
    list->AddF(BOUNCE, "SphereRadius", sphereRadius, PROPERTY_ARCHIVE);
}

void CSphereBounceAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleBounceAffector::SetProperties(list);
    if (Modified(list, BOUNCE, "SphereRadius"))
        SetSphereRadius(list->GetValF(BOUNCE, "SphereRadius"));
}

void CSphereBounceAffector::DrawGizmo()
{
    if (hiddenEd)
        return;
    SetColour(VIOLET);
    particles::DrawGizmoSphere(position, sphereRadius);
}

// ---- CParticleSinkAffector

void CParticleSinkAffector::Affect(CParticleSystem* system, float dt)
{
    CParticleAffector::Affect(system, dt);
    if (!enabled || !system)
        return;
    anchor = position + systemPosition;
    // Read once, so the same rule holds for the whole pass.
    const bool killInside = GetKillInside();
    CParticle* p = system->GetParticles();
    // Goes from the last particle to the first because removal moves the last live one into the
    // gap. That one has already been tested, so nothing is missed; a forward loop would skip it.
    // The live count is used directly since it shrinks during the loop.
    for (int n = system->liveCount - 1; n >= 0; --n)
    {
        // One comparison covers both modes: with killInside true the particles inside go, with
        // false those outside.
        if (IsInside(p[n].position) == killInside)
        {
            --system->liveCount;
            // With 5 live and number 2 removed, the count becomes 4 and particle 4 is copied into
            // place 2. This changes the store order, on which kinds such as
            // CFollowParticleAffector depend.
            p[n] = p[system->liveCount];
        }
    }
}

bool CParticleSinkAffector::Load(CStoreBuffer* b)
{
    return CParticleAffector::Load(b) && shapefields::LoadSink(b, *this);
}

bool CParticleSinkAffector::Save(CStoreBuffer* b)
{
    return CParticleAffector::Save(b) && shapefields::SaveSink(b, *this);
}

void CParticleSinkAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleAffector::GetProperties(list);
    shapefields::AddSinkProperties(list, SINK, *this);
}

void CParticleSinkAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleAffector::SetProperties(list);
    shapefields::SetSinkProperties(list, SINK, *this);
}

// ---- CPlaneSinkAffector

void CPlaneSinkAffector::SetDirection(const vector3& v)
{
    // Normalised here but not in Load, which keeps the stored vector.
    direction = Normalized(v);
}

// Uses the anchor that Affect set, so a call outside a step answers for the last step's place. The
// box and sphere sinks work the same way.
bool CPlaneSinkAffector::IsInside(const vector3& at) const
{
    return shapefields::InsidePlane(at, anchor, direction);
}

bool CPlaneSinkAffector::Load(CStoreBuffer* b)
{
    return CParticleSinkAffector::Load(b) && ReadVec3(b, direction);
}

bool CPlaneSinkAffector::Save(CStoreBuffer* b)
{
    return CParticleSinkAffector::Save(b) && WriteVec3(b, direction);
}

void CPlaneSinkAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleSinkAffector::GetProperties(list);
    list->AddVec3(SINK, "Direction", direction, PROPERTY_ARCHIVE);
}

void CPlaneSinkAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleSinkAffector::SetProperties(list);
    if (Modified(list, SINK, "Direction"))
        SetDirection(list->GetValVec3(SINK, "Direction"));
}

void CPlaneSinkAffector::DrawGizmo()
{
    DrawPlaneGizmo(position, direction, PLANE_GIZMO_HALF, PLANE_GIZMO_HALF, RED, true);
}

// ---- CBoxSinkAffector

bool CBoxSinkAffector::IsInside(const vector3& at) const
{
    return shapefields::InsideBox(at, anchor, boxSize);
}

bool CBoxSinkAffector::Load(CStoreBuffer* b)
{
    // A box record ends with its three full edge lengths, after the common sink fields.
    return CParticleSinkAffector::Load(b) && ReadVec3(b, boxSize);
}

bool CBoxSinkAffector::Save(CStoreBuffer* b)
{
    return CParticleSinkAffector::Save(b) && WriteVec3(b, boxSize);
}

void CBoxSinkAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleSinkAffector::GetProperties(list);
    list->AddVec3(SINK, "BoxSize", boxSize, PROPERTY_ARCHIVE);
}

void CBoxSinkAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleSinkAffector::SetProperties(list);
    if (Modified(list, SINK, "BoxSize"))
    {
        const vector3 size = list->GetValVec3(SINK, "BoxSize");
        // The edited vector is split up because the setter takes the three edges separately, as
        // NewShapeAffector also passes them.
        SetBoxSize(size.x, size.y, size.z);
    }
}

void CBoxSinkAffector::DrawGizmo()
{
    if (hiddenEd)
        return;
    // The box is centred on position: a size of (2, 4, 6) at the origin runs from (-1, -2, -3) to
    // (1, 2, 3).
    const vector3 lo = position - boxSize * 0.5f;
    const vector3 hi = position + boxSize * 0.5f;
    // Corner i takes hi on the axes of its bits: x 1, y 2, z 4.
    auto corner = [&](int i)
    { g_GL.Vertex3f(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z); };
    // Faces in the order low z, high z, low x, high x, low y, high y. Neighbouring corners in a
    // face differ in one bit, so each quad is walked round its edge; another order could cross
    // over itself.
    static const int FACES[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 2, 6, 4},
                                    {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}};
    SetColour(RED);
    g_GL.Begin(GL_QUADS);
    for (const auto& face : FACES)
        for (int i : face)
            corner(i);
    g_GL.End();
}

// ---- CSphereSinkAffector

bool CSphereSinkAffector::IsInside(const vector3& at) const
{
    return shapefields::InsideSphere(at, anchor, sphereRadius);
}

bool CSphereSinkAffector::Load(CStoreBuffer* b)
{
    // The radius is the last value of the record, as in the other two sphere kinds.
    return CParticleSinkAffector::Load(b) && b->ReadFloat(sphereRadius);
}

bool CSphereSinkAffector::Save(CStoreBuffer* b)
{
    return CParticleSinkAffector::Save(b) && b->WriteFloat(sphereRadius);
}

void CSphereSinkAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleSinkAffector::GetProperties(list);
    list->AddF(SINK, "SphereRadius", sphereRadius, PROPERTY_ARCHIVE);
}

void CSphereSinkAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleSinkAffector::SetProperties(list);
    if (Modified(list, SINK, "SphereRadius"))
        SetSphereRadius(list->GetValF(SINK, "SphereRadius"));
}

void CSphereSinkAffector::DrawGizmo()
{
    if (hiddenEd)
        return;
    SetColour(RED);
    // The radius is passed whole, since it is already half the width, unlike the box and rectangle
    // sizes.
    particles::DrawGizmoSphere(position, sphereRadius);
}
