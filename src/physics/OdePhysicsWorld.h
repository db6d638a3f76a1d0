// OdePhysicsWorld: the one ODE world of the server's physics, with its rigid bodies,
// the contact group of the current step and 256 named surface sets. The game scripts
// make contact joints with a surface set between the collision pass and the step; the
// step empties the group and then adjusts the server entities' velocities by their
// movement settings, read through each body's owner. Bodies are recycled through a
// free list; the world frees every node at Destroy. Owned by OdeSystem. Server tick only.
#pragma once

#include "common/List.h"
#include "shared/vector.h"

#include <ode/ode.h>

class CCollideContact;
class OdeOwner;

// A rigid body; a node of the world's active or free list.
class OdeBody : public CNode
{
public:
    dBodyID body = nullptr;
    // The server entity whose movement settings the velocity adjustment reads.
    OdeOwner* owner = nullptr;
    bool autoResetLinearVel = false;
    bool autoResetAngularVel = false;
};

// Flags of a surface set's mode word (the engine's own values; each stands for one
// ODE contact mode, handed to ODE by name).
enum
{
    SURFACE_MU2 = 0x0001,
    SURFACE_FDIR1 = 0x0002,
    SURFACE_BOUNCE = 0x0004,
    SURFACE_SOFT_ERP = 0x0008,
    SURFACE_SOFT_CFM = 0x0010,
    SURFACE_MOTION1 = 0x0020,
    SURFACE_MOTION2 = 0x0040,
    SURFACE_SLIP1 = 0x0080,
    SURFACE_SLIP2 = 0x0100,
    SURFACE_APPROX1_1 = 0x1000,
    SURFACE_APPROX1_2 = 0x2000,
    SURFACE_APPROX1 = 0x3000,
};

// The ODE contact mode of a set's mode word.
int SurfaceModeToOde(int mode);

struct OdeSurfaceSet
{
    int mode = 0;
    float mu = 0.0f;
    float mu2 = 0.0f;
    float bounce = 0.0f;
    float bounceVel = 0.0f;
    float softErp = 0.0f;
    float softCfm = 0.0f;
    float motion1 = 0.0f;
    float motion2 = 0.0f;
    float slip1 = 0.0f;
    float slip2 = 0.0f;
    char* name = nullptr;
};

class OdePhysicsWorld
{
public:
    static constexpr int MAX_SURFACES = 256;
    // A negative friction means unlimited: ODE's infinity for friction.
    static constexpr float INFINITE_FRICTION = 3.4028235e38f;

    OdePhysicsWorld() = default;
    ~OdePhysicsWorld();
    OdePhysicsWorld(const OdePhysicsWorld&) = delete;
    OdePhysicsWorld& operator=(const OdePhysicsWorld&) = delete;

    bool Create();
    void Destroy();

    OdeBody* CreateBody();
    void DestroyBody(OdeBody* body);
    // A contact joint in the step's group; null bodies attach to the static world. A
    // contact of a body with itself is refused (null), as ODE aborts on it.
    dJointID CreateContact(OdeBody* body1, OdeBody* body2, const CCollideContact& contact,
                           const OdeSurfaceSet* surface, const vector3& direction);
    // World step, group emptied, then the velocity adjustment.
    void Step(float step);
    void AdjustVelocities(float step);

    int CreateSurface(const char* name);
    OdeSurfaceSet* FindSurface(const char* name) const;
    int FindSurfaceIndex(const char* name) const;
    OdeSurfaceSet* GetSurface(unsigned index) const;
    void DestroySurface(unsigned index);
    void DeleteAllSurfaces();
    bool SetSurfaceParam(unsigned index, const char* name, float value);
    bool EnableSurfaceParam(unsigned index, const char* name);

    dWorldID GetWorld() const { return world; }
    dJointGroupID GetContactGroup() const { return contactGroup; }
    const CList& GetActiveBodies() const { return activeBodies; }
    const CList& GetFreeBodies() const { return freeBodies; }
    const vector3& GetGravityDirection() const { return gravityDirection; }

private:
    void AdjustBody(OdeBody* body, float step);

    dWorldID world = nullptr;
    dJointGroupID contactGroup = nullptr;
    CList activeBodies;
    CList freeBodies;
    OdeSurfaceSet* surfaces[MAX_SURFACES] = {};
    vector3 gravityDirection;
    vector3 gravityPlaneNormal;
    float gravityPlaneDistance = 1.0f;
};
