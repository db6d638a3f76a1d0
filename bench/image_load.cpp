// links: tnh_gfx
// Loading a 1024 x 1024 image through CImage::Load, as PNG, TGA and DDS, beside what the
// same run measures for the parts of it: libpng's own decode of the PNG from memory, and
// a plain read of each file's bytes. The files are made at start in a temporary folder.
#include "common/Archive.h"
#include "gfx/Image.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// The DDS header below hard-codes 11 mip levels, which is the full chain for this size (1024, 512,
// down to 1), so a new size needs a new level count there.
constexpr int SIZE = 1024;

// Owns the temporary folder: the constructor writes the three images into it and the destructor
// deletes it with everything inside.
struct Files
{
    std::string folder, png, tga, dds;
    std::vector<uint8_t> pngBytes;

    Files()
    {
        char pattern[] = "/tmp/tnh-bench-XXXXXX";
        folder = mkdtemp(pattern);
        png = folder + "/image.png";
        tga = folder + "/image.tga";
        dds = folder + "/image.dds";

        // A smooth gradient with some noise: compresses like a real texture.
        CImage image;
        uint8_t* pixels = new uint8_t[SIZE * SIZE * 4];
        uint32_t seed = 1;
        for (int i = 0; i < SIZE * SIZE; ++i)
        {
            // Unsigned arithmetic wraps, and the seed starts at 1 each run, so the noise is the
            // same every time.
            seed = seed * 1103515245u + 12345u;
            // Red follows the column and green the row, each divided by 4 to fit a byte: pixel
            // 5000 is column 904, row 4, giving red 226 and green 1. Blue takes four bits of the
            // seed, 0 to 15.
            pixels[i * 4 + 0] = uint8_t(i % SIZE / 4);
            pixels[i * 4 + 1] = uint8_t(i / SIZE / 4);
            pixels[i * 4 + 2] = uint8_t((seed >> 16) & 15);
            pixels[i * 4 + 3] = 255;
        }
        image.SetData(pixels, SIZE, SIZE, PIXEL_RGBA);
        image.SetPath(png.c_str());
        image.Save();
        // Only the path changes between the two saves, so both files hold the same pixels.
        image.SetPath(tga.c_str());
        image.Save();
        image.Unload();

        // DXT5 with the whole mip chain; block contents do not matter for reading.
        std::vector<uint8_t> dds(128, 0);
        // Stores a value low byte first, as DDS requires: 1024 becomes 00 04 00 00.
        auto put = [&](size_t at, uint32_t v)
        {
            for (int i = 0; i < 4; ++i)
                dds[at + i] = uint8_t(v >> (8 * i));
        };
        dds[0] = 'D', dds[1] = 'D', dds[2] = 'S', dds[3] = ' ';
        // Offsets count from the four-byte magic: header size at 4, height at 12, width at 16, mip
        // count at 28. The 4 at offset 80 marks the four-character code at 84 as valid.
        put(4, 124);
        put(12, SIZE);
        put(16, SIZE);
        put(28, 11);
        put(80, 4);
        dds[84] = 'D', dds[85] = 'X', dds[86] = 'T', dds[87] = '5';
        // Growing the vector keeps the 128 header bytes and fills only the new ones with 0x55.
        dds.resize(128 + size_t(CImage::MipmapsSize(SIZE, SIZE, 0, 11, PIXEL_DXT5)), 0x55);
        // The local byte vector hides the member of the same name, so the path needs this->.
        WriteAll(this->dds, dds);
        pngBytes = ReadAll(png);
    }
    ~Files() { std::filesystem::remove_all(folder); }

    static void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        Archive archive;
        archive.Open(path.c_str(), false, true);
        // SerializeBytes serves reading and writing alike and is given a writable pointer, which
        // the const input cannot supply.
        std::vector<uint8_t> copy = bytes;
        archive.SerializeBytes(copy.data(), int(copy.size()));
    }
    static std::vector<uint8_t> ReadAll(const std::string& path)
    {
        Archive archive;
        std::vector<uint8_t> bytes;
        // A file that cannot be opened yields an empty vector, the same result as an empty file.
        if (!archive.Open(path.c_str(), true, true))
            return bytes;
        bytes.resize(size_t(archive.GetSize()));
        archive.SerializeBytes(bytes.data(), int(bytes.size()));
        return bytes;
    }
};

// The first call writes the files. Callers reach it before their timed loop, so that work is not
// measured.
Files& TheFiles()
{
    static Files files;
    return files;
}

void Load(benchmark::State& state, const std::string& path)
{
    // One image serves all iterations, so from the second on, Load meets an image already loaded,
    // and whatever it does about that is timed.
    CImage image;
    image.SetPath(path.c_str());
    for (auto _ : state)
    {
        if (!image.Load())
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(image.data);
    }
    image.Unload();
}

void PlainRead(benchmark::State& state, const std::string& path)
{
    for (auto _ : state)
    {
        std::vector<uint8_t> bytes = Files::ReadAll(path);
        benchmark::DoNotOptimize(bytes.data());
        // SetBytesProcessed replaces the total, so the running value is read back and added to.
        state.SetBytesProcessed(state.bytes_processed() + int64_t(bytes.size()));
    }
}

void BM_LoadPNG(benchmark::State& state)
{
    Load(state, TheFiles().png);
}
void BM_LoadTGA(benchmark::State& state)
{
    Load(state, TheFiles().tga);
}
void BM_LoadDDS(benchmark::State& state)
{
    Load(state, TheFiles().dds);
}
void BM_PlainReadPNG(benchmark::State& state)
{
    PlainRead(state, TheFiles().png);
}
void BM_PlainReadTGA(benchmark::State& state)
{
    PlainRead(state, TheFiles().tga);
}
void BM_PlainReadDDS(benchmark::State& state)
{
    PlainRead(state, TheFiles().dds);
}

// libpng alone, from the bytes in memory, into one RGBA buffer.
void BM_LibpngDecode(benchmark::State& state)
{
    const std::vector<uint8_t>& file = TheFiles().pngBytes;
    std::vector<uint8_t> pixels;
    for (auto _ : state)
    {
        png_image image = {};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        {
            state.SkipWithError("libpng failed");
            break;
        }
        // Must come after the begin call, which fills in the format from the file, and before
        // PNG_IMAGE_SIZE, which depends on it: 1024 x 1024 x 4 is 4,194,304 bytes.
        image.format = PNG_FORMAT_RGBA;
        // Allocates on the first iteration only; later ones reuse the buffer.
        pixels.resize(PNG_IMAGE_SIZE(image));
        png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
}

// Registration order is run order, so each load is reported next to its peers.
BENCHMARK(BM_LoadPNG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadPNG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTGA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadTGA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDDS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadDDS)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
