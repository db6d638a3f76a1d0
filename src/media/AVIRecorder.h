// CAVIRecorder: records the game window into an AVI file, one frame per engine tick, with
// the sound the audio device captures meanwhile as its sound track. A subsystem of the
// game and editor kinds: the engine creates it after the movie player, ticks it after the
// client or the editor has drawn the frame, and shuts it down (which closes a recording
// still running) before the audio and render devices. The frames come from the render
// device's window read, made just before the window's swap (WindowSwap.h: the back
// buffer is undefined after it): the first swap after the recording starts and after
// each tick gives the frame. The file comes from the AVI writer (AVIWriter.h), Motion
// JPEG by default. The captured WAV file is added as the sound stream when recording stops and
// stays beside the AVI. File names stay inside `moviesdir`. Main thread only.
#pragma once

#include "common/File.h"
#include "common/Subsystem.h"
#include "media/AVIWriter.h"

#include <cstdint>

class CAVIRecorder : public CSubsystem
{
public:
    enum
    {
        CMD_AVISTARTREC = 0,
        CMD_AVISTOPREC = 1,
    };
    static constexpr int DEFAULT_FPS = 30;

    CAVIRecorder() = default;
    CAVIRecorder(const CAVIRecorder&) = delete;
    CAVIRecorder& operator=(const CAVIRecorder&) = delete;
    ~CAVIRecorder() override;

    void ExecCommand(int id, Params* params) override;
    void RegisterCommands() override;
    void UnregisterCommands() override;
    void Shutdown() override;
    void Tick(float seconds) override;

    // Starts a recording into directory (moviesdir when null) + fileName. False when
    // nothing records (a refused name, a recording already running, a file that cannot be
    // created) and also when the sound capture could not start, while the recording
    // itself goes on without sound.
    bool StartRecording(const char* directory, const char* fileName, int fps, int width, int height,
                        bool showOptions);
    void StopRecording();
    // Reads the window's back buffer now and adds it as the next frame.
    void CaptureFrame();

    bool IsRecording() const { return recording; }
    const char* GetWavPath() const { return wavPath; }
    // A recording file's name may name sub-folders but must stay inside its folder.
    static bool IsNameInsideFolder(const char* name);

private:
    void CmdStartRec(Params* params);
    void FreeRecording();
    static void BeforeSwap();

    bool recording = false;
    AVIWriter* writer = nullptr;
    int width = 640;
    int height = 480;
    char wavPath[File::PATH_SIZE] = {};
    bool capturing = false;
    AVIBitmapInfo videoFormat;
    uint8_t* frameBuffer = nullptr;
    float lastFrameTime = -1.0f;
    bool frameDue = false; // the next swap's frame is recorded
};

extern CAVIRecorder* g_AVIRecorder;
