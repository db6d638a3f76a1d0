// The Client package's bone, transform-controller and model-animation functions
// (ClientAnimPackage.cpp). Each names an entity by index and an attachment by name and
// finds both again on every call (bindings/ClientLookups.h); a missing entity,
// attachment, kind or controller gives the function's failure value.
#pragma once

class quaternion;
class vector3;

// Bones and controllers.
bool lCL_EntAttachToBone(int index, const char* name, const char* model, const char* bone);
bool lCL_EntDetachFromBone(int index, const char* name);
bool lCL_EntAttachIpolTransController(int index, const char* name);
bool lCL_EntDetachIpolTransController(int index, const char* name);
// The file is objectsdir + the name without its extension + ".path"; the name may name a
// sub-folder but never leave the folder.
bool lCL_EntAttachPathTransController(int index, const char* name, const char* file);
bool lCL_EntDetachPathTransController(int index, const char* name);

// The interpolation-curve controller of slot 0: setters false, int getters -1 and float
// getters 0.0 without one.
bool lCL_EntIpolSetPosRepType(int index, const char* name, int type);
int lCL_EntIpolGetPosRepType(int index, const char* name);
bool lCL_EntIpolSetRotRepType(int index, const char* name, int type);
int lCL_EntIpolGetRotRepType(int index, const char* name);
bool lCL_EntIpolSetPosIpolType(int index, const char* name, int type);
int lCL_EntIpolGetPosIpolType(int index, const char* name);
bool lCL_EntIpolSetRotIpolType(int index, const char* name, int type);
int lCL_EntIpolGetRotIpolType(int index, const char* name);
bool lCL_EntIpolSetPosTimeScale(int index, const char* name, float scale);
float lCL_EntIpolGetPosTimeScale(int index, const char* name);
bool lCL_EntIpolSetRotTimeScale(int index, const char* name, float scale);
float lCL_EntIpolGetRotTimeScale(int index, const char* name);
bool lCL_EntIpolSetPosTimeOffset(int index, const char* name, float offset);
float lCL_EntIpolGetPosTimeOffset(int index, const char* name);
bool lCL_EntIpolSetRotTimeOffset(int index, const char* name, float offset);
float lCL_EntIpolGetRotTimeOffset(int index, const char* name);
bool lCL_EntIpolAddPosKey(int index, const char* name, float time, float x, float y, float z);
bool lCL_EntIpolAddRotKey(int index, const char* name, float time, float x, float y, float z);
bool lCL_EntIpolAddRotKeyQuat(int index, const char* name, float time, float x, float y, float z,
                              float w);
bool lCL_EntIpolPreTranslateRot(int index, const char* name, float x, float y, float z);

// The path controller of slot 1: setters false, getters -1 or -1.0 without one or
// without its path.
bool lCL_EntPathSetRepType(int index, const char* name, int type);
int lCL_EntPathGetRepType(int index, const char* name);
bool lCL_EntPathSetPosIpolType(int index, const char* name, int type);
int lCL_EntPathGetPosIpolType(int index, const char* name);
bool lCL_EntPathSetRotIpolType(int index, const char* name, int type);
int lCL_EntPathGetRotIpolType(int index, const char* name);
bool lCL_EntPathSetTimeScale(int index, const char* name, float scale);
float lCL_EntPathGetTimeScale(int index, const char* name);
bool lCL_EntPathSetTimeOffset(int index, const char* name, float offset);
float lCL_EntPathGetTimeOffset(int index, const char* name);
bool lCL_EntPathSetPos(int index, const char* name, float x, float y, float z);
bool lCL_EntPathGetPos(int index, const char* name, vector3* out);
// Degrees.
bool lCL_EntPathSetRot(int index, const char* name, float x, float y, float z);
bool lCL_EntPathSetRotQuat(int index, const char* name, float x, float y, float z, float w);
// Degrees wrapped to [0, 360): pitch, yaw, roll.
bool lCL_EntPathGetRot(int index, const char* name, vector3* out);
bool lCL_EntPathGetRotQuat(int index, const char* name, quaternion* out);

// Skeletal model animation, by animation name or (the *Id forms) by id. A keyframe or
// static model is no skeletal model: the failure value.
int lCL_EntModelAnimGetId(int index, const char* name, const char* anim);
bool lCL_EntModelAnimNewCycle(int index, const char* name, const char* anim, float weight,
                              float delay);
bool lCL_EntModelAnimNewCycleId(int index, const char* name, int id, float weight, float delay);
bool lCL_EntModelAnimClearCycle(int index, const char* name, const char* anim, float delay);
bool lCL_EntModelAnimClearCycleId(int index, const char* name, int id, float delay);
bool lCL_EntModelAnimBlendCycle(int index, const char* name, const char* anim, float weight,
                                float delay);
bool lCL_EntModelAnimBlendCycleId(int index, const char* name, int id, float weight, float delay);
bool lCL_EntModelAnimAction(int index, const char* name, const char* anim, float weight,
                            float delayIn, float delayOut, bool autoLock);
bool lCL_EntModelAnimActionId(int index, const char* name, int id, float weight, float delayIn,
                              float delayOut, bool autoLock);
bool lCL_EntModelAnimActionBone(int index, const char* name, const char* anim, float weight,
                                float delayIn, float delayOut, bool autoLock, const char* bone,
                                const quaternion* rotation);
bool lCL_EntModelAnimActionClear(int index, const char* name, const char* anim, float delay);
bool lCL_EntModelAnimActionRemove(int index, const char* name, const char* anim);
bool lCL_EntModelAnimActionRestart(int index, const char* name, const char* anim, float delay);
bool lCL_EntModelAnimActionInClear(int index, const char* name, const char* anim);
float lCL_EntModelAnimGetCurDuration(int index, const char* name);
float lCL_EntModelAnimGetCurTime(int index, const char* name);
float lCL_EntModelAnimGetDuration(int index, const char* name, const char* anim);
float lCL_EntModelAnimGetDurationId(int index, const char* name, int id);
bool lCL_EntModelAnimScaleSpeed(int index, const char* name, const char* anim, float factor);
bool lCL_EntModelAnimScaleSpeedId(int index, const char* name, int id, float factor);
bool lCL_EntModelAnimActionIsPlaying(int index, const char* name, const char* anim);
bool lCL_EntModelAnimActionIsPlayingId(int index, const char* name, int id);
bool lCL_EntModelAnimCycleIsPlaying(int index, const char* name, const char* anim);
bool lCL_EntModelAnimCycleIsPlayingId(int index, const char* name, int id);
// Skeletal, keyframe and static models.
void lCL_EntModelEnableShadows(int index, const char* name, bool on);
