// OdeCollideReport: what one collision pass (and, apart from it, one ray cast) found:
// which pairs of collision objects touch and their contact points. The server hands
// the pairs to the game scripts, which make contact joints from them; nothing here
// creates a joint. Owned by OdeSystem, which clears the collision part before each
// pass; a sub-report stays valid until its next pass or cast, so nothing may keep a
// pair or contact pointer across passes. Server tick only.
//
// Pairs are kept sorted by key in a table that grows in steps of 128 records, with a
// one-entry cache in front of a binary search, so a pair met again through nested
// spaces (a space whose members also collide among themselves is reached from every
// partner) is found and skipped instead of being stored twice. A key orders pairs by
// their lower object number, then the higher; it is 64 bits wide so that numbers,
// which only ever grow, never make two pairs share a key.
#pragma once

#include "physics/CollideContact.h"

#include <cstdint>
#include <ode/ode.h>

class COdeCollideObject;
class COdeCollideSpace;
class CSegment;
class OdeCollideSubReport;
class OdeSystem;

// The number a ray counts as in a pair key: above every object number.
constexpr uint64_t ODE_RAY_NUMBER = 0xFFFFFFFFu;

// Key of the pair of two object numbers, whichever comes first.
uint64_t OdePairKey(uint64_t a, uint64_t b);

// Ray cast modes: the nearest pair only, or every pair.
enum
{
    ODE_RAY_ALL = 0,
    ODE_RAY_NEAREST = 1,
};

struct OdeCollidePair
{
    uint64_t key = 0;
    COdeCollideObject* object1 = nullptr;
    COdeCollideObject* object2 = nullptr;
    // The physics system's simulated time when the pair was found.
    float time = 0.0f;
    // The sub-report holding the contacts; set when the pair is handed out.
    OdeCollideSubReport* report = nullptr;
    // Indexes into that sub-report's contacts, inclusive.
    int firstContact = -1;
    int lastContact = -1;
};

class OdeCollideSubReport
{
public:
    static constexpr int INITIAL_PAIR_CAPACITY = 128;
    static constexpr int PAIR_GROWTH = 128;
    static constexpr int MAX_OUTPUT_PAIRS = 192;
    static constexpr int MAX_CONTACTS = 2048;

    OdeCollideSubReport();
    ~OdeCollideSubReport();
    OdeCollideSubReport(const OdeCollideSubReport&) = delete;
    OdeCollideSubReport& operator=(const OdeCollideSubReport&) = delete;

    void Clear();
    // The pair stored under the key, or null; a hit becomes the cached pair.
    OdeCollidePair* Find(uint64_t key);
    // Inserted after the pairs of equal or lower key.
    void Insert(const OdeCollidePair& pair);
    // At the end, out of order; SortByKey then puts every pair where Insert would have.
    void Append(const OdeCollidePair& pair);
    void SortByKey();
    // Stores one contact; false when the table is full (the fatal error is raised the
    // first time in a pass, and the rest of the pass is dropped).
    bool AddContact(const dContactGeom& geom, int& index);
    // Points the output list at the first pairs in key order (at most 192).
    int HandOut();

    int GetPairCount() const { return pairCount; }
    const OdeCollidePair& GetPair(int i) const { return pairs[i]; }
    int GetContactCount() const { return contactCount; }
    const CCollideContact& GetContact(int i) const { return contacts[i]; }
    OdeCollidePair** GetOutput() { return output; }
    bool IsFull() const { return full; }

private:
    friend class OdeCollideReport;
    bool Grow();

    int pairCount = 0;
    int pairCapacity = 0;
    OdeCollidePair* lastFound = nullptr;
    OdeCollidePair* pairs = nullptr;
    OdeCollidePair* output[MAX_OUTPUT_PAIRS] = {};
    // Entries of the output list set since the last Clear (only they need emptying).
    int outputUsed = 0;
    int contactCount = 0;
    CCollideContact contacts[MAX_CONTACTS];
    bool full = false;
};

class OdeCollideReport
{
public:
    // dCollide writes at most this many contacts for one pair.
    static constexpr int MAX_PAIR_CONTACTS = 12;
    // Entities (0x1) and bit 0x20.
    static constexpr unsigned DEFAULT_RAY_CATEGORY = 0x21;

    OdeCollideReport() = default;
    ~OdeCollideReport();
    OdeCollideReport(const OdeCollideReport&) = delete;
    OdeCollideReport& operator=(const OdeCollideReport&) = delete;

    // Creates the ray; the system gives the pairs their time.
    bool Init(OdeSystem* system);
    void Shutdown();

    // One pass over the space into the collision sub-report; its contact count after.
    int CollideSpace(COdeCollideSpace* space);
    // The collision pairs in key order, at most 192; *out is the output list.
    int CollideAll(OdeCollidePair*** out);
    // The objects the segment hits, into the ray sub-report (the collision pairs stay).
    int RayCast(COdeCollideSpace* space, const CSegment& segment, int mode, OdeCollidePair*** out);

    // The object is being destroyed: the pairs that name it keep their contacts but name
    // no object any more, so nothing reads the freed object through a pair handed out.
    void ForgetObject(const COdeCollideObject* object);

    OdeCollideSubReport& GetCollision() { return collision; }
    OdeCollideSubReport& GetRays() { return rays; }
    unsigned rayCategory = DEFAULT_RAY_CATEGORY;

private:
    static void NearCallback(void* data, dGeomID a, dGeomID b);
    static void RayCallback(void* data, dGeomID a, dGeomID b);
    bool Filtered(const COdeCollideObject* o1, const COdeCollideObject* o2) const;
    void CollidePair(COdeCollideObject* o1, COdeCollideObject* o2);
    void CollideRay(COdeCollideObject* object);
    float Time() const;

    OdeCollideSubReport collision;
    OdeCollideSubReport rays;
    dContactGeom buffer[MAX_PAIR_CONTACTS] = {};
    dGeomID ray = nullptr;
    OdeSystem* system = nullptr;
};
