// The renderer's resource kinds for the resource manager: the factories of textures (2D
// files, cube maps, empty textures, lookup maps, 3D volumes), of frame-animated textures,
// of fonts and of light maps (LightMap.h), the state cache's texture hooks, and the game
// console's canvas (its own file, ConsoleCanvas.h).
// RegisterTextureResources installs all of them once a render device exists (its Init),
// and UnregisterTextureResources removes them before it goes (its Shutdown).
#pragma once

class CResourceManager;

void RegisterTextureResources(CResourceManager* manager);
void UnregisterTextureResources(CResourceManager* manager);
