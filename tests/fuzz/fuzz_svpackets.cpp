// links: tnh_server
// Arbitrary bytes as one packet the server reads, from one of three senders: the host
// and port of a spawned client's slot, of a connected one's, or a stranger. The first
// byte picks the sender and whether the bytes go through the whole read path (out of
// band or sequenced, through the slot's channel) or straight to the client message
// parser of the spawned slot. The game script accepts every connect and begin; the world
// holds entities with baseline states, so precache requests walk them. Nothing may crash
// or read outside the packet, and the slots are set back after every input.
#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/ObjectStates.h"
#include "common/VarSystem.h"
#include "network/NetProtocol.h"
#include "network/NetworkSubsystem.h"
#include "script/ScriptSubsystem.h"
#include "server/SVClient.h"
#include "server/SVEntity.h"
#include "server/SVWorld.h"
#include "server/Server.h"

#include <lua.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

const char* const GAME_SCRIPT = R"(
function GameServerInit(gameType) return true end
function GameServerShutdown() end
function GameServer_GetGameState() end
function GameServer_ClientConnect(id) return true end
function GameServer_ClientBegin(id) return true end
function GameServer_ClientDisconnect(id) end
function GameServer_ClientPlayerMove(id, t) end
function GameServer_ClientPlayerCmd(id) end
function GameServer_ClientPlayerInfo(id) end
function ParseScriptMsg(id) end
)";

// Slots 0 and 1 are taken; slot 2 stays free for a connect to win.
constexpr int SLOTS = 3;
constexpr int TAKEN = 2;

class FuzzServer : public CServer
{
public:
    void Feed(const IPaddress& from, const uint8_t* data, size_t size, bool whole)
    {
        in.Clear();
        in.WriteData(data, int(size > NET_PACKET_SIZE ? NET_PACKET_SIZE : size));
        in.BeginReading();
        senderAddress = from;
        if (!whole)
        {
            ParseClientMessage(*GetClient(0));
            return;
        }
        if (in.GetLength() >= 4 && in.ReadLong() == NET_OUT_OF_BAND_MARK)
            ConnectionlessPacket();
        else
        {
            in.BeginReading();
            SequencedPacket();
        }
    }
};

IPaddress Address(int i)
{
    return IPaddress{SDL_SwapBE32(0x7F000001u + uint32_t(i)), uint16_t(5000 + i)};
}

struct Setup
{
    CCmdSystem cmdSystem;
    CVarSystem varSystem;
    CCmdBuffer cmdBuffer;
    CNetworkSubsystem network;
    CScriptSubsystem script;
    FuzzServer server;

    Setup()
    {
        g_CmdSystem = &cmdSystem;
        g_VarSystem = &varSystem;
        g_CmdBuffer = &cmdBuffer;
        g_ScriptSubsystem = &script;
        CScriptSubsystem::SetDebugClientAPI(ScriptDebugClientAPI());
        CScriptSubsystem::debugAttachWaitMs = 0;
        varSystem.CreateVar("sv_maxclients", "3", 0, nullptr);
        if (!network.Init() || !script.Init() || !script.InitVM("game") ||
            luaL_dostring(script.GetState(), GAME_SCRIPT) != 0 || !server.Init())
            std::abort();
        g_Server = &server;
        server.RegisterParseScriptMsgFunc("ParseScriptMsg");
        Restore();
    }

    // The game, its world with entities, and the slots as every input finds them.
    void Restore()
    {
        if (!server.IsGameServerInitialised())
            server.InitGame();
        if (!server.world)
        {
            server.world = server.CreateWorld();
            if (!server.world || !server.world->Init())
                std::abort();
            for (int i = 0; i < 40; ++i)
            {
                char name[CWorld::NAME_SIZE];
                server.world->MakeEntityName(name);
                CEntity* entity = server.world->CreateEntity(name, true);
                if (!entity)
                    std::abort();
                entity->entityIndex = i + 1;
                entity->SetClassName(std::string(size_t(i % 48), 'c').c_str());
                server.world->SetEntitySlot(i, entity);
                CObjectStates* states = server.GetBaseline().AllocStates(entity->entityIndex);
                states->UseState(1 + i % 3);
                states->WriteLong(1 + i % 3, i);
            }
        }
        for (CNode* node = server.world->entities.GetHead(); node; node = node->GetNext())
            for (int slot = 0; slot < SLOTS; ++slot)
                static_cast<CSVEntity*>(static_cast<CEntity*>(node))->SetClientKnows(slot, 0);
        for (int i = 0; i < SLOTS; ++i)
        {
            CSVClient* slot = server.GetClient(i);
            const IPaddress address = Address(i);
            if (!slot || !slot->Init(nullptr, nullptr, address.host, address.port, false))
                std::abort();
            slot->state = i == 0 ? CSVClient::STATE_SPAWNED : CSVClient::STATE_CONNECTED;
            slot->clientId = i + 1;
            if (i >= TAKEN)
            {
                slot->Close();
                slot->state = CSVClient::STATE_FREE;
            }
        }
    }
};

Setup& Shared()
{
    static Setup* setup = new Setup;
    return *setup;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup& setup = Shared();
    if (size == 0)
        return 0;
    const uint8_t pick = data[0];
    // The sender: slot 0 (spawned), slot 1 (connected), or a host without a slot.
    const IPaddress from = Address(pick % 3 == 2 ? 9 : pick % 3);
    setup.server.Feed(from, data + 1, size - 1, (pick & 0x80) == 0);
    setup.Restore();
    return 0;
}
