/*
 * Loads a map into a separate client world and steers that world's camera for scripts. Load drops
 * the previous world, checks the name, opens and reads the file, then creates the camera; a failed
 * step destroys what was built. The camera methods work on the pair of pointers that Load sets and
 * Destroy clears.
 */
#include "client/MenuBackWorld.h"

#include "common/Archive.h"
#include "common/Camera.h"
#include "common/EngineTimer.h"
#include "common/FileManager.h"
#include "common/Messages.h"
#include "common/VarSystem.h"
#include "world/CameraObject.h"
#include "world/MapHandler.h"
#include "world/Path.h"
#include "world/WorldRenderable.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
CWorldRenderable* MakeClientWorld()
{
    auto* world = new CWorldRenderable;
    world->kind = WORLD_CLIENT;
    return world;
}

CMenuBackWorld::WorldFactory s_factory = MakeClientWorld;

void Report(const char* text)
{
    // The text goes through "%s" so that a percent sign in it isn't taken as a format.
    LogPrintf("%s", text);
    ConsolePrintf("%s", text);
}

// Inside mapsdir: not empty, no leading separator, no drive, no ".." component.
bool StaysInsideFolder(const char* name)
{
    if (!name || !name[0] || name[0] == '\\' || name[0] == '/')
        return false;
    if (std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
        return false;
    const char* p = name;
    while (*p)
    {
        const char* end = p;
        while (*end && *end != '\\' && *end != '/')
            ++end;
        // Only a component that is exactly two dots is refused: "a/../b" fails, while "a..b/c"
        // passes.
        if (end - p == 2 && p[0] == '.' && p[1] == '.')
            return false;
        p = *end ? end + 1 : end;
    }
    return true;
}

// mapsdir, the name without the extension of its last component, ".map"; false when
// the name may not be used or the result does not fit the field.
bool MapPath(const char* name, std::string& path)
{
    if (!StaysInsideFolder(name))
        return false;
    std::string stem = name;
    const size_t slash = stem.find_last_of("\\/");
    const size_t dot = stem.find_last_of('.');
    // A dot counts as an extension only after the last separator: "sub.dir/castle.map" becomes
    // "sub.dir/castle", and "sub.dir/castle" stays whole.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        stem.erase(dot);
    const char* dir = g_FileManager && g_FileManager->mapsdir && g_FileManager->mapsdir->value
                          ? g_FileManager->mapsdir->value
                          : "";
    // No separator is put between the two, so mapsdir has to end with its own.
    path = std::string(dir) + stem + ".map";
    return path.size() <= size_t(CMenuBackWorld::PATH_FIELD);
}

int MaxNodeObjects(const CMapHandler* owner)
{
    if (owner)
        return owner->GetMaxNodeObjects();
    const CVar* var = g_VarSystem ? g_VarSystem->FindVar("map_maxnodeobjs") : nullptr;
    // 50 stands in for a missing variable or value; text that isn't a number gives 0 from atoi.
    return var && var->value ? std::atoi(var->value) : 50;
}

// Holds the engine clock for the load and lets it go on every path.
} // namespace

void CMenuBackWorld::SetWorldFactory(WorldFactory factory)
{
    s_factory = factory ? factory : MakeClientWorld;
}

// The camera belongs to the world, so its pointer is cleared along with it and never deleted here.
// It may be called with no world, as Load and the destructor do.
void CMenuBackWorld::Destroy()
{
    if (world)
    {
        world->Clear();
        delete world;
    }
    world = nullptr;
    camera = nullptr;
}

bool CMenuBackWorld::Load(const char* mapName)
{
    Destroy();
    world = s_factory();
    if (!world)
        return false;
    // Scoped to the rest of the function, so the early returns below end the pause as well.
    EngineTimerPause pause;
    // The pools are lent before Init and LoadLumps run; without an owner the world keeps the pool
    // manager it was made with.
    if (owner)
        world->poolManager = &owner->GetObjectPools();

    const char* failure = nullptr;
    std::string path;
    Archive archive;
    unsigned char header[CMapHandler::HEADER_SIZE];
    // The steps form a chain: the first that fails picks the message and the later ones don't run.
    // Reading the header also leaves the archive just past it when LoadLumps gets it.
    if (!MapPath(mapName, path) || !archive.Open(path.c_str(), true, true))
        failure = "Couldn't open map for reading\n";
    else if (!archive.SerializeBytes(header, CMapHandler::HEADER_SIZE))
        failure = "Failed to load map header\n";
    else if (!world->Init())
        failure = "Failed to initialize the world\n";
    else if (!world->LoadLumps(&archive, false))
        failure = "Failed to load world data\n";
    if (failure)
    {
        Report(failure);
        Destroy();
        return false;
    }
    archive.Close();
    world->BalanceSectors(MaxNodeObjects(owner));
    camera = world->CreateCamera(CAMERA_NAME);
    if (!camera)
    {
        OutputPrintfCategory(OUT_BOTH, MSG_CLIENT, "Couldn't create default camera.\n");
        Destroy();
        return false;
    }
    // Both pointers are set, so the world starts out looking through this camera.
    world->defaultCamera = world->activeCamera = camera;
    world->UpdateShadowMaps();
    return true;
}

void CMenuBackWorld::CameraSetPos(float x, float y, float z)
{
    if (world && camera)
        camera->SetPositionXYZ(x, y, z);
}

void CMenuBackWorld::CameraSetRot(float x, float y, float z)
{
    if (!world || !camera)
        return;
    // Pi / 180, so 90 degrees becomes about 1.5708. The three turns don't commute; changing their
    // order changes where a script's angles point.
    const float toRadians = 0.017453292f;
    vector3 direction(0.0f, 0.0f, 1.0f);
    direction.rotateX(x * toRadians);
    direction.rotateY(y * toRadians);
    direction.rotateZ(z * toRadians);
    direction.normalize();
    camera->SetDirection(direction);
}

void CMenuBackWorld::CameraSetDir(float x, float y, float z)
{
    if (!world || !camera)
        return;
    vector3 direction(x, y, z);
    direction.normalize();
    camera->SetDirection(direction);
}

bool CMenuBackWorld::CameraFollowPath(const char* pathName)
{
    if (!world)
        return false;
    if (!pathName)
    {
        // Only the object's hold on the camera is dropped. The object stays in the world and is
        // found again by the next call with a path.
        if (CCameraObject* object = world->FindCameraObject(CAMERA_NAME))
            object->camera = nullptr;
        return true;
    }
    // The path is looked up before the camera object is made, so an unknown name creates nothing.
    CPath* path = world->FindPath(pathName);
    if (!path)
        return false;
    CCameraObject* object = world->FindCameraObject(CAMERA_NAME);
    if (!object)
        object = world->CreateCameraObject(CAMERA_NAME, true);
    if (!object)
        return false;
    object->path = path;
    object->camera = camera;
    // Path and camera must both be in place before the flight starts.
    object->FollowPath(true);
    return true;
}

void CMenuBackWorld::SetPathTimeScale(const char* pathName, float scale)
{
    if (!world)
        return;
    if (CPath* path = world->FindPath(pathName))
        path->SetTimeScale(scale);
}
