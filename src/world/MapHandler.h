// CMapHandler: the common base of the subsystems that own a world (the server, the
// client and the editor). It holds the current world, the map's name and its 228-byte
// header, opens ".map" files from mapsdir and hands the archive to the world to read
// its lumps, and owns map_maxnodeobjs, the limit of objects per node of the sectors'
// trees. The handler owns its world; CreateWorld is each owner's own kind.
#pragma once

#include "common/Subsystem.h"
#include "world/WorldObjectsPoolMgr.h"

#include <cstdint>

class CEntity;
class CWorld;
struct CVar;

class CMapHandler : public CSubsystem
{
public:
    static constexpr int HEADER_SIZE = 228;
    static constexpr int MAP_NAME_SIZE = 64;
    // Byte offsets of the four play times in the header.
    static constexpr int PLAY_TIME_OFFSETS[4] = {20, 24, 28, 32};

    CMapHandler();
    ~CMapHandler() override;

    bool OnVarChanged(CVar* var, const char* newValue) override;
    bool Init() override;
    void Shutdown() override;

    // The folder (mapsdir when null), the name without its extension, then ".map". The
    // name must stay inside the folder. With merge and a world the lumps are added to
    // it (the world's skip flag); otherwise a new world is made.
    virtual bool LoadMap(const char* folder, const char* name, bool merge);
    virtual void CloseMap();
    virtual CWorld* CreateWorld() = 0;
    virtual void DestroyWorld();

    // Writes the header and the world's body to the path through a temporary file.
    bool SaveMap(const char* path);

    CWorld* GetWorld() const { return world; }
    // The entity of a 1-based index in the current world; null without a world or entity.
    CEntity* GetEntity(int index) const;
    const char* GetMapName() const { return mapName; }
    int32_t GetPlayTime(int index) const;
    void SetPlayTime(int index, int32_t value);
    const uint8_t* GetHeader() const { return header; }
    CWorldObjectsPoolMgr& GetObjectPools() { return objectPools; }
    int GetMaxNodeObjects() const;
    // Whether w_usepool reads non-zero.
    static bool UsePools();

    // The script's "BeginLoadingScreen" (flag, name up to 63 characters) and
    // "EndLoadingScreen", each followed by a redraw through the script host's handler.
    static void CallBeginLoadingScreen(bool flag, const char* name);
    static void CallEndLoadingScreen();

    CVar* maxNodeObjsVar = nullptr;
    CWorld* world = nullptr;
    CWorldObjectsPoolMgr objectPools;
    char mapName[MAP_NAME_SIZE] = {};
    uint8_t header[HEADER_SIZE] = {};
};
