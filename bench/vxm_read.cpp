// links: tnh_vxmfile tnh_test_support
// Reading a scene of about 20 MB through CVXMFile::Load, beside a plain read of the same
// file's bytes into memory in the same run (the reader's target: within four times the
// plain read). The heap is counted by this program's own operator new, so each load also
// reports the most memory it held at once against the file's size. The scene, mostly
// consolidated mesh data as an exporter writes it, is made at start by the test writer.
#include "VxmScenes.h"
#include "common/Archive.h"
#include "vxmfile/VXMFile.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

namespace
{
std::atomic<size_t> heapNow{0};
std::atomic<size_t> heapPeak{0};

// Each block carries its size in front, so that delete can count it off.
constexpr size_t HEADER = alignof(std::max_align_t);

void* Allocate(size_t n)
{
    void* raw = std::malloc(n + HEADER);
    if (!raw)
        return nullptr;
    *static_cast<size_t*>(raw) = n;
    const size_t now = heapNow += n;
    size_t peak = heapPeak.load();
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now))
    {
    }
    return static_cast<char*>(raw) + HEADER;
}

void Free(void* p)
{
    if (!p)
        return;
    void* raw = static_cast<char*>(p) - HEADER;
    heapNow -= *static_cast<size_t*>(raw);
    std::free(raw);
}
} // namespace

void* operator new(size_t n)
{
    if (void* p = Allocate(n))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n)
{
    return operator new(n);
}
void* operator new(size_t n, const std::nothrow_t&) noexcept
{
    return Allocate(n);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept
{
    return Allocate(n);
}
void operator delete(void* p) noexcept
{
    Free(p);
}
void operator delete[](void* p) noexcept
{
    Free(p);
}
void operator delete(void* p, size_t) noexcept
{
    Free(p);
}
void operator delete[](void* p, size_t) noexcept
{
    Free(p);
}

namespace
{
constexpr size_t SCENE_BYTES = 20u << 20;

struct SceneFile
{
    std::string folder, path;
    size_t size = 0;

    SceneFile()
    {
        char pattern[] = "/tmp/tnh-bench-XXXXXX";
        folder = mkdtemp(pattern);
        path = folder + "/scene.vxm";
        const std::string bytes = vxmw::Write(vxmw::LargeScene(SCENE_BYTES));
        FILE* out = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        size = bytes.size();
    }
    ~SceneFile() { std::filesystem::remove_all(folder); }
};

const SceneFile& Scene()
{
    static SceneFile file;
    return file;
}

void BM_PlainRead(benchmark::State& state)
{
    const SceneFile& file = Scene();
    for (auto _ : state)
    {
        Archive archive;
        archive.Open(file.path.c_str(), true, true);
        std::vector<uint8_t> bytes(size_t(archive.GetSize()));
        if (!archive.SerializeBytes(bytes.data(), int(bytes.size())))
            state.SkipWithError("plain read failed");
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size));
    state.counters["file_MB"] = double(file.size) / double(1 << 20);
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

void BM_VXMLoad(benchmark::State& state)
{
    const SceneFile& file = Scene();
    double peakRatio = 0;
    for (auto _ : state)
    {
        const size_t before = heapNow.load();
        heapPeak = before;
        CVXMFile scene;
        if (!scene.Load(file.path.c_str()))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(scene.meshes.head);
        peakRatio = double(heapPeak.load() - before) / double(file.size);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size));
    state.counters["file_MB"] = double(file.size) / double(1 << 20);
    // The most heap the load held at once, per byte of the file.
    state.counters["peak_heap_per_file_byte"] = peakRatio;
}
BENCHMARK(BM_VXMLoad)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
