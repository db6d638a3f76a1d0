// The Server package's functions on a server entity's rigid body and collision object:
// making them, their collide bits, velocities, speed limits, accelerations, masses and
// shapes, and the fluid test. Each takes the entity index first; without the server, the
// entity, its body or its collide object it answers false, -1 or a zeroed vector, as
// each says. Their rows sit in the Server package's table (ServerPackage.cpp).
#pragma once

// Declares the functions through which scripts drive the physics of a server entity. Each names
// its entity by index, and no result is a pointer, so a caller never holds an entity or a body
// through this interface. Where a vector can come whole or as three floats, two differently named
// functions serve instead of one overloaded name, so each name stands for a single signature.
// Vectors pass by pointer, which is why a forward declaration is enough here.
class vector3;

bool lSV_EntEnablePhysics(int index);
bool lSV_EntEnableCollision(int index, int kind, bool transform, const char* modelName);
bool lSV_EntCollideEntity(int index, bool flag);
bool lSV_EntCollideWorld(int index, bool flag);
// A false answer has two readings: the bit is off, or there was no entity or object to ask.
bool lSV_EntCollideEntityEnabled(int index);
bool lSV_EntCollideWorldEnabled(int index);
bool lSV_EntSetPhysics(int index, int mode);
// The mode is an int, so a caller should test for the -1 of a missing entity before using the
// answer as a mode.
int lSV_EntGetPhysics(int index);

bool lSV_EntPhysEnable(int index, bool flag);
bool lSV_EntPhysIsEnabled(int index);
bool lSV_EntPhysEnableGravity(int index, bool flag);
bool lSV_EntPhysSetLinearVelXYZ(int index, float x, float y, float z);
bool lSV_EntPhysSetLinearVel(int index, const vector3* v);
// The velocity arrives through out, which the caller supplies; the bool is a separate answer.
bool lSV_EntPhysGetLinearVel(int index, vector3* out);
bool lSV_EntPhysSetAngularVelXYZ(int index, float x, float y, float z);
bool lSV_EntPhysSetAngularVel(int index, const vector3* v);
bool lSV_EntPhysGetAngularVel(int index, vector3* out);
bool lSV_EntPhysAutoResetLinearVel(int index, bool flag);
bool lSV_EntPhysAutoResetAngularVel(int index, bool flag);
bool lSV_EntPhysResetLinearVel(int index);
bool lSV_EntPhysResetGravity(int index);
bool lSV_EntPhysResetAngularVel(int index);

bool lSV_EntPhysSetMaxMoveSpeed(int index, float speed);
bool lSV_EntPhysSetMaxMoveSpeedBoth(int index, float forward, float vertical);
bool lSV_EntPhysSetMaxStrafeSpeed(int index, float value);
bool lSV_EntPhysSetMaxFallingSpeed(int index, float value);
bool lSV_EntPhysSetMaxJumpSpeed(int index, float value);
bool lSV_EntPhysSetMaxTurnSpeed(int index, float value);
bool lSV_EntPhysSetLinearAccel(int index, float value);
bool lSV_EntPhysSetLinearAccelAxes(int index, float forward, float vertical, float sideways);
bool lSV_EntPhysSetAngularAccel(int index, float value);
bool lSV_EntPhysSetLinearDecel(int index, float value);
bool lSV_EntPhysSetAngularDecel(int index, float value);

bool lSV_EntMassReset(int index);
bool lSV_EntMassSetCenterOfGravity(int index, float x, float y, float z);
// The second argument is a density here and a total in the Total form below. Both are floats in
// the same place, so the compiler will not notice one passed for the other.
bool lSV_EntMassSetSphere(int index, float density, float radius);
bool lSV_EntMassSetSphereTotal(int index, float total, float radius);
bool lSV_EntMassSetCapsule(int index, float density, float radius, float length, int direction);
bool lSV_EntMassSetCapsuleTotal(int index, float total, float radius, float length, int direction);
bool lSV_EntMassSetCylinder(int index, float density, float radius, float length, int direction);
bool lSV_EntMassSetCylinderTotal(int index, float total, float radius, float length, int direction);
bool lSV_EntMassSetBox(int index, float density, float x, float y, float z);
bool lSV_EntMassSetBoxTotal(int index, float total, float x, float y, float z);
bool lSV_EntMassAdjustTo(int index, float total);

bool lSV_EntCollEnable(int index, bool flag);
bool lSV_EntCollIsEnabled(int index);
bool lSV_EntCollBoxSetParams(int index, float x, float y, float z);
bool lSV_EntCollSphereSetParams(int index, float radius);
bool lSV_EntCollCapsuleSetParams(int index, float radius, float length);
bool lSV_EntCollPlaneSetParams(int index, float x, float y, float z, float distance);
bool lSV_EntCollSetCollisionModel(int index, const char* modelName);
bool lSV_EntIsCollidingWithFluid(int index, int fluidId);
bool lSV_EntCollGeomTransformSetRelPos(int index, const vector3* p);
bool lSV_EntCollGeomTransformSetRelPosXYZ(int index, float x, float y, float z);
// The rotation is three angles in degrees, carried in a vector3.
bool lSV_EntCollGeomTransformSetRelRot(int index, const vector3* degrees);
bool lSV_EntCollGeomTransformSetRelRotXYZ(int index, float x, float y, float z);
