#include "media/AVIRecorder.h"

CAVIRecorder* g_AVIRecorder = nullptr;
