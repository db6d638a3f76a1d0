/*
 * Passes script calls on to the client's presentation object, its menu world and the render
 * device. Each function tests the globals it needs on every call and keeps nothing between calls,
 * so scripts may call them before the presentation exists or after it is gone.
 */
#include "bindings/ClientFramePackage.h"

#include "bindings/ObjectTypes.h"
#include "client/ClientPresentation.h"
#include "common/Ipol.h"
#include "gfx/RenderDevice.h"
#include "world/WorldObject.h"
#include "world/WorldRenderable.h"

void lCL_WorldMeshSetEnabled(int objectId, bool on)
{
    CWorldRenderable* world = g_ClientPresentation ? g_ClientPresentation->GetGameWorld() : nullptr;
    CWorldObject* object = world ? world->GetObjectById(objectId) : nullptr;
    // An id names any kind of world object, so the type is compared first; the id of a light, for
    // example, is ignored.
    if (object && object->type == WorldObj_StaticMesh)
        object->SetEnabled(on);
}

bool lCL_MenuBackWorldLoad(const char* mapName)
{
    return g_ClientPresentation && g_ClientPresentation->menuWorld.Load(mapName);
}

void lCL_MenuBackWorldDestroy()
{
    if (g_ClientPresentation)
        g_ClientPresentation->menuWorld.Destroy();
}

// Only sets the flag; loading and destroying the menu world are separate calls.
void lCL_MenuBackWorldRender(bool on)
{
    if (g_ClientPresentation)
        g_ClientPresentation->menuWorld.render = on;
}

void lCL_MenuBackWorldCameraSetPos(float x, float y, float z)
{
    if (g_ClientPresentation)
        g_ClientPresentation->menuWorld.CameraSetPos(x, y, z);
}

void lCL_MenuBackWorldCameraSetRot(float x, float y, float z)
{
    if (g_ClientPresentation)
        g_ClientPresentation->menuWorld.CameraSetRot(x, y, z);
}

void lCL_MenuBackWorldCameraSetDir(float x, float y, float z)
{
    if (g_ClientPresentation)
        g_ClientPresentation->menuWorld.CameraSetDir(x, y, z);
}

bool lCL_MenuBackWorldCameraFollowPath(const char* pathName)
{
    return g_ClientPresentation && g_ClientPresentation->menuWorld.CameraFollowPath(pathName);
}

void lCL_MenuBackWorldSetPathTimeScale(const char* pathName, float scale)
{
    if (g_ClientPresentation)
        g_ClientPresentation->menuWorld.SetPathTimeScale(pathName, scale);
}

void lCL_ShakeCamera(float duration, float interval, float magnitude)
{
    if (g_ClientPresentation)
        g_ClientPresentation->ShakeCamera(duration, interval, magnitude);
}

// Needs the render device as well as the presentation, although only the device is used.
void lCL_AmbientColorIpolEnable(bool on)
{
    if (g_ClientPresentation && g_RenderDevice)
        g_RenderDevice->EnableAmbientColorIpol(on);
}

// The curve pointer is handed to the device as it came, null included. Enabling is a separate
// call.
void lCL_AmbientColorIpolSet(CIpol* curve)
{
    if (g_ClientPresentation && g_RenderDevice)
        g_RenderDevice->SetAmbientColorIpol(curve);
}
