// The engine types that scripts hold as objects, each with its script name. A type is
// named here once; every package that uses it registers it (registering again is
// harmless), so packages may open in any order.
#pragma once

#include "bindings/Binding.h"
#include "shared/mathlib.h"

class CIpol;

TNH_BIND_TYPE(vector2, "vector2");
TNH_BIND_TYPE(vector3, "vector3");
TNH_BIND_TYPE(vector4, "vector4");
TNH_BIND_TYPE(quaternion, "quaternion");
TNH_BIND_TYPE(CIpol, "CIpol");
