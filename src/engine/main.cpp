// The program's entry: create the engine, start it, run it, shut it down.
#include "engine/Engine.h"

#include "platform/Random.h"
#include "platform/System.h"

#include <ctime>
#include <new>

int main(int argc, char** argv)
{
    // The low-fragmentation heap is a Windows heap setting; there is nothing to ask for.
    CEngine::s_lowFragmentationHeap = false;
    platform::InstallProcessHandlers();

    CEngine* engine = new (std::nothrow) CEngine;
    if (!engine)
        return -1;
    // The noise tables are filled from these numbers during start-up.
    EngineSeedRandom(static_cast<uint32_t>(std::time(nullptr)));

    if (engine->Init(argc, argv))
    {
        engine->Run();
        engine->Shutdown();
        delete engine;
        return 0;
    }
    engine->Shutdown();
    if (engine->NoRenderer())
        platform::MessageBox("No compatible renderer", "No compatible video card found.");
    if (engine->NoAudio())
        platform::MessageBox("No audio device", "No audio device found.");
    delete engine;
    return -1;
}
