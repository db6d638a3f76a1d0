// The Client package's entity functions: client entities of the game client's world
// (made, destroyed, placed, moved, enabled, paused), their timed events and the player
// camera. Each needs g_Client and its world; without them, or with an empty slot, it
// answers false or 0 or does nothing.
#pragma once

class vector3;

int lCL_EntCreate(int index, const char* className);
void lCL_EntDestroy(int index);
bool lCL_EntInsertIntoWorld(int index);
bool lCL_EntSetPos(int index, const vector3* position);
bool lCL_EntSetPosXYZ(int index, float x, float y, float z);
bool lCL_EntSetRot(int index, const vector3* degrees);
bool lCL_EntSetRotXYZ(int index, float x, float y, float z);
bool lCL_EntSetLinearVel(int index, const vector3* velocity);
bool lCL_EntSetLinearVelXYZ(int index, float x, float y, float z);
bool lCL_EntSetAngularVel(int index, const vector3* velocity);
bool lCL_EntSetAngularVelXYZ(int index, float x, float y, float z);
void lCL_EntEnable(int index, bool on);
void lCL_EntPause(int index, bool on);
int lCL_EntGetObjectId(int index);
bool lCL_EntScheduleEvent(int index, int eventId, float delay);
void lCL_EntCancelEvent(int index, int eventId);

void lCL_CamSetPos(const vector3* position);
void lCL_CamSetRot(const vector3* degrees);
// Normalises the script's vector in place.
void lCL_CamSetDir(vector3* direction);
void lCL_CamRestoreToDefault();
