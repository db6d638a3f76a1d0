// A server with a plain Lua game script for tests: the script notes every call the
// server makes (TestNote) and reads the messages and fills the state records the
// server hands it through small test functions, so a test sees what reached the script,
// in order. Maps are written into a temporary folder that mapsdir, demosdir and sysdir
// name.
#pragma once

#include "PacketBytes.h"
#include "ScriptGameFixture.h"

#include "server/Server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The game script every fixture runs; a test changes its globals to steer it
// (accept, beginAccept).
extern const char* const TEST_GAME_SCRIPT;

// A server whose incoming message a test fills as a read pass would.
class TestServer : public CServer
{
public:
    // An out-of-band or sequenced packet from the sender, through the read pass's steps.
    void Feed(uint32_t host, uint16_t port, const std::vector<uint8_t>& bytes);
    // The bytes of a client message parsed for the slot, with no channel in between.
    void Parse(CSVClient& slot, const std::vector<uint8_t>& bytes);
    NetworkMessage& In() { return in; }
    // The packet message of the server's own loopback channel (its last reply).
    std::vector<uint8_t> Reply();
};

class ServerGame : public ScriptGame
{
protected:
    void SetUp() override;
    void TearDown() override;

    void Run(const std::string& line) { core.Run(line.c_str()); }
    // A map with a floor in lump 6 as maps/<name>.map.
    void WriteMap(const std::string& name);
    // A connected loopback slot with the client id i + 1.
    CSVClient& Connect(int i, uint16_t port = 4000);

    TestServer server;
    bool started = false;
};

// The server's running text as the script noted it (exposed for tests with their own
// server).
std::string& TestScriptNotes();
