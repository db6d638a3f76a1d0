// The fluid family of the renderable world: what CWorldRenderable makes for the kind
// numbers of the fluid lump (0 advanced water, 1 the second advanced water, 2 animated
// fluid, 3 drop effect) and how it readies them (their material loads; a failure
// discards the object). Whoever starts a renderable world installs it once before (as
// the fog and sky families); installing again changes nothing.
#pragma once

void InstallFluidFamily();
