// The engine's math library in one include: vectors, colours, matrices, quaternions,
// and the angle helpers the world, the camera and the scripts share. Angles here are
// in degrees, in the engine's Euler convention: x pitch, y yaw, z roll.
#pragma once

#include "shared/color4.h"
#include "shared/mathdefs.h"
#include "shared/matrix.h"
#include "shared/quaternion.h"
#include "shared/vector.h"

// One step into [0, 360): below 0 adds 360, above 360 subtracts 360, exactly 360
// becomes 0. An angle more than one turn away stays outside the range.
void WrapAngle360(float& angle);

// Euler angles in degrees to the forward (0, 0, 1), right (-1, 0, 0) and up (0, 1, 0)
// vectors, each rotated about X, then Y, then Z and normalised. Null outputs are
// skipped; null angles count as zero.
void AnglesToDirVectors(const vector3* angles, vector3* forward, vector3* right, vector3* up);

// Euler angles in degrees, wrapped to [0, 360), of the rotation that turns (0, 0, 1)
// into the direction: pitch in x, yaw in y, roll (always 0) in z.
void DirectionToAngles(const vector3& direction, vector3& angles);

// Three components, each EngineRandom() / ENGINE_RAND_MAX (0 .. 1), drawn x, y, z.
void RandomVector3(vector3& out);
vector3 RandomVector3();
