// The engine's random numbers: one generator with the classic C runtime rule
// (state = state * 214013 + 2531011, result (state >> 16) & 0x7FFF), so every
// "rand() / 32767" formula of the engine stays within 0..1 whatever the C library's
// RAND_MAX. Seedable, so tests are reproducible. Main thread only.
#pragma once

#include <cstdint>

constexpr int ENGINE_RAND_MAX = 32767;

void EngineSeedRandom(uint32_t seed);
int EngineRandom(); // 0..ENGINE_RAND_MAX
