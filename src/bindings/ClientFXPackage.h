// The Client package's particle systems, FX systems and lights on entities: attaching
// particle and FX systems from object files, and driving attached lights, particle systems
// and FX systems by entity index and attachment name (client, else editor). Each call finds
// the entity and the attachment of its kind anew; when there is none it answers false, 0.0
// for the range, -1.0 for the play length and 0 for an attach.
#pragma once

class color4;
class vector3;

// A ".psys" / ".fx" object file of objectsdir (the script's extension is replaced; a
// sub-folder is fine, a name leaving the folder fails as a missing file does). The new
// object's world id, or 0.
int lCL_EntAttachPSys(int index, const char* name, const char* file);
int lCL_EntAttachFXSys(int index, const char* name, const char* file);

bool lCL_EntLightSetDiffColor(int index, const char* name, const color4* color);
bool lCL_EntLightSetDiffColorRGB(int index, const char* name, float r, float g, float b);
bool lCL_EntLightGetDiffColor(int index, const char* name, color4* color);
bool lCL_EntLightGetDiffColorRGB(int index, const char* name, float& r, float& g, float& b);
bool lCL_EntLightSetSpecColor(int index, const char* name, const color4* color);
bool lCL_EntLightSetSpecColorRGB(int index, const char* name, float r, float g, float b);
bool lCL_EntLightGetSpecColor(int index, const char* name, color4* color);
bool lCL_EntLightGetSpecColorRGB(int index, const char* name, float& r, float& g, float& b);
bool lCL_EntLightSetRange(int index, const char* name, float range);
float lCL_EntLightGetRange(int index, const char* name);
bool lCL_EntLightSetCastShadows(int index, const char* name, bool on);
bool lCL_EntLightGetCastShadows(int index, const char* name);
bool lCL_EntLightSetLocal(int index, const char* name, bool on);
bool lCL_EntLightIsLocal(int index, const char* name);

bool lCL_EntPSysReset(int index, const char* name);
bool lCL_EntPSysPause(int index, const char* name);
bool lCL_EntPSysUnPause(int index, const char* name);
bool lCL_EntPSysIsPaused(int index, const char* name);
bool lCL_EntPSysPauseEmitters(int index, const char* name);
bool lCL_EntPSysUnPauseEmitters(int index, const char* name);
bool lCL_EntPSysAreEmittersPaused(int index, const char* name);
// False unless the system has a line emitter of that name.
bool lCL_EntPSysLineEmitterSetStartPosXYZ(int index, const char* name, const char* emitter, float x,
                                          float y, float z);
bool lCL_EntPSysLineEmitterSetStartPos(int index, const char* name, const char* emitter,
                                       const vector3* position);
bool lCL_EntPSysLineEmitterSetEndPosXYZ(int index, const char* name, const char* emitter, float x,
                                        float y, float z);
bool lCL_EntPSysLineEmitterSetEndPos(int index, const char* name, const char* emitter,
                                     const vector3* position);

bool lCL_EntFXSysPlay(int index, const char* name);
bool lCL_EntFXSysStop(int index, const char* name, bool immediately);
bool lCL_EntFXSysIsPlaying(int index, const char* name);
float lCL_EntFXSysGetPlayLength(int index, const char* name);

// The client world's particle system of that world id (client only).
void lCL_PSysSetMinUpdateFPS(int objectId, float rate);
