// CMovieGraph: the movie player's filter graph, our own in place of the system's media
// framework. It renders one AVI file (MoviePlayerAvi.h): it keeps the clip's play time
// on a millisecond clock (time spent paused or stopped left out), shows the frame due
// at that time as a textured quad over the destination rectangle, plays the PCM sound
// on an OpenAL source of the audio device's context (queued a few chunks ahead), and
// raises the end-of-clip event. The player reaches it through the roles a graph has
// (builder, control, events, seeking, position, windowless renderer); the queries for
// them answer the graph itself. A test may take a role away, or refuse the graph, to
// follow the player's failure paths.
//
// The end of a clip is queued as a graph event and announced with an SDL user event
// (type SDL_USEREVENT, code MOVIE_NOTIFY_CODE) while notification is on; the engine's
// event loop hands that to the player, which takes the graph's events.
//
// The graph does its work in Advance, called from the player's tick; it never runs on
// its own. Memory: the file is read one chunk at a time; the decoder holds at most two
// decoded frames whatever the clip's length. Main thread only.
#pragma once

#include "media/MoviePlayerAvi.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform
{
class FileStream;
}

// The notification's code in the SDL user event (the graph's window message number).
constexpr int MOVIE_NOTIFY_CODE = 0x401;
// Graph event codes.
constexpr long MOVIE_EC_COMPLETE = 1;

// Roles of a graph, as the test seam names them.
enum MovieGraphRole
{
    MOVIE_ROLE_CONTROL = 1 << 0,
    MOVIE_ROLE_EVENTS = 1 << 1,
    MOVIE_ROLE_SEEKING = 1 << 2,
    MOVIE_ROLE_POSITION = 1 << 3,
    MOVIE_ROLE_VIDEO_WINDOW = 1 << 4, // never present: the windowless renderer draws
    MOVIE_ROLE_NOTIFY = 1 << 5,       // SetNotifyWindow refuses
    MOVIE_ROLE_RUN = 1 << 6,          // Run refuses
    MOVIE_ROLE_REWIND = 1 << 7,       // SetPositions refuses
};

struct MovieRect
{
    int left = 0, top = 0, right = 0, bottom = 0;
};

// One buffer of sound handed to the source: the clip's chunk and its bytes.
struct MovieSoundFeed
{
    size_t chunk;
    uint32_t bytes;
};

class CMovieGraph
{
public:
    using Clock = uint32_t (*)();
    static constexpr int QUEUED_SOUND_BUFFERS = 6;

    CMovieGraph() = default;
    ~CMovieGraph();
    CMovieGraph(const CMovieGraph&) = delete;
    CMovieGraph& operator=(const CMovieGraph&) = delete;

    // The graph and its roles; null when refused (the test seam below).
    static CMovieGraph* Create();
    CMovieGraph* Query(MovieGraphRole role);
    // Whether the mixing renderer can be made: always, unless a test takes it away.
    static bool RendererPresent();

    // Builder: opens and reads the file; false with LastError() saying why.
    bool RenderFile(const char* path);
    const std::string& LastError() const { return lastError; }
    bool HasClip() const { return clip != nullptr; }
    const MovieClipInfo* Clip() const { return clip.get(); }

    // Control.
    bool Run();
    bool Pause();
    bool Stop();
    bool IsRunning() const { return running; }

    // Seeking: the play position, in seconds from the start.
    bool SetPositions(double seconds);
    double PlaySeconds() const;

    // Events.
    bool SetNotifyWindow(bool on);
    bool GetEvent(long* code);

    // Windowless renderer.
    void SetVideoPosition(const MovieRect& destination) { this->destination = destination; }
    const MovieRect& GetVideoPosition() const { return destination; }
    void SetBorderColor(uint32_t colour) { border = colour; }

    // A tick's work: the clock, the frame due, the sound, the end event.
    void Advance();
    // Draws the frame shown into the destination rectangle of the current GL context's
    // window; the window's own size is windowWidth x windowHeight.
    void Draw(int windowWidth, int windowHeight);
    int ShownFrame() const { return shownFrame; }
    // Bytes held for decoded pictures; and one frame's bytes.
    size_t DecodedBytes() const { return decoder.DecodedBytes(); }
    size_t FrameBytes() const { return decoder.FrameBytes(); }
    const std::vector<MovieSoundFeed>& SoundFed() const { return soundFed; }
    bool HasSoundSource() const { return alSource != 0; }

    // Test seams: the clock (null: SDL's ticks), a refused graph, missing roles.
    static void SetClock(Clock clock);
    static void SetRefuseGraph(bool refuse);
    static void SetMissingRoles(int roles);
    static void SetRendererMissing(bool missing);

private:
    uint32_t Now() const;
    bool ReadChunk(const MovieChunk& chunk, std::vector<uint8_t>& out);
    void ShowFrame(int index);
    void DrawQuad();
    bool SoundUsable();
    void OpenSound();
    void CloseSound();
    void FeedSound();
    void FlushSound();
    void Complete();

    std::unique_ptr<MovieClipInfo> clip;
    platform::FileStream* file = nullptr;
    std::string lastError;
    CMovieFrameDecoder decoder;
    std::vector<uint8_t> chunkBuffer;

    bool running = false;
    bool paused = false;
    uint32_t runStart = 0;   // the clock when running began
    double playedBefore = 0; // seconds played before that
    int shownFrame = -1;
    bool frameDirty = false;
    bool notify = false;
    bool completePosted = false;
    std::vector<long> events;

    MovieRect destination;
    uint32_t border = 0;
    unsigned int texture = 0;
    int textureWidth = 0, textureHeight = 0;
    int textureFilter = 0;
    bool textureFailed = false;
    bool badFrameReported = false;

    ALCcontext* alContext = nullptr;
    ALuint alSource = 0;
    std::vector<ALuint> freeBuffers;
    std::vector<ALuint> allBuffers;
    size_t nextSoundChunk = 0;
    std::vector<MovieSoundFeed> soundFed;
};
