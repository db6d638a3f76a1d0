// links: tnh_media
// Playing 200 frames of a 640 x 480 Motion JPEG clip through the movie player's graph
// (each frame read from the file, decoded, uploaded into its texture and drawn as the
// window's quad) beside the same frames decoded with libjpeg, uploaded with
// glTexSubImage2D and drawn as the same full-window quad directly, in the same run:
// ratio = player / direct. The player's
// memory is reported too: the bytes it holds for decoded pictures, in frames, whatever
// the clip's length. Needs a display (Xvfb) for its GL window.
#include "media/AVIWriter.h"
#include "media/MoviePlayerAvi.h"
#include "media/MoviePlayerGraph.h"

#include <GL/gl.h>
#include <SDL/SDL.h>
#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr int W = 640, H = 480, FRAMES = 200, RATE = 25;

uint32_t s_clock = 0;
uint32_t BenchClock()
{
    return s_clock;
}

struct Clip
{
    std::string folder, path, bytes;
    MovieClipInfo info;
    bool ready = false;

    Clip()
    {
        if (SDL_Init(SDL_INIT_VIDEO) != 0 || !SDL_SetVideoMode(W, H, 0, SDL_OPENGL))
            return;
        char pattern[] = "/tmp/tnh-bench-movie-XXXXXX";
        folder = mkdtemp(pattern);
        path = folder + "/clip.avi";
        AVIBitmapInfo format;
        format.width = W;
        format.height = H;
        format.sizeImage = AVIBitmapInfo::RowBytes(W) * H;
        AVIWriter* writer = AVIWriterOpen(path.c_str(), RATE, nullptr);
        if (!writer)
            return;
        writer->videoFormat = &format;
        AVIWriterSetCompression(writer, nullptr, false);
        // A moving gradient with some noise, every frame its own.
        std::vector<uint8_t> frame(format.sizeImage);
        uint32_t seed = 1;
        for (int f = 0; f < FRAMES; ++f)
        {
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                {
                    seed = seed * 1103515245u + 12345u;
                    uint8_t* p = &frame[size_t(y) * AVIBitmapInfo::RowBytes(W) + size_t(x) * 3];
                    p[0] = uint8_t((x + f * 3) / 3);
                    p[1] = uint8_t((y + f * 2) / 2);
                    p[2] = uint8_t(((x ^ y) & 64) + ((seed >> 16) & 15));
                }
            AVIWriterAddFrame(writer, frame.data());
        }
        if (AVIWriterClose(writer) != AVIERR_OK)
            return;
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        bytes = all.str();
        CMovieMemorySource source(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ready = ReadMovieClip(source, info).empty() && info.frames.size() == size_t(FRAMES);
        CMovieGraph::SetClock(BenchClock);
    }
    ~Clip()
    {
        if (!folder.empty())
            std::filesystem::remove_all(folder);
        SDL_Quit();
    }
};

Clip& Shared()
{
    static Clip clip;
    return clip;
}

// Decoding with libjpeg, uploading with glTexSubImage2D and drawing the picture over the
// whole window, as the player shows it, nothing else.
struct Direct
{
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(W) * H * 3);
    GLuint texture = 0;

    Direct()
    {
        info.err = jpeg_std_error(&error);
        jpeg_create_decompress(&info);
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        // Shown at its own size: no filtering, as the player's picture.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 1024, 512, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    ~Direct()
    {
        jpeg_destroy_decompress(&info);
        glDeleteTextures(1, &texture);
    }
    void Frame(const uint8_t* data, size_t size)
    {
        jpeg_mem_src(&info, const_cast<uint8_t*>(data), static_cast<unsigned long>(size));
        jpeg_read_header(&info, TRUE);
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        while (info.output_scanline < info.output_height)
        {
            JSAMPROW row = pixels.data() + size_t(info.output_scanline) * W * 3;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        Draw();
    }
    void Draw()
    {
        glViewport(0, 0, W, H);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0.0, W, H, 0.0, -1.0, 1.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glEnable(GL_TEXTURE_2D);
        const float s = float(W) / 1024.0f, t = float(H) / 512.0f;
        glBegin(GL_QUADS);
        glTexCoord2f(0.0f, 0.0f);
        glVertex2f(0.0f, 0.0f);
        glTexCoord2f(0.0f, t);
        glVertex2f(0.0f, float(H));
        glTexCoord2f(s, t);
        glVertex2f(float(W), float(H));
        glTexCoord2f(s, 0.0f);
        glVertex2f(float(W), 0.0f);
        glEnd();
        glDisable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
};

// The player's graph over the 200 frames, one tick a frame: the clock moves a frame on,
// the graph shows the frame due and draws it.
void PlayAll(CMovieGraph& graph)
{
    s_clock = 0;
    graph.SetPositions(0.0);
    graph.Run();
    for (int i = 0; i < FRAMES; ++i)
    {
        s_clock = uint32_t(i * 1000 / RATE + 1);
        graph.Advance();
        graph.Draw(W, H);
    }
    glFinish();
}

void DirectAll(Direct& direct, const Clip& clip)
{
    for (const MovieChunk& c : clip.info.frames)
        direct.Frame(reinterpret_cast<const uint8_t*>(clip.bytes.data()) + c.offset, c.size);
    glFinish();
}

void BM_PlayerFrames(benchmark::State& state)
{
    Clip& clip = Shared();
    if (!clip.ready)
    {
        state.SkipWithError("no GL window or no clip");
        return;
    }
    CMovieGraph graph;
    graph.RenderFile(clip.path.c_str());
    MovieRect rect;
    rect.right = W;
    rect.bottom = H;
    graph.SetVideoPosition(rect);
    for (auto _ : state)
        PlayAll(graph);
    state.counters["frames/s"] = benchmark::Counter(double(FRAMES) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
    state.counters["decoded_frames_held"] =
        double(graph.DecodedBytes()) / double(graph.FrameBytes());
}
BENCHMARK(BM_PlayerFrames)->Unit(benchmark::kMillisecond);

void BM_LibjpegAndUploadDirect(benchmark::State& state)
{
    Clip& clip = Shared();
    if (!clip.ready)
    {
        state.SkipWithError("no GL window or no clip");
        return;
    }
    Direct direct;
    for (auto _ : state)
        DirectAll(direct, clip);
    state.counters["frames/s"] = benchmark::Counter(double(FRAMES) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LibjpegAndUploadDirect)->Unit(benchmark::kMillisecond);

// The window's pixels as the last draw left them.
std::vector<uint8_t> WindowPixels()
{
    std::vector<uint8_t> out(size_t(W) * H * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, out.data());
    return out;
}

// Both, taking turns by the 200 frames inside each iteration, so that a load that
// changes while the benchmark runs falls on both alike. Both must leave the same picture
// (the clip's last frame over the whole window), or they compare unlike work.
void BM_PlayerBesideDirect(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    Clip& clip = Shared();
    if (!clip.ready)
    {
        state.SkipWithError("no GL window or no clip");
        return;
    }
    CMovieGraph graph;
    graph.RenderFile(clip.path.c_str());
    MovieRect rect;
    rect.right = W;
    rect.bottom = H;
    graph.SetVideoPosition(rect);
    Direct direct;
    PlayAll(graph);
    const std::vector<uint8_t> shown = WindowPixels();
    DirectAll(direct, clip);
    if (WindowPixels() != shown)
        return state.SkipWithError("the direct peer draws another picture than the player");
    Clock::duration player{}, alone{};
    for (auto _ : state)
    {
        Clock::time_point start = Clock::now();
        PlayAll(graph);
        Clock::time_point middle = Clock::now();
        DirectAll(direct, clip);
        player += middle - start;
        alone += Clock::now() - middle;
    }
    state.counters["ratio"] =
        std::chrono::duration<double>(player) / std::chrono::duration<double>(alone);
}
BENCHMARK(BM_PlayerBesideDirect)->Unit(benchmark::kMillisecond)->MinTime(5.0);

// What the player holds for decoded pictures after playing clips of 20 and 200 frames
// (the first 20 of the clip, then all): the same two frames.
void BM_PlayerMemory(benchmark::State& state)
{
    Clip& clip = Shared();
    if (!clip.ready)
    {
        state.SkipWithError("no GL window or no clip");
        return;
    }
    const int n = int(state.range(0));
    size_t held = 0, frame = 1;
    for (auto _ : state)
    {
        CMovieGraph graph;
        graph.RenderFile(clip.path.c_str());
        s_clock = 0;
        graph.Run();
        for (int i = 0; i < n; ++i)
        {
            s_clock = uint32_t(i * 1000 / RATE + 1);
            graph.Advance();
        }
        held = graph.DecodedBytes();
        frame = graph.FrameBytes();
    }
    state.counters["decoded_bytes"] = double(held);
    state.counters["decoded_frames"] = double(held) / double(frame);
}
BENCHMARK(BM_PlayerMemory)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
