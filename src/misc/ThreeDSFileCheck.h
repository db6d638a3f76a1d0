// Checks of .3ds files before lib3ds reads them, and lib3ds reading from the checked
// bytes. lib3ds follows every chunk length and count it reads: a chunk of length zero
// makes it read the same chunk forever, a length past its parent reads the chunks
// around it as its own, and a count or face index beyond its array writes outside it.
// A file passes when every chunk the scene's structure holds fits inside its parent,
// each array fits in its chunk and each index names an element that exists; lib3ds then
// reads through a bounded source whose reads stop at a budget, so a structure the
// checks do not model still ends, first in a child process (see TrialRead) and then,
// once that read ended well, in the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct Lib3dsFile;

namespace threedscheck
{
// Keys of one keyframe track: lib3ds inserts each one by walking those before it.
constexpr uint32_t MAX_TRACK_KEYS = 16384;
// Seconds the trial read in a child process may take.
constexpr int TRIAL_SECONDS = 10;
// Bytes lib3ds may read, as a multiple of the file's size, before its reads stop.
constexpr size_t READ_BUDGET_FACTOR = 64;

// The reasons of a file the checks pass on which lib3ds itself stops or never ends:
// each one a fault the checks do not model yet.
constexpr const char* LIBRARY_FAILS = "lib3ds fails on it";
constexpr const char* LIBRARY_HANGS = "lib3ds does not finish reading it";

// Empty when `data` is a whole .3ds scene, otherwise why it is not.
std::string Check(const uint8_t* data, size_t size);

// The checked scene as lib3ds reads it (free it with lib3ds_file_free), or null with
// the reason in `why`.
Lib3dsFile* Read(const uint8_t* data, size_t size, std::string* why);
} // namespace threedscheck
