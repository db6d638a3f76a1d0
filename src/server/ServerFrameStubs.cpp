// Placeholders of the frame side (the game tick, frames and their coding), which is
// built beside this file; only what the connection and map code calls is here.
#include "server/Server.h"

#include "common/ObjectStates.h"
#include "common/VarSystem.h"
#include "network/NetworkMessage.h"

// The order of the server's frame; the frame side fills in TickGame and SendPackets.
void CServer::Tick(float dt)
{
    CCommBase::Tick(dt);
    if (!IsGameServerInitialised())
        return;
    CheckTimeouts();
    ReadPackets();
    if (IsGameServerInitialised() && !IsPaused())
        TickGame(dt);
    if (IsGameServerInitialised())
        SendPackets();
}

void CServer::TickGame(float) {}

void CServer::ClearDestroyedEntities() {}

// Against an empty set every used field differs: its number and its bytes, then the 0.
bool CServer::WriteStatesAgainstEmpty(NetworkMessage& msg, const CObjectStates& states)
{
    const int start = msg.GetLength();
    for (int n = 1; n <= states.GetHighestUsed(); ++n)
    {
        const CObjectStates::Slot* slot = states.GetSlot(n);
        if (!slot || !slot->used)
            continue;
        if (!msg.WriteByte(n) || !msg.WriteStoreBuffer(&slot->buffer))
        {
            msg.SetLength(start);
            return false;
        }
    }
    if (!msg.WriteByte(0))
    {
        msg.SetLength(start);
        return false;
    }
    return true;
}
