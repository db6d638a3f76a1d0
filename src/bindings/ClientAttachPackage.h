// The Client package's attachments: world objects attached to an entity under a name
// (models, billboards, audio objects, lights, cameras, existing objects, and the
// entity's named sounds), and the functions that reach any attachment by entity index
// and name (the script map handler's lookups, ClientLookups.h). Loading ones run
// in the entity's load context with the clock paused; each answers 0 or false on every
// failure and leaves no attachment of that name behind.
#pragma once

#include <cstdint>

class quaternion;
class vector3;

// The character flag every model attach gives its model.
extern uint8_t g_PlayerResourcesFlag;
// Consumed by the next static model attach.
extern uint8_t g_ForceCPUShadowVolumeFlag;

unsigned int lCL_EntAttachSkeletalModel(int index, const char* file, const char* name);
unsigned int lCL_EntAttachStaticModel(int index, const char* file, const char* name);
unsigned int lCL_EntAttachBillboard(int index, const char* file, const char* name);
unsigned int lCL_EntAttachAudioObject(int index, const char* file, const char* name);
unsigned int lCL_EntAttachSound(int index, const char* file, const char* name);
unsigned int lCL_EntAttachLight(int index, const char* name);
unsigned int lCL_EntAttachCamera(int index, const char* name);
bool lCL_EntAttachObject(int index, int objectId, const char* name);

void lCL_EntDetachObject(int index, const char* name);
bool lCL_EntIsAttached(int index, const char* name);
int lCL_EntGetAttObjectId(int index, const char* name);
int lCL_EntGetAttSoundId(int index, const char* name);
void lCL_EntAttObjEnable(int index, const char* name);
void lCL_EntAttObjDisable(int index, const char* name);
bool lCL_EntAttObjIsEnabled(int index, const char* name);
void lCL_EntAttObjPause(int index, const char* name, bool on);
bool lCL_EntAttObjSetCullByDistance(int index, const char* name, bool on);
bool lCL_EntAttObjSetCullDistance(int index, const char* name, float distance);
bool lCL_EntAttObjSetCullInFogOfWar(int index, const char* name, bool on);
bool lCL_EntAttObjSetMatFinalRenderTechnique(int index, const char* name, const char* technique);
void lCL_EntAttObjSetMatTransIpolTime(int index, const char* name, float time);
void lCL_EntAttObjSetMatTransIpolPaused(int index, const char* name, bool paused);
void lCL_EntAttObjSetMatTransIpolValue(int index, const char* name, float value);
void lCL_EntAttObjSetMatTransIpolEnabled(int index, const char* name, bool enabled);
void lCL_EntAttObjSetMatFinalRenderOnly(int index, const char* name, bool only);
void lCL_EntAttObjSetMatShaderConstIpolTime(int index, const char* name, const char* constant,
                                            float time);

bool lCL_EntAttCameraActivate(int index, const char* name);
bool lCL_EntAttCameraSetPathToFollow(int index, const char* name, const char* path);
bool lCL_EntAttCameraSetPathToFollowById(int index, const char* name, int pathId);
bool lCL_EntAttCameraStartToFollowPath(int index, const char* name);
void lCL_EntAttCameraStopToFollowPath(int index, const char* name);
bool lCL_EntAttCameraIsFollowingPath(int index, const char* name);
void lCL_EntAttCameraSetFollowPathTimeScale(int index, const char* name, float scale);

void lCL_EntSetAttObjCleanup(int index, const char* name, bool on);
void lCL_EntSetAttObjTrackEnable(int index, const char* name, bool on);
void lCL_EntSetAttObjTrackDisable(int index, const char* name, bool on);
void lCL_EntSetAttObjPos(int index, const char* name, const vector3* offset);
void lCL_EntSetAttObjPosXYZ(int index, const char* name, float x, float y, float z);
bool lCL_EntGetAttObjPos(int index, const char* name, vector3* out);
void lCL_EntSetAttObjRotVec(int index, const char* name, const vector3* degrees);
void lCL_EntSetAttObjRotQuat(int index, const char* name, const quaternion* rotation);
void lCL_EntSetAttObjRot(int index, const char* name, float x, float y, float z);
bool lCL_EntGetAttObjRotVec(int index, const char* name, vector3* out);
bool lCL_EntGetAttObjRotQuat(int index, const char* name, quaternion* out);
void lCL_EntSetAttObjRelPos(int index, const char* name, const vector3* position);
void lCL_EntSetAttObjRelPosXYZ(int index, const char* name, float x, float y, float z);
bool lCL_EntGetAttObjRelPos(int index, const char* name, vector3* out);
void lCL_EntSetAttObjRelRotVec(int index, const char* name, const vector3* degrees);
void lCL_EntSetAttObjRelRotQuat(int index, const char* name, const quaternion* rotation);
void lCL_EntSetAttObjRelRot(int index, const char* name, float x, float y, float z);
bool lCL_EntGetAttObjRelRotVec(int index, const char* name, vector3* out);
bool lCL_EntGetAttObjRelRotQuat(int index, const char* name, quaternion* out);

void lCL_EntSetPlayerResourcesFlag(bool on);
void lCL_SetForceCPUShadowVolumeFlag();
