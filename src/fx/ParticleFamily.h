// The particle-system family of the renderable world and the factory of its pool: what
// CWorldRenderable makes for the particle-system lump and how it readies a system (a
// positive particle count, then the material; a failure discards it). Whoever starts a
// renderable world installs it once before (beside the fog, sky and fluid families);
// installing again changes nothing.
#pragma once

class CWorldObjectsPoolMgr;

void InstallParticleSystemFamily();
// The factory of the pool's particle systems.
void InstallParticleSystemPool(CWorldObjectsPoolMgr* pools);
