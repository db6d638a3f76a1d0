/*
 * Defines the one shared timing record, with every field starting at 0.
 */
#include "common/FrameStats.h"

FrameStats g_FrameStats;
