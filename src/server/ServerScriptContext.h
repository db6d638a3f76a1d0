// The server's script context: the few process-wide values that tell the server's script
// functions what the server is handling while it calls the game script: the client
// message to read, the message to write, the state record to fill, the collision pair
// with its two entities, the fluid last touched, the surface new contacts use, the hits
// of the script's last line test, and the script's own message begun and not yet sent.
//
// The context owns nothing it points to. The server sets a value just before a call and
// clears it after, except the two collide entities and the fluid's text and id, which
// keep the last values set; an entity is still forgotten when it is destroyed or its map
// closes (ForgetServerScriptEntity, ClearServerScriptEntities), and the surface when the
// surface sets are deleted, so the context never points at a freed object.
// Main thread only.
#pragma once

#include "network/NetworkMessage.h"

class CObjectStates;
class CSVEntity;
struct OdeCollidePair;
struct OdeSurfaceSet;

struct CServerScriptContext
{
    static constexpr int FLUID_DESC_SIZE = 48;

    NetworkMessage* readMessage = nullptr;
    NetworkMessage* writeMessage = nullptr;
    CObjectStates* stateObject = nullptr;
    const OdeCollidePair* collisionReport = nullptr;
    CSVEntity* collideEntity1 = nullptr;
    CSVEntity* collideEntity2 = nullptr;
    char fluidDesc[FLUID_DESC_SIZE] = {};
    int fluidId = 0;
    OdeSurfaceSet* currentSurface = nullptr;
    // The pairs the last line test found (in the physics report's ray part, overwritten
    // by the next test) and their number.
    OdeCollidePair** lineHits = nullptr;
    int lineHitCount = 0;

    // The script's own message: built between its begin and end calls, then sent to a
    // client (0 every client) in the reliable or the unreliable part.
    bool messagePending = false;
    int messageClient = 0;
    bool messageReliable = false;
};

extern CServerScriptContext g_ServerScriptContext;

void SetServerScriptReadMessage(NetworkMessage* message);
// A message begun by the script and not yet ended is sent first.
void SetServerScriptWriteMessage(NetworkMessage* message);
void SetServerScriptStateBuffer(CObjectStates* states);
void SetServerScriptCollideReport(const OdeCollidePair* pair);
void SetServerScriptCollideEntity1(CSVEntity* entity);
void SetServerScriptCollideEntity2(CSVEntity* entity);
// At most 47 characters; a null text changes nothing.
void SetServerScriptFluidDesc(const char* text);
void SetServerScriptFluidId(int id);
void SetServerScriptCurrentSurface(OdeSurfaceSet* surface);
void SetServerScriptLineHits(OdeCollidePair** hits, int count);

// The script's message (g_ScriptMessage): begin fails while one is pending; end sends it
// through the server and answers whether every target took it.
bool BeginServerScriptMessage(int clientId, bool reliable);
bool EndServerScriptMessage();

// The entity is being destroyed: the context lets go of it.
void ForgetServerScriptEntity(const CSVEntity* entity);
// The map closes: no collide entity, current pair or line hit outlives it.
void ClearServerScriptEntities();
// Back to the state at start (the server shuts down).
void ResetServerScriptContext();
