// The fog and sky families of the renderable world: what CWorldRenderable makes for the
// kind numbers of the fog lump (0 layered fog, 1 fog of war, 2 sphere, 3 cube) and the
// sky lump (0 box, 1 sphere, 2 patch, 3 mesh), how it readies them (their material loads;
// a failure discards the object) and how it passes the fog-of-war settings to and from the
// fog named "FogOfWar" (start and end are its low and high ranges). Whoever starts a
// renderable world installs them once before (the engine at its start, test programs
// themselves); installing again changes nothing.
#pragma once

void InstallFogSkyFamilies();
