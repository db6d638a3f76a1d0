// Every kind the renderable world makes through an installed family that the world
// library holds (fogs, skies and fluids; the particle systems' family comes from the fx
// library, InstallParticleSystemFamily, and the FX systems', InstallFXSystemFamily),
// installed at once. The engine installs them at its start, and so do the test programs that load
// and save maps (maptool, worldshot), so that what they read, draw and write is what the engine
// does. Installing again changes nothing; removing leaves every family empty, so their lumps are
// passed over and written empty.
#pragma once

void InstallRenderableFamilies();
void RemoveRenderableFamilies();
