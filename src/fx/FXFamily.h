// The FX-system family of the renderable world and the factory of its pool: what
// CWorldRenderable makes for the FX lump, how the stage objects follow their system into,
// through and out of the sectors, and the material calls an entity's attachment passes to
// an FX system it holds. Whoever starts a renderable world installs it once before
// (beside the particle family); installing again changes nothing.
#pragma once

class CWorldObjectsPoolMgr;

void InstallFXSystemFamily();
// The factory of the pool's FX systems.
void InstallFXSystemPool(CWorldObjectsPoolMgr* pools);
