#include "media/AVIRecorder.h"

#include "audio/AudioDevice.h"
#include "common/CmdSystem.h"
#include "common/FileManager.h"
#include "common/Messages.h"
#include "common/Params.h"
#include "common/VarSystem.h"
#include "gfx/RenderDevice.h"
#include "gfx/WindowSwap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

CAVIRecorder* g_AVIRecorder = nullptr;

// The recorder whose recording runs: the one the swap hook serves.
static CAVIRecorder* s_recording = nullptr;

static constexpr int32_t PELS_PER_METER = 10000;

CAVIRecorder::~CAVIRecorder()
{
    StopRecording();
}

void CAVIRecorder::RegisterCommands()
{
    if (!g_CmdSystem)
        return;
    g_CmdSystem->AddCommand("aviStartRec", CMD_AVISTARTREC, this);
    g_CmdSystem->AddCommand("aviStopRec", CMD_AVISTOPREC, this);
}

void CAVIRecorder::UnregisterCommands()
{
    if (!g_CmdSystem)
        return;
    g_CmdSystem->RemoveCommand("aviStartRec");
    g_CmdSystem->RemoveCommand("aviStopRec");
}

void CAVIRecorder::ExecCommand(int id, Params* params)
{
    if (id == CMD_AVISTARTREC)
        CmdStartRec(params);
    else if (id == CMD_AVISTOPREC)
        StopRecording();
}

void CAVIRecorder::CmdStartRec(Params* params)
{
    // 1.
    const int count = params->GetCount();
    if (count < 2)
    {
        ConsolePrintf("usage: aviStartRec <filename> [fps] [showoptions]\n");
        return;
    }
    // 2.
    int fps = DEFAULT_FPS;
    bool showOptions = false;
    if (count == 3 || count == 4)
    {
        fps = std::atoi(params->GetParam(2));
        if (fps <= 0)
            fps = DEFAULT_FPS;
    }
    if (count == 4)
        showOptions = std::atoi(params->GetParam(3)) != 0;
    // 3.
    StopRecording();
    const int w = g_RenderDevice ? g_RenderDevice->GetWidth() : width;
    const int h = g_RenderDevice ? g_RenderDevice->GetHeight() : height;
    StartRecording(nullptr, params->GetParam(1), fps, w, h, showOptions);
}

bool CAVIRecorder::IsNameInsideFolder(const char* name)
{
    if (!name || !*name || name[0] == '\\' || name[0] == '/' || std::strchr(name, ':'))
        return false;
    for (const char* part = name;;)
    {
        const size_t n = std::strcspn(part, "\\/");
        // An empty component: a doubled or a trailing separator, which names no file.
        if (n == 0 || (n == 2 && part[0] == '.' && part[1] == '.'))
            return false;
        if (!part[n])
            return true;
        part += n + 1;
    }
}

// The name without its extension; only a "." in the last component counts.
static void StripFileExtension(const char* path, char* out)
{
    std::strcpy(out, path);
    char* dot = std::strrchr(out, '.');
    if (dot && !std::strchr(dot, '\\') && !std::strchr(dot, '/'))
        *dot = 0;
}

bool CAVIRecorder::StartRecording(const char* directory, const char* fileName, int fps, int w,
                                  int h, bool showOptions)
{
    // 1.
    if (recording)
        return false;
    if (!directory)
        directory = g_VarSystem ? g_VarSystem->GetString("moviesdir") : "";
    if (!IsNameInsideFolder(fileName))
    {
        OutputPrintf(OUT_BOTH,
                     "ERROR: aviStartRec: %s is no file name inside the movies folder; nothing "
                     "is recorded\n",
                     fileName ? fileName : "");
        return false;
    }
    char path[File::PATH_SIZE];
    if (std::snprintf(path, sizeof(path), "%s%s", directory, fileName) >= int(sizeof(path)))
    {
        OutputPrintf(OUT_BOTH, "ERROR: aviStartRec: the path of %s is too long\n", fileName);
        return false;
    }
    if (fps <= 0)
        fps = DEFAULT_FPS;
    if (w <= 0 || h <= 0)
        return false;

    // 2.
    videoFormat = AVIBitmapInfo();
    videoFormat.width = w;
    videoFormat.height = h;
    videoFormat.sizeImage = AVIBitmapInfo::RowBytes(w) * uint32_t(h);
    videoFormat.xPelsPerMeter = PELS_PER_METER;
    videoFormat.yPelsPerMeter = PELS_PER_METER;
    frameBuffer = new (std::nothrow) uint8_t[videoFormat.sizeImage];
    if (!frameBuffer)
        return false;

    // 3-4. The movies folder is made when the data tree has none.
    width = w;
    height = h;
    if (*directory && g_FileManager)
        g_FileManager->MakeDir(directory);
    writer = AVIWriterOpen(path, fps, nullptr);
    if (!writer)
    {
        OutputPrintf(OUT_BOTH, "ERROR: aviStartRec: cannot create the AVI file %s\n", path);
        FreeRecording();
        return false;
    }
    writer->videoFormat = &videoFormat;
    recording = true;
    frameDue = true;
    s_recording = this;
    SetBeforeSwapHook(BeforeSwap);

    // 5.
    AVICompressOptions options;
    options.handler = AVI_HANDLER_DIVX;
    AVIWriterSetCompression(writer, &options, showOptions);

    // 7.
    char base[File::PATH_SIZE];
    StripFileExtension(path, base);
    lastFrameTime = -1.0f;
    capturing = false;
    if (std::snprintf(wavPath, sizeof(wavPath), "%s.wav", base) < int(sizeof(wavPath)))
        capturing = g_AudioDevice && g_AudioDevice->StartCapture(wavPath);
    else
        wavPath[0] = 0;
    return capturing;
}

void CAVIRecorder::Tick(float seconds)
{
    CSubsystem::Tick(seconds);
    // This tick's frame was read at its swap; the next swap gives the next tick's.
    if (recording)
        frameDue = true;
}

void CAVIRecorder::BeforeSwap()
{
    CAVIRecorder* recorder = s_recording;
    if (!recorder || !recorder->frameDue)
        return;
    recorder->frameDue = false;
    recorder->CaptureFrame();
}

void CAVIRecorder::CaptureFrame()
{
    if (!recording || !frameBuffer || !g_RenderDevice ||
        !g_RenderDevice->ReadWindowPixels(frameBuffer, width, height))
        return;
    AVIWriterAddFrame(writer, frameBuffer);
    lastFrameTime = totalTime;
}

void CAVIRecorder::StopRecording()
{
    if (!recording)
        return;
    if (capturing && g_AudioDevice)
    {
        g_AudioDevice->StopCapture();
        if (AVIWriterAddWave(writer, wavPath, SND_FILENAME) != AVIERR_OK)
            LogPrintf("AVIRecorder: the sound of %s could not be added; the AVI has no sound "
                      "track\n",
                      wavPath);
    }
    capturing = false;
    AVIWriterClose(writer);
    writer = nullptr;
    FreeRecording();
}

void CAVIRecorder::FreeRecording()
{
    delete[] frameBuffer;
    frameBuffer = nullptr;
    recording = false;
    frameDue = false;
    if (s_recording == this)
    {
        s_recording = nullptr;
        SetBeforeSwapHook(nullptr);
    }
}

void CAVIRecorder::Shutdown()
{
    StopRecording();
    CSubsystem::Shutdown();
}
