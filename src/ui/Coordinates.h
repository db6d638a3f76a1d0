// The range of the coordinates and sizes that windows and UI objects take: each is kept
// within ±UI_COORD_LIMIT where it enters (Create and the rectangle, position and size
// setters, and the script forms of Create), so that a position plus a size, a centre or
// an edge, and their scaled screen forms never overflow an int.
#pragma once

#include "shared/rect.h"

#include <algorithm>

// Exact in a float as well.
constexpr int UI_COORD_LIMIT = 1 << 24;

// Containers add their position to their children's on every arrange, so a script that
// arranges again and again (or nests containers) moves them further each time: such sums
// are formed in 64 bits and held inside the limit.
inline int UICoord(long long v)
{
    return int(std::clamp<long long>(v, -UI_COORD_LIMIT, UI_COORD_LIMIT));
}

inline point ClampUIPoint(const point& p)
{
    return point(std::clamp(p.x, -UI_COORD_LIMIT, UI_COORD_LIMIT),
                 std::clamp(p.y, -UI_COORD_LIMIT, UI_COORD_LIMIT));
}

inline rect ClampUIRect(const rect& r)
{
    rect clamped;
    clamped.pos = ClampUIPoint(r.pos);
    clamped.size = ClampUIPoint(r.size);
    return clamped;
}
