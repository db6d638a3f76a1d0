// point: an integer position or size (x, y) of the user interface, in its 640 × 480
// layout space.
#pragma once

class point
{
public:
    int x = 0;
    int y = 0;

    constexpr point() = default;
    constexpr point(int px, int py) : x(px), y(py) {}

    void set(int px, int py)
    {
        x = px;
        y = py;
    }
    void zero() { x = y = 0; }
    // x = trunc(x × sx), y = trunc(y × sy), in floats.
    void Scale(float sx, float sy)
    {
        x = static_cast<int>(static_cast<float>(x) * sx);
        y = static_cast<int>(static_cast<float>(y) * sy);
    }

    bool operator==(const point& o) const { return x == o.x && y == o.y; }
    bool operator!=(const point& o) const { return !(*this == o); }
};
