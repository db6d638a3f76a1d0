#include "common/Profiler.h"

CProfiler* g_Profiler = nullptr;
