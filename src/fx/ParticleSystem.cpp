/*
 * Runs a particle system from birth to death of its particles and keeps the emitters and affectors
 * that drive it. Live particles fill the front of one array, slots 0 to liveCount - 1, so a dead
 * one is replaced by the last. Update cuts the frame's time into sub-steps; a sub-step ages,
 * affects and moves the live particles and then lets the emitters fill free slots. Emitters and
 * affectors sit in two lists whose order is the order they act in and are stored in.
 * SetMaxParticles must have succeeded before anything can be emitted, because it sizes both the
 * array and the render buffers.
 */
#include "fx/ParticleSystem.h"

#include "common/StoreBuffer.h"
#include "fx/ParticleAffector.h"
#include "fx/ParticleEmitter.h"
#include "fx/ParticleForceAffectors.h"
#include "fx/ParticleShapeAffectors.h"
#include "gfx/GLDispatch.h"
#include "gfx/RenderDevice.h"
#include "world/ObjectProperties.h"

#include <GL/gl.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{
const char* const PSYS = "Particle System";
// The position in this table is the value of particlesOrientation, which is also what the record
// stores, so reordering the names would change the meaning of saved systems.
const char* const ORIENTATION_NAMES[] = {"View", "Aimed", "X axis", "Y axis", "Z axis"};

// Indexed by the kind number when a new emitter is named, so the order must follow the PEMITTER
// values.
const char* const EMITTER_STEMS[PEMITTER_KIND_COUNT] = {
    "Point", "Box", "Cylinder", "Ellipsoid", "HollowEllipsoid", "Ring", "Line"};

// Indexed by the PAFFECTOR value. The array length is fixed by the kind count, so a kind added
// without its stem here would leave a null pointer rather than stop the build.
const char* const AFFECTOR_STEMS[PAFFECTOR_KIND_COUNT] = {"ColorFader",
                                                          "LinearForce",
                                                          "PlaneSink",
                                                          "BoxSink",
                                                          "SphereSink",
                                                          "PlaneBounce",
                                                          "RectangleBounce",
                                                          "SphereBounce",
                                                          "PlaneAvoid",
                                                          "RectangleAvoid",
                                                          "SphereAvoid",
                                                          "ParticleSize",
                                                          "OrbitPoint",
                                                          "OrbitLine",
                                                          "SpeedLimit",
                                                          "Vortex",
                                                          "FollowParticle",
                                                          "ParticleGravitate",
                                                          "MatchVelocity",
                                                          "RandomDisplace",
                                                          "RandomAccel",
                                                          "RandomVelocity",
                                                          "Jet",
                                                          "TargetVelocity",
                                                          "TargetColor",
                                                          "DampVelocity",
                                                          "Rotation",
                                                          "ParticleSpeed",
                                                          "Explosion"};

// Emitters and affectors are kept, stored and edited alike: a member list of one
// class, each record its kind number then the member's own record.
template <class T> void RemoveMember(T* member)
{
    if (member)
    {
        // Unlinked before it is deleted, so the list is not left pointing at freed memory.
        member->Remove();
        delete member;
    }
}

template <class T> void DeleteMembers(CList& list)
{
    while (CNode* n = list.RemHead())
        delete static_cast<T*>(n);
}

template <class T> bool GetMemberProperties(T* member, CObjectProperties* list)
{
    if (!member)
        return false;
    member->GetProperties(list);
    return true;
}

template <class T> bool SetMemberProperties(T* member, CObjectProperties* list)
{
    if (!member)
        return false;
    member->SetProperties(list);
    return true;
}

// Reads a count, then for each member its kind and its own record. The create callback has already
// linked the member into the system when its Load runs, so a failure midway leaves the members
// read so far in the list. A record carries no length, so an unknown kind cannot be skipped and
// ends the load. A count of zero or less reads nothing and succeeds.
template <class Create> bool LoadMembers(CStoreBuffer* buffer, Create create)
{
    int32_t count = 0;
    if (!buffer->ReadLong(count))
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t kind = 0;
        if (!buffer->ReadLong(kind))
            return false;
        auto* member = create(kind);
        if (!member || !member->Load(buffer))
            return false;
    }
    return true;
}

// Must write exactly what LoadMembers reads: the count, then kind and record in list order.
template <class T> bool SaveMembers(const CList& list, CStoreBuffer* buffer)
{
    if (!buffer->WriteLong(list.GetCount()))
        return false;
    for (CNode* n = list.GetHead(); n; n = n->GetNext())
    {
        auto* member = static_cast<T*>(n);
        if (!buffer->WriteLong(member->kind) || !member->Save(buffer))
            return false;
    }
    return true;
}

// Null stands both for an unknown kind and for memory running out; callers treat the two alike.
CParticleEmitter* NewEmitter(int kind)
{
    switch (kind)
    {
    case PEMITTER_POINT:
        return new (std::nothrow) CPointEmitter;
    case PEMITTER_BOX:
        return new (std::nothrow) CBoxEmitter;
    case PEMITTER_CYLINDER:
        return new (std::nothrow) CCylinderEmitter;
    case PEMITTER_ELLIPSOID:
        return new (std::nothrow) CEllipsoidEmitter;
    case PEMITTER_HOLLOW_ELLIPSOID:
        return new (std::nothrow) CHollowEllipsoidEmitter;
    case PEMITTER_RING:
        return new (std::nothrow) CRingEmitter;
    case PEMITTER_LINE:
        return new (std::nothrow) CLineEmitter;
    default:
        return nullptr;
    }
}

// Tries the kinds built here, then the force kinds, then the shapes; only the shapes use the
// extents.
CParticleAffector* NewAffector(int kind, const vector3& extents)
{
    switch (kind)
    {
    case PAFFECTOR_COLOR_FADER:
        return new (std::nothrow) CColorFaderAffector;
    case PAFFECTOR_PARTICLE_SIZE:
        return new (std::nothrow) CParticleSizeAffector;
    case PAFFECTOR_TARGET_COLOR:
        return new (std::nothrow) CTargetColorAffector;
    case PAFFECTOR_ROTATION:
        return new (std::nothrow) CParticleRotationAffector;
    default:
        if (CParticleAffector* force = NewForceAffector(kind))
            return force;
        return NewShapeAffector(kind, extents);
    }
}

// Counts i down while walking, so the cost grows with the index: for i = 2 the head and second
// node lower it to 0 and the third is returned. A negative index or one past the end gives null.
CNode* NodeAt(const CList& list, int i)
{
    if (i < 0)
        return nullptr;
    for (CNode* n = list.GetHead(); n; n = n->GetNext())
        if (i-- == 0)
            return n;
    return nullptr;
}

// The next node is fetched before f runs, so f may unlink or delete the node it is given, but not
// the one after it.
template <class T, class F> void ForEach(const CList& list, F f)
{
    for (CNode* n = list.GetHead(); n;)
    {
        CNode* next = n->GetNext();
        f(static_cast<T*>(n));
        n = next;
    }
}

// A counter read from a file may stand at the top of its range: the next one wraps to
// the bottom (as a 32-bit register does) rather than overflowing.
void NextCounter(int32_t& counter)
{
    counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u);
}

// A property is applied only if the list holds it, and then either because all are wanted or
// because it was modified.
bool Take(const CObjectProperties* list, const char* name, bool all)
{
    return list->IsValid(PSYS, name) && (all || list->IsModified(PSYS, name));
}
} // namespace

CParticleSystem::CParticleSystem()
{
    type = WorldObj_ParticleSystem;
    cullInFogOfWar = 1;
    transparent = 1;
    unlit = 1;
    occlusionTested = 0;
    // Until SetSize is called, new area emitters and shape affectors are sized from this box, 25
    // units along each axis.
    boundsMin = vector3(-12.5f, -12.5f, -12.5f);
    boundsMax = vector3(12.5f, 12.5f, 12.5f);
}

CParticleSystem::~CParticleSystem()
{
    FreeStore();
    std::vector<int>().swap(emitCounts);
}

// Swapping with an empty vector gives the memory back, which clear() would not. The capacity drops
// to 0 too, so EmitParticles finds no room until SetMaxParticles succeeds again.
void CParticleSystem::FreeStore()
{
    std::vector<CParticle>().swap(store);
    liveCount = 0;
    maxParticles = 0;
}

// The pointers are cleared even when there is no device, so a second call does nothing.
void CParticleSystem::ReleaseBuffers()
{
    if (CRenderDevice* device = g_RenderDevice)
    {
        if (vertexBuffer)
            device->ReleaseVertexBuffer(vertexBuffer);
        if (indexBuffer)
            device->ReleaseIndexBuffer(indexBuffer);
    }
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
}

// Makes both buffers or neither: if one cannot be created, the other is released again. Each
// particle is a quad of four vertices, so 1000 particles need 4000. Without a render device this
// fails.
bool CParticleSystem::CreateBuffers(int n)
{
    ReleaseBuffers();
    if (CRenderDevice* device = g_RenderDevice)
    {
        vertexBuffer = device->CreateVertexBuffer(VERTEX_POOL_DYNAMIC, VERTEX_FORMAT, 4 * n);
        indexBuffer = device->CreateIndexBuffer(INDEX_KIND_QUADS, 4 * n);
    }
    if (vertexBuffer && indexBuffer)
        return true;
    ReleaseBuffers();
    return false;
}

// Values below 1 are refused and change nothing; values above MAX_PARTICLES are cut to it. An
// unforced call with the present size and both buffers in place keeps the live particles;
// otherwise they are lost with the old array.
bool CParticleSystem::SetMaxParticles(int n, bool force)
{
    if (n < 1)
        return false;
    n = std::min(n, MAX_PARTICLES);
    if (n == maxParticles && vertexBuffer && indexBuffer && !force)
        return true;
    // Saved first, because FreeStore sets maxParticles to 0.
    const int previous = maxParticles;
    FreeStore();
    store.resize(static_cast<size_t>(n));
    if (force || n != previous || !vertexBuffer || !indexBuffer)
    {
        if (!CreateBuffers(n))
            return false;
    }
    // Set last: if the buffers fail, the capacity stays 0 and nothing is emitted into the new
    // array.
    maxParticles = n;
    return true;
}

// The box is centred on the system: a size of 25 gives -12.5 to 12.5. Members that exist already
// keep their own sizes.
void CParticleSystem::SetSize(const vector3& size)
{
    boundsMin = size * -0.5f;
    boundsMax = size * 0.5f;
}

// ---- Members

CParticleEmitter* CParticleSystem::CreateEmitter(int kind)
{
    CParticleEmitter* emitter = NewEmitter(kind);
    if (!emitter)
        return nullptr;
    // The range test relies on the kinds from box to ring being consecutive numbers and all
    // deriving from CAreaEmitter; a kind inserted between them that does not would make the cast
    // invalid.
    if (kind >= PEMITTER_BOX && kind <= PEMITTER_RING)
    {
        const vector3 extents = GetSize();
        static_cast<CAreaEmitter*>(emitter)->SetAreaSizeXYZ(extents.x, extents.y, extents.z);
    }
    emitters.AddTail(emitter);
    // A start time of 0 means emitting from the first step; an emitter with another start time is
    // not switched on here.
    if (emitter->GetStartTime() == 0.0f)
        emitter->SetEmitting(true);
    // One counter serves all emitter kinds and is advanced before use: from 0, a point and then a
    // box emitter become Point1 and Box2. Removing an emitter does not give its number back. The
    // stem lookup is in range because NewEmitter returned null for unknown kinds.
    NextCounter(emitterCounter);
    std::snprintf(emitter->name, CParticleEmitter::NAME_SIZE, "%s%i", EMITTER_STEMS[kind],
                  emitterCounter);
    emitter->index = emitterCounter;
    emitter->owner = this;
    return emitter;
}

CParticleAffector* CParticleSystem::CreateAffector(int kind)
{
    CParticleAffector* affector = NewAffector(kind, GetSize());
    if (!affector)
        return nullptr;
    affectors.AddTail(affector);
    // Affectors are numbered by their own counter, independent of the emitters' numbers.
    NextCounter(affectorCounter);
    std::snprintf(affector->name, CParticleAffector::NAME_SIZE, "%s%i", AFFECTOR_STEMS[kind],
                  affectorCounter);
    affector->index = affectorCounter;
    return affector;
}

CParticleEmitter* CParticleSystem::GetEmitter(int i) const
{
    return static_cast<CParticleEmitter*>(NodeAt(emitters, i));
}

CParticleAffector* CParticleSystem::GetAffector(int i) const
{
    return static_cast<CParticleAffector*>(NodeAt(affectors, i));
}

// Returns the first exact, case-sensitive match in list order, or null for a null text or no
// match.
CParticleEmitter* CParticleSystem::FindEmitterByName(const char* text) const
{
    if (!text)
        return nullptr;
    for (CNode* n = emitters.GetHead(); n; n = n->GetNext())
        if (std::strcmp(static_cast<CParticleEmitter*>(n)->name, text) == 0)
            return static_cast<CParticleEmitter*>(n);
    return nullptr;
}

// An index without a member does nothing. The members behind the removed one move down by one
// index.
void CParticleSystem::RemoveEmitter(int i)
{
    RemoveMember(GetEmitter(i));
}

void CParticleSystem::RemoveAffector(int i)
{
    RemoveMember(GetAffector(i));
}

// Leaves emitterCounter as it is, so names given afterwards carry on from it; Reset sets it to 0
// separately.
void CParticleSystem::ClearEmitters()
{
    DeleteMembers<CParticleEmitter>(emitters);
}

void CParticleSystem::ClearAffectors()
{
    DeleteMembers<CParticleAffector>(affectors);
}

// False means only that no emitter has this index.
bool CParticleSystem::GetEmitterProperties(int i, CObjectProperties* list)
{
    return GetMemberProperties(GetEmitter(i), list);
}

bool CParticleSystem::SetEmitterProperties(int i, CObjectProperties* list)
{
    return SetMemberProperties(GetEmitter(i), list);
}

bool CParticleSystem::GetAffectorProperties(int i, CObjectProperties* list)
{
    return GetMemberProperties(GetAffector(i), list);
}

bool CParticleSystem::SetAffectorProperties(int i, CObjectProperties* list)
{
    return SetMemberProperties(GetAffector(i), list);
}

// ---- Record

bool CParticleSystem::LoadEmitters(CStoreBuffer* buffer)
{
    // Creation through CreateEmitter links, sizes and numbers the member before its record is read
    // into it.
    return LoadMembers(buffer, [this](int kind) { return CreateEmitter(kind); });
}

bool CParticleSystem::LoadAffectors(CStoreBuffer* buffer)
{
    return LoadMembers(buffer, [this](int kind) { return CreateAffector(kind); });
}

bool CParticleSystem::SaveEmitters(CStoreBuffer* buffer)
{
    return SaveMembers<CParticleEmitter>(emitters, buffer);
}

bool CParticleSystem::SaveAffectors(CStoreBuffer* buffer)
{
    return SaveMembers<CParticleAffector>(affectors, buffer);
}

bool CParticleSystem::Load(CStoreBuffer* buffer)
{
    int32_t capacity = 0;
    // Read only to keep the position in the record: the particles themselves are not stored, and a
    // loaded system starts empty.
    int32_t savedLive = 0;
    uint8_t sort = 0, worldSpace = 0;
    if (!CVisualFXObject::Load(buffer) || !buffer->ReadLong(capacity) ||
        !buffer->ReadLong(savedLive) || !buffer->ReadLong(particlesOrientation) ||
        !buffer->ReadByte(sort) || !buffer->ReadByte(worldSpace) ||
        !buffer->ReadFloat(initialForwardTime) || !buffer->ReadLong(emitterCounter) ||
        !buffer->ReadLong(affectorCounter))
        return false;
    // The two flags are copied once the whole header has been read. The other fields are read in
    // place, so a failed load can leave some of them changed.
    depthSort = sort;
    particlesInWorldSpace = worldSpace;
    // The counters were read just before, and creating the members advances them further: a stored
    // emitter counter of 3 with two emitters ends at 5.
    if (!LoadEmitters(buffer) || !LoadAffectors(buffer))
        return false;
    // Forced, so array and buffers are rebuilt even at the same size. A stored capacity below 1
    // makes the whole load fail, although the members were read.
    return SetMaxParticles(capacity, true);
}

bool CParticleSystem::Save(CStoreBuffer* buffer)
{
    // The field order must match Load. The chain stops at the first write that fails.
    return CVisualFXObject::Save(buffer) && buffer->WriteLong(maxParticles) &&
           buffer->WriteLong(liveCount) && buffer->WriteLong(particlesOrientation) &&
           buffer->WriteByte(depthSort) && buffer->WriteByte(particlesInWorldSpace) &&
           buffer->WriteFloat(initialForwardTime) && buffer->WriteLong(emitterCounter) &&
           buffer->WriteLong(affectorCounter) && SaveEmitters(buffer) && SaveAffectors(buffer);
}

// ---- Life cycle

void CParticleSystem::Reset()
{
    FreeStore();
    std::vector<int>().swap(emitCounts);
    ClearEmitters();
    ClearAffectors();
    ReleaseBuffers();
    emittersPaused = 0;
    // Lets the next Update run the prewarm again.
    firstUpdate = 1;
    emitterCounter = 0;
    affectorCounter = 0;
    loadedFromResource = 0;
    CVisualFXObject::Reset();
}

// Starts the effect over with the same members, array and buffers. Setting liveCount to 0 is
// enough to drop the particles, since a slot is overwritten when it is next used.
void CParticleSystem::Restart()
{
    liveCount = 0;
    firstUpdate = 1;
    ForEach<CParticleEmitter>(emitters,
                              [](CParticleEmitter* e)
                              {
                                  // The value does not change, so this call matters only for what
                                  // the setter does besides storing it.
                                  e->SetStartTime(e->GetStartTime());
                                  e->ResetEmission();
                                  if (e->GetStartTime() == 0.0f)
                                      e->SetEmitting(true);
                              });
    ForEach<CParticleAffector>(affectors,
                               [](CParticleAffector* a)
                               {
                                   a->SetStartTime(a->GetStartTime());
                                   if (a->GetStartTime() == 0.0f)
                                       a->SetEnabled(true);
                               });
}

void CParticleSystem::ResetTime(bool forgetNodes)
{
    CVisualFXObject::ResetTime(forgetNodes);
    Restart();
}

void CParticleSystem::ReleaseMaterial()
{
    material.Release();
}

bool CParticleSystem::LoadMaterial()
{
    if (!CVisualFXObject::LoadMaterial())
        return false;
    material.SetTextureLayer(0, 2, "", "Base Texture", 0.0f, 0.0f, 0.0f);
    material.EnableTextureLayer(0, true);
    // Rebuilds the buffers for the present capacity and leaves the live particles alone. With no
    // capacity yet there is nothing to build, and SetMaxParticles creates them later.
    if (maxParticles > 0)
        return CreateBuffers(maxParticles);
    return true;
}

void CParticleSystem::Render()
{
    drawnPolygons = 0;
    // Without a texture in layer 0 the particles are drawn as points. Either way one polygon is
    // counted per live particle.
    const CTextureLayer* layer = material.GetTextureLayer(0);
    if (layer && layer->texture)
        DrawQuads();
    else
        DrawPoints();
    drawnPolygons = liveCount;
}

// Draws nothing; it only reports the count.
void CParticleSystem::RenderOcclusionShape()
{
    drawnPolygons = liveCount;
}

// ---- Simulation

void CParticleSystem::Update(int frame, float dt)
{
    // A second call with the same frame number is ignored, so the simulation does not advance
    // twice in a frame.
    if (!enabled || frame == lastUpdateFrame)
        return;
    CVisualFXObject::Update(frame, dt);
    // Checked after the base update, which therefore still runs while paused. firstUpdate also
    // stays set, so a system paused from the start prewarms on its first unpaused update.
    if (simulationPaused)
        return;
    // The prewarm replaces this frame's dt instead of adding to it.
    if (firstUpdate && initialForwardTime != 0.0f)
        Prewarm(initialForwardTime);
    else
    {
        // minUpdateRate is the lowest number of steps per second. At 20, a dt of 0.12 runs as
        // 0.05, 0.05 and about 0.02; at 0 or less the frame is one step of dt. Time left after
        // MAX_STEPS is dropped, which bounds the work after a long frame.
        const float step = minUpdateRate > 0.0f ? 1.0f / minUpdateRate : dt;
        float remaining = dt;
        for (int steps = 0; remaining > 0.0f && steps < MAX_STEPS; ++steps)
        {
            SubStep(std::min(step, remaining));
            remaining -= step;
        }
    }
    material.Tick(dt);
    firstUpdate = 0;
}

void CParticleSystem::SubStep(float h)
{
    // FusedStep either does all three stages or returns false before changing anything, so the
    // separate passes can then run from the same state.
    if (!FusedStep(h))
    {
        AgeParticles(h);
        ApplyAffectors(h);
        MoveParticles(h);
    }
    // Emission comes last, so new particles are not aged or moved again in the step that creates
    // them.
    if (!emittersPaused)
        EmitParticles(h);
}

namespace
{
// The cast is unchecked: kind must name the object's real class.
template <class Kind>
void AffectEach(const CParticleAffector* a, CParticle* from, CParticle* to, float h)
{
    static_cast<const Kind*>(a)->AffectRange(from, to, h);
}

// The kind is looked up once per block rather than once per particle. An affector that answers
// true to IsPerParticle needs a case here, or FusedStep would skip its effect silently.
void AffectRange(const CParticleAffector* a, CParticle* from, CParticle* to, float h)
{
    switch (a->kind)
    {
    case PAFFECTOR_COLOR_FADER:
        AffectEach<CColorFaderAffector>(a, from, to, h);
        break;
    case PAFFECTOR_PARTICLE_SIZE:
        AffectEach<CParticleSizeAffector>(a, from, to, h);
        break;
    case PAFFECTOR_TARGET_COLOR:
        AffectEach<CTargetColorAffector>(a, from, to, h);
        break;
    case PAFFECTOR_ROTATION:
        AffectEach<CParticleRotationAffector>(a, from, to, h);
        break;
    default:
        break;
    }
}
} // namespace

// Does the work of AgeParticles, ApplyAffectors and MoveParticles in one walk over the array. This
// is possible only if no affector needs to see the whole system, so a single one that is not
// per-particle sends SubStep to the separate passes.
bool CParticleSystem::FusedStep(float h)
{
    for (CNode* n = affectors.GetHead(); n; n = n->GetNext())
        if (!static_cast<CParticleAffector*>(n)->IsPerParticle())
            return false;
    // The timing steps do not depend on the particles: run them first, in list order.
    acting.clear();
    for (CNode* n = affectors.GetHead(); n; n = n->GetNext())
    {
        auto* a = static_cast<CParticleAffector*>(n);
        // The qualified name calls the base version only, not the kind's override, which would
        // walk the particles. IsEnabled is asked afterwards, so an affector this call switches on
        // or off is treated accordingly in the same step.
        a->CParticleAffector::Affect(this, h);
        if (a->IsEnabled())
            acting.push_back(a);
    }
    // Blocks small enough to stay in the first-level cache between the three steps.
    // The count is a local: the particles' stores could otherwise alias the member.
    constexpr int BLOCK = 256;
    CParticle* p = store.data();
    int live = liveCount;
    for (int begin = 0; begin < live; begin += BLOCK)
    {
        int end = std::min(begin + BLOCK, live);
        for (int i = begin; i < end; ++i)
        {
            // Strictly less: with h = 0.1 a particle with exactly 0.1 left stays at 0 for this
            // step and dies in the next one of positive length.
            if (p[i].timeToLive < h)
            {
                // The last particle takes the slot, unaged; it is affected and moved
                // with this block.
                p[i] = p[live - 1];
                --live;
                // The last block must shrink with the live count, or it would go on into dead
                // records. With 300 live, a death in slot 5 copies record 299 there and leaves the
                // first block's end at 256, while the second block then ends at 299.
                end = std::min(end, live);
            }
            else
                p[i].timeToLive -= h;
        }
        // Affectors run in list order within a block and before the move, so each particle goes
        // through the same sequence as in the separate passes.
        for (CParticleAffector* a : acting)
            AffectRange(a, p + begin, p + end, h);
        for (CParticle* q = p + begin; q < p + end; ++q)
            q->position += q->velocity * h;
    }
    liveCount = live;
    return true;
}

void CParticleSystem::Prewarm(float t)
{
    // Written as a negation so that NaN is turned away along with zero and negative times.
    if (!(t > 0.0f))
        return;
    // The steps a float sum of 0.1 s reaches t in, counted as an integer: past a
    // certain size the float sum stops growing.
    int steps = 0;
    float sum = 0.0f;
    // Runs whole steps until t is reached, so it may overshoot: t = 0.25 gives sums of about 0.1,
    // 0.2 and 0.3, three steps. MAX_STEPS caps the total.
    do
    {
        ++steps;
        sum += PREWARM_STEP;
    } while (sum < t && steps < MAX_STEPS);
    for (int i = 0; i < steps; ++i)
        SubStep(PREWARM_STEP);
}

// The record moved into a freed slot is not tested in this step. With 0.01, 1.0 and 0.02 left and
// h = 0.05, the third replaces the first and keeps its 0.02, while the second drops to 0.95.
// FusedStep follows the same rule, so change both together.
void CParticleSystem::AgeParticles(float h)
{
    for (int i = 0; i < liveCount; ++i)
    {
        CParticle& p = store[static_cast<size_t>(i)];
        if (p.timeToLive < h)
        {
            p = store[static_cast<size_t>(liveCount - 1)];
            --liveCount;
        }
        else
            p.timeToLive -= h;
    }
}

void CParticleSystem::ApplyAffectors(float h)
{
    ForEach<CParticleAffector>(affectors, [&](CParticleAffector* a) { a->Affect(this, h); });
}

// Runs after the affectors, so a velocity they changed already counts in this step.
void CParticleSystem::MoveParticles(float h)
{
    for (int i = 0; i < liveCount; ++i)
    {
        CParticle& p = store[static_cast<size_t>(i)];
        p.position += p.velocity * h;
    }
}

void CParticleSystem::EmitParticles(float h)
{
    const int n = GetEmitterCount();
    const int free = maxParticles - liveCount;
    if (static_cast<int>(emitCounts.size()) != n)
    {
        std::vector<int>(static_cast<size_t>(n), 0).swap(emitCounts);
    }
    // Summed in 64 bits, so several large requests cannot overflow.
    int64_t sum = 0;
    int e = 0;
    ForEach<CParticleEmitter>(emitters,
                              [&](CParticleEmitter* emitter)
                              {
                                  // Asked even when the array is full, so an emitter's own timing
                                  // does not depend on free room.
                                  emitCounts[static_cast<size_t>(e)] = emitter->Emit(h);
                                  sum += emitCounts[static_cast<size_t>(e++)];
                              });
    // When the requests exceed the free slots, all are scaled down in proportion: 15 and 5 for 10
    // slots become 7 and 2, since fractions are cut off.
    if (sum > free)
    {
        const float scale = static_cast<float>(free) / static_cast<float>(sum);
        int total = 0;
        for (int& count : emitCounts)
        {
            count = static_cast<int>(count * scale);
            // Keeps small emitters from being starved by large ones. The total can then exceed the
            // room: requests of 1, 1 and 9 for 5 slots become 1, 1 and 4.
            if (count == 0 && total < free)
                count = 1;
            total += count;
        }
    }
    const vector3 origin = GetWorldPosition();
    const quaternion turn = rotation;
    e = 0;
    ForEach<CParticleEmitter>(emitters,
                              [&](CParticleEmitter* emitter)
                              {
                                  const int c = emitCounts[static_cast<size_t>(e++)];
                                  // Spreads the births over the step so they do not leave in
                                  // clumps: with h = 0.1 and four particles, they are moved ahead
                                  // by 0, 0.025, 0.05 and 0.075 seconds of their velocity.
                                  const float step = c > 0 ? h / c : 0.0f;
                                  float t = 0.0f;
                                  emitter->BeginEmit(c);
                                  // The capacity test is needed because the scaled counts may add
                                  // up to more than the free slots.
                                  for (int k = 0; k < c && liveCount < maxParticles; ++k)
                                  {
                                      CParticle& p = store[static_cast<size_t>(liveCount++)];
                                      // The slot may hold a dead particle's values, so it is reset
                                      // before the emitter fills it. The affectors come last and
                                      // see the finished position, origin and orientation.
                                      p = CParticle();
                                      emitter->InitParticle(p);
                                      p.origin = origin;
                                      p.orientation = turn;
                                      p.position += p.velocity * t;
                                      ForEach<CParticleAffector>(affectors,
                                                                 [&](CParticleAffector* a)
                                                                 { a->InitParticle(p); });
                                      t += step;
                                  }
                              });
}

// ---- Properties

void CParticleSystem::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CVisualFXObject::GetProperties(list);
    list->AddVec3(PSYS, "PSysSize", GetSize(), PROPERTY_ARCHIVE);
    list->AddI(PSYS, "MaxParticles", maxParticles, PROPERTY_ARCHIVE);
    list->AddB(PSYS, "DepthSort", depthSort != 0, PROPERTY_ARCHIVE);
    list->AddB(PSYS, "ParticlesInWorldSpace", particlesInWorldSpace != 0, PROPERTY_ARCHIVE);
    CPropertyEnum names;
    for (const char* entry : ORIENTATION_NAMES)
        names.Add(entry);
    list->AddEnum(PSYS, "ParticlesOrientation", &names, PROPERTY_ARCHIVE);
    // The enum is added with its names first; this then selects the current one by index.
    list->SetValEnum(PSYS, "ParticlesOrientation", static_cast<int>(particlesOrientation));
    list->AddF(PSYS, "InitialForwardTime", initialForwardTime, PROPERTY_ARCHIVE);
}

void CParticleSystem::SetProperties(CObjectProperties* list, bool all)
{
    if (!list)
        return;
    CVisualFXObject::SetProperties(list, all);
    if (Take(list, "PSysSize", all))
        SetSize(list->GetValVec3(PSYS, "PSysSize"));
    // Forced, so applying this property drops the live particles even if the number is unchanged.
    // A value below 1 is refused and the old capacity stays.
    if (Take(list, "MaxParticles", all))
        SetMaxParticles(list->GetValI(PSYS, "MaxParticles"), true);
    if (Take(list, "DepthSort", all))
        depthSort = list->GetValB(PSYS, "DepthSort") ? 1 : 0;
    if (Take(list, "ParticlesInWorldSpace", all))
        particlesInWorldSpace = list->GetValB(PSYS, "ParticlesInWorldSpace") ? 1 : 0;
    if (Take(list, "ParticlesOrientation", all))
        particlesOrientation = list->GetValEnumI(PSYS, "ParticlesOrientation");
    if (Take(list, "InitialForwardTime", all))
    {
        const float t = list->GetValF(PSYS, "InitialForwardTime");
        // Negative values and NaN fail this test and leave the old time in place.
        if (t >= 0.0f)
            initialForwardTime = t;
    }
}

// ---- Editor

void CParticleSystem::DrawEditorGizmos(bool picking)
{
    // A pending change of the transform is worked in before the matrix is used for drawing.
    if (transformDirty)
        UpdateWorldMatrix();
    const vector3 root = GetRootPosition();
    g_GL.PushMatrix();
    g_GL.Translatef(root.x, root.y, root.z);
    // OpenGL reads matrices column by column, so the local matrix is handed over transposed.
    matrix4 transposed;
    localMatrix.GetTranspose(transposed);
    g_GL.MultMatrixf(transposed.Data());
    // Pick names start at 1 and run through the emitters and on into the affectors: with two
    // emitters, name 3 is the first affector. LoadName replaces the top of the name stack, so when
    // picking the caller must have pushed an entry.
    GLuint pickName = 1;
    g_GL.Color4f(0.0f, 1.0f, 0.0f, 0.4f);
    ForEach<CParticleEmitter>(emitters,
                              [&](CParticleEmitter* e)
                              {
                                  if (picking)
                                      g_GL.LoadName(pickName++);
                                  e->DrawGizmo();
                              });
    g_GL.Color4f(1.0f, 0.0f, 0.0f, 0.4f);
    ForEach<CParticleAffector>(affectors,
                               [&](CParticleAffector* a)
                               {
                                   if (picking)
                                       g_GL.LoadName(pickName++);
                                   a->DrawGizmo();
                               });
    // PopMatrix restores only the matrix, so the colour is set back to opaque white by hand.
    g_GL.Color3f(1.0f, 1.0f, 1.0f);
    g_GL.PopMatrix();
}
