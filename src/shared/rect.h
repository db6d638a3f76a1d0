// rect: an integer rectangle of the user interface: pos (x, y, the top-left corner,
// y downward) and size (width, height). Hit tests include both edges.
#pragma once

#include "shared/point.h"

class rect
{
public:
    point pos;
    point size;

    constexpr rect() = default;
    // The rectangle spanned by two corners, in any order.
    constexpr rect(const point& a, const point& b)
        : pos(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y),
          size(a.x < b.x ? b.x - a.x : a.x - b.x, a.y < b.y ? b.y - a.y : a.y - b.y)
    {
    }
    constexpr rect(int x1, int y1, int x2, int y2) : rect(point(x1, y1), point(x2, y2)) {}

    int minX() const { return pos.x; }
    int minY() const { return pos.y; }
    int maxX() const { return pos.x + size.x; }
    int maxY() const { return pos.y + size.y; }
    int SizeX() const { return size.x; }
    int SizeY() const { return size.y; }

    point TopLeft() const { return point(pos.x, pos.y); }
    point TopRight() const { return point(pos.x + size.x, pos.y); }
    point BottomLeft() const { return point(pos.x, pos.y + size.y); }
    point BottomRight() const { return point(pos.x + size.x, pos.y + size.y); }
    // Integer halves.
    point CenterPoint() const { return point(pos.x + size.x / 2, pos.y + size.y / 2); }

    bool IsInRect(const point& p) const { return IsInHorzRange(p) && IsInVertRange(p); }
    bool IsInVertRange(const point& p) const { return pos.y <= p.y && p.y <= pos.y + size.y; }
    bool IsInHorzRange(const point& p) const { return pos.x <= p.x && p.x <= pos.x + size.x; }

    // x and width by sx, y and height by sy, each truncated.
    void Scale(float sx, float sy)
    {
        pos.Scale(sx, sy);
        size.Scale(sx, sy);
    }

    bool operator==(const rect& o) const { return pos == o.pos && size == o.size; }
    bool operator!=(const rect& o) const { return !(*this == o); }
};

inline bool IsInRect(const rect& r, const point& p)
{
    return r.IsInRect(p);
}

inline point CenterPoint(const rect& r)
{
    return r.CenterPoint();
}
