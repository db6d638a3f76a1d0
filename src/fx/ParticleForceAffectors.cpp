#include "fx/ParticleForceAffectors.h"

#include "fx/ForceAffectorFields.h"
#include "fx/ParticleAffectorIO.h"
#include "fx/ParticleSystem.h"
#include "gfx/GLDispatch.h"
#include "shared/mathlib.h"

#include <GL/gl.h>
#include <cmath>
#include <new>

using particles::Modified;
using particles::RadiusLimited;
using particles::Random01;
using particles::RandomBetween;
using particles::ReadVec3;
using particles::TakeFloat;
using particles::TakeVec3;
using particles::WriteVec3;

namespace
{
const char* const LINEAR = "Linear Force";
const char* const RANDOM = "RandomSpace";
const char* const JET = "Jet";
const char* const INTER = "InterParticleForce";
const char* const EXPLOSION = "Explosion";
const char* const ORBIT = "Orbit";
const char* const VORTEX = "Vortex";
const char* const TARGET = "Target";
const char* const DAMP = "DampVelocity";
const char* const LIMIT = "Speed Limit";
const char* const SPEED = "ParticleSpeed Adjust";

const char* const APPLY_NAMES[] = {"AVERAGE", "ADD"};
const char* const SPACE_NAMES[] = {"Line", "Box", "Rectangle", "Sphere"};

constexpr float PI = 3.1415927f;

void AddEnum(CObjectProperties* list, const char* group, const char* name,
             const char* const* entries, int count, int selected)
{
    CPropertyEnum names;
    for (int i = 0; i < count; ++i)
        names.Add(entries[i]);
    list->AddEnum(group, name, &names, PROPERTY_ARCHIVE);
    list->SetValEnum(group, name, selected);
}

void ForceColour()
{
    g_GL.Color4f(1.0f, 1.0f, 0.0f, 0.4f);
}

// The live particles of a system, or none.
struct Live
{
    explicit Live(CParticleSystem* system)
        : p(system ? system->GetParticles() : nullptr), n(system ? system->GetLiveCount() : 0)
    {
    }
    CParticle* p;
    int n;
};
} // namespace

void particles::DrawGizmoSphere(const vector3& center, float radius)
{
    constexpr int BANDS = 9;
    constexpr int STEPS = 20;
    for (int i = 1; i <= BANDS; ++i)
    {
        const float theta0 = float(i - 1) * PI / BANDS;
        const float theta1 = float(i) * PI / BANDS;
        g_GL.Begin(GL_TRIANGLE_STRIP);
        for (int j = 0; j <= STEPS; j += 2)
        {
            const float phi = float(j) * PI / 10.0f;
            for (float theta : {theta0, theta1})
            {
                const float s = std::sin(theta);
                g_GL.Vertex3f(center.x + radius * s * std::cos(phi),
                              center.y + radius * std::cos(theta),
                              center.z + radius * s * std::sin(phi));
            }
        }
        g_GL.End();
    }
}

CParticleAffector* NewForceAffector(int kind)
{
    switch (kind)
    {
    case PAFFECTOR_LINEAR_FORCE:
        return new (std::nothrow) CLinearForceAffector;
    case PAFFECTOR_ORBIT_POINT:
        return new (std::nothrow) COrbitPointAffector;
    case PAFFECTOR_ORBIT_LINE:
        return new (std::nothrow) COrbitLineAffector;
    case PAFFECTOR_SPEED_LIMIT:
        return new (std::nothrow) CSpeedLimitAffector;
    case PAFFECTOR_VORTEX:
        return new (std::nothrow) CVortexAffector;
    case PAFFECTOR_FOLLOW_PARTICLE:
        return new (std::nothrow) CFollowParticleAffector;
    case PAFFECTOR_PARTICLE_GRAVITATE:
        return new (std::nothrow) CParticleGravitateAffector;
    case PAFFECTOR_MATCH_VELOCITY:
        return new (std::nothrow) CMatchVelocityAffector;
    case PAFFECTOR_RANDOM_DISPLACE:
        return new (std::nothrow) CRandomDisplaceAffector;
    case PAFFECTOR_RANDOM_ACCEL:
        return new (std::nothrow) CRandomAccelAffector;
    case PAFFECTOR_RANDOM_VELOCITY:
        return new (std::nothrow) CRandomVelocityAffector;
    case PAFFECTOR_JET:
        return new (std::nothrow) CJetAffector;
    case PAFFECTOR_TARGET_VELOCITY:
        return new (std::nothrow) CTargetVelocityAffector;
    case PAFFECTOR_DAMP_VELOCITY:
        return new (std::nothrow) CDampVelocityAffector;
    case PAFFECTOR_PARTICLE_SPEED:
        return new (std::nothrow) CParticleSpeedAffector;
    case PAFFECTOR_EXPLOSION:
        return new (std::nothrow) CExplosionAffector;
    default:
        return nullptr;
    }
}

// ---- CLinearForceAffector

void CLinearForceAffector::Affect(CParticleSystem* system, float dt)
{
    CParticleAffector::Affect(system, dt);
    if (!enabled)
        return;
    Live live(system);
    if (forceApply == APPLY_ADD)
    {
        const vector3 dv = forceVector * dt;
        for (int i = 0; i < live.n; ++i)
            live.p[i].velocity += dv;
    }
    else
    {
        // Any other number averages as well; the step length does not enter.
        for (int i = 0; i < live.n; ++i)
            live.p[i].velocity = (live.p[i].velocity + forceVector) * 0.5f;
    }
}

bool CLinearForceAffector::Load(CStoreBuffer* b)
{
    return CParticleAffector::Load(b) && forcefields::LoadLinearForce(b, *this);
}

bool CLinearForceAffector::Save(CStoreBuffer* b)
{
    return CParticleAffector::Save(b) && forcefields::SaveLinearForce(b, *this);
}

void CLinearForceAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleAffector::GetProperties(list);
    list->AddVec3(LINEAR, "ForceVector", forceVector, PROPERTY_ARCHIVE);
    AddEnum(list, LINEAR, "ForceApply", APPLY_NAMES, 2, forceApply);
}

void CLinearForceAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleAffector::SetProperties(list);
    forcefields::SetLinearForceProperties(list, LINEAR, *this);
}

// ---- CParticleRandomAffector

void CParticleRandomAffector::SetSpaceType(int type)
{
    spaceType = type;
    switch (type)
    {
    case SPACE_LINE:
        p1 = vector3(-5.0f, 0.0f, 0.0f);
        p2 = vector3(5.0f, 0.0f, 0.0f);
        break;
    case SPACE_BOX:
        p1 = vector3(-5.0f, -5.0f, -5.0f);
        p2 = vector3(5.0f, 5.0f, 5.0f);
        break;
    case SPACE_RECTANGLE:
        p1 = vector3(0.0f, 0.0f, 0.0f);
        p2 = vector3(20.0f, 20.0f, 0.0f);
        break;
    case SPACE_SPHERE:
        p1 = vector3(0.0f, 0.0f, 0.0f);
        p2 = vector3(5.0f, 10.0f, 0.0f);
        break;
    default:
        break;
    }
}

void CParticleRandomAffector::RandomVector(vector3& out) const
{
    switch (spaceType)
    {
    case SPACE_LINE:
        // P2 is an offset from P1, not a second end.
        out = p1 + p2 * Random01();
        break;
    case SPACE_BOX:
        // One draw per axis, x first.
        out.x = p1.x + Random01() * (p2.x - p1.x);
        out.y = p1.y + Random01() * (p2.y - p1.y);
        out.z = p1.z + Random01() * (p2.z - p1.z);
        break;
    case SPACE_RECTANGLE:
    {
        // Centred at P1 in the plane y = P1.y: P2.x wide along x, P2.y deep along z.
        const float t1 = Random01();
        const float t2 = Random01();
        out = vector3(p1.x + t2 * p2.x - 0.5f * p2.x, p1.y, p1.z + t1 * p2.y - 0.5f * p2.y);
        break;
    }
    case SPACE_SPHERE:
    {
        // A shell between the radii P2.y and P2.x.
        vector3 d = RandomVector3() - vector3(0.5f, 0.5f, 0.5f);
        d.normalize();
        const float r = RandomBetween(p2.y, p2.x);
        out = p1 + d * r;
        break;
    }
    default:
        break;
    }
}

void CParticleRandomAffector::Affect(CParticleSystem* system, float dt)
{
    CParticleAffector::Affect(system, dt);
    if (!enabled)
        return;
    Live live(system);
    for (int i = 0; i < live.n; ++i)
        AffectParticle(live.p[i]);
}

bool CParticleRandomAffector::Load(CStoreBuffer* b)
{
    return CParticleAffector::Load(b) && b->ReadLong(spaceType) && ReadVec3(b, p1) &&
           ReadVec3(b, p2);
}

bool CParticleRandomAffector::Save(CStoreBuffer* b)
{
    return CParticleAffector::Save(b) && b->WriteLong(spaceType) && WriteVec3(b, p1) &&
           WriteVec3(b, p2);
}

void CParticleRandomAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleAffector::GetProperties(list);
    AddEnum(list, RANDOM, "SpaceType", SPACE_NAMES, 4, spaceType);
    list->AddVec3(RANDOM, "P1", p1, PROPERTY_ARCHIVE);
    list->AddVec3(RANDOM, "P2", p2, PROPERTY_ARCHIVE);
}

void CParticleRandomAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleAffector::SetProperties(list);
    // The type first: it replaces P1 and P2, which the list may then set.
    if (Modified(list, RANDOM, "SpaceType"))
        SetSpaceType(list->GetValEnumI(RANDOM, "SpaceType"));
    TakeVec3(list, RANDOM, "P1", p1);
    TakeVec3(list, RANDOM, "P2", p2);
}

void CRandomDisplaceAffector::AffectParticle(CParticle& particle)
{
    vector3 v;
    RandomVector(v);
    particle.position += v * stepTime;
}

void CRandomAccelAffector::AffectParticle(CParticle& particle)
{
    vector3 v;
    RandomVector(v);
    particle.velocity += v * stepTime;
}

void CRandomVelocityAffector::AffectParticle(CParticle& particle)
{
    vector3 v;
    RandomVector(v);
    particle.velocity = v;
}

// ---- CJetAffector

void CJetAffector::Affect(CParticleSystem* system, float dt)
{
    CParticleAffector::Affect(system, dt);
    if (!enabled)
        return;
    magdt = magnitude * dt;
    maxRadiusSq = maxRadius * maxRadius;
    worldCenter = center + systemPosition;
    Live live(system);
    for (int i = 0; i < live.n; ++i)
        AffectParticle(live.p[i]);
}

void CJetAffector::AffectParticle(CParticle& particle)
{
    const vector3 d = particle.position - worldCenter;
    const float d2 = d.len_squared();
    if (RadiusLimited(maxRadiusSq) && !(d2 < maxRadiusSq))
        return;
    // The push follows the random vector, not the direction from the centre.
    vector3 v;
    RandomVector(v);
    particle.velocity += v * (magdt / (d2 + epsilon));
}

bool CJetAffector::Load(CStoreBuffer* b)
{
    return CParticleRandomAffector::Load(b) && ReadVec3(b, center) && b->ReadFloat(magnitude) &&
           b->ReadFloat(epsilon) && b->ReadFloat(maxRadius);
}

bool CJetAffector::Save(CStoreBuffer* b)
{
    return CParticleRandomAffector::Save(b) && WriteVec3(b, center) && b->WriteFloat(magnitude) &&
           b->WriteFloat(epsilon) && b->WriteFloat(maxRadius);
}

void CJetAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleRandomAffector::GetProperties(list);
    list->AddVec3(JET, "Center", center, PROPERTY_ARCHIVE);
    list->AddF(JET, "Magnitude", magnitude, PROPERTY_ARCHIVE);
    list->AddF(JET, "MaxRadius", maxRadius, PROPERTY_ARCHIVE);
    list->AddF(JET, "Epsilon", epsilon, PROPERTY_ARCHIVE);
}

void CJetAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleRandomAffector::SetProperties(list);
    TakeVec3(list, JET, "Center", center);
    TakeFloat(list, JET, "Magnitude", magnitude);
    TakeFloat(list, JET, "MaxRadius", maxRadius);
    TakeFloat(list, JET, "Epsilon", epsilon);
}

void CJetAffector::DrawGizmo()
{
    if (hiddenEd)
        return;
    ForceColour();
    particles::DrawGizmoSphere(center, maxRadius);
}

// ---- CInterParticleForceAffector

bool CInterParticleForceAffector::Load(CStoreBuffer* b)
{
    return CParticleAffector::Load(b) && b->ReadFloat(magnitude) && b->ReadFloat(epsilon) &&
           b->ReadFloat(maxRadius);
}

bool CInterParticleForceAffector::Save(CStoreBuffer* b)
{
    return CParticleAffector::Save(b) && b->WriteFloat(magnitude) && b->WriteFloat(epsilon) &&
           b->WriteFloat(maxRadius);
}

void CInterParticleForceAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleAffector::GetProperties(list);
    list->AddF(INTER, "Magnitude", magnitude, PROPERTY_ARCHIVE);
    list->AddF(INTER, "MaxRadius", maxRadius, PROPERTY_ARCHIVE);
    list->AddF(INTER, "Epsilon", epsilon, PROPERTY_ARCHIVE);
}

void CInterParticleForceAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleAffector::SetProperties(list);
    if (Modified(list, INTER, "Magnitude"))
        SetMagnitude(list->GetValF(INTER, "Magnitude"));
    if (Modified(list, INTER, "MaxRadius"))
        SetMaxRadius(list->GetValF(INTER, "MaxRadius"));
    if (Modified(list, INTER, "Epsilon"))
        SetEpsilon(list->GetValF(INTER, "Epsilon"));
}

void CFollowParticleAffector::Affect(CParticleSystem* system, float dt)
{
    CParticleAffector::Affect(system, dt);
    if (!enabled)
        return;
    Live live(system);
    const float magdt = magnitude * dt;
    const float maxSq = maxRadius * maxRadius;
    const bool limited = RadiusLimited(maxSq);
    for (int i = 0; i + 1 < live.n; ++i)
    {
        const vector3 to = live.p[i + 1].position - live.p[i].position;
        const float d2 = to.len_squared();
        if ((limited && !(d2 < maxSq)) || d2 == 0.0f)
            continue;
        live.p[i].velocity += to * (magdt / (std::sqrt(d2) * (d2 + epsilon)));
    }
}

void CParticleGravitateAffector::Affect(CParticleSystem* system, float dt)
{
    CParticleAffector::Affect(system, dt);
    if (!enabled)
        return;
    Live live(system);
    const float magdt = magnitude * dt;
    const float maxSq = maxRadius * maxRadius;
    const bool limited = RadiusLimited(maxSq);
    for (int i = 0; i < live.n; ++i)
    {
        CParticle& a = live.p[i];
        for (int j = i + 1; j < live.n; ++j)
        {
            CParticle& b = live.p[j];
            const vector3 to = b.position - a.position;
            const float d2 = to.len_squared();
            if ((limited && !(d2 < maxSq)) || d2 == 0.0f)
                continue;
            const vector3 pull = to * (magdt / (std::sqrt(d2) * (d2 + epsilon)));
            a.velocity += pull;
            b.velocity -= pull;
        }
    }
}

void CMatchVelocityAffector::Affect(CParticleSystem* system, float dt)
{
    CParticleAffector::Affect(system, dt);
    if (!enabled)
        return;
    Live live(system);
    const float magdt = magnitude * dt;
    const float maxSq = maxRadius * maxRadius;
    const bool limited = RadiusLimited(maxSq);
    for (int i = 0; i < live.n; ++i)
    {
        CParticle& a = live.p[i];
        for (int j = i + 1; j < live.n; ++j)
        {
            CParticle& b = live.p[j];
            const float d2 = (b.position - a.position).len_squared();
            if (limited && !(d2 < maxSq))
                continue;
            // Only j's velocity is moved; later pairs read what earlier pairs left.
            const vector3 share = b.velocity * (magdt / (d2 + epsilon));
            a.velocity += share;
            b.velocity -= share;
        }
    }
}

// ---- CExplosionAffector

void CExplosionAffector::Affect(CParticleSystem* system, float dt)
{
    CParticleAffector::Affect(system, dt);
    if (!enabled)
        return;
    const float s = 1.0f / sharpness;
    const float wave = velocity * age;
    const float c = -0.5f * s * s;
    const float g0 = s * 0.3989422917366028f;
    const float magdt = dt * magnitude;
    const vector3 centre = center + systemPosition;
    Live live(system);
    for (int i = 0; i < live.n; ++i)
    {
        const vector3 d = live.p[i].position - centre;
        const float d2 = d.len_squared();
        if (d2 == 0.0f)
            continue;
        const float r = std::sqrt(d2);
        const float off = wave - r;
        const float g = std::exp(off * off * c) * g0;
        live.p[i].velocity += d * (g * magdt / (r * (d2 + epsilon)));
    }
    age += dt;
}

bool CExplosionAffector::Load(CStoreBuffer* b)
{
    return CParticleAffector::Load(b) && ReadVec3(b, center) && b->ReadFloat(magnitude) &&
           b->ReadFloat(epsilon) && b->ReadFloat(velocity) && b->ReadFloat(sharpness) &&
           b->ReadFloat(age);
}

bool CExplosionAffector::Save(CStoreBuffer* b)
{
    return CParticleAffector::Save(b) && WriteVec3(b, center) && b->WriteFloat(magnitude) &&
           b->WriteFloat(epsilon) && b->WriteFloat(velocity) && b->WriteFloat(sharpness) &&
           b->WriteFloat(age);
}

void CExplosionAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleAffector::GetProperties(list);
    list->AddVec3(EXPLOSION, "Center", center, PROPERTY_ARCHIVE);
    list->AddF(EXPLOSION, "Magnitude", magnitude, PROPERTY_ARCHIVE);
    list->AddF(EXPLOSION, "Velocity", velocity, PROPERTY_ARCHIVE);
    list->AddF(EXPLOSION, "Sharpness", sharpness, PROPERTY_ARCHIVE);
    list->AddF(EXPLOSION, "Age", age, PROPERTY_ARCHIVE);
    list->AddF(EXPLOSION, "Epsilon", epsilon, PROPERTY_ARCHIVE);
}

void CExplosionAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleAffector::SetProperties(list);
    TakeVec3(list, EXPLOSION, "Center", center);
    TakeFloat(list, EXPLOSION, "Magnitude", magnitude);
    TakeFloat(list, EXPLOSION, "Velocity", velocity);
    TakeFloat(list, EXPLOSION, "Sharpness", sharpness);
    TakeFloat(list, EXPLOSION, "Age", age);
    TakeFloat(list, EXPLOSION, "Epsilon", epsilon);
}

// ---- COrbitPointAffector

void COrbitPointAffector::Affect(CParticleSystem* system, float dt)
{
    CParticleAffector::Affect(system, dt);
    if (!enabled)
        return;
    const float magdt = magnitude * dt;
    const float maxSq = maxRadius * maxRadius;
    const bool limited = RadiusLimited(maxSq);
    Live live(system);
    for (int i = 0; i < live.n; ++i)
    {
        const vector3 to = center - live.p[i].position;
        const float d2 = to.len_squared();
        if ((limited && !(d2 < maxSq)) || d2 == 0.0f)
            continue;
        // A sum in the denominator, not the inter-particle kinds' product.
        live.p[i].velocity += to * (magdt / (std::sqrt(d2) + d2 + epsilon));
    }
}

bool COrbitPointAffector::Load(CStoreBuffer* b)
{
    return CParticleAffector::Load(b) && forcefields::LoadOrbit(b, *this);
}

bool COrbitPointAffector::Save(CStoreBuffer* b)
{
    return CParticleAffector::Save(b) && forcefields::SaveOrbit(b, *this);
}

void COrbitPointAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleAffector::GetProperties(list);
    forcefields::AddOrbitProperties(list, ORBIT, *this);
}

void COrbitPointAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleAffector::SetProperties(list);
    forcefields::SetOrbitProperties(list, ORBIT, *this);
}

void COrbitPointAffector::DrawGizmo()
{
    if (hiddenEd)
        return;
    ForceColour();
    particles::DrawGizmoSphere(center, maxRadius);
}

// ---- COrbitLineAffector

void COrbitLineAffector::Affect(CParticleSystem* system, float dt)
{
    CParticleAffector::Affect(system, dt);
    if (!enabled)
        return;
    const float magdt = magnitude * dt;
    const float maxSq = maxRadius * maxRadius;
    const bool limited = RadiusLimited(maxSq);
    Live live(system);
    for (int i = 0; i < live.n; ++i)
    {
        const vector3 f = live.p[i].position - center;
        // From the particle to its foot on the line.
        const vector3 to = axis * DotProduct(axis, f) - f;
        const float m = to.len_squared();
        if ((limited && !(m < maxSq)) || m == 0.0f)
            continue;
        live.p[i].velocity += to * (magdt / (std::sqrt(m) + m + epsilon));
    }
}

bool COrbitLineAffector::Load(CStoreBuffer* b)
{
    return COrbitPointAffector::Load(b) && ReadVec3(b, axis);
}

bool COrbitLineAffector::Save(CStoreBuffer* b)
{
    return COrbitPointAffector::Save(b) && WriteVec3(b, axis);
}

void COrbitLineAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    COrbitPointAffector::GetProperties(list);
    list->AddVec3(ORBIT, "Axis", axis, PROPERTY_ARCHIVE);
}

void COrbitLineAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    COrbitPointAffector::SetProperties(list);
    forcefields::SetOrbitAxisProperty(list, ORBIT, *this);
}

void COrbitLineAffector::DrawGizmo()
{
    if (hiddenEd)
        return;
    COrbitPointAffector::DrawGizmo();
    const vector3 end = center + axis * 2.0f;
    g_GL.Color4f(1.0f, 0.0f, 0.0f, 0.4f);
    g_GL.Begin(GL_LINES);
    g_GL.Vertex3f(center.x, center.y, center.z);
    g_GL.Vertex3f(end.x, end.y, end.z);
    g_GL.End();
}

// ---- CSpeedLimitAffector

void CSpeedLimitAffector::Affect(CParticleSystem* system, float dt)
{
    CParticleAffector::Affect(system, dt);
    if (!enabled)
        return;
    const float minSq = minSpeed * minSpeed;
    const float maxSq = maxSpeed * maxSpeed;
    Live live(system);
    for (int i = 0; i < live.n; ++i)
    {
        vector3& v = live.p[i].velocity;
        const float s2 = v.len_squared();
        if (s2 < minSq && s2 != 0.0f)
            v *= minSpeed / std::sqrt(s2);
        else if (s2 > maxSq)
            v *= maxSpeed / std::sqrt(s2);
    }
}

void CSpeedLimitAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleAffector::GetProperties(list);
    list->AddF(LIMIT, "MinSpeed", minSpeed, PROPERTY_ARCHIVE);
    list->AddF(LIMIT, "MaxSpeed", maxSpeed, PROPERTY_ARCHIVE);
}

void CSpeedLimitAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleAffector::SetProperties(list);
    TakeFloat(list, LIMIT, "MinSpeed", minSpeed);
    TakeFloat(list, LIMIT, "MaxSpeed", maxSpeed);
}

// ---- CVortexAffector

void CVortexAffector::Affect(CParticleSystem* system, float dt)
{
    CParticleAffector::Affect(system, dt);
    if (!enabled)
        return;
    const float magdt = magnitude * dt;
    const float maxSq = maxRadius * maxRadius;
    const bool limited = RadiusLimited(maxSq);
    Live live(system);
    for (int i = 0; i < live.n; ++i)
    {
        vector3& position = live.p[i].position;
        const vector3 v = position - center;
        const float d2 = v.len_squared();
        // The bound is inclusive here, unlike the other kinds.
        if ((limited && d2 > maxSq) || d2 == 0.0f)
            continue;
        const float r = std::sqrt(d2);
        const float angle = magdt / (d2 + epsilon);
        const vector3 u = particles::Divided(v, r);
        const vector3 parallel = axis * DotProduct(axis, u);
        const vector3 perpendicular = u - parallel;
        const vector3 rotated = parallel + perpendicular * std::cos(angle) +
                                CrossProduct(axis, perpendicular) * std::sin(angle);
        position = center + rotated * r;
    }
}

bool CVortexAffector::Load(CStoreBuffer* b)
{
    return CParticleAffector::Load(b) && forcefields::LoadVortex(b, *this);
}

bool CVortexAffector::Save(CStoreBuffer* b)
{
    return CParticleAffector::Save(b) && forcefields::SaveVortex(b, *this);
}

void CVortexAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleAffector::GetProperties(list);
    forcefields::AddVortexProperties(list, VORTEX, *this);
}

void CVortexAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleAffector::SetProperties(list);
    forcefields::SetVortexProperties(list, VORTEX, *this);
}

void CVortexAffector::DrawGizmo()
{
    if (hiddenEd)
        return;
    ForceColour();
    particles::DrawGizmoSphere(center, maxRadius);
}

// ---- CTargetVelocityAffector

void CTargetVelocityAffector::Affect(CParticleSystem* system, float dt)
{
    CParticleAffector::Affect(system, dt);
    if (!enabled)
        return;
    const float k = dt * scale;
    Live live(system);
    for (int i = 0; i < live.n; ++i)
    {
        vector3& v = live.p[i].velocity;
        v.x += k * (velocity.x - v.x);
        v.y += k * (velocity.y - v.y);
        v.z += k * (velocity.z - v.z);
    }
}

bool CTargetVelocityAffector::Load(CStoreBuffer* b)
{
    return CParticleAffector::Load(b) && ReadVec3(b, velocity) && b->ReadFloat(scale);
}

bool CTargetVelocityAffector::Save(CStoreBuffer* b)
{
    return CParticleAffector::Save(b) && WriteVec3(b, velocity) && b->WriteFloat(scale);
}

void CTargetVelocityAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleAffector::GetProperties(list);
    list->AddVec3(TARGET, "Velocity", velocity, PROPERTY_ARCHIVE);
    list->AddF(TARGET, "Scale", scale, PROPERTY_ARCHIVE);
}

void CTargetVelocityAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleAffector::SetProperties(list);
    TakeVec3(list, TARGET, "Velocity", velocity);
    TakeFloat(list, TARGET, "Scale", scale);
}

// ---- CDampVelocityAffector

void CDampVelocityAffector::SetLowCutoff(float v)
{
    lowCutoff = v;
    lowCutoffSq = v * v;
}

void CDampVelocityAffector::SetHighCutoff(float v)
{
    highCutoff = v;
    highCutoffSq = v * v;
}

void CDampVelocityAffector::Affect(CParticleSystem* system, float dt)
{
    CParticleAffector::Affect(system, dt);
    if (!enabled)
        return;
    const vector3 k(1.0f - dt * (1.0f - damping.x), 1.0f - dt * (1.0f - damping.y),
                    1.0f - dt * (1.0f - damping.z));
    Live live(system);
    for (int i = 0; i < live.n; ++i)
    {
        vector3& v = live.p[i].velocity;
        const float s2 = v.len_squared();
        if (lowCutoffSq <= s2 && s2 <= highCutoffSq)
        {
            v.x *= k.x;
            v.y *= k.y;
            v.z *= k.z;
        }
    }
}

bool CDampVelocityAffector::Load(CStoreBuffer* b)
{
    if (!CParticleAffector::Load(b) || !ReadVec3(b, damping) || !b->ReadFloat(lowCutoff) ||
        !b->ReadFloat(highCutoff))
        return false;
    SetLowCutoff(lowCutoff);
    SetHighCutoff(highCutoff);
    return true;
}

bool CDampVelocityAffector::Save(CStoreBuffer* b)
{
    return CParticleAffector::Save(b) && WriteVec3(b, damping) && b->WriteFloat(lowCutoff) &&
           b->WriteFloat(highCutoff);
}

void CDampVelocityAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleAffector::GetProperties(list);
    list->AddVec3(DAMP, "Damping", damping, PROPERTY_ARCHIVE);
    list->AddF(DAMP, "LowCutoff", lowCutoff, PROPERTY_ARCHIVE);
    list->AddF(DAMP, "HighCutoff", highCutoff, PROPERTY_ARCHIVE);
}

void CDampVelocityAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleAffector::SetProperties(list);
    TakeVec3(list, DAMP, "Damping", damping);
    if (Modified(list, DAMP, "LowCutoff"))
        SetLowCutoff(list->GetValF(DAMP, "LowCutoff"));
    if (Modified(list, DAMP, "HighCutoff"))
        SetHighCutoff(list->GetValF(DAMP, "HighCutoff"));
}

// ---- CParticleSpeedAffector

void CParticleSpeedAffector::Affect(CParticleSystem* system, float dt)
{
    CParticleAffector::Affect(system, dt);
    if (!enabled)
        return;
    const float e = dt * adjust;
    const float minSq = minSpeed * minSpeed;
    const float maxSq = maxSpeed * maxSpeed;
    Live live(system);
    for (int i = 0; i < live.n; ++i)
    {
        vector3& v = live.p[i].velocity;
        const float s2 = v.len_squared();
        if (s2 == 0.0f)
            continue; // at rest: no direction of travel
        const float s = std::sqrt(s2);
        float k;
        if (s2 < minSq)
            k = minSpeed / s;
        else if (s2 > maxSq)
            k = maxSpeed / s;
        else
            k = (s + e) / s;
        v *= k;
    }
}

bool CParticleSpeedAffector::Load(CStoreBuffer* b)
{
    return CParticleAffector::Load(b) && b->ReadFloat(adjust) && b->ReadFloat(minSpeed) &&
           b->ReadFloat(maxSpeed);
}

bool CParticleSpeedAffector::Save(CStoreBuffer* b)
{
    return CParticleAffector::Save(b) && b->WriteFloat(adjust) && b->WriteFloat(minSpeed) &&
           b->WriteFloat(maxSpeed);
}

void CParticleSpeedAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleAffector::GetProperties(list);
    list->AddF(SPEED, "Adjust", adjust, PROPERTY_ARCHIVE);
    list->AddF(SPEED, "MinSpeed", minSpeed, PROPERTY_ARCHIVE);
    list->AddF(SPEED, "MaxSpeed", maxSpeed, PROPERTY_ARCHIVE);
}

void CParticleSpeedAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleAffector::SetProperties(list);
    TakeFloat(list, SPEED, "Adjust", adjust);
    TakeFloat(list, SPEED, "MinSpeed", minSpeed);
    TakeFloat(list, SPEED, "MaxSpeed", maxSpeed);
}
