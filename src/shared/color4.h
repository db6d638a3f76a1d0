// color4: a colour of four floats r, g, b, a in that order, nominally 0..1. The
// integer accessors convert to and from the 0..255 byte range.
#pragma once

class color4
{
public:
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr color4() = default;
    constexpr color4(float cr, float cg, float cb, float ca) : r(cr), g(cg), b(cb), a(ca) {}
    explicit color4(const float* c) : r(c[0]), g(c[1]), b(c[2]), a(c[3]) {}

    void set(float cr, float cg, float cb, float ca)
    {
        r = cr;
        g = cg;
        b = cb;
        a = ca;
    }

    // The component times 255, truncated toward zero and clamped to 0..255.
    int getRi() const { return ToByte(r); }
    int getGi() const { return ToByte(g); }
    int getBi() const { return ToByte(b); }
    int getAi() const { return ToByte(a); }
    // The integer clamped to 0..255, divided by 255.
    void setRi(int v) { r = FromByte(v); }
    void setGi(int v) { g = FromByte(v); }
    void setBi(int v) { b = FromByte(v); }
    void setAi(int v) { a = FromByte(v); }

    bool operator==(const color4& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const color4& o) const { return !(*this == o); }

private:
    static int ToByte(float c)
    {
        float v = c * 255.0f;
        if (!(v > 0.0f)) // also catches NaN
            return 0;
        if (v >= 255.0f)
            return 255;
        return static_cast<int>(v);
    }
    static float FromByte(int v)
    {
        if (v < 0)
            v = 0;
        else if (v > 255)
            v = 255;
        return static_cast<float>(v) / 255.0f;
    }
};
