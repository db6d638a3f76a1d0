// links: tnh_audio
// One minute of Ogg Vorbis music streamed the way a playing channel refills it (decode
// one buffer of 16384 frames into the refill buffer, upload it into an OpenAL buffer,
// rewind the stream at its end), beside decoding the same file with vorbisfile alone
// into a buffer of the same size, reopening it at its end. Both report CPU time per
// minute of music; the stream's target is within 1.2 times the plain decode.
// The music is the run tree's music\theme.ogg (4 s, looped); OpenAL runs on its loopback
// device, which mixes nothing unless asked, so no sound card is needed.
#include "LoopbackAudio.h"

#include "audio/AudioDevice.h"
#include "audio/Music.h"
#include "common/CmdSystem.h"
#include "common/ResourceManager.h"
#include "common/VarSystem.h"
#include "platform/FileSystem.h"

#include <AL/alext.h>
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
std::string MusicDir()
{
    std::string exe = platform::ExecutablePath();
    std::string bin = exe.substr(0, exe.rfind('/'));
    return bin.substr(0, bin.rfind('/')) + "/run/music/";
}

struct Engine
{
    CCmdSystem cmdSystem;
    CVarSystem varSystem;
    CResourceManager resources;
    CAudioDevice device;
    CMusic* music = nullptr;
    Engine()
    {
        g_CmdSystem = &cmdSystem;
        g_VarSystem = &varSystem;
        g_ResourceManager = &resources;
        g_AudioDevice = &device;
        CAudioDevice::SetOutputOpener(benchaudio::OpenLoopback);
        device.Init();
        music = device.LoadMusic(platform::ToEnginePath(MusicDir()).c_str(), "theme.ogg");
    }
    ~Engine()
    {
        device.DestroyMusic(music);
        device.Shutdown();
        resources.Shutdown();
        g_AudioDevice = nullptr;
        g_ResourceManager = nullptr;
    }
};

int64_t MinuteBytes(const CMusic& music)
{
    return int64_t(music.GetSampleRate()) * 60 * music.GetChannels() * music.GetBytesPerSample();
}

void BM_StreamOneMinute(benchmark::State& state)
{
    Engine engine;
    CMusic* music = engine.music;
    if (!music || !music->IsLoaded())
    {
        state.SkipWithError("theme.ogg did not load as music");
        return;
    }
    const int64_t minute = MinuteBytes(*music);
    const int full = music->GetBufferBytes();
    ALuint target = music->GetBuffers()[0];
    for (auto _ : state)
    {
        int64_t streamed = 0;
        music->Rewind();
        streamed += music->GetSize();
        while (streamed < minute)
        {
            int n = music->FillBuffer(target);
            streamed += n;
            if (n < full)
            {
                music->Rewind();
                streamed += music->GetSize();
            }
        }
        benchmark::DoNotOptimize(streamed);
    }
    state.SetLabel("CPU time per minute of music");
}

void BM_VorbisfileOneMinute(benchmark::State& state)
{
    const std::string path = MusicDir() + "theme.ogg";
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) < 0)
    {
        state.SkipWithError("theme.ogg did not open");
        return;
    }
    vorbis_info* info = ov_info(&vf, -1);
    const int64_t minute = int64_t(info->rate) * 60 * info->channels * 2;
    std::vector<char> buffer(size_t(info->channels) * 2 * CMusic::BUFFER_FRAMES);
    for (auto _ : state)
    {
        ov_clear(&vf);
        ov_fopen(path.c_str(), &vf);
        int64_t decoded = 0;
        while (decoded < minute)
        {
            size_t filled = 0;
            int section = 0;
            long got = 1;
            while (filled < buffer.size() && got > 0)
            {
                got = ov_read(&vf, buffer.data() + filled, int(buffer.size() - filled), 0, 2, 1,
                              &section);
                if (got > 0)
                    filled += size_t(got);
            }
            decoded += int64_t(filled);
            if (filled < buffer.size())
            {
                ov_clear(&vf);
                ov_fopen(path.c_str(), &vf);
            }
        }
        benchmark::DoNotOptimize(decoded);
    }
    ov_clear(&vf);
    state.SetLabel("CPU time per minute of music");
}
} // namespace

BENCHMARK(BM_StreamOneMinute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VorbisfileOneMinute)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
