// The named surface sets of the physics world: the friction, bounce and softness
// parameters the game scripts give each contact joint they create.
#include "physics/OdePhysicsWorld.h"

#include <cstring>
#include <new>
#include <strings.h>

namespace
{
// A set's flag and the ODE contact mode it stands for. Matched by name: ODE numbers
// its modes differently from the set's flags.
struct ModeBit
{
    int flag;
    int ode;
};
// The approximation flags are left out: SURFACE_APPROX1 spans two bits, so the single-bit test
// used on this table would also match when just one of them is set.
constexpr ModeBit MODE_BITS[] = {
    {SURFACE_MU2, dContactMu2},          {SURFACE_FDIR1, dContactFDir1},
    {SURFACE_BOUNCE, dContactBounce},    {SURFACE_SOFT_ERP, dContactSoftERP},
    {SURFACE_SOFT_CFM, dContactSoftCFM}, {SURFACE_MOTION1, dContactMotion1},
    {SURFACE_MOTION2, dContactMotion2},  {SURFACE_SLIP1, dContactSlip1},
    {SURFACE_SLIP2, dContactSlip2},
};

// The parameters SetSurfaceParam knows, names compared exactly.
struct ValueParam
{
    const char* name;
    float OdeSurfaceSet::*value;
    int flag;
    // A negative friction is stored as unlimited.
    bool friction;
};
// Plain mu has flag 0 because ODE uses it in every contact, with no mode bit to switch it on. The
// two bounce entries share one flag, so setting either value turns bouncing on.
constexpr ValueParam VALUE_PARAMS[] = {
    {"mu", &OdeSurfaceSet::mu, 0, true},
    {"mu2", &OdeSurfaceSet::mu2, SURFACE_MU2, true},
    {"cfm", &OdeSurfaceSet::softCfm, SURFACE_SOFT_CFM, false},
    {"erp", &OdeSurfaceSet::softErp, SURFACE_SOFT_ERP, false},
    {"bounce", &OdeSurfaceSet::bounce, SURFACE_BOUNCE, false},
    {"bouncevel", &OdeSurfaceSet::bounceVel, SURFACE_BOUNCE, false},
    {"motion1", &OdeSurfaceSet::motion1, SURFACE_MOTION1, false},
    {"motion2", &OdeSurfaceSet::motion2, SURFACE_MOTION2, false},
    {"slip1", &OdeSurfaceSet::slip1, SURFACE_SLIP1, false},
    {"slip2", &OdeSurfaceSet::slip2, SURFACE_SLIP2, false},
};

// The switches EnableSurfaceParam knows.
struct SwitchParam
{
    const char* name;
    int flag;
};
// The last entry equals the two before it combined: 0x1000 | 0x2000 = 0x3000.
constexpr SwitchParam SWITCH_PARAMS[] = {
    {"fdir1", SURFACE_FDIR1},
    {"approxfdir1", SURFACE_APPROX1_1},
    {"approxfdir2", SURFACE_APPROX1_2},
    {"approxfboth", SURFACE_APPROX1},
};
} // namespace

int SurfaceModeToOde(int mode)
{
    int ode = 0;
    for (const ModeBit& bit : MODE_BITS)
        if (mode & bit.flag)
            ode |= bit.ode;
    // Both bits must be tested first, since either single-bit test would also accept 0x3000. For
    // example, mode 0x3004 gives dContactBounce | dContactApprox1, while 0x1004 gives
    // dContactBounce | dContactApprox1_1.
    if ((mode & SURFACE_APPROX1) == SURFACE_APPROX1)
        ode |= dContactApprox1;
    else if (mode & SURFACE_APPROX1_1)
        ode |= dContactApprox1_1;
    else if (mode & SURFACE_APPROX1_2)
        ode |= dContactApprox1_2;
    return ode;
}

// Takes the lowest empty slot and returns its index, or -1 for a null name, a name already in use,
// a full table or failed memory. Slots are reused: if 0 to 2 are taken and 1 is destroyed, the
// next set gets index 1, so an index kept past DestroySurface can come to mean another set.
int OdePhysicsWorld::CreateSurface(const char* name)
{
    if (!name || FindSurface(name))
        return -1;
    for (int i = 0; i < MAX_SURFACES; ++i)
    {
        if (surfaces[i])
            continue;
        OdeSurfaceSet* set = new (std::nothrow) OdeSurfaceSet;
        char* copy = new (std::nothrow) char[std::strlen(name) + 1];
        // Either allocation may have failed alone; deleting a null pointer does nothing, so both
        // can be released here without further tests.
        if (!set || !copy)
        {
            delete set;
            delete[] copy;
            return -1;
        }
        std::strcpy(copy, name);
        set->name = copy;
        surfaces[i] = set;
        return i;
    }
    return -1;
}

OdeSurfaceSet* OdePhysicsWorld::FindSurface(const char* name) const
{
    const int index = FindSurfaceIndex(name);
    return index >= 0 ? surfaces[index] : nullptr;
}

// Ignores case, so "Ice" and "ICE" are the same set and CreateSurface refuses the second. Empty
// slots are skipped rather than ending the search, because DestroySurface leaves gaps.
int OdePhysicsWorld::FindSurfaceIndex(const char* name) const
{
    if (!name)
        return -1;
    for (int i = 0; i < MAX_SURFACES; ++i)
        if (surfaces[i] && strcasecmp(surfaces[i]->name, name) == 0)
            return i;
    return -1;
}

OdeSurfaceSet* OdePhysicsWorld::GetSurface(unsigned index) const
{
    // The index is unsigned, so a -1 from CreateSurface or FindSurfaceIndex becomes a huge number
    // and gives null here.
    return index < unsigned(MAX_SURFACES) ? surfaces[index] : nullptr;
}

void OdePhysicsWorld::DestroySurface(unsigned index)
{
    OdeSurfaceSet* set = GetSurface(index);
    if (!set)
        return;
    // The set has no destructor to free its name, so the copy made by CreateSurface is released
    // first.
    delete[] set->name;
    delete set;
    surfaces[index] = nullptr;
}

void OdePhysicsWorld::DeleteAllSurfaces()
{
    for (unsigned i = 0; i < unsigned(MAX_SURFACES); ++i)
        DestroySurface(i);
}

bool OdePhysicsWorld::SetSurfaceParam(unsigned index, const char* name, float value)
{
    OdeSurfaceSet* set = GetSurface(index);
    if (!set || !name)
        return false;
    for (const ValueParam& param : VALUE_PARAMS)
    {
        if (std::strcmp(param.name, name) != 0)
            continue;
        // For example, "mu2" with -1 stores INFINITE_FRICTION and adds SURFACE_MU2, while "slip1"
        // with -1 stores -1 as given.
        set->*param.value = (param.friction && value < 0.0f) ? INFINITE_FRICTION : value;
        set->mode |= param.flag;
        return true;
    }
    return false;
}

bool OdePhysicsWorld::EnableSurfaceParam(unsigned index, const char* name)
{
    OdeSurfaceSet* set = GetSurface(index);
    if (!set || !name)
        return false;
    for (const SwitchParam& param : SWITCH_PARAMS)
    {
        if (std::strcmp(param.name, name) != 0)
            continue;
        // Bits are only added, so "approxfdir1" followed by "approxfdir2" leaves the same mode as
        // "approxfboth".
        set->mode |= param.flag;
        return true;
    }
    return false;
}
