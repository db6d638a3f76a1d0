// CMenuBackWorld: the small second client world that the game's menus show behind them.
// A script loads it from a map, points or flies its camera "default" and switches its
// drawing on; while it is shown the client's frame ticks and draws it in place of the
// game world. The client owns it from a load until the next load, the script's destroy
// or the client's shutdown; the world owns its camera and camera object.
//
// The map name comes from a script: it may name a sub-folder of mapsdir but never leave
// it, and the joined file name must fit the fixed field; otherwise the load fails as a
// file that does not open. Every failure leaves no menu world and the engine clock's
// pause depth as it was.
#pragma once

class CCamera;
class CMapHandler;
class CWorldRenderable;

class CMenuBackWorld
{
public:
    // The joined file name (mapsdir, the name without extension, ".map") fits this.
    static constexpr int PATH_FIELD = 255;
    static constexpr const char* CAMERA_NAME = "default";

    // Makes the client world kind; null fails the load.
    using WorldFactory = CWorldRenderable* (*)();
    // Null restores the default, a plain drawn world of the client kind.
    static void SetWorldFactory(WorldFactory factory);

    // The owner lends its object pools and its sector-tree limit (map_maxnodeobjs).
    explicit CMenuBackWorld(CMapHandler* owner = nullptr) : owner(owner) {}
    ~CMenuBackWorld() { Destroy(); }
    CMenuBackWorld(const CMenuBackWorld&) = delete;
    CMenuBackWorld& operator=(const CMenuBackWorld&) = delete;

    bool Load(const char* mapName);
    void Destroy();

    // Each does nothing without a world.
    void CameraSetPos(float x, float y, float z);
    // Degrees: from (0, 0, 1) about X by x, then Y by y, then Z by z.
    void CameraSetRot(float x, float y, float z);
    void CameraSetDir(float x, float y, float z);
    // A path of the world (name case ignored) flown by the camera from its start; null
    // lets the camera go. False without a world or with a missing path.
    bool CameraFollowPath(const char* pathName);
    // 0 changes nothing.
    void SetPathTimeScale(const char* pathName, float scale);

    // While rendering is on and the world exists, the client frame shows it.
    bool IsShown() const { return render && world; }

    CWorldRenderable* world = nullptr;
    CCamera* camera = nullptr;
    bool render = false;

private:
    CMapHandler* owner;
};
