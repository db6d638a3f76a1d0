// CCollideContact: one contact point of a collision as the report stores it and the
// scripts read it.
#pragma once

#include "shared/vector.h"

class CCollideContact
{
public:
    vector3 contact;
    vector3 normal;
    float depth = 0.0f;
};
