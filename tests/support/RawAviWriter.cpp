#include "RawAviWriter.h"

namespace
{
void U16(std::string& s, uint32_t v)
{
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}

void U32(std::string& s, uint32_t v)
{
    U16(s, v & 0xFFFF);
    U16(s, v >> 16);
}

std::string Chunk(const std::string& id, const std::string& data)
{
    std::string s = id;
    U32(s, uint32_t(data.size()));
    s += data;
    if (data.size() & 1)
        s += '\0';
    return s;
}

std::string List(const std::string& type, const std::string& body)
{
    return Chunk("LIST", type + body);
}

uint32_t RowBytes(int width)
{
    return (uint32_t(width) * 3 + 3) & ~3u;
}
} // namespace

std::vector<uint8_t> SolidDib(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> dib(size_t(RowBytes(width)) * size_t(height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = dib.data() + size_t(y) * RowBytes(width) + size_t(x) * 3;
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    return dib;
}

std::string WriteRawAvi(const RawAviClip& c)
{
    const uint32_t imageSize = RowBytes(c.width) * uint32_t(c.height);
    const bool sound = !c.sound.empty();
    const uint32_t block = uint32_t(c.channels) * 2;
    uint32_t soundBytes = 0;
    for (const std::string& s : c.sound)
        soundBytes += uint32_t(s.size());

    std::string avih;
    U32(avih, uint32_t(1000000 / c.rate));
    U32(avih, imageSize * uint32_t(c.rate));
    U32(avih, 0);
    U32(avih, 0x10);
    U32(avih, uint32_t(c.frames.size()));
    U32(avih, 0);
    U32(avih, sound ? 2 : 1);
    U32(avih, imageSize);
    U32(avih, uint32_t(c.width));
    U32(avih, uint32_t(c.height));
    for (int i = 0; i < 4; ++i)
        U32(avih, 0);

    std::string vstrh = "vids";
    vstrh += std::string(4, '\0');
    for (uint32_t v : {0u, 0u, 0u, 1u, uint32_t(c.rate), 0u, uint32_t(c.frames.size()), imageSize,
                       0xFFFFFFFFu, 0u})
        U32(vstrh, v);
    for (int v : {0, 0, c.width, c.height})
        U16(vstrh, uint32_t(v));
    std::string vstrf;
    U32(vstrf, 40);
    U32(vstrf, uint32_t(c.width));
    U32(vstrf, uint32_t(c.topDown ? -c.height : c.height));
    U16(vstrf, 1);
    U16(vstrf, c.bitCount);
    U32(vstrf, c.compression);
    U32(vstrf, imageSize);
    for (int i = 0; i < 4; ++i)
        U32(vstrf, 0);
    std::string strls = List("strl", Chunk("strh", vstrh) + Chunk("strf", vstrf) +
                                         Chunk("strn", std::string("video\0", 6)));
    if (sound)
    {
        std::string astrh = "auds";
        astrh += std::string(4, '\0');
        for (uint32_t v : {0u, 0u, 0u, block, block * uint32_t(c.sampleRate), 0u,
                           soundBytes / block, 4096u, 0xFFFFFFFFu, block})
            U32(astrh, v);
        for (int i = 0; i < 4; ++i)
            U16(astrh, 0);
        std::string astrf;
        U16(astrf, 1);
        U16(astrf, uint32_t(c.channels));
        U32(astrf, uint32_t(c.sampleRate));
        U32(astrf, block * uint32_t(c.sampleRate));
        U16(astrf, block);
        U16(astrf, 16);
        strls += List("strl", Chunk("strh", astrh) + Chunk("strf", astrf));
    }
    std::string hdrl = List("hdrl", Chunk("avih", avih) + strls);
    std::string info = List("INFO", Chunk("ISFT", std::string("test writer\0", 12)));

    std::string movi, index;
    auto add = [&](const std::string& id, const std::string& data)
    {
        index += id;
        U32(index, 0x10);
        U32(index, uint32_t(4 + movi.size()));
        U32(index, uint32_t(data.size()));
        movi += Chunk(id, data);
    };
    for (size_t i = 0; i < c.frames.size(); ++i)
    {
        add(c.frameId, std::string(c.frames[i].begin(), c.frames[i].end()));
        if (i < c.sound.size())
            add("01wb", c.sound[i]);
    }
    for (size_t i = c.frames.size(); i < c.sound.size(); ++i)
        add("01wb", c.sound[i]);
    std::string body = "AVI " + hdrl + info + Chunk("JUNK", std::string(100, '\0')) +
                       List("movi", movi) + Chunk("idx1", index);
    return Chunk("RIFF", body);
}
