// The Audio package: the option screens' list of sound output devices, as the audio
// device enumerated them at start. Opened by the game and editor kinds.
#include "bindings/Packages.h"

#include "audio/AudioDevice.h"

using namespace binding;

int lAudio_GetDeviceNum()
{
    return g_AudioDevice ? g_AudioDevice->GetDeviceNames().GetCount() : 0;
}

// Nil outside the list (from 0 to the count less one).
const char* lAudio_GetDeviceName(int index)
{
    if (!g_AudioDevice || index < 0)
        return nullptr;
    const CStrList& names = g_AudioDevice->GetDeviceNames();
    int i = 0;
    for (CNode* n = names.GetHead(); n && n->next; n = n->next, ++i)
        if (i == index)
            return static_cast<CStrNode*>(n)->GetName();
    return nullptr;
}

static const Registration s_audioRows[] = {
    Function("lAudio_GetDeviceNum", Wrap<lAudio_GetDeviceNum>),
    Function("lAudio_GetDeviceName", Wrap<lAudio_GetDeviceName>),
};

const Package g_AudioPackage = {"Audio", nullptr, 0, s_audioRows, CountOf(s_audioRows), false};

int OpenAudioPackage(lua_State* L)
{
    return OpenPackage(L, g_AudioPackage);
}
