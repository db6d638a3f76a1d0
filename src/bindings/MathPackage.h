// The engine side of the Math package's free functions (the classes call the math
// library's own operations). Objects come by pointer; a missing one means nothing to do.
#pragma once

#include "shared/mathlib.h"

void lMath_Vec3Copy(const vector3* src, vector3* dst);
float lMath_Vec3DotProduct(const vector3* a, const vector3* b);
void lMath_Vec3CrossProduct(vector3* out, const vector3* a, const vector3* b);
void lMath_Vec3Add(vector3* out, const vector3* a, const vector3* b);
void lMath_Vec3Subtract(vector3* out, const vector3* a, const vector3* b);
void lMath_Vec3Scale(vector3* out, const vector3* v, float s);
float lMath_Vec3GetDistance(const vector3* a, const vector3* b);
// Euler angles in degrees: a about Y, b about X, c about Z.
void lMath_Vec3Rotate(vector3* out, const vector3* v, float a, float b, float c);
// The second form of lMath_Vec3Rotate: an angle in degrees about an axis.
void lMath_Vec3RotateAxis(vector3* out, const vector3* v, float angle, const vector3* axis);
void lMath_Vec3Normalize(const vector3* src, vector3* out);
void lMath_AngleVectors(const vector3* angles, vector3* forward, vector3* right, vector3* up);
void lMath_VectorToAngles(const vector3* direction, vector3* out);
// Radians; -1 without both vectors or for a vector of length 0.
float lMath_AngleBetweenVectors(const vector3* a, const vector3* b);
bool lMath_QuatIsEqual(const quaternion* a, const quaternion* b);
void lMath_QuatAdd(quaternion* out, const quaternion* a, const quaternion* b);
void lMath_QuatSubtract(quaternion* out, const quaternion* a, const quaternion* b);
void lMath_QuatMultiply(quaternion* out, const quaternion* a, const quaternion* b);
void lMath_QuatScale(quaternion* out, const quaternion* q, float s);
void lMath_QuatCopy(const quaternion* src, quaternion* dst);
void lMath_QuatMultiplyVector(vector3* out, const quaternion* q, const vector3* v);
float lMath_QuatCosAngleBetween(const quaternion* a, const quaternion* b);
float lMath_QuatAngleBetween(const quaternion* a, const quaternion* b);
void lMath_QuatSlerp(quaternion* out, float t, const quaternion* a, const quaternion* b);
