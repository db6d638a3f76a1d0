// What a listener hears of an entity sound: OpenAL's wave writer records the mixed
// output to a file while a script plays one entity's tone at the listener and then the
// same tone on an entity 300 units away (default radii 500 and 80); the second must be
// (500 - 300) / (500 - 80) as loud as the first, within 2%. OpenAL reads its
// configuration once per process, so the recording runs in a fresh process of its own.
#include "CoreFixture.h"
#include "SoundFixture.h"

#include "client/CLEntity.h"
#include "client/Client.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The game kind's VM with the audio device and a client world, built inside the
// recording process.
class Rig : public CoreTest
{
public:
    Rig()
    {
        dir.WriteFile("sounds/tone.wav", ToneWav(1.5f, 44100, 0.8f));
        audio.reset(new AudioDeviceFixture);
        client.InitScriptSide();
        g_Client = &client;
        client.world = client.CreateWorld();
        if (client.world)
            client.world->Init();
    }
    ~Rig() override
    {
        client.DestroyWorld();
        g_Client = nullptr;
        audio.reset();
    }
    void TestBody() override {}

    bool AddEntity(int index, const vector3& position)
    {
        if (client.lEntCreate(index, "speaker") != index)
            return false;
        auto* entity = dynamic_cast<CCLEntity*>(client.GetEntity(index));
        if (!entity)
            return false;
        entity->SetPosition(position);
        return entity->AttachSound("tone.wav", "tone") > 0;
    }
    // Ticks the device for the seconds of wall time: the writer mixes in real time.
    void Hold(float seconds)
    {
        for (float t = 0.0f; t < seconds; t += 0.02f)
        {
            audio->device.Tick(0.02f);
            struct timespec pause = {0, 20 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
    }
    using CoreTest::Run;

    std::unique_ptr<AudioDeviceFixture> audio;
    CClient client;
};

uint32_t U32(const std::string& b, size_t o)
{
    return uint32_t(uint8_t(b[o])) | (uint32_t(uint8_t(b[o + 1])) << 8) |
           (uint32_t(uint8_t(b[o + 2])) << 16) | (uint32_t(uint8_t(b[o + 3])) << 24);
}

// The root mean square of each run of audible 20 ms windows of a 16-bit WAV file, its
// first and last 100 ms left out (the start, the stop and the mixer's block edges).
std::vector<double> PlateauLevels(const std::string& bytes)
{
    std::vector<double> levels;
    const size_t data = bytes.find("data");
    if (data == std::string::npos || bytes.size() < data + 8)
        return levels;
    const int rate = int(U32(bytes, 24));
    const int channels = uint8_t(bytes[22]);
    const size_t window = size_t(rate / 50) * size_t(channels);
    const auto* samples = reinterpret_cast<const int16_t*>(bytes.data() + data + 8);
    const size_t count = (bytes.size() - data - 8) / 2;
    auto squares = [&](size_t from, size_t n)
    {
        double sum = 0.0;
        for (size_t i = from; i < from + n; ++i)
            sum += double(samples[i]) * samples[i];
        return sum;
    };
    std::vector<bool> audible;
    for (size_t i = 0; i + window <= count; i += window)
        audible.push_back(std::sqrt(squares(i, window) / double(window)) > 30.0);
    const size_t trim = 5;
    for (size_t i = 0; i < audible.size();)
    {
        if (!audible[i])
        {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < audible.size() && audible[end])
            ++end;
        if (end - i > 2 * trim + 10)
        {
            const size_t from = (i + trim) * window, n = (end - i - 2 * trim) * window;
            levels.push_back(std::sqrt(squares(from, n) / double(n)));
        }
        i = end;
    }
    return levels;
}

void RecordNearThenFar(const std::string& folder)
{
    const std::string out = folder + "/out.wav";
    {
        std::ofstream conf(folder + "/alsoft.conf");
        conf << "[general]\ndrivers=wave\nchannels=stereo\nsample-type=int16\nfrequency=44100\n"
             << "[wave]\nfile=" << out << "\n";
    }
    setenv("ALSOFT_CONF", (folder + "/alsoft.conf").c_str(), 1);
    unsetenv("ALSOFT_DRIVERS");
    {
        Rig rig;
        if (!rig.audio->device.IsInitialised())
            std::exit(2);
        // Both ahead of the listener, so the output's panning is the same for both.
        if (!rig.AddEntity(6001, vector3(0, 0, 0)) || !rig.AddEntity(6002, vector3(0, 0, -300)))
            std::exit(3);
        for (int index : {6001, 6002})
        {
            const std::string entity = std::to_string(index);
            if (rig.Run("assert(lCL_EntSndPlay(" + entity + ", 'tone'))") != "")
                std::exit(4);
            rig.Hold(1.0f);
            rig.Run("lCL_EntSndStop(" + entity + ", 'tone')");
            rig.Hold(0.5f);
        }
    }
    std::ifstream in(out, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<double> levels = PlateauLevels(bytes);
    if (levels.size() != 2)
    {
        std::fprintf(stderr, "%zu plateaus in %zu bytes\n", levels.size(), bytes.size());
        std::exit(5);
    }
    const double ratio = levels[1] / levels[0];
    const double expected = 200.0 / 420.0;
    std::fprintf(stderr, "near %.1f far %.1f ratio %.4f expected %.4f\n", levels[0], levels[1],
                 ratio, expected);
    std::exit(std::abs(ratio / expected - 1.0) < 0.02 ? 0 : 6);
}
} // namespace

TEST(ClientSoundOutput, AnEntitySound300UnitsAwayIsHeardAtItsAttenuation)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir folder;
    EXPECT_EXIT(RecordNearThenFar(folder.Path()), ::testing::ExitedWithCode(0), "ratio");
}
