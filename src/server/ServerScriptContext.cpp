#include "server/ServerScriptContext.h"

#include "server/Server.h"

#include <cstring>

CServerScriptContext g_ServerScriptContext;

void SetServerScriptReadMessage(NetworkMessage* message)
{
    g_ServerScriptContext.readMessage = message;
}

void SetServerScriptWriteMessage(NetworkMessage* message)
{
    if (g_ServerScriptContext.messagePending)
        EndServerScriptMessage();
    g_ServerScriptContext.writeMessage = message;
}

void SetServerScriptStateBuffer(CObjectStates* states)
{
    g_ServerScriptContext.stateObject = states;
}

void SetServerScriptCollideReport(const OdeCollidePair* pair)
{
    g_ServerScriptContext.collisionReport = pair;
}

void SetServerScriptCollideEntity1(CSVEntity* entity)
{
    g_ServerScriptContext.collideEntity1 = entity;
}

void SetServerScriptCollideEntity2(CSVEntity* entity)
{
    g_ServerScriptContext.collideEntity2 = entity;
}

void SetServerScriptFluidDesc(const char* text)
{
    if (!text)
        return;
    std::strncpy(g_ServerScriptContext.fluidDesc, text, CServerScriptContext::FLUID_DESC_SIZE - 1);
    g_ServerScriptContext.fluidDesc[CServerScriptContext::FLUID_DESC_SIZE - 1] = 0;
}

void SetServerScriptFluidId(int id)
{
    g_ServerScriptContext.fluidId = id;
}

void SetServerScriptCurrentSurface(OdeSurfaceSet* surface)
{
    g_ServerScriptContext.currentSurface = surface;
}

void SetServerScriptLineHits(OdeCollidePair** hits, int count)
{
    g_ServerScriptContext.lineHits = count > 0 ? hits : nullptr;
    g_ServerScriptContext.lineHitCount = count > 0 && hits ? count : 0;
}

bool BeginServerScriptMessage(int clientId, bool reliable)
{
    CServerScriptContext& context = g_ServerScriptContext;
    if (context.messagePending || !g_Server)
        return false;
    context.messageClient = clientId;
    context.messageReliable = reliable;
    if (g_ScriptMessage.GetLength() < 0 && !g_ScriptMessage.Alloc(NET_PACKET_SIZE))
        return false;
    g_ScriptMessage.Clear();
    g_ScriptMessage.BeginReading();
    context.writeMessage = &g_ScriptMessage;
    context.messagePending = true;
    return true;
}

bool EndServerScriptMessage()
{
    CServerScriptContext& context = g_ServerScriptContext;
    if (!context.messagePending)
        return false;
    context.messagePending = false;
    context.writeMessage = nullptr;
    return g_Server && g_Server->SendScriptMessage(g_ScriptMessage, context.messageClient,
                                                   context.messageReliable);
}

void ForgetServerScriptEntity(const CSVEntity* entity)
{
    if (!entity)
        return;
    if (g_ServerScriptContext.collideEntity1 == entity)
        g_ServerScriptContext.collideEntity1 = nullptr;
    if (g_ServerScriptContext.collideEntity2 == entity)
        g_ServerScriptContext.collideEntity2 = nullptr;
}

void ClearServerScriptEntities()
{
    g_ServerScriptContext.collideEntity1 = nullptr;
    g_ServerScriptContext.collideEntity2 = nullptr;
    g_ServerScriptContext.collisionReport = nullptr;
    SetServerScriptLineHits(nullptr, 0);
}

void ResetServerScriptContext()
{
    g_ServerScriptContext = CServerScriptContext();
}
