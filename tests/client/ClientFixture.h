// A client with a plain Lua game script for tests: the script notes every call the
// client makes (TestNote) and reads the messages and fills the state records the client
// hands it through small test functions (TestReadByte, TestStateUse...), so a test sees
// what reached the script, in order, without the script package. Maps are written into a
// temporary folder that mapsdir names. The client's channel is the loopback, so the
// parse sees an open channel without a server.
#pragma once

#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "TempDir.h"

#include "client/Client.h"
#include "network/NetworkSubsystem.h"
#include "script/ScriptSubsystem.h"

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

class ClientGame : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    void Set(const char* name, const char* value);
    void Lua(const std::string& chunk);
    // The script calls noted since the last call, joined with "; ".
    std::string TakeCalls();
    std::string TakeConsole()
    {
        std::string text = console.text;
        console.text.clear();
        return text;
    }
    // An empty map with a global sector as maps/<name>.map.
    void WriteMap(const std::string& name);
    // Server data (message 7) for the map with player 1 of `maxClients`, and its empty
    // game state: the client then holds the map and waits for entities.
    void Connected(const char* map = "room", int maxClients = 1);
    // Connected, then begin play: the state is 2 and playing.
    void Playing();

    CoreSystems core;
    CaptureConsole console;
    CaptureLog log;
    TempDir dir;
    CNetworkSubsystem network;
    CScriptSubsystem script;
    TestClient client;
    bool started = false;
};

// Little-endian pieces of packets.
std::vector<uint8_t> Bytes(std::initializer_list<int> values);
std::vector<uint8_t> Long(int32_t value);
std::vector<uint8_t> Short(int16_t value);
std::vector<uint8_t> Float(float value);
std::vector<uint8_t> Text(const std::string& text);
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b);

// A coded state record: (field, float) pairs and the end byte.
std::vector<uint8_t> FloatFields(std::initializer_list<std::pair<int, float>> fields);

std::string& TestClientNotes();
