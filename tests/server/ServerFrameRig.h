// A server with a game in place for the frame and tick tests: an initialised server on
// the loopback, its client slots, a server world and a map kind of 2, without a map
// file or a script game. Slots are made spawned directly (no handshake); what a slot's
// channel sends is decoded into one line per message.
#pragma once

#include "CaptureConsole.h"
#include "CoreSystems.h"

#include "common/ObjectStates.h"
#include "network/NetworkChannel.h"
#include "server/SVClient.h"
#include "server/SVEntity.h"
#include "server/SVWorld.h"
#include "server/Server.h"

#include <map>
#include <string>
#include <vector>

// Reaches what the server's own game set-up would set.
struct ServerTestAccess
{
    static void SetInitialised(CServer& server, bool value)
    {
        server.gameServerInitialised = value;
    }
    static void SetLocalState(CServer& server, bool value) { server.localState = value; }
    static void SetGameRunning(CServer& server, bool value) { server.gameRunning = value; }
    static void SetWorld(CServer& server, CWorld* world) { server.world = world; }
    static void SetTimes(CServer& server, float serverTime, float accumulator)
    {
        server.serverTime = serverTime;
        server.sendAccumulator = accumulator;
    }
};

// Fields as a test writes them: number -> int32 value.
using Fields = std::map<int, int32_t>;

inline void FillStates(CObjectStates& states, const Fields& fields)
{
    states.Clear();
    for (const auto& [n, value] : fields)
    {
        states.UseState(n);
        states.WriteLong(n, value);
    }
}

class ServerRig
{
public:
    explicit ServerRig(int slots)
    {
        core.varSystem.CreateVar("sv_maxclients", std::to_string(slots).c_str(), 4, nullptr);
        ok = server.Init() && server.CreateClientSlots();
        world = static_cast<CSVWorld*>(server.CreateWorld());
        ok = ok && world && world->Init();
        ServerTestAccess::SetWorld(server, world);
        ServerTestAccess::SetInitialised(server, true);
        server.playKind = CServer::MAP_KIND_MAP;
        server.ResetFrames();
    }
    ~ServerRig()
    {
        server.FreeClientSlots();
        server.DestroyWorld();
        server.Shutdown();
        core.varSystem.ReleaseOwner(&server);
    }

    CSVClient& Spawn(int i)
    {
        CSVClient& slot = *server.GetClient(i);
        slot.Init(nullptr, nullptr, 0x0100007F, uint16_t(5000 + i), false);
        slot.state = CSVClient::STATE_SPAWNED;
        slot.clientId = i + 1;
        return slot;
    }
    // An entity in its slot of the world, with a baseline set unless told otherwise.
    CSVEntity& Entity(int index, const char* className = "thing", bool baseline = true)
    {
        auto* entity = static_cast<CSVEntity*>(
            world->CreateEntity(("e" + std::to_string(index)).c_str(), true));
        entity->entityIndex = index;
        entity->SetClassName(className);
        world->SetEntitySlot(index - 1, entity);
        if (baseline)
            FillStates(*server.GetFrames().baseline.AllocStates(index), {{1, index}});
        return *entity;
    }

    // Sends the slot's packet and decodes it; the client then acknowledges it, so that
    // the next reliable block can leave.
    std::vector<std::string> Sent(int i);

    CoreSystems core;
    CaptureConsole console;
    CServer server;
    CSVWorld* world = nullptr;
    bool ok = false;

private:
    std::map<int, uint32_t> clientSequence;
    std::map<int, int> toggles;
    float clock = 0.0f;
};

// A coded state as "[f=value f=value]" (every field of the tests is 4 bytes).
std::string DecodeStates(const uint8_t*& p, const uint8_t* end);
// The game messages of a sequenced packet, one line each: "12 5 -1", "13 [1=7]", "16".
std::vector<std::string> DecodeMessages(const uint8_t* data, int length);
