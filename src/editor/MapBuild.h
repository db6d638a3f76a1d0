// The map build: a VXM scene of 3dfilesdir turned into the open map. Scene groups named
// "sector <name>" become sectors, mesh nodes static meshes (material, textures and
// tangent space) or path blockers, shapes named "portal <A> <B>" portals between two
// sectors, and scene lights lights; objects of the map with the same names are replaced
// or kept as the "ed_mapbuild_" variables say, keeping their edited properties on asking.
// The steps are CEditor::MapBuild, CWorldEditor::BuildWorld and the Make...FromVXM
// members (MapBuild.cpp); this header holds what the rest of the program calls.
//
// Fields of the scene the build reads: a node's name (split at blanks for the words
// "sector", "portal", "mirror" and "espionage"); its parent, named by the header's second
// name (none when it is empty); a mesh's user-property text, the header's object text
// (searched for "path_blocker"); and a mesh's shadow flag, its first mesh flag (b1).
//
// Main thread only, inside the editor kind.
#pragma once

// The script function's work (scene name -> boolean): the editor's MapBuild; false
// without an editor, without an open map and for a null name.
bool EdMapBuild(const char* sceneName);
