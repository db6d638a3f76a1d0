/*
 * Turns ODE's near callbacks into a table of touching pairs, each holding an index range into one
 * flat contact array. A collision pass runs from CollideSpace through NearCallback to CollidePair,
 * a cast from RayCast through RayCallback to CollideRay; both send dCollide's result from the one
 * shared buffer through AddContactRuns into their own sub-report. RayCast clears its sub-report
 * itself, while the collision one has to be cleared before a pass. HandOut then lists pointers
 * straight into the pair table, so it belongs after the last insertion.
 */
#include "physics/OdeCollideReport.h"

#include "common/Messages.h"
#include "physics/OdeCollideObject.h"
#include "physics/OdeCollideSpace.h"
#include "physics/OdeOwner.h"
#include "physics/OdeSystem.h"
#include "shared/segment.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
// dCollide answers a composite geometry (a space member, a triangle mesh) with several
// runs of contacts, one per pair of geometries: each run becomes one listed pair.
// Contacts count for both objects of a collision, but only for the target of a ray. A
// ray's pairs are appended and put in key order once the cast is over (nothing looks a
// pair up during a cast); a collision pass keeps them in order as they come, for Find.
template <typename MakePair>
void AddContactRuns(OdeCollideSubReport& sub, const dContactGeom* contacts, int n, bool countBoth,
                    MakePair makePair)
{
    // Reads the first contact at once, so n must be at least 1; both callers return early
    // otherwise. Into an empty table, contacts on A-B, A-B, A-C give pair A-B with range 0 to 1
    // and pair A-C with range 2 to 2.
    OdeCollidePair pair = makePair(contacts[0]);
    for (int i = 0; i < n; ++i)
    {
        const dContactGeom& c = contacts[i];
        if (i > 0 && (c.g1 != contacts[i - 1].g1 || c.g2 != contacts[i - 1].g2))
        {
            if (pair.firstContact >= 0)
                countBoth ? sub.Insert(pair) : sub.Append(pair);
            pair = makePair(c);
        }
        int index;
        if (!sub.AddContact(c, index))
            break;
        // A ray pair names its target as both objects, so counting both there would count each
        // contact twice.
        pair.object1->AddContact();
        if (countBoth)
            pair.object2->AddContact();
        if (pair.firstContact < 0)
            pair.firstContact = index;
        pair.lastContact = index;
    }
    // If the table fills up on a run's first contact, firstContact is still -1 and the pair is
    // dropped; if it fills later in the run, the pair keeps the contacts stored so far.
    if (pair.firstContact >= 0)
        countBoth ? sub.Insert(pair) : sub.Append(pair);
}

constexpr const char* SOURCE = "..\\physics\\OdeCollideReport";
constexpr int CONTACT_LIMIT_LINE = 211;
} // namespace

uint64_t OdePairKey(uint64_t a, uint64_t b)
{
    // Numbers 7 and 3 give 0x300000007 in either order. Both must fit in 32 bits, or the larger
    // would spill into the half that holds the smaller.
    return (std::min(a, b) << 32) | std::max(a, b);
}

OdeCollideSubReport::OdeCollideSubReport()
{
    // A failed allocation leaves the capacity at 0, so the first Insert or Append tries again
    // through Grow.
    pairs = new (std::nothrow) OdeCollidePair[INITIAL_PAIR_CAPACITY];
    if (!pairs)
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
    else
        pairCapacity = INITIAL_PAIR_CAPACITY;
}

OdeCollideSubReport::~OdeCollideSubReport()
{
    delete[] pairs;
}

void OdeCollideSubReport::Clear()
{
    // Resets counters only: the pair table keeps its grown capacity, old contact values stay until
    // overwritten, and the contact counts held by the objects are not touched.
    pairCount = 0;
    lastFound = nullptr;
    std::fill(output, output + outputUsed, nullptr);
    outputUsed = 0;
    contactCount = 0;
    full = false;
}

OdeCollidePair* OdeCollideSubReport::Find(uint64_t key)
{
    // The cached pointer is good only while its record stays in place, so whatever moves records
    // or empties the table has to drop it.
    if (lastFound && lastFound->key == key)
        return lastFound;
    OdeCollidePair* end = pairs + pairCount;
    // Needs the table in key order, so it must not run between an Append and SortByKey.
    OdeCollidePair* p = std::lower_bound(
        pairs, end, key, [](const OdeCollidePair& pair, uint64_t k) { return pair.key < k; });
    if (p == end || p->key != key)
        return nullptr;
    lastFound = p;
    return p;
}

void OdeCollideSubReport::Insert(const OdeCollidePair& pair)
{
    // Comes before end is computed, because growing moves the table. The pair passed in must not
    // lie in the table itself, since Grow frees the old array.
    if (pairCount == pairCapacity && !Grow())
        return;
    OdeCollidePair* end = pairs + pairCount;
    // Pairs mostly come in key order: one after the last needs no search and no move.
    if (pairCount == 0 || end[-1].key <= pair.key)
    {
        *end = pair;
        ++pairCount;
        return;
    }
    // With keys 2, 5, 5, 9 and a new 5, this points at the 9, which moves up by one, so equal keys
    // stay in order of arrival.
    OdeCollidePair* at = std::upper_bound(
        pairs, end, pair.key, [](uint64_t k, const OdeCollidePair& p) { return k < p.key; });
    // The cache may point at a record that moves up by one.
    if (lastFound && lastFound >= at)
        lastFound = nullptr;
    // Copied from the back because the ranges overlap; a forward copy would overwrite records
    // before they were moved.
    std::copy_backward(at, end, end + 1);
    *at = pair;
    ++pairCount;
}

bool OdeCollideSubReport::Grow()
{
    OdeCollidePair* grown = new (std::nothrow) OdeCollidePair[pairCapacity + PAIR_GROWTH];
    if (!grown)
    {
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        // The old table is still intact, so the caller loses only the new pair.
        return false;
    }
    std::copy(pairs, pairs + pairCount, grown);
    // Pointers to pairs obtained earlier, including those in the output list, are invalid from
    // here on.
    delete[] pairs;
    pairs = grown;
    pairCapacity += PAIR_GROWTH;
    lastFound = nullptr;
    return true;
}

void OdeCollideSubReport::Append(const OdeCollidePair& pair)
{
    if (pairCount == pairCapacity && !Grow())
        return;
    pairs[pairCount++] = pair;
}

void OdeCollideSubReport::SortByKey()
{
    OdeCollidePair* end = pairs + pairCount;
    bool ascending = true, descending = true;
    // Equal neighbours rule out descending but not ascending: 9, 5, 2 is reversed, while 9, 5, 5
    // goes to the stable sort. With fewer than two pairs both flags stay true and the function
    // returns early.
    for (OdeCollidePair* p = pairs + 1; p < end; ++p)
    {
        ascending = ascending && p[-1].key <= p->key;
        descending = descending && p[-1].key > p->key;
    }
    lastFound = nullptr;
    if (ascending)
        return;
    // A space lists its newest member first, so a cast meets its targets mostly in
    // falling key order; without equal keys the reversal is the stable order.
    if (descending)
        std::reverse(pairs, end);
    else
        std::stable_sort(pairs, end,
                         [](const OdeCollidePair& a, const OdeCollidePair& b)
                         { return a.key < b.key; });
}

bool OdeCollideSubReport::AddContact(const dContactGeom& geom, int& index)
{
    if (full)
        return false;
    if (contactCount >= MAX_CONTACTS)
    {
        // Set before the error is raised, so later calls in this pass stop at the check above.
        full = true;
        FatalError(FATAL_ERROR, SOURCE, CONTACT_LIMIT_LINE);
        return false;
    }
    CCollideContact& c = contacts[contactCount];
    c.contact.set(float(geom.pos[0]), float(geom.pos[1]), float(geom.pos[2]));
    c.normal.set(float(geom.normal[0]), float(geom.normal[1]), float(geom.normal[2]));
    c.depth = float(geom.depth);
    index = contactCount++;
    return true;
}

int OdeCollideSubReport::HandOut()
{
    // Of 200 pairs, the 192 with the lowest keys are listed; the other 8 stay reachable through
    // GetPair, but their report is not set here.
    const int n = std::min(pairCount, MAX_OUTPUT_PAIRS);
    for (int i = 0; i < n; ++i)
    {
        pairs[i].report = this;
        output[i] = &pairs[i];
    }
    outputUsed = std::max(outputUsed, n);
    return n;
}

OdeCollideReport::~OdeCollideReport()
{
    Shutdown();
}

bool OdeCollideReport::Init(OdeSystem* s)
{
    system = s;
    // An existing ray is kept, so a repeated Init does not leak one.
    if (!ray)
        ray = dCreateRay(nullptr, 1);
    return ray != nullptr;
}

void OdeCollideReport::Shutdown()
{
    if (ray)
        dGeomDestroy(ray);
    ray = nullptr;
}

void OdeCollideReport::ForgetObject(const COdeCollideObject* object)
{
    if (!object)
        return;
    for (OdeCollideSubReport* sub : {&collision, &rays})
        for (int i = 0; i < sub->pairCount; ++i)
        {
            OdeCollidePair& pair = sub->pairs[i];
            // Both names go, even if the other object lives on, so readers must expect null
            // objects. The key stays, which keeps the table sorted. Entries already handed out
            // point at these same records and see the change.
            if (pair.object1 == object || pair.object2 == object)
                pair.object1 = pair.object2 = nullptr;
        }
}

float OdeCollideReport::Time() const
{
    return system ? system->GetSimulatedTime() : 0.0f;
}

int OdeCollideReport::CollideSpace(COdeCollideSpace* space)
{
    // Nothing is cleared here, so passes over several spaces add up in one report.
    if (space && space->GetSpace())
        dSpaceCollide(space->GetSpace(), this, &NearCallback);
    return collision.contactCount;
}

int OdeCollideReport::CollideAll(OdeCollidePair*** out)
{
    const int n = collision.HandOut();
    if (out)
        *out = collision.output;
    return n;
}

void OdeCollideReport::NearCallback(void* data, dGeomID a, dGeomID b)
{
    auto* report = static_cast<OdeCollideReport*>(data);
    const bool aSpace = dGeomIsSpace(a) != 0;
    const bool bSpace = dGeomIsSpace(b) != 0;
    if (aSpace || bSpace)
    {
        // Opens spaces by one level; a member that is itself a space comes back to this callback
        // and is opened in turn.
        dSpaceCollide2(a, b, data, &NearCallback);
        // Pairs met again this way are suppressed by the pair table.
        if (aSpace && (dGeomGetCategoryBits(a) & ODE_CATEGORY_SELF_COLLIDE))
            dSpaceCollide(reinterpret_cast<dSpaceID>(a), data, &NearCallback);
        if (bSpace && (dGeomGetCategoryBits(b) & ODE_CATEGORY_SELF_COLLIDE))
            dSpaceCollide(reinterpret_cast<dSpaceID>(b), data, &NearCallback);
        return;
    }
    report->CollidePair(COdeCollideObject::FromGeom(a), COdeCollideObject::FromGeom(b));
}

// An owner that is missing counts as enabled and colliding.
bool OdeCollideReport::Filtered(const COdeCollideObject* o1, const COdeCollideObject* o2) const
{
    const unsigned c1 = o1->GetCategoryBits();
    const unsigned k1 = o1->GetCollideBits();
    const unsigned c2 = o2->GetCategoryBits();
    const unsigned k2 = o2->GetCollideBits();
    const COdeCollideObject* objects[2] = {o1, o2};
    const unsigned categories[2] = {c1, c2};
    // True means the pair is skipped. Each object takes a turn as self, so the owner rules hold
    // whichever order ODE passes the two in.
    for (int i = 0; i < 2; ++i)
    {
        const COdeCollideObject* self = objects[i];
        const COdeCollideObject* other = objects[1 - i];
        if (!(categories[i] & ODE_CATEGORY_ENTITY))
            continue;
        if (self->GetOwner() && !self->GetOwner()->IsOdeEnabled())
            return true;
        if ((categories[1 - i] & ODE_CATEGORY_WORLD) && other->GetOwner() &&
            !other->GetOwner()->CollidesWithEntities())
            return true;
    }
    // One matching direction is enough: with c1 = 1, k1 = 2, c2 = 2, k2 = 0 the pair collides,
    // although the second object asks for nothing.
    return !(c1 & k2) && !(c2 & k1);
}

void OdeCollideReport::CollidePair(COdeCollideObject* o1, COdeCollideObject* o2)
{
    OdeCollideSubReport& sub = collision;
    if (!o1 || !o2 || sub.full || Filtered(o1, o2))
        return;
    // A pair already stored under this key costs only a lookup, and its contacts are not added to
    // the objects' counts again.
    if (sub.Find(OdePairKey(uint64_t(o1->GetNumber()), uint64_t(o2->GetNumber()))))
        return;
    const int n =
        dCollide(o1->GetGeom(), o2->GetGeom(), MAX_PAIR_CONTACTS, buffer, sizeof(dContactGeom));
    if (n <= 0)
        return;

    AddContactRuns(sub, buffer, n, true,
                   [&](const dContactGeom& c)
                   {
                       // A composite geometry is reported by its inner geoms, so objects and key
                       // come from the contact itself; o1 and o2 stand in where a geom has no
                       // wrapper.
                       OdeCollidePair pair;
                       COdeCollideObject* a = COdeCollideObject::FromGeom(c.g1);
                       COdeCollideObject* b = COdeCollideObject::FromGeom(c.g2);
                       pair.object1 = a ? a : o1;
                       pair.object2 = b ? b : o2;
                       pair.key = OdePairKey(uint64_t(pair.object1->GetNumber()),
                                             uint64_t(pair.object2->GetNumber()));
                       pair.time = Time();
                       return pair;
                   });
}

void OdeCollideReport::RayCallback(void* data, dGeomID a, dGeomID b)
{
    auto* report = static_cast<OdeCollideReport*>(data);
    // ODE may pass the ray on either side.
    dGeomID other = dGeomGetClass(a) == dRayClass ? b : a;
    // A space is opened here without testing rayCategory; only the objects inside it are tested.
    // With the default 0x21, an object whose only category is 0x2 is passed over.
    if (dGeomIsSpace(other))
        dSpaceCollide2(report->ray, other, data, &RayCallback);
    else
        report->CollideRay(COdeCollideObject::FromGeom(other));
}

void OdeCollideReport::CollideRay(COdeCollideObject* object)
{
    OdeCollideSubReport& sub = rays;
    if (!object || sub.full || !(object->GetCategoryBits() & rayCategory))
        return;
    const int n = dCollide(ray, object->GetGeom(), MAX_PAIR_CONTACTS, buffer, sizeof(dContactGeom));
    if (n <= 0)
        return;

    AddContactRuns(sub, buffer, n, false,
                   [&](const dContactGeom& c)
                   {
                       OdeCollidePair pair;
                       dGeomID hit = c.g1 == ray ? c.g2 : c.g1;
                       COdeCollideObject* target = COdeCollideObject::FromGeom(hit);
                       if (!target)
                           target = object;
                       pair.object1 = pair.object2 = target;
                       // The ray's number is the larger half, so ray pairs sort by target number.
                       pair.key = OdePairKey(uint64_t(target->GetNumber()), ODE_RAY_NUMBER);
                       pair.time = Time();
                       return pair;
                   });
}

int OdeCollideReport::RayCast(COdeCollideSpace* space, const CSegment& segment, int mode,
                              OdeCollidePair*** out)
{
    // Done before the checks below, so a rejected cast leaves an empty report instead of the
    // previous hits.
    rays.Clear();
    if (out)
        *out = nullptr;
    const float length = segment.vector.len();
    // ODE cannot aim a ray without a direction; an empty segment hits nothing.
    if (!ray || !space || !space->GetSpace() || !(length > 0.0f) || !std::isfinite(length))
        return 0;
    dGeomRaySet(ray, segment.start.x, segment.start.y, segment.start.z, segment.vector.x,
                segment.vector.y, segment.vector.z);
    // dGeomRaySet takes only the direction from the vector, so the length is set separately.
    dGeomRaySetLength(ray, length);
    dSpaceCollide2(ray, reinterpret_cast<dGeomID>(space->GetSpace()), this, &RayCallback);
    rays.SortByKey();

    if (mode != ODE_RAY_NEAREST)
    {
        const int n = rays.HandOut();
        if (out)
            *out = rays.output;
        return n;
    }
    if (rays.pairCount == 0)
        return 0;
    OdeCollidePair* best = nullptr;
    float bestDistance = 0.0f;
    for (int i = 0; i < rays.pairCount; ++i)
    {
        OdeCollidePair& pair = rays.pairs[i];
        // Distance is measured from the segment's start to each contact point. The comparison is
        // strict, so on a tie the lower key wins: distances 4, 2.5, 2.5 pick the second.
        for (int k = pair.firstContact; k <= pair.lastContact; ++k)
        {
            const float d = (rays.contacts[k].contact - segment.start).len();
            if (!best || d < bestDistance)
            {
                best = &pair;
                bestDistance = d;
            }
        }
    }
    // Never null here: a pair is stored only with at least one contact, and the first contact
    // looked at sets best. The pair keeps its whole contact range, not just the nearest point.
    best->report = &rays;
    rays.output[0] = best;
    rays.outputUsed = std::max(rays.outputUsed, 1);
    if (out)
        *out = rays.output;
    return 1;
}
