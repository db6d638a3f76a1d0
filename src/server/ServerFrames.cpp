/*
 * Builds and queues what each spawned client is sent for one server frame. NewFrame takes the next
 * snapshot from a ring of reused frames, GetGameState lets the script fill its game state, and
 * SendFrames codes that snapshot client by client against the one the client last acknowledged.
 * Creations and destructions go through the reliable channel and are tried again when it refuses
 * them, while states go unreliably and are coded anew in each frame. The messages are assembled in
 * the shared buffer `out`, so one has to be queued before the next is begun. SendPackets then has
 * every active channel send.
 */
#include "server/ServerFrames.h"

#include "common/Messages.h"
#include "network/NetProtocol.h"
#include "network/NetworkMessage.h"
#include "script/ScriptSubsystem.h"
#include "server/SVClient.h"
#include "server/SVEntity.h"
#include "server/SVWorld.h"
#include "server/Server.h"
#include "server/ServerScriptContext.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{

// The pool's owner word carries the index: compared, never dereferenced.
void* IndexKey(int index)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(index));
}

// The known byte, read here inline: the frame writer asks it for every entity and slot.
bool Knows(const CSVEntity& entity, int slot)
{
    // An entity with no array, or one too short for this slot, counts as unknown, so the client is
    // sent its creation first.
    return entity.clientKnows && slot >= 0 && slot < entity.clientSlots && entity.clientKnows[slot];
}

// Field bytes are mostly a few values of 4 bytes; a library call costs more than those.
bool SameBytes(const uint8_t* a, const uint8_t* b, int n)
{
    if (n == 4)
    {
        // Copied into locals because field bytes need not be aligned for a 32-bit read.
        uint32_t x = 0, y = 0;
        std::memcpy(&x, a, 4);
        std::memcpy(&y, b, 4);
        return x == y;
    }
    if (n > 16)
        return std::memcmp(a, b, size_t(n)) == 0;
    // A length of 0 ends up here too and compares equal.
    for (int i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Ids of one message 10; the count travels as an int16 and the message must fit a packet.
constexpr int MAX_DESTROYED_PER_MESSAGE = 1000;

} // namespace

// ---- Frames

CObjectStates* CServerFrame::AllocStates(int index)
{
    // Refusing 0 and below keeps the cast to size_t in Reset valid and leaves table entry 0 null.
    if (index < 1 || index > MAX_INDEX)
        return nullptr;
    // Asking again returns the same set with its contents, so one index never holds two sets of
    // the pool.
    if (CObjectStates* states = FindStates(index))
        return states;
    CObjectStates* states = objects.AllocStates(IndexKey(index));
    if (!states)
        return nullptr;
    // The table grows to the highest index asked for and Reset does not shrink it: index 40 makes
    // 41 entries, the new ones null.
    if (static_cast<int>(byIndex.size()) <= index)
        byIndex.resize(index + 1, nullptr);
    byIndex[index] = states;
    return states;
}

void CServerFrame::Reset()
{
    // Only the used sets have entries, so a reset costs what the frame held.
    for (int i = 0; i < objects.GetUsedCount(); ++i)
    {
        // Undoes IndexKey to get the index back. It has to happen before the pool is reset,
        // because the used sets are listed there.
        const auto key = reinterpret_cast<intptr_t>(objects.GetStatesAt(i)->owner);
        byIndex[static_cast<size_t>(key)] = nullptr;
    }
    objects.Reset(true);
    // FindBase accepts only numbers above 0, so an emptied frame can never be taken for a base.
    number = -1;
}

CServerFrame& CServerFrames::NewFrame(int number)
{
    // The head walks backwards so that age counts forwards from it. From head 0 it goes to (0 + 16
    // - 1) % 16 = 15, and the former newest, still in slot 0, is then at age 1. Adding
    // FRAME_HISTORY keeps the remainder from going negative.
    head = (head + FRAME_HISTORY - 1) % FRAME_HISTORY;
    CServerFrame& frame = ring[head];
    frame.Reset();
    frame.number = number;
    return frame;
}

CServerFrame* CServerFrames::Behind(int age)
{
    if (age < 0 || age > MAX_BASE_AGE)
        return nullptr;
    // With the head at 15, age 3 is slot 18 % 16 = 2.
    return &ring[(head + age) % FRAME_HISTORY];
}

CServerFrame* CServerFrames::FindBase(int acknowledged, int counter)
{
    if (acknowledged <= 0)
        return nullptr;
    // With the counter at 20, an acknowledged 17 is looked up 3 places back; 4 would be 16 places
    // back and 25 gives -5, and Behind refuses both.
    CServerFrame* frame = Behind(counter - acknowledged);
    return frame && frame->number == acknowledged ? frame : nullptr;
}

void CServerFrames::ResetAll()
{
    // The head stays where it is: with every frame empty the ring can go on from any slot.
    for (CServerFrame& frame : ring)
        frame.Reset();
    baseline.Reset();
}

void CCodedEntityCache::Begin(int number)
{
    // Only the indexes stored since the last Begin are undone, which spares a sweep of the whole
    // table. It must come before the list is cleared.
    for (int32_t index : stored)
        offsets[size_t(index)] = -1;
    stored.clear();
    bytes.clear();
    baseNumber = number;
}

void CCodedEntityCache::Store(int index, const uint8_t* data, int length)
{
    if (index < 0)
        return;
    if (static_cast<int>(offsets.size()) <= index)
    {
        offsets.resize(size_t(index) + 1, -1);
        lengths.resize(size_t(index) + 1, 0);
    }
    // Offsets are kept instead of pointers because `bytes` may move as it grows. For the same
    // reason a pointer from Find holds only until the next Store or Begin.
    offsets[size_t(index)] = static_cast<int32_t>(bytes.size());
    lengths[size_t(index)] = length;
    bytes.insert(bytes.end(), data, data + length);
    stored.push_back(index);
}

bool WriteStatesDelta(NetworkMessage& message, const CObjectStates& states,
                      const CObjectStates* base)
{
    // A failed write is remembered while the loop goes on, so the caller must drop the message on
    // false instead of sending the part that fitted.
    bool ok = true;
    const int last = states.GetHighestUsed() < CObjectStates::MAX_FIELD ? states.GetHighestUsed()
                                                                        : CObjectStates::MAX_FIELD;
    for (int f = 1; f <= last; ++f)
    {
        const CObjectStates::Slot* slot = states.GetSlot(f);
        if (!slot->used)
            continue;
        if (base)
        {
            // Example: the new set uses fields 1 and 3 and the base has the same bytes in field 1
            // only. Field 1 is skipped and the result is 3, the bytes of field 3, 0.
            const CObjectStates::Slot* old = base->GetSlot(f);
            const int length = slot->buffer.GetLength();
            if (old->used && old->buffer.GetLength() == length &&
                SameBytes(old->buffer.GetData(), slot->buffer.GetData(), length))
                continue;
        }
        ok = message.WriteByte(f) && ok;
        if (slot->buffer.GetLength() > 0)
            ok = message.WriteStoreBuffer(&slot->buffer) && ok;
    }
    // The end byte is written even when nothing differs, so equal sets are coded as a single 0.
    return message.WriteByte(0) && ok;
}

// ---- The server's frames

void CServer::ResetFrames()
{
    frames.ResetAll();
    frameCounter = 0;
    serverTime = 0.0f;
    sendAccumulator = 0.0f;
    recycledAnnounced.clear();
    if (auto* svWorld = static_cast<CSVWorld*>(world))
        svWorld->frameCounter = 0;
    // An acknowledgement of the last map could name a frame of this one.
    for (int i = 0; i < clientCount; ++i)
    {
        clients[i].acknowledgedFrame = -1;
        // These indexes belong to entities of the last map and could name other entities in the
        // new one.
        clients[i].destroyedPending.clear();
    }
}

void CServer::NewFrame()
{
    // Counting before use makes 1 the first number after a reset; FindBase reads 0 and below as
    // nothing acknowledged.
    ++frameCounter;
    frames.NewFrame(frameCounter);
    if (auto* svWorld = static_cast<CSVWorld*>(world))
        svWorld->frameCounter = frameCounter;
}

void CServer::GetGameState()
{
    // The set belongs to the newest frame, so NewFrame has to run first or the previous snapshot
    // would be overwritten.
    CObjectStates& states = frames.Newest().GameStates();
    states.Clear();
    // The context holds this pointer only during the call, since the frame it points into is
    // reused later.
    SetServerScriptStateBuffer(&states);
    if (g_ScriptSubsystem)
    {
        CScriptCall call("GameServer_GetGameState", SCRIPTARG_NONE);
        g_ScriptSubsystem->CallFunction(call);
    }
    SetServerScriptStateBuffer(nullptr);
}

void CServer::ReportDestroyedEntity(int index)
{
    // Every connected client gets the index, whether or not it knew the entity. One that has not
    // spawned yet collects them until SendFrames begins to serve it.
    for (int i = 0; i < clientCount; ++i)
        if (clients[i].IsConnected())
            clients[i].destroyedPending.push_back(index);
}

void CServer::SendFrames()
{
    if (!gameServerInitialised)
        return;
    recycledAnnounced.clear();
    // -2 marks a cache as free for this pass; -1 cannot, because it is the real key of clients
    // without a base.
    for (CCodedEntityCache& cache : entityCaches)
        cache.baseNumber = -2;
    for (int i = 0; i < clientCount; ++i)
        if (playKind == MAP_KIND_MAP && clients[i].state == CSVClient::STATE_SPAWNED)
            SendClientFrame(i);
    // A recycled entity stays flagged until every client in the game was told, so one
    // whose message 11 was refused is told again in the next pass.
    for (int index : recycledAnnounced)
    {
        // An index is listed once for each client told in this pass. Once the first entry has
        // cleared the flag, the repeats stop at the recycled check.
        auto* entity = world ? static_cast<CSVEntity*>(world->GetEntityByIndex(index)) : nullptr;
        if (!entity || !entity->recycled)
            continue;
        bool everyoneKnows = true;
        for (int i = 0; i < clientCount && everyoneKnows; ++i)
            if (clients[i].IsConnected() && !Knows(*entity, i))
                everyoneKnows = false;
        if (everyoneKnows)
            entity->SetRecycled(false);
    }
    recycledAnnounced.clear();
}

void CServer::SendClientFrame(int slotIndex)
{
    CSVClient& slot = clients[slotIndex];
    // One base serves all parts of the frame, because message 12 announces a single base number
    // for them.
    CServerFrame* base = frames.FindBase(slot.acknowledgedFrame, frameCounter);
    out.Clear();
    if (WriteNetOp(out, SVC_FRAME) && out.WriteLong(frameCounter) &&
        out.WriteLong(base ? base->number : -1))
        slot.channel.AddUnreliable(&out);
    WriteGameState(slot, base);
    if (!localState)
        WritePlayerState(slot, base);
    WriteDestroyedEntities(slot);
    WriteEntities(slotIndex, base);
    WriteScriptMessage(slot);
}

bool CServer::WriteGameState(CSVClient& slot, const CServerFrame* base)
{
    out.Clear();
    if (!WriteNetOp(out, SVC_GAMESTATE) ||
        !WriteStatesDelta(out, frames.Newest().GameStates(), base ? &base->GameStates() : nullptr))
        return false;
    return slot.channel.AddUnreliable(&out);
}

void CServer::WritePlayerState(CSVClient& slot, const CServerFrame* base)
{
    // The client reads message 14 in every frame: without a player set it gets an empty
    // state, and a base without one codes the set in full.
    out.Clear();
    if (!WriteNetOp(out, SVC_PLAYERSTATE))
        return;
    const CObjectStates* states = frames.Newest().FindStates(slot.clientId);
    const bool written =
        states ? WriteStatesDelta(out, *states, base ? base->FindStates(slot.clientId) : nullptr)
               : out.WriteByte(0);
    if (written)
        slot.channel.AddUnreliable(&out);
}

void CServer::WriteDestroyedEntities(CSVClient& slot)
{
    std::vector<int32_t>& pending = slot.destroyedPending;
    size_t sent = 0;
    // With 2500 pending indexes the messages carry 1000, 1000 and 500. If the channel refuses the
    // third, the first 2000 are erased and 500 wait for the next frame.
    while (sent < pending.size())
    {
        const int count =
            static_cast<int>(std::min<size_t>(pending.size() - sent, MAX_DESTROYED_PER_MESSAGE));
        out.Clear();
        bool ok = WriteNetOp(out, SVC_DESTROYENTITIES) && out.WriteShort(count);
        for (int i = 0; i < count && ok; ++i)
            ok = out.WriteLong(pending[sent + i]);
        if (!ok || !slot.channel.AddReliable(&out))
            break;
        sent += static_cast<size_t>(count);
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(sent));
}

CCodedEntityCache* CServer::EntityCacheFor(int baseNumber)
{
    // A cache already begun for this base is preferred; only then is a free one taken. When all
    // are taken by other bases the result is null and the entity messages are coded for that
    // client directly.
    for (CCodedEntityCache& cache : entityCaches)
        if (cache.baseNumber == baseNumber)
            return &cache;
    for (CCodedEntityCache& cache : entityCaches)
        if (cache.baseNumber == -2)
        {
            cache.Begin(baseNumber);
            return &cache;
        }
    return nullptr;
}

void CServer::WriteEntities(int slotIndex, const CServerFrame* base)
{
    // One walk does the states (unreliable, of the entities the client knows) and the
    // creations (reliable, of those it does not). Each buffer gets its messages in the
    // order two walks would give, and an entity created here has no state until the
    // next frame, as with two walks: a creation changes only its own entity's byte.
    CSVClient& slot = clients[slotIndex];
    const bool states = !localState;
    CCodedEntityCache* cache = states ? EntityCacheFor(base ? base->number : -1) : nullptr;
    if (world)
        for (CNode* node = world->entities.GetHead(); node; node = node->GetNext())
        {
            auto* entity = static_cast<CSVEntity*>(node);
            // The client's own entity travels as the player state instead, looked up by the same
            // index.
            if (entity->entityIndex == slot.clientId || entity->clsvType == EntCLSV_ServerOnly)
                continue;
            if (!Knows(*entity, slotIndex))
                WriteEntityCreate(slotIndex, *entity);
            else if (states && (entity->IsEnabled() || entity->disabledAtFrame == frameCounter))
                WriteEntityState(slot, entity->entityIndex, base, cache);
        }
    if (!states)
        return;
    out.Clear();
    if (WriteNetOp(out, SVC_ENTITIESEND))
        slot.channel.AddUnreliable(&out);
}

void CServer::WriteEntityState(CSVClient& slot, int index, const CServerFrame* base,
                               CCodedEntityCache* cache)
{
    int length = 0;
    const uint8_t* coded = cache ? cache->Find(index, length) : nullptr;
    out.Clear();
    if (coded)
    {
        // The stored bytes are a whole message, with its op and index, so they are copied as they
        // are.
        if (out.WriteData(coded, length))
            slot.channel.AddUnreliable(&out);
        return;
    }
    const CObjectStates* states = frames.Newest().FindStates(index);
    if (!states)
        return;
    if (!WriteNetOp(out, SVC_ENTITYSTATE) || !out.WriteShort(index) ||
        !WriteStatesDelta(out, *states, base ? base->FindStates(index) : nullptr))
        return;
    // Only a completely coded message gets here. It is stored before queueing, so that a refusal
    // by this client's channel does not cost the others the cached copy.
    if (cache)
        cache->Store(index, out.GetData(), out.GetLength());
    slot.channel.AddUnreliable(&out);
}

void CServer::WriteEntityCreate(int slotIndex, CSVEntity& entity)
{
    const int index = entity.entityIndex;
    const CObjectStates* states = frames.baseline.FindStates(index);
    // Without a baseline set the entity stays unknown to the client and is looked at again in the
    // next frame.
    if (!states)
        return;
    out.Clear();
    bool ok;
    if (entity.recycled)
        ok = WriteNetOp(out, SVC_RECYCLEENTITY) && out.WriteLong(index);
    else
        ok = WriteNetOp(out, SVC_CREATEENTITY) && out.WriteLong(index) &&
             out.WriteString(entity.GetClassName());
    // The client has nothing to compare with yet, so the baseline is coded in full.
    ok = ok && WriteStatesDelta(out, *states, nullptr);
    // Known only once queued: a refused message is tried again in the next frame.
    if (!ok || !clients[slotIndex].channel.AddReliable(&out))
        return;
    entity.SetClientKnows(slotIndex, 1);
    if (entity.recycled)
        recycledAnnounced.push_back(index);
}

void CServer::WriteScriptMessage(CSVClient& slot)
{
    // Without the callback nothing empties the message, so nothing of it is sent.
    const CScriptCall* record = callbacks[CALLBACK_WRITE_SCRIPT_MSG];
    if (!record || !g_ScriptSubsystem)
        return;
    // Whatever an earlier frame left here is discarded; the callback then writes into this
    // client's own buffer, which the context holds only during the call.
    slot.scriptOut.Clear();
    SetServerScriptWriteMessage(&slot.scriptOut);
    CScriptCall call(record->name, SCRIPTARG_NONE);
    call.AddArg(CScriptArg(slot.clientId));
    g_ScriptSubsystem->CallFunction(call);
    SetServerScriptWriteMessage(nullptr);
    const int length = slot.scriptOut.GetLength();
    if (length <= 0)
        return;
    slot.scriptOut.BeginReading();
    out.Clear();
    if (WriteNetOp(out, SVC_SCRIPTDATA) && out.WriteShort(length) &&
        out.WriteData(slot.scriptOut.GetData(), length))
        slot.channel.AddUnreliable(&out);
}

void CServer::SendPackets()
{
    if (!gameServerInitialised)
        return;
    for (int i = 0; i < clientCount; ++i)
    {
        NetChannel& slotChannel = clients[i].channel;
        // Activity of the channel decides here, not the spawned state, so clients still joining
        // get packets too. A failure is reported and the remaining clients are still served.
        if (slotChannel.IsActive() && !slotChannel.SendPacket(RunningTime()))
            OutputPrintf(OUT_BOTH, "Server: Failed to send packet\n");
    }
}
