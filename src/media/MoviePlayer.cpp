#include "media/MoviePlayer.h"

CDirectShowDevice* g_MoviePlayer = nullptr;
