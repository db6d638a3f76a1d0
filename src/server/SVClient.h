// CSVClient: one client slot of the server: the channel to the client, its address, the
// script data it sent last and what the game script writes for it, its state and
// times, and what the game script keeps about it. The server holds sv_maxclients slots
// while a game is prepared.
#pragma once

#include "network/NetworkChannel.h"
#include "network/NetworkMessage.h"

#include <cstdint>
#include <vector>

class CSVCameraObject;

class CSVClient
{
public:
    enum State
    {
        STATE_FREE = 0,
        // Dropped; the slot stays reserved for sv_zombietime seconds.
        STATE_ZOMBIE = 1,
        STATE_CONNECTED = 2,
        STATE_SPAWNED = 3,
    };
    static constexpr int NAME_SIZE = 64;

    CSVClient() = default;
    CSVClient(const CSVClient&) = delete;
    CSVClient& operator=(const CSVClient&) = delete;
    virtual ~CSVClient() = default;

    // Closes the slot, then sets its channel up to the client (UDP with the server's
    // socket, or the loopback), stores the address, zeroes times, challenge and id, sets
    // the acknowledged frame to -1 and allocates both script messages.
    bool Init(SDLNet_SocketSet socketSet, UDPsocket socket, uint32_t host, uint16_t port, bool udp);
    // Closes the channel and frees both script messages; the slot becomes a zombie.
    void Close();
    bool IsConnected() const { return state >= STATE_CONNECTED; }

    NetChannel channel;
    IPaddress address = {0, 0};
    NetworkMessage scriptIn;
    NetworkMessage scriptOut;
    int state = STATE_FREE;
    int challenge = 0;
    float lastReceiveTime = 0.0f;
    float connectTime = 0.0f;
    // Slot index + 1, also the index of the client's entity in the world.
    int clientId = 0;
    int acknowledgedFrame = -1;
    // Owned by the world.
    CSVCameraObject* camera = nullptr;
    char name[NAME_SIZE] = {};
    char className[NAME_SIZE] = {};
    char modelName[NAME_SIZE] = {};
    bool lookAutoCentre = false;
    // Entities destroyed since this client was last told (message 10); emptied only once
    // the message was queued, so a refused one is sent again with the next frame.
    std::vector<int32_t> destroyedPending;
};
