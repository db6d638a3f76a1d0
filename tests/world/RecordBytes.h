// Little-endian record bytes built field by field, and reading them back, for the
// world object tests.
#pragma once

#include "common/StoreBuffer.h"

#include <cstdint>
#include <cstring>
#include <string>

class Bytes
{
public:
    Bytes& Byte(uint8_t v)
    {
        data.push_back(char(v));
        return *this;
    }
    Bytes& Int(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back(char((uint32_t(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes& Float(float f)
    {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return Int(int32_t(u));
    }
    Bytes& Text(const std::string& text)
    {
        data += text;
        data.push_back('\0');
        return *this;
    }
    Bytes& Raw(const std::string& bytes)
    {
        data += bytes;
        return *this;
    }
    // A common record of an object without controllers, every vector zero and both
    // quaternions identity, cull distance as given.
    Bytes& Common(int32_t id, float cullDistance = 2000.0f)
    {
        Int(id).Byte(1).Byte(0).Byte(0).Byte(0).Byte(1).Float(cullDistance);
        for (int i = 0; i < 6; ++i)
            Float(0.0f); // position, local offset
        Float(0).Float(0).Float(0).Float(1);
        Float(0).Float(0).Float(0);
        Float(0).Float(0).Float(0).Float(1);
        for (int i = 0; i < 6; ++i)
            Float(0.0f); // bounds
        return Byte(0).Byte(0).Byte(0);
    }
    std::string data;
};

inline int32_t IntAt(const std::string& bytes, size_t offset)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(uint8_t(bytes[offset + i])) << (8 * i);
    return int32_t(v);
}

inline float FloatAt(const std::string& bytes, size_t offset)
{
    uint32_t v = uint32_t(IntAt(bytes, offset));
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

inline std::string Contents(const CStoreBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), size_t(buffer.GetLength()));
}

inline void Fill(CStoreBuffer& buffer, const std::string& bytes)
{
    buffer.Clear();
    buffer.SetReadPos(0);
    buffer.WriteData(bytes.data(), int(bytes.size()));
}
