// links: tnh_media
// Recording 200 frames of 640 x 480 through the AVI writer (Motion JPEG into a file in a
// temporary folder) beside what the same run measures for the JPEG work alone: the same
// frames compressed with libjpeg directly, into memory, with the same settings. The
// recorder's memory is reported too: the heap in use while recording, which may grow
// with the frames only by the 16-byte index entry each chunk leaves.
#include "media/AVIWriter.h"

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
constexpr int W = 640, H = 480, FRAMES = 200, DISTINCT = 8;
// The writer's default JPEG quality.
constexpr int QUALITY = 85;

struct Frames
{
    AVIBitmapInfo format;
    std::vector<std::vector<uint8_t>> bits;
    std::string folder;

    Frames()
    {
        format.width = W;
        format.height = H;
        format.sizeImage = AVIBitmapInfo::RowBytes(W) * H;
        format.xPelsPerMeter = format.yPelsPerMeter = 10000;
        // A moving gradient with some noise: compresses like a rendered scene.
        uint32_t seed = 1;
        for (int f = 0; f < DISTINCT; ++f)
        {
            std::vector<uint8_t> frame(format.sizeImage, 0);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                {
                    seed = seed * 1103515245u + 12345u;
                    uint8_t* p = &frame[size_t(y) * AVIBitmapInfo::RowBytes(W) + size_t(x) * 3];
                    p[0] = uint8_t((x + f * 8) / 3);
                    p[1] = uint8_t((y + f * 5) / 2);
                    p[2] = uint8_t(((x ^ y) & 64) + ((seed >> 16) & 15));
                }
            bits.push_back(std::move(frame));
        }
        char pattern[] = "/tmp/tnh-bench-avi-XXXXXX";
        folder = mkdtemp(pattern);
    }
    ~Frames() { std::filesystem::remove_all(folder); }
};

Frames& Shared()
{
    static Frames frames;
    return frames;
}

// Large blocks are mapped, not taken from the heap's arena: both count.
size_t HeapInUse()
{
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void BM_RecordFrames(benchmark::State& state)
{
    Frames& frames = Shared();
    const std::string path = frames.folder + "/bench.avi";
    size_t afterFirst = 0, afterAll = 0, beforeOpen = 0;
    for (auto _ : state)
    {
        beforeOpen = HeapInUse();
        AVIWriter* writer = AVIWriterOpen(path.c_str(), 30, nullptr);
        writer->videoFormat = &frames.format;
        AVIWriterSetCompression(writer, nullptr, false);
        for (int i = 0; i < FRAMES; ++i)
        {
            if (AVIWriterAddFrame(writer, frames.bits[size_t(i % DISTINCT)].data()) != AVIERR_OK)
                state.SkipWithError("a frame failed");
            if (i == 0)
                afterFirst = HeapInUse();
        }
        afterAll = HeapInUse();
        if (AVIWriterClose(writer) != AVIERR_OK)
            state.SkipWithError("the file failed");
    }
    state.counters["frames/s"] = benchmark::Counter(double(FRAMES) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
    state.counters["heap_bytes"] = double(afterAll - beforeOpen);
    state.counters["growth_per_frame"] = double(afterAll - afterFirst) / (FRAMES - 1);
}
BENCHMARK(BM_RecordFrames)->Unit(benchmark::kMillisecond);

// The same compression with libjpeg directly, its compressor and output buffer kept.
struct DirectJpeg
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    unsigned long capacity = AVIBitmapInfo::RowBytes(W) * H;
    unsigned char* buffer = static_cast<unsigned char*>(std::malloc(capacity));
    size_t total = 0;

    DirectJpeg()
    {
        info.err = jpeg_std_error(&error);
        jpeg_create_compress(&info);
        info.image_width = W;
        info.image_height = H;
        info.input_components = 3;
        info.in_color_space = JCS_EXT_BGR;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, QUALITY, TRUE);
    }
    ~DirectJpeg()
    {
        jpeg_destroy_compress(&info);
        std::free(buffer);
    }
    void Compress(const uint8_t* bits)
    {
        const uint32_t rowBytes = AVIBitmapInfo::RowBytes(W);
        unsigned long size = capacity;
        jpeg_mem_dest(&info, &buffer, &size);
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height)
        {
            JSAMPROW row =
                const_cast<uint8_t*>(bits) + size_t(H - 1 - info.next_scanline) * rowBytes;
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        total += size;
    }
};

void BM_LibjpegDirect(benchmark::State& state)
{
    Frames& frames = Shared();
    DirectJpeg direct;
    for (auto _ : state)
        for (int i = 0; i < FRAMES; ++i)
            direct.Compress(frames.bits[size_t(i % DISTINCT)].data());
    benchmark::DoNotOptimize(direct.total);
    state.counters["frames/s"] = benchmark::Counter(double(FRAMES) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LibjpegDirect)->Unit(benchmark::kMillisecond);

// Both, taking turns by the 200 frames inside each iteration, so that a load that
// changes while the benchmark runs falls on both alike: ratio = recording / libjpeg.
void BM_RecordBesideLibjpeg(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    Frames& frames = Shared();
    const std::string path = frames.folder + "/beside.avi";
    DirectJpeg direct;
    Clock::duration recording{}, alone{};
    for (auto _ : state)
    {
        Clock::time_point start = Clock::now();
        AVIWriter* writer = AVIWriterOpen(path.c_str(), 30, nullptr);
        writer->videoFormat = &frames.format;
        for (int i = 0; i < FRAMES; ++i)
            AVIWriterAddFrame(writer, frames.bits[size_t(i % DISTINCT)].data());
        AVIWriterClose(writer);
        Clock::time_point middle = Clock::now();
        for (int i = 0; i < FRAMES; ++i)
            direct.Compress(frames.bits[size_t(i % DISTINCT)].data());
        recording += middle - start;
        alone += Clock::now() - middle;
    }
    benchmark::DoNotOptimize(direct.total);
    state.counters["ratio"] =
        std::chrono::duration<double>(recording) / std::chrono::duration<double>(alone);
}
BENCHMARK(BM_RecordBesideLibjpeg)->Unit(benchmark::kMillisecond)->MinTime(5.0);

// The heap a recording holds after n frames: the index entry per frame, nothing else.
void BM_RecorderMemory(benchmark::State& state)
{
    Frames& frames = Shared();
    const std::string path = frames.folder + "/memory.avi";
    const int n = int(state.range(0));
    size_t afterFirst = 0, afterAll = 0;
    for (auto _ : state)
    {
        AVIWriter* writer = AVIWriterOpen(path.c_str(), 30, nullptr);
        writer->videoFormat = &frames.format;
        for (int i = 0; i < n; ++i)
        {
            AVIWriterAddFrame(writer, frames.bits[size_t(i % DISTINCT)].data());
            if (i == 0)
                afterFirst = HeapInUse();
        }
        afterAll = HeapInUse();
        AVIWriterClose(writer);
    }
    state.counters["growth_per_frame"] = double(afterAll - afterFirst) / double(n - 1);
}
BENCHMARK(BM_RecorderMemory)->Arg(200)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
