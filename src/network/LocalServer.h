// The client's view of the server of its own process. The network library sits below
// both, so the server implements this and installs itself while it lives; null (not
// installed, as in a process without a server) reads as a server that plays nothing,
// is not in multiplayer mode and shares no state.
#pragma once

class CLocalServer
{
public:
    virtual ~CLocalServer() = default;
    // A map is playing (the automatic connect and "pause" look at it).
    virtual bool IsGamePlaying() const = 0;
    // Multiplayer mode: the client then talks to it over UDP even with net_hack set.
    virtual bool IsMultiplayerMode() const = 0;
    // Frames to the client of this process carry no player and entity states.
    virtual bool IsLocalStateShared() const = 0;
};

void SetLocalServer(CLocalServer* server);
CLocalServer* GetLocalServer();

// The three questions with the null server's answers.
bool LocalServerPlaying();
bool LocalServerMultiplayer();
bool LocalServerSharesState();
