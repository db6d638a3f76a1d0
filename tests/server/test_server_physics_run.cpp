// The Server package in the running dedicated kind: a game script on a map from the
// writer (a floor, a pool of water above part of it) drops two spheres with bodies, makes
// their contacts in the entity-world callback and then asks its line, cone, path,
// surface and contact questions. The script collects what it finds wrong and ends the
// program itself; every name of the package (read from the rows file) must be present
// in its Lua state.
#include "RunTree.h"
#include "ServerMaps.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace
{
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The package's global names and constants as a Lua table constructor, and its class's
// members, from tests/bindings/rows/server.rows.
std::string PackageNames()
{
    std::ifstream in(std::string(TNH_SOURCE_DIR) + "/tests/bindings/rows/server.rows");
    std::string line, globals, constants, members;
    int count = 0;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string scope, kind, name, value;
        words >> scope >> kind >> name >> value;
        if (kind == "function" && scope == "-")
            globals += "'" + name + "', ";
        else if (kind == "constant")
            constants += "{'" + name + "', " + value + "}, ";
        else if (scope != "-")
            members += "'" + name + "', ";
        ++count;
    }
    return "ROW_COUNT = " + std::to_string(count) + "\nGLOBALS = {" + globals + "}\nCONSTANTS = {" +
           constants + "}\nMEMBERS = {" + members + "}\n";
}

const char* const GAME_SCRIPT = R"(
failures = {}
function Check(what, ok) if not ok then failures[#failures + 1] = what end end
-- Vectors and records the collector frees (new makes objects nobody owns).
function V(x, y, z) local v = vector3:new(x, y, z) tolua.takeownership(v) return v end
function Near(a, b, within) return math.abs(a - b) <= (within or 1e-3) end

function GameServerInit(gameType) return true end
function GameServerShutdown() end
function GameServer_GetGameState() end
function GameServer_GetEntityState(index) end
function GameServer_EndPlay(played) end
function BeginLoadingScreen(continue, name) end

-- A sphere entity with a body, dropped where it is made.
function Ball(x, y, z, r)
    local e = lSV_EntCreate('ball')
    lSV_EntSetPos(e, x, y, z)
    Check('body', lSV_EntEnablePhysics(e))
    Check('collision', lSV_EntEnableCollision(e, CollObjType_Sphere, false, ''))
    Check('sphere size', lSV_EntCollSphereSetParams(e, r))
    Check('mass', lSV_EntMassSetSphereTotal(e, 1, r))
    Check('simulated', lSV_EntSetPhysics(e, Physics_Simulated))
    -- In the sector's space, beside the floor.
    Check('insert', lSV_EntInsertIntoWorld(e, false))
    return e
end
function Still(x, y, z)
    local e = lSV_EntCreate('still')
    lSV_EntSetPos(e, x, y, z)
    -- The collide object is made where the entity stands.
    Check('still collision', lSV_EntEnableCollision(e, CollObjType_Sphere, false, ''))
    Check('still insert', lSV_EntInsertIntoWorld(e, false))
    return e
end
function Marker(x, z)
    local m = lSV_EntCreate('marker')
    lSV_EntSetPos(m, x, 5, z)
    Check('marker', lSV_EntSetPathMarker(m, true))
    Check('marker insert', lSV_EntInsertIntoWorld(m, false))
    return m
end

contacts, filled, fluid, fluidId = {}, false, {}, nil
record = CCollideContact:new()
tolua.takeownership(record)
function EntityWorld(index, isFluid)
    if isFluid then
        fluid[index] = lSV_CollisionGetFluidDesc()
        fluidId = lSV_CollisionGetFluidID()
        return
    end
    local n = lSV_CollisionGetNumContacts()
    if n > 0 and lSV_CollisionGetContact(0, record) then
        filled = filled or (record.normal.y > 0.9 and Near(record.contact.x, 100, 0.5))
    end
    for k = 0, n - 1 do lSV_PhysicsCreateContact(k) end
    contacts[index] = (contacts[index] or 0) + n
end
lSV_RegisterEntityWorldCollideFunc('EntityWorld')

function GameServer_BeginPlay(continue)
    Check('default made by the server', lSV_PhysicsCreateSurface('default') == -1)
    local ice = lSV_PhysicsCreateSurface('ice')
    Check('ice', ice >= 0)
    Check('mu -1', lSV_PhysicsSetSurfaceParam(ice, 'mu', -1))
    Check('Mu refused', lSV_PhysicsSetSurfaceParam(ice, 'Mu', 1) == false)
    Check('DEFAULT found', lSV_PhysicsSetCurrentSurface('DEFAULT'))
    Check('no pair yet', lSV_CollisionGetNumContacts() == -1)
    rested = Ball(100, 30, 0, 5)
    swimmer = Ball(0, 90, 0, 8)
    viewer = Still(100, 5, -60)
    beside = Still(160, 5, -60)
    mA, mB, mC = Marker(-800, -800), Marker(-100, -800), Marker(-100, -100)
    return true
end

simulated, done = 0, false
function GameServerTick(step, noFrame)
    simulated = simulated + step
    if done or simulated < 4 then return end
    done = true
    local v = V(0, 0, 0)
    local p = V(0, 0, 0)
    Check('rest position', lSV_EntGetPos(rested, p) and Near(p.y, 5, 1) and Near(p.x, 100, 0.5))
    Check('rest velocity', lSV_EntPhysGetLinearVel(rested, v) and math.abs(v.y) < 2)
    Check('contacts made', (contacts[rested] or 0) > 0)
    Check('contact record filled', filled)
    Check('fluid flag and text', fluid[swimmer] == 'Water')
    Check('fluid id', fluidId == 77)
    Check('the fluid reported only the swimmer', fluid[rested] == nil)

    -- Lines through the physics space: the floor only once the world is on.
    local a, b = V(150, 100, 0), V(150, -100, 0)
    Check('floor missed at start-up', lSV_LineCollide(a, b, false) == 0)
    lSV_LineCollideWorldEnable(true)
    Check('floor hit', lSV_LineCollide(a, b, false) == 1 and lSV_LineCollReportIsCollWorld())
    local down1, down2 = V(100, 100, 0), V(100, -100, 0)
    Check('ball and floor', lSV_LineCollide(down1, down2, false) == 2)
    Check('the viewer where it stands', lSV_LineCollide(V(100, 100, -60), V(100, -100, -60), true)
          == 1 and lSV_LineCollReportGetEntityId() == viewer)
    Check('nearest is the ball', lSV_LineCollide(down1, down2, true) == 1 and
          lSV_LineCollReportGetEntityId() == rested)

    -- The server world's lines.
    local hit = V(0, 0, 0)
    Check('world hit', lSV_LineIntersectWorld(V(150, 10, 7), V(150, -10, 7), hit, false)
          and Near(hit.y, 0) and Near(hit.z, 7))
    Check('camera to the pool', Near(lSV_LineIntersectWorldForCamera(V(-20, 80, 0),
                                                                     V(-20, -80, 0)), 30))
    Check('camera past the floor', lSV_LineIntersectWorldForCamera(a, b) == -1)

    -- The cone from the viewer: the ball in front, not the one beside.
    local dir = V(0, 0, 3)
    local n = lSV_ConeCollectEntities(viewer, dir, 200, 30)
    Check('cone count ' .. n, n == 1 and lSV_ConeCollectGetEntityAt(0) == rested)
    Check('cone direction normalised', dir.x == 0 and dir.y == 0 and dir.z == 1)
    Check('cone beyond', lSV_ConeCollectGetEntityAt(1) == 0 and lSV_ConeCollectGetEntityAt(-1) == 0)

    -- Markers in an L: both legs, the next marker.
    local nearA, nearC, out = V(-790, 5, -790), V(-110, 5, -90), V(0, 0, 0)
    Check('path cost', Near(lSV_GetPathCost(nearA, nearC), 1400))
    Check('first marker', lSV_FindFirstPathMarker(nearA, nearC, out) == mA and out.x == -800)
    Check('next marker', lSV_FindNextPathMarker(mA, V(1, 2, 3), nearC, out) == mB and
          out.x == -100 and out.z == -800)
    -- The path query left entities off for lines: the ball is not hit any more.
    Check('entities off after a path query', lSV_LineCollide(down1, down2, false) == 1 and
          lSV_LineCollReportIsCollWorld())

    -- Contacts need the last collision's entities.
    Check('contact while the ball is there', lSV_PhysicsCreateContact(record))
    lSV_EntDestroy(rested)
    lSV_EntDestroy(swimmer)
    Check('no contact once they are gone', lSV_PhysicsCreateContact(record) == false)
    Check('no contact by index either', lSV_PhysicsCreateContact(0) == false)

    -- Every name of the package.
    for _, name in ipairs(GLOBALS) do Check('global ' .. name, type(_G[name]) == 'function') end
    for _, c in ipairs(CONSTANTS) do Check('constant ' .. c[1], _G[c[1]] == c[2]) end
    for _, name in ipairs(MEMBERS) do Check('member ' .. name, CCollideContact[name] ~= nil or
                                                (CCollideContact['.get'] or {})[name] ~= nil) end
    Check('rows', ROW_COUNT == 274 and #GLOBALS == 252 and #CONSTANTS == 15 and #MEMBERS == 5)

    if #failures == 0 then
        io.write('PHYSICS SCRIPT OK\n')
    else
        io.write('PHYSICS SCRIPT FAILED: ', table.concat(failures, '; '), '\n')
    end
    io.flush()
    lCore_ExecCmd('exit')
end
)";
} // namespace

TEST(ServerPhysicsRun, ADedicatedGameDropsSpheresAndAsksItsQuestions)
{
    RunTree tree;
    MeshShape floor = Floor("floor", 200, 0);
    floor.camera = 0;
    MeshShape pool = Floor("pool", 40, 50);
    pool.fluid = true;
    pool.camera = 1;
    pool.id = 77;
    std::vector<MapLump> lumps = EmptyMapLumps();
    ReplaceLump(lumps, GlobalSectorLump(1000));
    ReplaceLump(lumps, ServerObjectsLump({floor, pool}));
    const std::vector<uint8_t> map = MapFile(0, lumps);
    tree.Write("maps/yard.map", std::string(map.begin(), map.end()));
    tree.Write("scripts/physgame.lua", PackageNames() + GAME_SCRIPT);
    RunResult r =
        tree.Run({"-set", "engine", "dedicated"}, "execscript physgame\nmap yard\n", "", 60);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.out, "PHYSICS SCRIPT OK\n")) << r.out << r.err;
}
