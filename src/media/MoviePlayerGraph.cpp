#include "media/MoviePlayerGraph.h"

#include "common/Messages.h"
#include "gfx/GLDispatch.h"
#include "gfx/RenderDevice.h"
#include "platform/FileSystem.h"
#include "platform/GLWindow.h"

#include <GL/gl.h>
#include <SDL/SDL.h>
#include <algorithm>
#include <cstdio>

namespace
{
CMovieGraph::Clock s_clock = nullptr;
bool s_refuseGraph = false;
int s_missingRoles = 0;
bool s_rendererMissing = false;

// The open file as the reader's byte source.
class FileSource : public CMovieByteSource
{
public:
    explicit FileSource(platform::FileStream* stream) : file(stream)
    {
        if (file->Seek(0, SEEK_END))
        {
            long end = file->Tell();
            length = end > 0 ? uint64_t(end) : 0;
        }
    }
    bool ReadAt(uint64_t offset, void* out, size_t n) override
    {
        if (offset > length || n > length - offset)
            return false;
        if (n == 0)
            return true;
        return file->Seek(long(offset), SEEK_SET) && file->Read(out, n) == n;
    }
    uint64_t Size() const override { return length; }

private:
    platform::FileStream* file;
    uint64_t length = 0;
};

int NextPowerOfTwo(int n)
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

ALenum SoundFormat(const AVIWaveFormat& w)
{
    if (w.channels == 1)
        return w.bitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
    return w.bitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}
} // namespace

void CMovieGraph::SetClock(Clock clock)
{
    s_clock = clock;
}

void CMovieGraph::SetRefuseGraph(bool refuse)
{
    s_refuseGraph = refuse;
}

void CMovieGraph::SetMissingRoles(int roles)
{
    s_missingRoles = roles;
}

void CMovieGraph::SetRendererMissing(bool missing)
{
    s_rendererMissing = missing;
}

bool CMovieGraph::RendererPresent()
{
    return !s_rendererMissing;
}

CMovieGraph* CMovieGraph::Create()
{
    return s_refuseGraph ? nullptr : new (std::nothrow) CMovieGraph;
}

CMovieGraph* CMovieGraph::Query(MovieGraphRole role)
{
    if (role == MOVIE_ROLE_VIDEO_WINDOW || (s_missingRoles & role))
        return nullptr;
    return this;
}

CMovieGraph::~CMovieGraph()
{
    CloseSound();
    platform::GLContextHandle context;
    if (texture && platform::GetCurrentGLContext(&context))
        glDeleteTextures(1, &texture);
    delete file;
}

uint32_t CMovieGraph::Now() const
{
    return s_clock ? s_clock() : SDL_GetTicks();
}

bool CMovieGraph::RenderFile(const char* path)
{
    lastError.clear();
    if (clip)
    {
        lastError = "the graph holds a clip already";
        return false;
    }
    platform::FileStream* stream = path ? platform::OpenFile(path, "rb") : nullptr;
    if (!stream)
    {
        lastError = "the file cannot be opened";
        return false;
    }
    FileSource source(stream);
    auto info = std::make_unique<MovieClipInfo>();
    lastError = ReadMovieClip(source, *info);
    if (!lastError.empty())
    {
        delete stream;
        return false;
    }
    file = stream;
    clip = std::move(info);
    decoder.SetFormat(clip->videoKind, clip->width, clip->height, clip->topDown);
    OpenSound();
    return true;
}

bool CMovieGraph::ReadChunk(const MovieChunk& chunk, std::vector<uint8_t>& out)
{
    out.resize(chunk.size);
    if (chunk.size == 0)
        return false; // an empty chunk is no frame and no sound
    return file && file->Seek(long(chunk.offset), SEEK_SET) &&
           file->Read(out.data(), chunk.size) == chunk.size;
}

double CMovieGraph::PlaySeconds() const
{
    double t = playedBefore;
    if (running)
        t += double(uint32_t(Now() - runStart)) / 1000.0;
    return t;
}

bool CMovieGraph::Run()
{
    if (!clip || (s_missingRoles & MOVIE_ROLE_RUN))
        return false;
    if (running)
        return true;
    runStart = Now();
    running = true;
    paused = false;
    if (SoundUsable())
        FeedSound();
    return true;
}

bool CMovieGraph::Pause()
{
    if (!clip)
        return false;
    if (running)
    {
        playedBefore = PlaySeconds();
        running = false;
        if (SoundUsable())
            alSourcePause(alSource);
    }
    else if (shownFrame < 0)
        ShowFrame(0); // a paused graph shows its position
    paused = true;
    return true;
}

bool CMovieGraph::Stop()
{
    if (!clip)
        return false;
    if (running)
    {
        playedBefore = PlaySeconds();
        running = false;
    }
    paused = false;
    if (SoundUsable())
        alSourceStop(alSource);
    return true;
}

bool CMovieGraph::SetPositions(double seconds)
{
    if (!clip || (s_missingRoles & MOVIE_ROLE_REWIND))
        return false;
    playedBefore = seconds > 0.0 ? seconds : 0.0;
    runStart = Now();
    completePosted = false;
    if (SoundUsable())
    {
        FlushSound();
        // The chunk holding the new position; its earlier bytes play again.
        uint64_t bytes = uint64_t(playedBefore * clip->wave.avgBytesPerSec), at = 0;
        nextSoundChunk = 0;
        while (nextSoundChunk < clip->sound.size() &&
               at + clip->sound[nextSoundChunk].size <= bytes)
            at += clip->sound[nextSoundChunk++].size;
        if (running)
            FeedSound();
    }
    if (paused)
    {
        const double last = double(clip->frames.size() - 1);
        ShowFrame(int(std::min(playedBefore / clip->frameSeconds, last)));
    }
    return true;
}

bool CMovieGraph::SetNotifyWindow(bool on)
{
    if (on && (s_missingRoles & MOVIE_ROLE_NOTIFY))
        return false;
    notify = on;
    return true;
}

bool CMovieGraph::GetEvent(long* code)
{
    if (events.empty())
        return false;
    *code = events.front();
    events.erase(events.begin());
    return true;
}

void CMovieGraph::Advance()
{
    if (!clip || !running)
        return;
    if (SoundUsable())
        FeedSound();
    const double t = PlaySeconds();
    const int last = int(clip->frames.size()) - 1;
    const double due = t / clip->frameSeconds;
    const int index = due >= double(last) ? last : int(due);
    if (index != shownFrame)
        ShowFrame(index);
    if (t >= clip->Seconds() && !completePosted)
        Complete();
}

void CMovieGraph::ShowFrame(int index)
{
    shownFrame = index;
    // An empty frame chunk repeats the frame before it.
    if (index < 0 || size_t(index) >= clip->frames.size() || clip->frames[size_t(index)].size == 0)
        return;
    if (ReadChunk(clip->frames[size_t(index)], chunkBuffer) &&
        decoder.Decode(chunkBuffer.data(), chunkBuffer.size()))
    {
        frameDirty = true;
        return;
    }
    // The last good frame stays on screen.
    if (!badFrameReported)
        LogPrintfCategory(MSG_DSHOWDEVICE, "Frame %i of the media clip cannot be decoded\n", index);
    badFrameReported = true;
}

void CMovieGraph::Complete()
{
    completePosted = true;
    events.push_back(MOVIE_EC_COMPLETE);
    if (!notify)
        return;
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    event.user.code = MOVIE_NOTIFY_CODE;
    SDL_PushEvent(&event);
}

void CMovieGraph::Draw(int windowWidth, int windowHeight)
{
    if (!clip || windowWidth <= 0 || windowHeight <= 0)
        return;
    if (g_RenderDevice)
    {
        g_GL.GetError();
        g_RenderDevice->Begin2D();
    }
    // Whatever else the frame left on (lighting, fog, programs) is off for the quad and
    // back on after it; the device's cached states were set through the device above.
    glPushAttrib(GL_ENABLE_BIT);
    for (GLenum capability :
         {GL_LIGHTING, GL_FOG, GL_DEPTH_TEST, GL_CULL_FACE, GL_BLEND, GL_ALPHA_TEST,
          GL_STENCIL_TEST, GL_SCISSOR_TEST, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_COLOR_MATERIAL})
        glDisable(capability);
    glViewport(0, 0, windowWidth, windowHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, windowWidth, windowHeight, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The border only shows where the picture does not cover the window.
    const MovieRect& d = destination;
    const bool covered = shownFrame >= 0 && !textureFailed && d.left <= 0 && d.top <= 0 &&
                         d.right >= windowWidth && d.bottom >= windowHeight;
    if (!covered)
    {
        glClearColor(float(border & 0xFF) / 255.0f, float((border >> 8) & 0xFF) / 255.0f,
                     float((border >> 16) & 0xFF) / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    if (!textureFailed)
        DrawQuad();
    glPopAttrib();
}

void CMovieGraph::DrawQuad()
{

    // A video mode change takes the context's textures with it.
    if (texture && !glIsTexture(texture))
    {
        texture = 0;
        frameDirty = shownFrame >= 0;
    }
    if (!texture)
    {
        GLint maxSize = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
        textureWidth = NextPowerOfTwo(clip->width);
        textureHeight = NextPowerOfTwo(clip->height);
        if (textureWidth > maxSize || textureHeight > maxSize)
        {
            LogPrintfCategory(MSG_DSHOWDEVICE, "The media clip's frames are too large to show\n");
            textureFailed = true;
            return;
        }
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        textureFilter = GL_LINEAR;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, textureWidth, textureHeight, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
        if (glGetError() != GL_NO_ERROR)
        {
            LogPrintfCategory(MSG_DSHOWDEVICE, "The media clip's picture cannot be made\n");
            glDeleteTextures(1, &texture);
            texture = 0;
            textureFailed = true;
            return;
        }
    }
    // The picture's own colours, whatever the unit's combiner was left at; the unit goes
    // back to the modulation the device's cache holds for it after Begin2D.
    if (g_GL.ActiveTextureARB)
        g_GL.ActiveTextureARB(GL_TEXTURE0_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Shown at its own size the picture needs no filtering; scaled, it is smoothed.
    const MovieRect& d = destination;
    const GLint filter = d.right - d.left == clip->width && d.bottom - d.top == clip->height
                             ? GL_NEAREST
                             : GL_LINEAR;
    if (filter != textureFilter)
    {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        textureFilter = filter;
    }
    if (frameDirty)
    {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, clip->width, clip->height, GL_RGBA,
                        GL_UNSIGNED_BYTE, decoder.Pixels());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        frameDirty = false;
    }
    if (shownFrame >= 0)
    {
        // Texel centres at the picture's edges: the filter never reaches the unused
        // part of the texture, which would darken the border rows and columns.
        const float s0 = 0.5f / float(textureWidth), t0 = 0.5f / float(textureHeight);
        const float s = (float(clip->width) - 0.5f) / float(textureWidth);
        const float t = (float(clip->height) - 0.5f) / float(textureHeight);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        glBegin(GL_QUADS);
        glTexCoord2f(s0, t0);
        glVertex2f(float(d.left), float(d.top));
        glTexCoord2f(s0, t);
        glVertex2f(float(d.left), float(d.bottom));
        glTexCoord2f(s, t);
        glVertex2f(float(d.right), float(d.bottom));
        glTexCoord2f(s, t0);
        glVertex2f(float(d.right), float(d.top));
        glEnd();
    }
    // The device's cache holds unit 0 empty and disabled after Begin2D; so it stays.
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

// ---- Sound ---------------------------------------------------------------------------

bool CMovieGraph::SoundUsable()
{
    if (!alSource)
        return false;
    // The audio device restarted: its context, and our source with it, are gone.
    if (alcGetCurrentContext() != alContext)
    {
        alSource = 0;
        allBuffers.clear();
        freeBuffers.clear();
        alContext = nullptr;
        return false;
    }
    return true;
}

// The pictures play on without the sound; the log says why it is missing.
static void ReportSoundLeftOut(const char* reason)
{
    LogPrintfCategory(MSG_DSHOWDEVICE, "The media clip plays without its sound: %s\n", reason);
}

void CMovieGraph::OpenSound()
{
    if (!clip->soundLeftOut.empty())
        ReportSoundLeftOut(clip->soundLeftOut.c_str());
    if (!clip->hasSound || clip->sound.empty())
        return;
    ALCcontext* context = alcGetCurrentContext();
    if (!context)
    {
        ReportSoundLeftOut("there is no audio device");
        return;
    }
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR)
    {
        ReportSoundLeftOut("no sound source can be made");
        return;
    }
    ALuint buffers[QUEUED_SOUND_BUFFERS];
    alGenBuffers(QUEUED_SOUND_BUFFERS, buffers);
    if (alGetError() != AL_NO_ERROR)
    {
        alDeleteSources(1, &source);
        ReportSoundLeftOut("no sound buffers can be made");
        return;
    }
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcef(source, AL_GAIN, 1.0f);
    alSourcei(source, AL_LOOPING, AL_FALSE);
    alSource = source;
    alContext = context;
    allBuffers.assign(buffers, buffers + QUEUED_SOUND_BUFFERS);
    freeBuffers = allBuffers;
    nextSoundChunk = 0;
}

void CMovieGraph::CloseSound()
{
    if (!SoundUsable())
        return;
    alSourceStop(alSource);
    alSourcei(alSource, AL_BUFFER, 0);
    alDeleteSources(1, &alSource);
    alDeleteBuffers(ALsizei(allBuffers.size()), allBuffers.data());
    alSource = 0;
    allBuffers.clear();
    freeBuffers.clear();
    alGetError();
}

void CMovieGraph::FlushSound()
{
    alSourceStop(alSource);
    alSourcei(alSource, AL_BUFFER, 0);
    freeBuffers = allBuffers;
    alGetError();
}

void CMovieGraph::FeedSound()
{
    ALint processed = 0;
    alGetSourcei(alSource, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0)
    {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(alSource, 1, &buffer);
        if (alGetError() == AL_NO_ERROR)
            freeBuffers.push_back(buffer);
    }
    const std::vector<MovieChunk>& chunks = clip->sound;
    while (!freeBuffers.empty() && nextSoundChunk < chunks.size())
    {
        const size_t index = nextSoundChunk++;
        if (!ReadChunk(chunks[index], chunkBuffer))
            continue;
        ALuint buffer = freeBuffers.back();
        alBufferData(buffer, SoundFormat(clip->wave), chunkBuffer.data(),
                     ALsizei(chunkBuffer.size()), ALsizei(clip->wave.samplesPerSec));
        alSourceQueueBuffers(alSource, 1, &buffer);
        if (alGetError() != AL_NO_ERROR)
            continue;
        freeBuffers.pop_back();
        soundFed.push_back({index, uint32_t(chunkBuffer.size())});
    }
    ALint state = 0, queued = 0;
    alGetSourcei(alSource, AL_SOURCE_STATE, &state);
    alGetSourcei(alSource, AL_BUFFERS_QUEUED, &queued);
    if (running && state != AL_PLAYING && queued > 0)
        alSourcePlay(alSource);
}
