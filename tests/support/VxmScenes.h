// Ready-made scenes for the VXM tests, the fuzz seeds and the benchmark: records with
// every field set to a distinct value, one for each branch of the format's flags.
#pragma once

#include "VxmWriter.h"

namespace vxmw
{
Header MakeHeader(Seq& seq, const char* stem);
// A mesh with the flags b2, b3, b6 and F; the native mesh has `vertices` vertices and
// every array the flags call for, and the consolidated block (with F & 0x10000) has
// two triangle groups and two material groups over `vertices` corners.
Mesh MakeMesh(Seq& seq, uint8_t b2, uint8_t b3, uint8_t b6, uint32_t flags, uint32_t vertices = 4,
              uint32_t presence = 1);
Light MakeLight(Seq& seq, uint32_t kind);
Helper MakeHelper(Seq& seq, uint32_t kind, bool withMembers);
Shape MakeShape(Seq& seq, int splines);
SpaceWarp MakeSpaceWarp(Seq& seq, uint32_t kind);
Camera MakeCamera(Seq& seq);
Texture MakeTexture(Seq& seq, uint32_t id);
Material MakeMaterial(Seq& seq, uint32_t id, int32_t baseTexture, int32_t normalTexture);
// Samples (storage 1) of a value type, n of them (a x n for value type 7).
Controller MakeSampled(Seq& seq, uint32_t valueType, uint32_t n, uint32_t a = 2);
// Keys (storage 2) of a name and key kind, n of them.
Controller MakeKeyed(Seq& seq, const std::string& name, uint32_t kind, uint32_t n);
Motion MakeMotion(Seq& seq, int entries);

// One scene holding a record of every branch: the mesh flags, the light and helper
// kinds, the space warp kinds, sampled and keyed controllers, and a motion.
Scene FullScene(uint32_t seed = 1);
// A scene of about `bytes` bytes, mostly consolidated mesh data, for the benchmark.
Scene LargeScene(size_t bytes);
} // namespace vxmw
