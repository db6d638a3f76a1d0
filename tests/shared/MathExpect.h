// Comparisons the math tests share: vectors and quaternions within a tolerance, and a
// check that no component went NaN or infinite.
#pragma once

#include "shared/mathlib.h"

#include <gtest/gtest.h>

#include <cmath>

inline bool IsFinite(const vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

inline bool IsFinite(const quaternion& q)
{
    return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

// Returning an AssertionResult instead of a bool lets EXPECT_TRUE print both vectors and the
// tolerance when the comparison fails.
inline ::testing::AssertionResult Near(const vector3& a, const vector3& b, float tol = 1e-5f)
{
    if (a.isequal(b, tol))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << a.x << ", " << a.y << ", " << a.z << ") differs from (" << b.x << ", " << b.y
           << ", " << b.z << ") by more than " << tol;
}

inline ::testing::AssertionResult Near(const quaternion& a, const quaternion& b, float tol = 1e-5f)
{
    // Compares component by component, with the tolerance itself still accepted. A NaN makes its
    // comparison false, so it reports a failure rather than slipping through. The sign matters
    // here: q and -q do not match.
    if (std::fabs(a.w - b.w) <= tol && std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol &&
        std::fabs(a.z - b.z) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << a.w << ", " << a.x << ", " << a.y << ", " << a.z << ") differs from (" << b.w
           << ", " << b.x << ", " << b.y << ", " << b.z << ") by more than " << tol;
}

// q and -q are the same rotation.
inline ::testing::AssertionResult SameRotation(const quaternion& a, const quaternion& b,
                                               float tol = 1e-5f)
{
    if (Near(a, b, tol) || Near(a, -b, tol))
        return ::testing::AssertionSuccess();
    // Reached only when both signs failed, so this call fails again and supplies the message,
    // which shows b as the caller passed it and not its negation.
    return Near(a, b, tol);
}
