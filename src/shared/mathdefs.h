// The constants of the engine's math library. All math is in 32-bit floats; angles
// are radians unless a function says degrees.
#pragma once

constexpr float MATH_PI = 3.1415927f;
constexpr float MATH_HALF_PI = 1.5707964f;
constexpr float MATH_DEG2RAD = 0.017453292f;
constexpr float MATH_RAD2DEG = 57.29578f;

// The length limit of vector normalisation and the small-angle and small-sine limit
// of the quaternion functions.
constexpr float MATH_SMALL = 0.001f;
