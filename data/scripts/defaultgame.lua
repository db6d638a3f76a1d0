-- The default game: a small game both sides play, so that `map room` plays without
-- any game of one's own. The server keeps a clock and one entity that circles the
-- room; each frame carries the clock (game state field 1), the entity's index (field 2)
-- and the entity's position (entity state field 1: three floats). The client reads
-- them back and sends an empty move every frame. A game script run later replaces any
-- of these functions.
--
-- Each field of a state message is a field number byte and the field's value; the
-- record ends with a 0 byte. Only the fields that changed travel; the engine fills in
-- the rest from the frame the client already has.

-- Globals are looked up raw: a game may guard them (reading or assigning an undeclared
-- one raising an error), and what a kind lacks is no business of that guard.
local function Has(name)
    return rawget(_G, name) ~= nil
end

DefaultGame = rawget(_G, "DefaultGame") or {}

-- A game run before this script (a command line's -execscript) keeps its own functions;
-- each of these stays reachable as DefaultGame.<name> for a game that builds on it.
local function Define(name, body)
    DefaultGame[name] = body
    if not Has(name) then
        rawset(_G, name, body)
    end
end
DefaultGame.time = 0
DefaultGame.entity = 0
DefaultGame.radius = 100
DefaultGame.height = 50
DefaultGame.clock = 0
DefaultGame.positions = {}
DefaultGame.position = {DefaultGame.radius, DefaultGame.height, 0}

-- ---- Server side

Define("GameServerInit", function(gameType)
    DefaultGame.time = 0
    DefaultGame.position = {DefaultGame.radius, DefaultGame.height, 0}
    DefaultGame.entity = 0
    return true
end)

Define("GameServerShutdown", function()
end)

Define("GameServer_BeginPlay", function(continue)
    if not Has("lSV_EntCreate") then
        return
    end
    local index = lSV_EntCreate("mover")
    if index ~= 0 then
        DefaultGame.entity = index
        if Has("lSV_EntSetPosXYZ") then
            lSV_EntSetPosXYZ(index, DefaultGame.radius, DefaultGame.height, 0)
        end
        lSV_EntInsertIntoWorld(index, true)
    end
end)

Define("GameServer_EndPlay", function(played)
    DefaultGame.entity = 0
end)

Define("GameServer_SaveGame", function()
end)

Define("GameServer_LoadGame", function()
end)

Define("GameServer_PauseGame", function(paused)
end)

Define("GameServerTick", function(step, noFrame)
    DefaultGame.time = DefaultGame.time + step
    local angle = DefaultGame.time
    DefaultGame.position = {DefaultGame.radius * math.cos(angle), DefaultGame.height,
                            DefaultGame.radius * math.sin(angle)}
    local index = DefaultGame.entity
    if index ~= 0 and Has("lSV_EntSetPosXYZ") then
        lSV_EntSetPosXYZ(index, DefaultGame.position[1], DefaultGame.position[2],
                         DefaultGame.position[3])
    end
end)

Define("GameServer_GetGameState", function()
    lSV_StateUse(1)
    lSV_StateWriteFloat(1, DefaultGame.time)
    lSV_StateUse(2)
    lSV_StateWriteLong(2, DefaultGame.entity)
end)

Define("GameServer_GetEntityState", function(index)
    local p = DefaultGame.position
    lSV_StateUse(1)
    lSV_StateWriteFloat(1, p[1])
    lSV_StateWriteFloat(1, p[2])
    lSV_StateWriteFloat(1, p[3])
end)

Define("GameServer_UpdateEntitiesState", function()
end)

Define("GameServer_ClientConnect", function(id)
    return true
end)

Define("GameServer_ClientBegin", function(id)
    return true
end)

Define("GameServer_ClientDisconnect", function(id)
end)

Define("GameServer_ClientPlayerMove", function(id, frameTime)
    lSV_NetReadByte()
end)

Define("GameServer_ClientPlayerCmd", function(id)
end)

Define("GameServer_ClientPlayerInfo", function(id)
end)

-- ---- Client side

-- The fields of a state message into the state record: a field number, then its value.
local function ReadGameFields()
    local field = lCL_NetReadByte()
    while field > 0 do
        if field == 1 then
            lCL_StateUse(1)
            lCL_StateWriteFloat(1, lCL_NetReadFloat())
        elseif field == 2 then
            lCL_StateUse(2)
            lCL_StateWriteLong(2, lCL_NetReadLong())
        else
            return
        end
        field = lCL_NetReadByte()
    end
end

local function ReadEntityFields()
    local field = lCL_NetReadByte()
    while field > 0 do
        if field ~= 1 then
            return
        end
        lCL_StateUse(1)
        lCL_StateWriteFloat(1, lCL_NetReadFloat())
        lCL_StateWriteFloat(1, lCL_NetReadFloat())
        lCL_StateWriteFloat(1, lCL_NetReadFloat())
        field = lCL_NetReadByte()
    end
end

Define("DefaultGame_BuildPlayerCmds", function()
    if lCL_NetBeginPlayerMove() then
        lCL_NetWriteByte(0)
        lCL_NetEndPlayerMove()
    end
end)

Define("GameClientInit", function()
    DefaultGame.positions = {}
    if Has("lCL_RegisterBuildPlayerCmdsFunc") then
        lCL_RegisterBuildPlayerCmdsFunc("DefaultGame_BuildPlayerCmds")
    end
    return true
end)

Define("GameClientShutdown", function()
    DefaultGame.positions = {}
    DefaultGame.playing = false
end)

-- The player's view: from above the front of the room towards its middle, where the
-- box stands. The mouse turns it (captured, so the pointer never leaves the window) and
-- W, S, A and D step it along the floor; both only while this default game's own
-- ClientTick runs.
DefaultGame.eye = {0, 350, 350}
DefaultGame.yaw = 0
DefaultGame.pitch = -45
DefaultGame.step = 25
DefaultGame.turnPerMouseUnit = 2

local function ViewDirection()
    local yaw, pitch = math.rad(DefaultGame.yaw), math.rad(DefaultGame.pitch)
    return math.sin(yaw) * math.cos(pitch), math.sin(pitch), -math.cos(yaw) * math.cos(pitch)
end

local function StepView(forward, right)
    local yaw = math.rad(DefaultGame.yaw)
    local e = DefaultGame.eye
    e[1] = e[1] + (math.sin(yaw) * forward + math.cos(yaw) * right) * DefaultGame.step
    e[3] = e[3] + (-math.cos(yaw) * forward + math.sin(yaw) * right) * DefaultGame.step
end

function DefaultGame_Forward() StepView(1, 0) end
function DefaultGame_Backward() StepView(-1, 0) end
function DefaultGame_Left() StepView(0, -1) end
function DefaultGame_Right() StepView(0, 1) end

-- The keys are bound once the default game plays a map, not before: a run that plays
-- nothing keeps the player's bindings as they were.
local function BindViewKeys()
    if DefaultGame.keysBound or not Has("lCore_RegisterCmd") or not Has("lCore_ExecCmd") then
        return
    end
    DefaultGame.keysBound = true
    for _, c in ipairs({{"w", "dg_forward", "DefaultGame_Forward"},
                        {"s", "dg_backward", "DefaultGame_Backward"},
                        {"a", "dg_left", "DefaultGame_Left"},
                        {"d", "dg_right", "DefaultGame_Right"}}) do
        lCore_RegisterCmd(c[2], c[3])
        lCore_ExecCmd("bindkey", c[1] .. " " .. c[2], true)
    end
end

-- Each client frame: the frame time, also while the game is paused; the view follows
-- the mouse and the steps taken.
Define("ClientTick", function(frameTime)
    DefaultGame.frameTime = frameTime
    if not Has("lCL_CamSetPos") or not DefaultGame.playing then
        return
    end
    BindViewKeys()
    if Has("lCL_GetCaptureMouseDeltaMove") and not lCL_GetCaptureMouseDeltaMove() then
        lCL_CaptureMouseDeltaMove(true)
    end
    if Has("lCL_GetMouseMoveX") then
        DefaultGame.yaw = DefaultGame.yaw + lCL_GetMouseMoveX() * DefaultGame.turnPerMouseUnit
        DefaultGame.pitch = math.max(-85, math.min(85, DefaultGame.pitch -
                                     lCL_GetMouseMoveY() * DefaultGame.turnPerMouseUnit))
    end
    local e = DefaultGame.eye
    -- The engine's vectors are freed by hand.
    local position, direction = vector3:new(e[1], e[2], e[3]), vector3:new(ViewDirection())
    lCL_CamSetPos(position)
    lCL_CamSetDir(direction)
    position:delete()
    direction:delete()
end)

-- Each game update: the time gathered since the last one.
Define("GameClientTick", function(time)
    DefaultGame.clientTime = (DefaultGame.clientTime or 0) + time
end)

Define("GameClient_CreatePlayer", function(playerNumber)
    return true
end)

Define("GameClient_ParseGameStateMsg", function()
    ReadGameFields()
end)

Define("GameClient_UpdateGameState", function()
    local clock = lCL_StateReadFloat(1)
    if clock >= 0 then
        DefaultGame.clock = clock
    end
end)

Define("GameClient_CreateEntity", function(id, className)
    return id
end)

Define("GameClient_ParseEntityStateMsg", function()
    ReadEntityFields()
end)

Define("GameClient_UpdateEntityState", function(id)
    local x = lCL_StateReadFloat(1)
    local y = lCL_StateReadFloat(1)
    local z = lCL_StateReadFloat(1)
    DefaultGame.positions[id] = {x, y, z}
end)

Define("GameClient_UpdatePlayerState", function()
end)

Define("GameClient_DestroyEntity", function(id)
    DefaultGame.positions[id] = nil
end)

Define("GameClient_RecycleEntity", function(id)
end)

Define("GameClient_BeginPlay", function()
    DefaultGame.playing = true
end)

Define("GameClient_Play", function()
end)

Define("GameClient_PauseGame", function(paused)
end)

Define("GameClient_SpawnEffect", function(kind, x, y, z, a, n, b)
end)

if not Has("BeginLoadingScreen") then
    function BeginLoadingScreen(continue, name)
    end
end

if not Has("EndLoadingScreen") then
    function EndLoadingScreen()
    end
end
