// The renderer's factories of the two program lists: the resource manager asks them for
// a new program of the requested kind (VPRType_... or FPRType_..., already checked by
// the manager), loads it through its Load and, before a typed release, has them make no
// program of the stage current. The render device installs them at its Init beside the
// texture factories and removes them at its Shutdown.
#pragma once

class CResourceManager;

void RegisterProgramResources(CResourceManager* manager);
void UnregisterProgramResources(CResourceManager* manager);
