#include "PacketBytes.h"

#include <cstring>

std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(uint8_t(v));
    return out;
}

std::vector<uint8_t> Long(int32_t value)
{
    const uint32_t v = uint32_t(value);
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

std::vector<uint8_t> Short(int16_t value)
{
    const uint16_t v = uint16_t(value);
    return {uint8_t(v), uint8_t(v >> 8)};
}

std::vector<uint8_t> Float(float value)
{
    uint32_t v;
    std::memcpy(&v, &value, 4);
    return Long(int32_t(v));
}

std::vector<uint8_t> Text(const std::string& text)
{
    std::vector<uint8_t> out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
