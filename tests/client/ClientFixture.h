// A client with a plain Lua game script for tests: the script notes every call the
// client makes (TestNote) and reads the messages and fills the state records the client
// hands it through small test functions (TestReadByte, TestStateUse...), so a test sees
// what reached the script, in order, without the script package. Maps are written into a
// temporary folder that mapsdir names. The client's channel is the loopback, so the
// parse sees an open channel without a server.
#pragma once

#include "PacketBytes.h"
#include "ScriptGameFixture.h"

#include "client/Client.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

extern const char* const TEST_CLIENT_SCRIPT;

class TestClient : public CClient
{
public:
    // The bytes as the messages of an accepted packet.
    bool Parse(const std::vector<uint8_t>& bytes);
    // An out-of-band packet (the bytes after the long -1) from the sender.
    void FeedOutOfBand(const std::vector<uint8_t>& bytes, uint32_t host = 0, uint16_t port = 0);
    // A whole datagram from the sender, through the sequenced path.
    void FeedSequenced(const std::vector<uint8_t>& bytes, uint32_t host, uint16_t port);
    NetworkMessage& In() { return in; }
    void SetState(int state) { connectionState = state; }
};

class ClientGame : public ScriptGame
{
protected:
    void SetUp() override;
    void TearDown() override;

    // An empty map with a global sector as maps/<name>.map.
    void WriteMap(const std::string& name);
    // Server data (message 7) for the map with player 1 of `maxClients`, and its empty
    // game state: the client then holds the map and waits for entities.
    void Connected(const char* map = "room", int maxClients = 1);
    // Connected, then begin play: the state is 2 and playing.
    void Playing();

    TestClient client;
    bool started = false;
};

// A coded state record: (field, float) pairs and the end byte.
std::vector<uint8_t> FloatFields(std::initializer_list<std::pair<int, float>> fields);

std::string& TestClientNotes();
