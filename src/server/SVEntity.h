// CSVEntity: the server's entity, which the game script creates, moves and describes to
// the clients. Beside CEntity it keeps which clients know it, its size for the line and
// reachability tests, an optional physics body and collision object, its path-finding
// node when it is a path marker, orientation limits, and the movement model the script
// drives with move and turn flags: forces and torques on a body, direct displacement
// and rotation without one.
//
// Ownership: the entity owns its known-byte array, its path node, its body and its
// collision object (the last two through the physics system that made them, which the
// server world gives it). Reset frees all four and puts every field back to the values
// of construction, so a pooled entity comes back as a new one. The entity is the owner
// the physics reads: its enabled flag and its movement settings (OdeMovement).
#pragma once

#include "physics/OdeOwner.h"
#include "world/Entity.h"

#include <cstdint>
#include <vector>

class COdeCollideObject;
class CPathNode;
class OdeBody;
class OdeSystem;

// Physics kinds the script sets (0 none .. 5 projectile); the line tests read flying.
enum
{
    SV_PHYSICS_NONE = 0,
    SV_PHYSICS_WALKING = 2,
    SV_PHYSICS_FLYING = 3,
    SV_PHYSICS_PROJECTILE = 5,
};

// The fields CSVEntity adds, with their values after construction and after Reset.
struct SVEntityFields
{
    uint8_t* clientKnows = nullptr; // one byte per client slot
    float delayRemoveTime = 0.0f;
    int32_t clientSlots = 0;
    bool recycled = false;
    int32_t scriptEntityIndex = 0;
    int32_t disabledAtFrame = -1;
    bool pathMarker = false;
    CPathNode* pathNode = nullptr;
    float radius = 5.0f;
    float height = 10.0f;
    float viewHeight = 3.0f;
    float passOverHeight = 3.0f;
    OdeBody* body = nullptr;
    COdeCollideObject* collideObject = nullptr;
    // Collide objects replaced while a collision was being handled: later pairs of the
    // same pass still name them, so they wait, out of every space, for the next
    // replacement outside a collision or the entity's reset.
    std::vector<COdeCollideObject*> retiredCollideObjects;
    int32_t physicsKind = SV_PHYSICS_WALKING;
    vector3 forward;
    vector3 second;
    vector3 up;
    bool globalSpace = true;
    bool moverClass = false;
    float yawMin = 0.0f, yawMax = 360.0f;
    float pitchMin = 0.0f, pitchMax = 360.0f;
    float rollMin = 0.0f, rollMax = 360.0f;
    float maxMoveSpeed = 45.0f;
    float maxVerticalSpeed = 45.0f;
    float maxStrafeSpeed = 45.0f;
    float maxFallSpeed = 50.0f;
    float maxJumpSpeed = 50.0f;
    float maxTurnSpeed = 3.0f; // degrees a second
    float forwardAcceleration = 300.0f;
    float verticalAcceleration = 300.0f;
    float strafeAcceleration = 300.0f;
    float angularAcceleration = 1500.0f;
    float linearDeceleration = 100.0f;
    float angularDeceleration = 12.0f;
    float runMultiplier = 1.0f;
    float moveSpeedScale = 1.0f;
    float turnSpeedScale = 1.0f;
    bool runAffectsTurnSpeed = true;
    float jumpHeight = 20.0f;
    bool moveForward = false, moveBackward = false, moveUp = false, moveDown = false;
    bool moveLeft = false, moveRight = false;
    bool yawLeft = false, yawRight = false, pitchUp = false, pitchDown = false;
    bool rollLeft = false, rollRight = false;
    bool jumping = false;
    bool running = false;
    bool execMovement = false;
    bool execTurning = false;
    float stepTime = 0.0f;
    vector3 jumpStart;
};

class CSVEntity : public CEntity, public OdeOwner, public SVEntityFields
{
public:
    // The collision set-up of a server entity's object.
    static constexpr unsigned CATEGORY_BITS = 0x1;
    static constexpr unsigned COLLIDE_BITS = 0x3;
    // The longest joined path of a collision mesh file.
    static constexpr int MAX_MESH_PATH = 255;

    CSVEntity();
    ~CSVEntity() override;

    void Reset() override;
    void SetEnabled(bool value) override;

    bool IsOdeEnabled() const override { return enabled != 0; }
    const OdeMovement* GetOdeMovement() const override;

    // False when the array cannot be made.
    bool AllocClientFlags(int count);
    void SetClientKnows(int slot, uint8_t value);
    uint8_t ClientKnows(int slot) const;
    void SetRecycled(bool flag);
    void SetRadius(float r);
    void SetHeight(float h);
    void SetPathMarker(bool flag);
    void SetCollideObject(COdeCollideObject* object) { collideObject = object; }
    // Puts the new object in the place of the old one: in the old one's space and, while
    // the script handles a collision pair, keeping the old one aside (out of its space,
    // disabled, off the body) instead of destroying it. Destroys the objects kept aside
    // before whenever no pair is being handled.
    void ReplaceCollideObject(COdeCollideObject* object);
    void SetPhysicsBody(OdeBody* b) { body = b; }
    // Gives the collision object the entity's bits and owner, and attaches the body.
    void SetupCollideObject(COdeCollideObject* object);
    // Without a body, puts the collision object at the entity's world position and
    // rotation (with one, the object follows the body).
    void PlaceCollideObject();
    // A geometry transform of the physics system around the object (which it then owns),
    // with the entity's category and owner; null without a physics system, or when the
    // object sits in a space.
    COdeCollideObject* WrapInTransform(COdeCollideObject* inner);
    // Fills a mesh object from the collision mesh file of that name in modelsdir (".cm"
    // added when the name has no '.' at all) and builds its geometry again, in the space,
    // with the bits, the place and inside the transform of the old one. False, with the old
    // geometry kept, when the file cannot be read or the joined path is longer than
    // MAX_MESH_PATH.
    bool LoadCollisionMesh(COdeCollideObject* object, const char* fileName);
    void SetYawRange(float min, float max);
    void SetPitchRange(float min, float max);
    void SetRollRange(float min, float max);
    void Run(bool flag);
    void Jump(bool flag);
    void ExecMovement(float t);

    // Given by the server world: destroys the body and the collision object.
    OdeSystem* physics = nullptr;

private:
    void FreeOwned();
    void DestroyRetired();
    void ApplyBox();
    // The frame counter of the server world the entity lives in; 0 outside one.
    int ServerFrame() const;

    mutable OdeMovement movement;
};
