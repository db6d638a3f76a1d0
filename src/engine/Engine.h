// CEngine: the program's root object. main creates it, calls Init, runs the main loop
// and calls Shutdown. It owns the common systems as members (commands, variables, the
// command buffer, the file manager, the log, the resource manager, input, the timer),
// creates every other subsystem on the heap as a published singleton, picks one of the
// three engine kinds ("game", "editor", "dedicated") from the variable `engine`, ticks
// it once per frame and tears everything down in a fixed, logged order.
//
// A change of `engine` while running is only recorded by the change handler; the next
// engine tick shuts the running kind down and starts the new one, so no command, key
// handler or script that set the variable has its own object deleted under it.
// One thread runs everything.
#pragma once

#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/EngineTimer.h"
#include "common/FileManager.h"
#include "common/Input.h"
#include "common/OutputDevice.h"
#include "common/ResourceManager.h"
#include "common/VarSystem.h"
#include "platform/GLWindow.h"
#include "platform/System.h"

#include <functional>

class CTexture;
union SDL_Event;

enum EngineMode
{
    ENGINE_MODE_NONE = 0,
    ENGINE_MODE_GAME = 1,
    ENGINE_MODE_EDITOR = 2,
    ENGINE_MODE_DEDICATED = 3,
};

// Network error kinds of CommError.
enum
{
    COMMERR_DROP = 1,
    COMMERR_DISCONNECT = 2,
};

class CMapHandler;
class CWorldFrameRenderer;

class CEngine : public CCmdHandler
{
public:
    static constexpr const char* WINDOW_CAPTION = "Tarnholm : Vethric Voru";
    static constexpr float MAX_TIME_STEP = 0.15f;

    CEngine();
    ~CEngine() override;

    bool Init(int argc, char** argv);
    void Run();
    void Shutdown();
    void Tick(float timeStep);

    void RequestExit(const char* message, const char* sourceFile, int line);
    void CommError(int kind, const char* sourceFile, int line, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    bool ToggleConsole();

    void SetMouseActive(bool active) { mouseActive = active; }
    bool IsMouseActive() const { return mouseActive; }
    void ShowMousePointer(bool show);
    bool IsMousePointerHidden() const;
    bool SetCursorTexture(const char* name);
    void SetCursorSize(int width, int height);
    void GetCursorSize(int* width, int* height) const;
    void UpdateScreen();

    void LoadDefaultUserVars();
    void SaveDefaultUserVars();
    // The page-file usage (the process's virtual size) in bytes, 0 when unknown.
    int64_t ReportMemoryStats(bool print);
    static void PrintMemoryStats(const platform::ProcessMemory& memory);

    bool CheckRenderer();
    void OnLanguageChanged();

    bool OnVarChanged(CVar* var, const char* newValue) override;
    void ExecCommand(int id, Params* params) override;
    void RegisterCommands() override;
    void UnregisterCommands() override;

    int GetMode() const { return mode; }
    int GetFrameCount() const { return frameCount; }
    float GetTotalTime() const { return totalTime; }
    bool IsExitRequested() const { return exitRequested; }
    bool IsActive() const { return active; }
    void SetActive(bool value) { active = value; }
    bool IsConsoleOpen() const { return consoleOpen; }
    bool NoRenderer() const { return noRenderer; }
    bool NoAudio() const { return noAudio; }
    bool HasNoEventLoop() const { return noEventLoop; }
    const char* GetProgramFolder() const { return programFolder; }

    // Whether the low-fragmentation heap request of main succeeded (never, here).
    static bool s_lowFragmentationHeap;

    // One main-loop iteration without the wait; the tests drive the loop through it.
    bool PollEvents();

    // The main window (found once the kind has started; cleared at shutdown) and the
    // events of the movie player that the event loop hands on (EngineWindow.cpp).
    bool FindMainWindow();
    void ClearMainWindow();
    bool HasMainWindow() const { return mainWindowFound; }
    const platform::NativeWindow& GetMainWindow() const { return mainWindow; }
    void HandleMovieEvent(const SDL_Event& event);

    // The command-line passes (public for the tests).
    void ExecCommandLineSets(int argc, char** argv);
    void ExecCommandLineCommands(int argc, char** argv);

private:
    friend class CEngineTest;

    bool InitGameEngine();
    bool InitEditorEngine();
    bool InitDedicatedEngine();
    bool InitGameAndEditorCommon();
    bool InitVariant(int newMode);
    void PostInitGameAndEditorCommon();
    void PostInitGameEngine();
    void PostInitEditorEngine();
    void PostInitDedicatedEngine();
    void ChooseUserProfile();
    void PreShutdown();
    void ShutdownGameEngine();
    void ShutdownEditorEngine();
    void ShutdownDedicatedEngine();
    void ShutdownGameAndEditorCommon();
    void ShutdownVariant();
    void SwitchPendingVariant();
    void GameTick(float dt);
    void EditorTick(float dt);
    void WriteSystemReport(int argc, char** argv);
    void ExecNow(const char* line);
    static bool CheckUserName(const char* name);
    void RestartScripts();
    void ReleaseCursorTexture();
    void InstallScriptHostServices();
    void InstallWorldServices();
    // The world's passes on the render device, from its Init to its shutdown.
    bool InstallFrameRenderer();
    void RemoveFrameRenderer();
    // The editor, the server and the client in that order, each that exists, with its
    // name for the statistics titles.
    void ForEachWorldOwner(const std::function<void(const char*, CMapHandler*)>& action);
    // The UI's frame and input routing while the kind has no client or editor to do it.
    InputTargetSlot UIStandInSlot() const;
    void InstallUIStandIn();
    void RemoveUIStandIn();
    void DrawUIFrame(float dt);

public:
    CEngineTimer timer;
    CCmdSystem cmdSystem;
    CVarSystem varSystem;
    CCmdBuffer cmdBuffer;
    CFileManager fileManager;
    COutputDeviceFile logDevice;
    CResourceManager resourceManager;
    CInput input;

private:
    CVar* varEngine = nullptr;
    CVar* varUser = nullptr;
    CVar* varFirstRun = nullptr;
    CVar* varDprintOn = nullptr;
    CVar* varPaused = nullptr;
    CVar* varMinMapReload = nullptr;

    // The program's path and folder, at most this many characters.
    static constexpr size_t MAX_PROGRAM_PATH = 255;
    char programFolder[MAX_PROGRAM_PATH + 1] = {};
    int mode = ENGINE_MODE_NONE;
    int frameCount = 0;
    float totalTime = 0.0f;
    float loopTimeStep = 0.0f;
    int loopLastTick = 0;
    bool active = false;
    bool exitRequested = false;
    // Set when the main loop starts; before that an SDL_QUIT event could be lost.
    bool running = false;
    bool consoleOpen = false;
    bool variantSwitch = false;
    bool noEventLoop = false;
    bool mouseActive = true;
    bool cursorDrawn = false;
    CTexture* cursorTexture = nullptr;
    CWorldFrameRenderer* frameRenderer = nullptr;
    int cursorWidth = 32;
    int cursorHeight = 32;
    bool noRenderer = false;
    bool noAudio = false;
    bool sdlStarted = false;
    bool commErrorActive = false;
    bool uiStandIn = false;
    char commErrorMessage[1024] = {};
    // The engine kind a change of `engine` asked for; applied at the next tick.
    int pendingMode = ENGINE_MODE_NONE;
    platform::NativeWindow mainWindow;
    bool mainWindowFound = false;

public:
    bool IsCursorDrawn() const { return cursorDrawn; }
    void SetCursorDrawn(bool drawn) { cursorDrawn = drawn; }
    CTexture* GetCursorTexture() const { return cursorTexture; }
};

extern CEngine* g_Engine;

// The local server's play kind, 0 when there is no server.
int GetServerPlayKind();
