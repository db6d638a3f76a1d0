#include "fx/ParticleEmitter.h"

#include "common/BoundObjects.h"
#include "common/StoreBuffer.h"
#include "fx/AffectorTiming.h"
#include "fx/ParticleSystem.h"
#include "gfx/GLDispatch.h"
#include "world/ObjectProperties.h"

#include <GL/gl.h>
#include <cmath>
#include <cstring>

using particles::Random01;
using particles::RandomBetween;

namespace
{
constexpr float TWO_PI = 6.2831855f;
constexpr float PI = 3.1415927f;

bool ReadVec3(CStoreBuffer* b, vector3& v)
{
    return b->ReadFloat(v.x) && b->ReadFloat(v.y) && b->ReadFloat(v.z);
}
bool WriteVec3(CStoreBuffer* b, const vector3& v)
{
    return b->WriteFloat(v.x) && b->WriteFloat(v.y) && b->WriteFloat(v.z);
}
bool ReadColor(CStoreBuffer* b, color4& c)
{
    return b->ReadFloat(c.r) && b->ReadFloat(c.g) && b->ReadFloat(c.b) && b->ReadFloat(c.a);
}
bool WriteColor(CStoreBuffer* b, const color4& c)
{
    return b->WriteFloat(c.r) && b->WriteFloat(c.g) && b->WriteFloat(c.b) && b->WriteFloat(c.a);
}
bool ReadBool(CStoreBuffer* b, uint8_t& v)
{
    return b->ReadByte(v);
}

bool Modified(const CObjectProperties* list, const char* group, const char* name)
{
    return list->IsValid(group, name) && list->IsModified(group, name);
}

float InnerFraction(float v)
{
    if (v < 0.0f)
        return 0.001f;
    if (v > 1.0f)
        return 0.999f;
    return v;
}

const char* const OBJECT = "Object";
const char* const GENERAL = "General";
const char* const COLOR = "Color";
const char* const EMITTER = "Emitter";
const char* const AREA = "Area Emitter";
const char* const LINE = "Line";
} // namespace

vector3 AnyPerpendicular(const vector3& v)
{
    vector3 p(0.0f, v.z, -v.y);
    if (p.len_squared() < 1e-12f)
        p = vector3(-v.z, 0.0f, v.x);
    return p;
}

vector3 RandomConeDirection(const vector3& direction, const vector3& perpendicular, float theta)
{
    vector3 axis = perpendicular.is_zero() ? AnyPerpendicular(direction) : perpendicular;
    quaternion turn;
    turn.FromAngleAxis(Random01() * TWO_PI, direction);
    axis = turn.RotateVector(axis);
    quaternion tilt;
    tilt.FromAngleAxis(theta, axis);
    return tilt.RotateVector(direction);
}

// ---- CParticleEmitter

CParticleEmitter::CParticleEmitter() = default;

CParticleEmitter::~CParticleEmitter()
{
    ForgetBoundObject(this, sizeof(CParticleEmitter));
}

void CParticleEmitter::SetDirection(const vector3& d)
{
    direction = d;
    direction.normalize();
    perpendicular = AnyPerpendicular(direction);
    perpendicular.normalize();
}

void CParticleEmitter::RestartPhase()
{
    affectortiming::RestartPhase(*this, emitting != 0, durationCountdown, repeatCountdown);
}

void CParticleEmitter::SetEmitting(bool on)
{
    emitting = on ? 1 : 0;
    if (on)
        emittedSinceStart = 0;
    RestartPhase();
}

void CParticleEmitter::SetStartTime(float t)
{
    SetEmitting(t == 0.0f);
    startTime = t;
    startCountdown = t;
}

void CParticleEmitter::SetDurationRange(float lo, float hi)
{
    durationMin = lo;
    durationMax = hi;
    RestartPhase();
}

void CParticleEmitter::SetDurationMin(float t)
{
    durationMin = t;
    RestartPhase();
}

void CParticleEmitter::SetDurationMax(float t)
{
    durationMax = t;
    RestartPhase();
}

uint16_t CParticleEmitter::ComputeEmitCount(float dt)
{
    if (emitting)
    {
        const float v = emissionRate * dt + emissionRemainder;
        const uint16_t count = particles::ToCount(v);
        emissionRemainder = v - count;
        if (durationMax != 0.0f)
        {
            durationCountdown -= dt;
            if (durationCountdown <= 0.0f && repeatDelayMax > 0.0f)
                SetEmitting(false);
        }
        return count;
    }
    if (startCountdown != 0.0f)
    {
        startCountdown -= dt;
        if (startCountdown <= 0.0f)
        {
            SetEmitting(true);
            startCountdown = 0.0f;
        }
    }
    else if (repeatDelayMax == 0.0f)
        SetEmitting(true);
    else
    {
        repeatCountdown -= dt;
        if (repeatCountdown <= 0.0f)
            SetEmitting(true);
    }
    return 0;
}

color4 CParticleEmitter::RandomColor()
{
    if (colorStart.r == colorEnd.r && colorStart.g == colorEnd.g && colorStart.b == colorEnd.b &&
        colorStart.a == colorEnd.a)
        return colorStart;
    color4 c;
    c.r = colorStart.r + (colorEnd.r - colorStart.r) * Random01();
    c.g = colorStart.g + (colorEnd.g - colorStart.g) * Random01();
    c.b = colorStart.b + (colorEnd.b - colorStart.b) * Random01();
    c.a = colorStart.a + (colorEnd.a - colorStart.a) * Random01();
    return c;
}

vector3 CParticleEmitter::RandomDirection()
{
    if (angle == 0.0f)
        return direction;
    const float theta = Random01() * angle;
    return RandomConeDirection(direction, perpendicular, theta);
}

void CParticleEmitter::RandomSpeed(vector3& v)
{
    const float s = RandomBetween(minSpeed, maxSpeed);
    v = v * s;
}

float CParticleEmitter::RandomTimeToLive()
{
    return RandomBetween(minTimeToLive, maxTimeToLive);
}

void CParticleEmitter::InitCommon(CParticle& particle)
{
    particle.size = particleSize;
    particle.color = RandomColor();
    particle.velocity = RandomDirection();
    RandomSpeed(particle.velocity);
    particle.timeToLive = RandomTimeToLive();
}

bool CParticleEmitter::Load(CStoreBuffer* b)
{
    if (!b->ReadString(name, NAME_SIZE - 1) || !ReadVec3(b, position) || !ReadVec3(b, direction) ||
        !ReadVec3(b, perpendicular) || !b->ReadFloat(particleSize) || !b->ReadFloat(emissionRate) ||
        !b->ReadFloat(angle) || !b->ReadFloat(minSpeed) || !b->ReadFloat(maxSpeed) ||
        !b->ReadFloat(minTimeToLive) || !b->ReadFloat(maxTimeToLive) || !ReadColor(b, colorStart) ||
        !ReadColor(b, colorEnd) || !ReadBool(b, emitting) || !ReadBool(b, hiddenEd) ||
        !affectortiming::Read(b, *this, durationCountdown, repeatCountdown) ||
        !b->ReadFloat(emissionRemainder))
        return false;
    RestartPhase();
    emissionRemainder = 0.0f;
    return true;
}

bool CParticleEmitter::Save(CStoreBuffer* b)
{
    return b->WriteString(name) && WriteVec3(b, position) && WriteVec3(b, direction) &&
           WriteVec3(b, perpendicular) && b->WriteFloat(particleSize) &&
           b->WriteFloat(emissionRate) && b->WriteFloat(angle) && b->WriteFloat(minSpeed) &&
           b->WriteFloat(maxSpeed) && b->WriteFloat(minTimeToLive) &&
           b->WriteFloat(maxTimeToLive) && WriteColor(b, colorStart) && WriteColor(b, colorEnd) &&
           b->WriteByte(emitting) && b->WriteByte(hiddenEd) &&
           affectortiming::Write(b, *this, durationCountdown, repeatCountdown) &&
           b->WriteFloat(emissionRemainder);
}

void CParticleEmitter::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    list->RemoveAll();
    list->AddB(OBJECT, "bHiddenEd", hiddenEd != 0, PROPERTY_ARCHIVE);
    list->AddVec3(GENERAL, "Position", position, PROPERTY_ARCHIVE);
    list->AddVec3(GENERAL, "Direction", direction, PROPERTY_ARCHIVE);
    list->AddF(GENERAL, "ParticleSize", particleSize, PROPERTY_ARCHIVE);
    list->AddF(GENERAL, "EmissionRate", emissionRate, PROPERTY_ARCHIVE);
    list->AddColor(COLOR, "RangeStart", colorStart, PROPERTY_ARCHIVE);
    list->AddColor(COLOR, "RangeEnd", colorEnd, PROPERTY_ARCHIVE);
    list->AddF(EMITTER, "StartTime", startTime, PROPERTY_ARCHIVE);
    list->AddF(EMITTER, "Angle", GetAngle(), PROPERTY_ARCHIVE);
    list->AddF(EMITTER, "MinSpeed", minSpeed, PROPERTY_ARCHIVE);
    list->AddF(EMITTER, "MaxSpeed", maxSpeed, PROPERTY_ARCHIVE);
    list->AddF(EMITTER, "MinTimeToLive", minTimeToLive, PROPERTY_ARCHIVE);
    list->AddF(EMITTER, "MaxTimeToLive", maxTimeToLive, PROPERTY_ARCHIVE);
    list->AddF(EMITTER, "DurationMin", durationMin, PROPERTY_ARCHIVE);
    list->AddF(EMITTER, "DurationMax", durationMax, PROPERTY_ARCHIVE);
    list->AddF(EMITTER, "RepeatDelayMin", repeatDelayMin, PROPERTY_ARCHIVE);
    list->AddF(EMITTER, "RepeatDelayMax", repeatDelayMax, PROPERTY_ARCHIVE);
}

void CParticleEmitter::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    if (Modified(list, OBJECT, "bHiddenEd"))
        hiddenEd = list->GetValB(OBJECT, "bHiddenEd") ? 1 : 0;
    if (Modified(list, GENERAL, "Position"))
        SetPosition(list->GetValVec3(GENERAL, "Position"));
    if (Modified(list, GENERAL, "Direction"))
        SetDirection(list->GetValVec3(GENERAL, "Direction"));
    if (Modified(list, GENERAL, "ParticleSize"))
        SetParticleSize(list->GetValF(GENERAL, "ParticleSize"));
    if (Modified(list, GENERAL, "EmissionRate"))
        SetEmissionRate(list->GetValF(GENERAL, "EmissionRate"));
    if (Modified(list, COLOR, "RangeStart"))
        SetColorRangeStart(list->GetValColor(COLOR, "RangeStart"));
    if (Modified(list, COLOR, "RangeEnd"))
        SetColorRangeEnd(list->GetValColor(COLOR, "RangeEnd"));
    if (Modified(list, EMITTER, "Angle"))
        SetAngle(list->GetValF(EMITTER, "Angle"));
    if (Modified(list, EMITTER, "MinSpeed"))
        SetMinSpeed(list->GetValF(EMITTER, "MinSpeed"));
    if (Modified(list, EMITTER, "MaxSpeed"))
        SetMaxSpeed(list->GetValF(EMITTER, "MaxSpeed"));
    if (Modified(list, EMITTER, "StartTime"))
        SetStartTime(list->GetValF(EMITTER, "StartTime"));
    if (Modified(list, EMITTER, "MinTimeToLive"))
        SetMinTimeToLive(list->GetValF(EMITTER, "MinTimeToLive"));
    if (Modified(list, EMITTER, "MaxTimeToLive"))
        SetMaxTimeToLive(list->GetValF(EMITTER, "MaxTimeToLive"));
    if (Modified(list, EMITTER, "DurationMin"))
        SetDurationMin(list->GetValF(EMITTER, "DurationMin"));
    if (Modified(list, EMITTER, "DurationMax"))
        SetDurationMax(list->GetValF(EMITTER, "DurationMax"));
    if (Modified(list, EMITTER, "RepeatDelayMin"))
        SetRepeatDelayMin(list->GetValF(EMITTER, "RepeatDelayMin"));
    if (Modified(list, EMITTER, "RepeatDelayMax"))
        SetRepeatDelayMax(list->GetValF(EMITTER, "RepeatDelayMax"));
}

// ---- CPointEmitter

void CPointEmitter::InitParticle(CParticle& particle)
{
    particle.position = position;
    InitCommon(particle);
}

void CPointEmitter::DrawGizmo()
{
    if (hiddenEd)
        return;
    constexpr int BANDS = 4;
    constexpr int SEGMENTS = 5;
    for (int band = 0; band < BANDS; ++band)
    {
        const float lat0 = PI * band / BANDS - PI / 2;
        const float lat1 = PI * (band + 1) / BANDS - PI / 2;
        g_GL.Begin(GL_TRIANGLE_STRIP);
        for (int s = 0; s <= SEGMENTS; ++s)
        {
            const float lon = TWO_PI * s / SEGMENTS;
            g_GL.Vertex3f(position.x + std::cos(lat0) * std::cos(lon), position.y + std::sin(lat0),
                          position.z + std::cos(lat0) * std::sin(lon));
            g_GL.Vertex3f(position.x + std::cos(lat1) * std::cos(lon), position.y + std::sin(lat1),
                          position.z + std::cos(lat1) * std::sin(lon));
        }
        g_GL.End();
    }
}

// ---- CAreaEmitter

CAreaEmitter::CAreaEmitter()
{
    direction = vector3(0.0f, 1.0f, 0.0f);
    perpendicular = vector3(0.0f, 0.0f, 1.0f);
    ComputeHalfAxes();
}

void CAreaEmitter::ComputeHalfAxes()
{
    a0 = vector3(areaSize.x / 2, 0.0f, 0.0f);
    a1 = vector3(0.0f, areaSize.y / 2, 0.0f);
    a2 = vector3(0.0f, 0.0f, areaSize.z / 2);
}

void CAreaEmitter::SetAreaSizeXYZ(float x, float y, float z)
{
    areaSize = vector3(x, y, z);
    ComputeHalfAxes();
}

void CAreaEmitter::SetDirection(const vector3& d)
{
    CParticleEmitter::SetDirection(d);
    ComputeHalfAxes();
}

bool CAreaEmitter::Load(CStoreBuffer* b)
{
    if (!CParticleEmitter::Load(b) || !ReadVec3(b, areaSize))
        return false;
    ComputeHalfAxes();
    return true;
}

bool CAreaEmitter::Save(CStoreBuffer* b)
{
    return CParticleEmitter::Save(b) && WriteVec3(b, areaSize);
}

void CAreaEmitter::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleEmitter::GetProperties(list);
    list->AddVec3(AREA, "AreaSize", areaSize, PROPERTY_ARCHIVE);
}

void CAreaEmitter::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleEmitter::SetProperties(list);
    if (Modified(list, AREA, "AreaSize"))
        SetAreaSize(list->GetValVec3(AREA, "AreaSize"));
}

void CAreaEmitter::DrawGizmo()
{
    if (hiddenEd)
        return;
    const vector3 lo = position - areaSize * 0.5f;
    const vector3 hi = position + areaSize * 0.5f;
    g_GL.Begin(GL_QUADS);
    g_GL.Vertex3f(lo.x, lo.y, lo.z);
    g_GL.Vertex3f(hi.x, lo.y, lo.z);
    g_GL.Vertex3f(hi.x, hi.y, lo.z);
    g_GL.Vertex3f(lo.x, hi.y, lo.z);
    g_GL.Vertex3f(lo.x, lo.y, hi.z);
    g_GL.Vertex3f(lo.x, hi.y, hi.z);
    g_GL.Vertex3f(hi.x, hi.y, hi.z);
    g_GL.Vertex3f(hi.x, lo.y, hi.z);
    g_GL.Vertex3f(lo.x, lo.y, lo.z);
    g_GL.Vertex3f(lo.x, hi.y, lo.z);
    g_GL.Vertex3f(lo.x, hi.y, hi.z);
    g_GL.Vertex3f(lo.x, lo.y, hi.z);
    g_GL.Vertex3f(hi.x, lo.y, lo.z);
    g_GL.Vertex3f(hi.x, lo.y, hi.z);
    g_GL.Vertex3f(hi.x, hi.y, hi.z);
    g_GL.Vertex3f(hi.x, hi.y, lo.z);
    g_GL.Vertex3f(lo.x, lo.y, lo.z);
    g_GL.Vertex3f(lo.x, lo.y, hi.z);
    g_GL.Vertex3f(hi.x, lo.y, hi.z);
    g_GL.Vertex3f(hi.x, lo.y, lo.z);
    g_GL.Vertex3f(lo.x, hi.y, lo.z);
    g_GL.Vertex3f(hi.x, hi.y, lo.z);
    g_GL.Vertex3f(hi.x, hi.y, hi.z);
    g_GL.Vertex3f(lo.x, hi.y, hi.z);
    g_GL.End();
}

// ---- The area kinds

void CBoxEmitter::InitParticle(CParticle& particle)
{
    const float s1 = 2.0f * Random01() - 1.0f;
    const float s2 = 2.0f * Random01() - 1.0f;
    const float s3 = 2.0f * Random01() - 1.0f;
    vector3 d0 = a0 * s1, d1 = a1 * s2, d2 = a2 * s3;
    if (owner)
    {
        d0 = owner->rotation.RotateVector(d0);
        d1 = owner->rotation.RotateVector(d1);
        d2 = owner->rotation.RotateVector(d2);
    }
    particle.position = position + d0 + d1 + d2;
    InitCommon(particle);
}

void CCylinderEmitter::InitParticle(CParticle& particle)
{
    float s1, s2, s3;
    do
    {
        s1 = 2.0f * Random01() - 1.0f;
        s2 = 2.0f * Random01() - 1.0f;
        s3 = 2.0f * Random01() - 1.0f;
    } while (s1 * s1 + s2 * s2 > 1.0f);
    particle.position = position + a0 * s1 + a1 * s2 + a2 * s3;
    InitCommon(particle);
}

void CEllipsoidEmitter::InitParticle(CParticle& particle)
{
    float s1, s2, s3;
    do
    {
        s1 = 2.0f * Random01() - 1.0f;
        s2 = 2.0f * Random01() - 1.0f;
        s3 = 2.0f * Random01() - 1.0f;
    } while (s1 * s1 + s2 * s2 + s3 * s3 > 1.0f);
    particle.position = position + a0 * s1 + a1 * s2 + a2 * s3;
    InitCommon(particle);
}

void CHollowEllipsoidEmitter::InitParticle(CParticle& particle)
{
    const float phi = TWO_PI * Random01();
    const float theta = PI * Random01();
    const float kx = innerSize.x + Random01() * (1.0f - innerSize.x);
    const float ky = innerSize.y + Random01() * (1.0f - innerSize.y);
    const float kz = innerSize.z + Random01() * (1.0f - innerSize.z);
    particle.position = position + a0 * (std::cos(phi) * std::sin(theta) * kx) +
                        a1 * (std::sin(theta) * std::sin(phi) * ky) + a2 * (std::cos(theta) * kz);
    InitCommon(particle);
}

bool CHollowEllipsoidEmitter::Load(CStoreBuffer* b)
{
    return CAreaEmitter::Load(b) && ReadVec3(b, innerSize);
}

bool CHollowEllipsoidEmitter::Save(CStoreBuffer* b)
{
    return CAreaEmitter::Save(b) && WriteVec3(b, innerSize);
}

void CHollowEllipsoidEmitter::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CAreaEmitter::GetProperties(list);
    list->AddVec3(AREA, "InnerSize", innerSize, PROPERTY_ARCHIVE);
}

void CHollowEllipsoidEmitter::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CAreaEmitter::SetProperties(list);
    if (Modified(list, AREA, "InnerSize"))
    {
        const vector3 v = list->GetValVec3(AREA, "InnerSize");
        innerSize = vector3(InnerFraction(v.x), InnerFraction(v.y), InnerFraction(v.z));
    }
}

void CRingEmitter::InitParticle(CParticle& particle)
{
    const float phi = TWO_PI * Random01();
    const float kx = innerSize.x + Random01() * (1.0f - innerSize.x);
    const float kz = innerSize.y + Random01() * (1.0f - innerSize.y);
    const float height = Random01();
    particle.position =
        position + a0 * (std::sin(phi) * kx) + a1 * height + a2 * (std::cos(phi) * kz);
    InitCommon(particle);
}

void CRingEmitter::SetInnerSize(float x, float z)
{
    if (x > 0.0f && x < 1.0f && z > 0.0f && z < 1.0f)
        innerSize = vector2(x, z);
}

bool CRingEmitter::Load(CStoreBuffer* b)
{
    return CAreaEmitter::Load(b) && b->ReadFloat(innerSize.x) && b->ReadFloat(innerSize.y);
}

bool CRingEmitter::Save(CStoreBuffer* b)
{
    return CAreaEmitter::Save(b) && b->WriteFloat(innerSize.x) && b->WriteFloat(innerSize.y);
}

void CRingEmitter::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CAreaEmitter::GetProperties(list);
    list->AddVec2(AREA, "InnerSize", innerSize, PROPERTY_ARCHIVE);
}

void CRingEmitter::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CAreaEmitter::SetProperties(list);
    if (Modified(list, AREA, "InnerSize"))
    {
        const vector2 v = list->GetValVec2(AREA, "InnerSize");
        SetInnerSize(InnerFraction(v.x), InnerFraction(v.y));
    }
}

// ---- CLineEmitter

uint16_t CLineEmitter::Emit(float dt)
{
    const uint16_t count = ComputeEmitCount(dt);
    if (distribution != LINE_CONSTANT)
        return count;
    if (!(constDist > 0.0f))
        return 0;
    const int positions = particles::ToCount((end - start).len() / constDist);
    const int left = positions - emittedSinceStart;
    if (count <= left)
        return count;
    return left > 0 ? static_cast<uint16_t>(left) : 0;
}

void CLineEmitter::InitParticle(CParticle& particle)
{
    const vector3 span = end - start;
    const float length = span.len();
    float f = 0.0f;
    switch (distribution)
    {
    case LINE_UNIFORM:
        f = countThisStep > 0 ? length / countThisStep * emittedThisStep : 0.0f;
        break;
    case LINE_CONSTANT:
        f = emittedSinceStart * constDist;
        break;
    default:
        f = length * Random01();
        break;
    }
    particle.position = length > 0.0f ? start + span * (f / length) : start;
    ++emittedThisStep;
    ++emittedSinceStart;
    InitCommon(particle);
}

bool CLineEmitter::Load(CStoreBuffer* b)
{
    return CParticleEmitter::Load(b) && ReadVec3(b, start) && ReadVec3(b, end) &&
           b->ReadLong(distribution) && b->ReadFloat(constDist);
}

bool CLineEmitter::Save(CStoreBuffer* b)
{
    return CParticleEmitter::Save(b) && WriteVec3(b, start) && WriteVec3(b, end) &&
           b->WriteLong(distribution) && b->WriteFloat(constDist);
}

void CLineEmitter::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleEmitter::GetProperties(list);
    list->AddVec3(LINE, "Start", start, PROPERTY_ARCHIVE);
    list->AddVec3(LINE, "End", end, PROPERTY_ARCHIVE);
    CPropertyEnum names;
    names.Add("Random");
    names.Add("Uniform");
    names.Add("Constant");
    list->AddEnum(LINE, "Distribution", &names, PROPERTY_ARCHIVE);
    list->SetValEnum(LINE, "Distribution", static_cast<int>(distribution));
    list->AddF(LINE, "ConstDist", constDist, PROPERTY_ARCHIVE);
}

void CLineEmitter::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleEmitter::SetProperties(list);
    if (Modified(list, LINE, "Start"))
        start = list->GetValVec3(LINE, "Start");
    if (Modified(list, LINE, "End"))
        end = list->GetValVec3(LINE, "End");
    if (Modified(list, LINE, "Distribution"))
        distribution = list->GetValEnumI(LINE, "Distribution");
    if (Modified(list, LINE, "ConstDist"))
    {
        const float d = list->GetValF(LINE, "ConstDist");
        if (d >= 0.0f)
            constDist = d;
    }
}

void CLineEmitter::DrawGizmo()
{
    if (hiddenEd)
        return;
    g_GL.Color4f(0.0f, 1.0f, 0.0f, 0.4f);
    g_GL.Begin(GL_LINES);
    g_GL.Vertex3f(start.x, start.y, start.z);
    g_GL.Vertex3f(end.x, end.y, end.z);
    g_GL.End();
}
