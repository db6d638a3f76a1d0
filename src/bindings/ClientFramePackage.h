// The Client package's rows of the client's frame: the menu background world, the
// camera shake, switching static meshes of the game world on and off, and the render
// device's ambient colour curve. Each acts on the client's presentation side
// (g_ClientPresentation) and does nothing (false where there is a result) while the
// client has none.
#pragma once

class CIpol;

void lCL_WorldMeshSetEnabled(int objectId, bool on);
bool lCL_MenuBackWorldLoad(const char* mapName);
void lCL_MenuBackWorldDestroy();
void lCL_MenuBackWorldRender(bool on);
void lCL_MenuBackWorldCameraSetPos(float x, float y, float z);
void lCL_MenuBackWorldCameraSetRot(float x, float y, float z);
void lCL_MenuBackWorldCameraSetDir(float x, float y, float z);
bool lCL_MenuBackWorldCameraFollowPath(const char* pathName);
void lCL_MenuBackWorldSetPathTimeScale(const char* pathName, float scale);
void lCL_ShakeCamera(float duration, float interval, float magnitude);
void lCL_AmbientColorIpolEnable(bool on);
void lCL_AmbientColorIpolSet(CIpol* curve);
