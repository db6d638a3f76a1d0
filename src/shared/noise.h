// Classic 3D gradient noise on a lattice of 256 cells, with a variant that tiles over
// a box and a turbulence sum of the tiling variant (the 3D noise textures use it).
//
// The tables are filled once by InitPerlinNoise from the engine's random generator:
// the program seeds it from the clock first, so the noise differs between runs, and a
// run seeded with a fixed value is reproducible. Before InitPerlinNoise every noise
// value is 0. Main thread only.
#pragma once

// Fills the permutation and gradient tables, drawing from EngineRandom().
void InitPerlinNoise();

// Noise at a point; 0 at every lattice point, period 256 on each axis.
float PerlinNoise3(float x, float y, float z);

// Noise that repeats with period w in x, h in y and d in z over 0..w, 0..h, 0..d.
// A zero period (w·h·d = 0) gives plain PerlinNoise3.
float TileablePerlinNoise3(float x, float y, float z, float w, float h, float d);

// Sum over the frequencies f, f/2, f/4, ... while at least 1 (the first term always)
// of TileablePerlinNoise3 at F times every argument, divided by F. A frequency of 0
// gives 0.
float TileableTurbulence3(float x, float y, float z, float w, float h, float d, float f);
