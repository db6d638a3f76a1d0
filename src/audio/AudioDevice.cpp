#include "audio/AudioDevice.h"

CAudioDevice* g_AudioDevice = nullptr;
