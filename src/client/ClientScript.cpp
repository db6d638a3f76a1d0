// The client's script side: the callbacks scripts register by name, the script messages
// and where a script's net writes go.
#include "client/Client.h"

#include "common/Messages.h"
#include "script/ScriptCall.h"
#include "script/ScriptSubsystem.h"

#include <new>

namespace
{

// The print-game-message callback takes the text and a number; the others nothing.
const int CALLBACK_ARGS[CClient::CALLBACK_COUNT] = {0, 0, 0, 0, 0, 2};

// Block headers: the message code each block begins with.
const int BLOCK_CODES[CClient::BLOCK_COUNT] = {9, 10, 11};

} // namespace

// Puts a new script call in the kind's slot, replacing an earlier one. A null name or a kind
// outside the table changes nothing, so a callback already registered stays.
void CClient::RegisterCallback(Callback kind, const char* name)
{
    if (!name || kind < 0 || kind >= CALLBACK_COUNT)
        return;
    // The old call goes first, so if the allocation below fails the slot is left null and
    // RunCallback returns false for it.
    UnRegisterCallback(kind);
    auto* call = new (std::nothrow) CScriptCall(name, SCRIPTARG_NONE);
    if (!call)
    {
        FatalError(FATAL_OUT_OF_MEMORY, "..\\client\\Client", 2);
        return;
    }
    call->argCount = CALLBACK_ARGS[kind];
    callbacks[kind] = call;
}

void CClient::UnRegisterCallback(Callback kind)
{
    if (kind < 0 || kind >= CALLBACK_COUNT)
        return;
    delete callbacks[kind];
    callbacks[kind] = nullptr;
}

// False covers a bad kind, an empty slot, no script subsystem and a call that failed; the caller
// can't tell them apart.
bool CClient::RunCallback(Callback kind)
{
    if (kind < 0 || kind >= CALLBACK_COUNT || !callbacks[kind])
        return false;
    return g_ScriptSubsystem && g_ScriptSubsystem->CallFunction(*callbacks[kind]);
}

// A packet that is already there is kept, so calling this again after a partial failure allocates
// just what is still lacking.
bool CClient::InitScriptSide()
{
    return (scriptMessageIn.GetPacket() || scriptMessageIn.Alloc(NET_PACKET_SIZE)) &&
           (scriptMessageOut.GetPacket() || scriptMessageOut.Alloc(NET_PACKET_SIZE)) &&
           (outMessage.GetPacket() || outMessage.Alloc(NET_PACKET_SIZE));
}

void CClient::RotatePlayerCmdBuffers()
{
    // Three buffers are used in turn, 0, 1, 2, then 0 again. The one cleared is the oldest, so the
    // two before the newest keep their commands.
    newestPlayerCmdBuffer = (newestPlayerCmdBuffer + 1) % 3;
    playerCmdBuffers[newestPlayerCmdBuffer].Clear();
}

bool CClient::IsPlayerBlockOpen() const
{
    for (bool open : playerBlockOpen)
        if (open)
            return true;
    return false;
}

// Blocks don't nest: a second Begin is refused while one is open. Once the flag is set, the
// ScriptWrite methods go to the newest command buffer instead of outMessage. Block 1, for example,
// starts with the byte 10.
bool CClient::BeginPlayerBlock(PlayerBlock block)
{
    if (block < 0 || block >= BLOCK_COUNT || IsPlayerBlockOpen())
        return false;
    playerBlockOpen[block] = true;
    CStoreBuffer& buffer = GetNewestPlayerCmdBuffer();
    if (!buffer.WriteByte(uint8_t(BLOCK_CODES[block])))
        return false;
    if (block == BLOCK_PLAYER_MOVE)
        return buffer.WriteLong(lastParsedFrame) && buffer.WriteFloat(frameTime);
    return true;
}

void CClient::EndPlayerBlock(PlayerBlock block)
{
    if (block < 0 || block >= BLOCK_COUNT || !playerBlockOpen[block])
        return;
    // A block is closed only when no other is open.
    for (int other = 0; other < BLOCK_COUNT; ++other)
        if (other != block && playerBlockOpen[other])
            return;
    playerBlockOpen[block] = false;
}

bool CClient::ScriptWriteByte(int value)
{
    // Inside a block the value is cut to its low byte here, so 300 is written as 44; outMessage is
    // handed the whole int.
    if (IsPlayerBlockOpen())
        return GetNewestPlayerCmdBuffer().WriteByte(uint8_t(value));
    return outMessage.WriteByte(value);
}

bool CClient::ScriptWriteShort(int value)
{
    // The same cut to 16 bits: 70000 goes into the block as 4464.
    if (IsPlayerBlockOpen())
        return GetNewestPlayerCmdBuffer().WriteShort(int16_t(value));
    return outMessage.WriteShort(value);
}

bool CClient::ScriptWriteLong(int value)
{
    if (IsPlayerBlockOpen())
        return GetNewestPlayerCmdBuffer().WriteLong(int32_t(value));
    return outMessage.WriteLong(value);
}

bool CClient::ScriptWriteFloat(float value)
{
    if (IsPlayerBlockOpen())
        return GetNewestPlayerCmdBuffer().WriteFloat(value);
    return outMessage.WriteFloat(value);
}

bool CClient::ScriptWriteString(const char* text)
{
    // Null text is refused here for a block; outside one it is passed on to outMessage.
    if (IsPlayerBlockOpen())
        return text && GetNewestPlayerCmdBuffer().WriteString(text);
    return outMessage.WriteString(text);
}

void CClient::SetKeyBinding(bool on)
{
    keyBinding = on;
    // The input side keeps its own copy of the flag, so change it through this method to keep the
    // two equal.
    presentation.input.keyBinding = on;
}
