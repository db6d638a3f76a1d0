#include "AviReader.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

uint32_t U32(const std::string& b, size_t at)
{
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
           uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}

uint16_t U16(const std::string& b, size_t at)
{
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

std::string FourCC(uint32_t code)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += char((code >> (8 * i)) & 0xFF);
    return s;
}

std::vector<std::string> AviFile::Chunks(const std::string& id) const
{
    std::vector<std::string> out;
    for (const AviChunk& chunk : movi)
        if (chunk.id == id)
            out.push_back(chunk.data);
    return out;
}

namespace
{
struct Chunk
{
    std::string id;
    size_t at, data;
    uint32_t size;
};

// The chunks between begin and end; an error when one runs past the end.
std::string Walk(const std::string& b, size_t begin, size_t end, std::vector<Chunk>& out)
{
    size_t pos = begin;
    while (pos < end)
    {
        if (end - pos < 8)
            return "a chunk header is cut short at " + std::to_string(pos);
        Chunk c{b.substr(pos, 4), pos, pos + 8, U32(b, pos + 4)};
        if (c.size > end - c.data)
            return "chunk " + c.id + " at " + std::to_string(pos) + " runs past its list";
        out.push_back(c);
        pos = c.data + c.size + (c.size & 1);
    }
    if (pos != end)
        return "the last chunk's pad byte runs past its list at " + std::to_string(end);
    return "";
}

std::string ReadStrl(const std::string& b, const Chunk& list, AviStream& s)
{
    std::vector<Chunk> parts;
    std::string error = Walk(b, list.data + 4, list.data + list.size, parts);
    if (!error.empty())
        return error;
    if (parts.size() != 2 || parts[0].id != "strh" || parts[1].id != "strf")
        return "a stream list is not strh then strf";
    if (parts[0].size != 56)
        return "strh has " + std::to_string(parts[0].size) + " bytes";
    size_t h = parts[0].data;
    s.type = b.substr(h, 4);
    s.handler = b.substr(h + 4, 4);
    s.flags = U32(b, h + 8);
    s.priorityLanguage = U32(b, h + 12);
    s.initialFrames = U32(b, h + 16);
    s.scale = U32(b, h + 20);
    s.rate = U32(b, h + 24);
    s.start = U32(b, h + 28);
    s.length = U32(b, h + 32);
    s.suggestedBufferSize = U32(b, h + 36);
    s.quality = U32(b, h + 40);
    s.sampleSize = U32(b, h + 44);
    for (int i = 0; i < 4; ++i)
        s.frame[i] = int16_t(U16(b, h + 48 + 2 * i));
    s.format = b.substr(parts[1].data, parts[1].size);
    return "";
}

std::string ReadHdrl(const std::string& b, const Chunk& list, AviFile& out)
{
    std::vector<Chunk> parts;
    std::string error = Walk(b, list.data + 4, list.data + list.size, parts);
    if (!error.empty())
        return error;
    if (parts.empty() || parts[0].id != "avih" || parts[0].size != 56)
        return "hdrl does not start with a 56-byte avih";
    size_t a = parts[0].data;
    uint32_t* fields[] = {&out.microSecPerFrame,
                          &out.maxBytesPerSec,
                          &out.paddingGranularity,
                          &out.flags,
                          &out.totalFrames,
                          &out.initialFrames,
                          &out.streams,
                          &out.suggestedBufferSize,
                          &out.width,
                          &out.height};
    for (size_t i = 0; i < sizeof(fields) / sizeof(fields[0]); ++i)
        *fields[i] = U32(b, a + 4 * i);
    for (size_t i = 1; i < parts.size(); ++i)
    {
        if (parts[i].id == "LIST" && b.substr(parts[i].data, 4) == "strl")
        {
            out.strl.emplace_back();
            error = ReadStrl(b, parts[i], out.strl.back());
            if (!error.empty())
                return error;
        }
        else if (parts[i].id != "JUNK")
            return "unexpected " + parts[i].id + " in hdrl";
    }
    if (out.streams != out.strl.size())
        return "avih counts " + std::to_string(out.streams) + " streams, hdrl has " +
               std::to_string(out.strl.size());
    return "";
}
} // namespace

std::string ReadAvi(const std::string& b, AviFile& out)
{
    out = AviFile();
    if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "AVI ")
        return "not a RIFF AVI file";
    if (size_t(U32(b, 4)) + 8 != b.size())
        return "the RIFF size " + std::to_string(U32(b, 4)) + " + 8 is not the file's " +
               std::to_string(b.size());
    std::vector<Chunk> top;
    std::string error = Walk(b, 12, b.size(), top);
    if (!error.empty())
        return error;
    size_t moviId = 0;
    bool hdrl = false, movi = false, idx1 = false;
    for (const Chunk& c : top)
    {
        std::string type = c.id == "LIST" ? b.substr(c.data, 4) : "";
        if (type == "hdrl")
        {
            hdrl = true;
            error = ReadHdrl(b, c, out);
        }
        else if (type == "movi")
        {
            movi = true;
            moviId = c.data;
            std::vector<Chunk> chunks;
            error = Walk(b, c.data + 4, c.data + c.size, chunks);
            for (const Chunk& m : chunks)
                out.movi.push_back({m.id, m.at, b.substr(m.data, m.size)});
        }
        else if (c.id == "idx1")
        {
            idx1 = true;
            if (c.size % 16 != 0)
                return "idx1 is not whole entries";
            for (size_t e = c.data; e < c.data + c.size; e += 16)
                out.idx1.push_back({b.substr(e, 4), U32(b, e + 4), U32(b, e + 8), U32(b, e + 12)});
        }
        else if (c.id != "JUNK")
            return "unexpected top-level " + c.id;
        if (!error.empty())
            return error;
    }
    if (!hdrl || !movi || !idx1)
        return "hdrl, movi or idx1 missing";
    if (out.idx1.size() != out.movi.size())
        return "idx1 has " + std::to_string(out.idx1.size()) + " entries for " +
               std::to_string(out.movi.size()) + " chunks";
    for (size_t i = 0; i < out.movi.size(); ++i)
    {
        const auto& e = out.idx1[i];
        const AviChunk& c = out.movi[i];
        if (e.id != c.id || e.offset != c.offset - moviId || e.length != c.data.size())
            return "idx1 entry " + std::to_string(i) + " does not name its chunk";
    }
    return "";
}

namespace
{
struct JpegFail
{
    jpeg_error_mgr manager;
    jmp_buf jump;
};

void Jump(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegFail*>(info->err)->jump, 1);
}

bool Decode(const std::string* jpeg, jpeg_decompress_struct* info, JpegFail* fail, int* width,
            int* height, std::vector<uint8_t>* rgb)
{
    info->err = jpeg_std_error(&fail->manager);
    fail->manager.error_exit = Jump;
    if (setjmp(fail->jump))
    {
        jpeg_destroy_decompress(info);
        return false;
    }
    jpeg_create_decompress(info);
    jpeg_mem_src(info, reinterpret_cast<const unsigned char*>(jpeg->data()),
                 (unsigned long)jpeg->size());
    jpeg_read_header(info, TRUE);
    info->out_color_space = JCS_RGB;
    jpeg_start_decompress(info);
    *width = int(info->output_width);
    *height = int(info->output_height);
    rgb->assign(size_t(*width) * size_t(*height) * 3, 0);
    while (info->output_scanline < info->output_height)
    {
        JSAMPROW row = rgb->data() + size_t(info->output_scanline) * size_t(*width) * 3;
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_finish_decompress(info);
    jpeg_destroy_decompress(info);
    return true;
}
} // namespace

bool DecodeJpeg(const std::string& jpeg, int& width, int& height, std::vector<uint8_t>& rgb)
{
    jpeg_decompress_struct info;
    JpegFail fail;
    return Decode(&jpeg, &info, &fail, &width, &height, &rgb);
}
