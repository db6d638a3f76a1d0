// The FX object affectors' editor shapes, in world space, OpenGL immediate mode through
// g_GL, every colour with alpha 0.4.
#pragma once

#include "shared/vector.h"

namespace fxgizmos
{
constexpr float ALPHA = 0.4f;

// Nine latitude bands, each a strip of eleven vertex pairs.
void DrawSphere(const vector3& centre, float radius, float r, float g, float b);
void DrawLine(const vector3& from, const vector3& to, float r, float g, float b);
// A width by depth rectangle (two triangles) in the local X-Z plane, turned from (0, 1, 0)
// to the direction and placed at the centre.
void DrawTurnedRect(const vector3& centre, const vector3& direction, float width, float depth,
                    float r, float g, float b);
// The six faces of the box of that full size around the centre, as quads.
void DrawBox(const vector3& centre, const vector3& size, float r, float g, float b);
} // namespace fxgizmos
