// The Client package: the game script's side of the client, opened in the engine kinds
// that draw a world. The functions act on g_Client and on the client's script context
// (the server message to read, the message to write, the state record to read or fill),
// which the client sets around each of its calls into the script. Without a client or a
// context value every function answers its failure value (false, -1, -1.0 or 0), so a
// script called at the wrong moment never reaches a freed or missing object.
//
// A net write goes to the write message while one is set (the write callback runs);
// otherwise, with a client, into the newest player-command buffer while a player block
// is open, else into the client's outgoing message (the connect and begin messages the
// connect-info and player-info callbacks add to).
//
// The bone, transform-controller and model-animation functions are in
// ClientAnimPackage.cpp.
//
// The sound functions (ClientSoundPackage.cpp) act on the audio device: the listener,
// audio-source and music ones without a client, the entity ones on the entities of the
// client's world, else the editor's. The particle-system, FX-system and light functions
// (ClientFXPackage.cpp) work on entities of either world too.
#include "bindings/BoundTypes.h"
#include "bindings/ClientAnim.h"
#include "bindings/ClientAttachPackage.h"
#include "bindings/ClientEntityPackage.h"
#include "bindings/ClientFXPackage.h"
#include "bindings/ClientFramePackage.h"
#include "bindings/ClientLookups.h"
#include "bindings/ClientSound.h"
#include "bindings/ObjectTypes.h"
#include "bindings/Packages.h"
#include "bindings/PropertyListWnd.h"

#include "client/Client.h"
#include "client/ClientScriptContext.h"
#include "common/ObjectStates.h"
#include "common/String.h"
#include "network/NetworkMessage.h"
#include "script/ScriptSubsystem.h"

#include <cstdint>

using namespace binding;

// ---- Callbacks -----------------------------------------------------------------------

#define CL_CALLBACK(NAME, KIND)                                                                    \
    void lCL_Register##NAME(const char* name)                                                      \
    {                                                                                              \
        if (g_Client)                                                                              \
            g_Client->RegisterCallback(CClient::KIND, name);                                       \
    }                                                                                              \
    void lCL_UnRegister##NAME()                                                                    \
    {                                                                                              \
        if (g_Client)                                                                              \
            g_Client->UnRegisterCallback(CClient::KIND);                                           \
    }

// Each line here generates two functions. The first gives lCL_RegisterBuildPlayerCmdsFunc, which
// hands a script function name to the client under CALLBACK_BUILD_PLAYER_CMDS, and
// lCL_UnRegisterBuildPlayerCmdsFunc, which clears that kind again. Both return nothing, so a
// script that registers before there is a client gets no sign that its name was dropped. A new
// callback needs its kind in CClient, a line here and two rows in s_rows, since the macro does not
// fill the table.
CL_CALLBACK(BuildPlayerCmdsFunc, CALLBACK_BUILD_PLAYER_CMDS)
CL_CALLBACK(WritePlayerInfoFunc, CALLBACK_WRITE_PLAYER_INFO)
CL_CALLBACK(WriteConnectInfoFunc, CALLBACK_WRITE_CONNECT_INFO)
CL_CALLBACK(ParseScriptMsgFunc, CALLBACK_PARSE_SCRIPT_MSG)
CL_CALLBACK(WriteScriptMsgFunc, CALLBACK_WRITE_SCRIPT_MSG)
CL_CALLBACK(PrintGameMsgStringFunc, CALLBACK_PRINT_GAME_MSG_STRING)

#undef CL_CALLBACK

// ---- Net writes ----------------------------------------------------------------------

// One wrapper serves lCL_NetWriteByte and lCL_NetWriteChar.
bool lCL_NetWriteByte(int value)
{
    // The pointer is read anew at each call because the client changes it around its calls into
    // the script. Once a message is set its answer is final: when WriteByte returns false the
    // value is not tried on the client's buffers instead.
    if (NetworkMessage* target = g_ClientScriptWriteMessage)
        return target->WriteByte(value);
    // The test of g_Client has to stand first, as && then skips the member call when there is no
    // client. The client picks the buffer itself, so this wrapper need not know whether a player
    // block is open.
    return g_Client && g_Client->ScriptWriteByte(value);
}
// The script's number arrives as a full int and is not range-checked here. What becomes of one too
// wide for a short is settled by the call that takes it, so both targets must treat it alike if a
// script is to see the same result from either.
bool lCL_NetWriteShort(int value)
{
    if (NetworkMessage* target = g_ClientScriptWriteMessage)
        return target->WriteShort(value);
    return g_Client && g_Client->ScriptWriteShort(value);
}
bool lCL_NetWriteLong(int value)
{
    // The reader must take values back in the order and widths they were written, because these
    // wrappers pass on the value alone, with no type or name beside it.
    if (NetworkMessage* target = g_ClientScriptWriteMessage)
        return target->WriteLong(value);
    return g_Client && g_Client->ScriptWriteLong(value);
}
bool lCL_NetWriteFloat(float value)
{
    // The value stays a float on both routes, with no rounding or scaling in this layer.
    if (NetworkMessage* target = g_ClientScriptWriteMessage)
        return target->WriteFloat(value);
    return g_Client && g_Client->ScriptWriteFloat(value);
}
// A null text writes a lone 0 into a message; into a player block it writes nothing.
bool lCL_NetWriteString(const char* text)
{
    // The null text is passed on untested because the two targets answer it differently; a test
    // here would remove the lone 0 that keeps a string in its place for the reader of a message.
    if (NetworkMessage* target = g_ClientScriptWriteMessage)
        return target->WriteString(text);
    return g_Client && g_Client->ScriptWriteString(text);
}

// ---- Net reads -----------------------------------------------------------------------

int lCL_NetReadByte()
{
    // Reads have no second source: outside a callback that sets the read message they answer -1,
    // even while the client holds a script message of its own. The writes, by contrast, fall back
    // to the client.
    NetworkMessage* source = g_ClientScriptReadMessage;
    // Each successful read moves on through the message, so a script has to call the read
    // functions in the order in which the sender wrote, and a value it does not want must still be
    // read.
    return source ? source->ReadByte() : -1;
}
int lCL_NetReadChar()
{
    NetworkMessage* source = g_ClientScriptReadMessage;
    // A signed char can itself be -1, so this answer alone does not tell a script that no message
    // was set. It has to know that from the callback it is running in.
    return source ? source->ReadChar() : -1;
}
int lCL_NetReadShort()
{
    NetworkMessage* source = g_ClientScriptReadMessage;
    return source ? source->ReadShort() : -1;
}
int lCL_NetReadLong()
{
    NetworkMessage* source = g_ClientScriptReadMessage;
    // As with the char read, -1 is also an ordinary long, so it serves as a failure sign only
    // where the sender does not use that value.
    return source ? source->ReadLong() : -1;
}
float lCL_NetReadFloat()
{
    NetworkMessage* source = g_ClientScriptReadMessage;
    // The failure value is a float literal so that both arms of the conditional have the same type
    // and a script gets -1.0 as it gets -1 from the integer reads.
    return source ? source->ReadFloat() : -1.0f;
}
// Up to a 0 or 255 byte or the end of the message, at most NET_STRING_MAX characters.
bool lCL_NetReadString(String* text)
{
    NetworkMessage* source = g_ClientScriptReadMessage;
    // Both pointers are tested before anything is read. With a null text the string therefore
    // stays in the message and the read position does not move.
    if (!source || !text)
        return false;
    text->Set(source->ReadString());
    // True means that a message was set and a read was made. An empty string answers true as well,
    // so a script that cares must look at the text.
    return true;
}

// ---- Player-command blocks -----------------------------------------------------------

namespace
{
// Shared by the three begin functions. From a successful begin to its end, net writes made with no
// write message set go into the player-command buffer, so the order is begin, writes, end. A
// script should write the block's values only after true: after false no block was opened by this
// call, and the same writes could land in the client's outgoing message.
bool BeginBlock(CClient::PlayerBlock block)
{
    return g_Client && g_Client->BeginPlayerBlock(block);
}
// The kind is passed again at the end, so the client can tell which block the script means to
// close. A begin and its end must therefore name the same kind. Nothing is returned, and without a
// client there is no block to close.
void EndBlock(CClient::PlayerBlock block)
{
    if (g_Client)
        g_Client->EndPlayerBlock(block);
}
} // namespace

// The move, command and info functions differ in the kind they pass and in nothing else, which is
// why the script needs no block constants of its own.
bool lCL_NetBeginPlayerMove()
{
    return BeginBlock(CClient::BLOCK_PLAYER_MOVE);
}
void lCL_NetEndPlayerMove()
{
    EndBlock(CClient::BLOCK_PLAYER_MOVE);
}
bool lCL_NetBeginPlayerCmd()
{
    return BeginBlock(CClient::BLOCK_PLAYER_CMD);
}
void lCL_NetEndPlayerCmd()
{
    EndBlock(CClient::BLOCK_PLAYER_CMD);
}
// This block belongs to the player-command buffer. The callback set through
// lCL_RegisterWritePlayerInfoFunc is another route: it adds to the client's outgoing message and
// needs no block.
bool lCL_NetBeginPlayerInfo()
{
    return BeginBlock(CClient::BLOCK_PLAYER_INFO);
}
void lCL_NetEndPlayerInfo()
{
    EndBlock(CClient::BLOCK_PLAYER_INFO);
}

// The length comes from the client's own message and not from g_ClientScriptReadMessage, so it can
// be asked outside the parse callback too. The failure value -1 cannot be mistaken for a length.
int lCL_GetScriptMsgInLen()
{
    return g_Client ? g_Client->scriptMessageIn.GetLength() : -1;
}
// It measures scriptMessageOut whatever g_ClientScriptWriteMessage points to at that moment, so it
// is not a general count of what the script has written.
int lCL_GetScriptMsgOutLen()
{
    return g_Client ? g_Client->scriptMessageOut.GetLength() : -1;
}

// ---- Mouse, player commands, key binding, screen -------------------------------------

float lCL_GetMouseMoveX()
{
    // A plain read that does not clear the movement: two calls before the client next updates the
    // field give the same number. Without a client the answer looks like a mouse at rest.
    return g_Client ? g_Client->mouseMoveX : 0.0f;
}
float lCL_GetMouseMoveY()
{
    return g_Client ? g_Client->mouseMoveY : 0.0f;
}
// The switch goes through the client's method, whereas lCL_GetCaptureMouseDeltaMove reads the
// field directly. Setting the field here instead would skip whatever else the method does.
void lCL_CaptureMouseDeltaMove(bool on)
{
    if (g_Client)
        g_Client->CaptureMouseDeltaMove(on);
}
bool lCL_GetCaptureMouseDeltaMove()
{
    return g_Client && g_Client->captureMouseDeltaMove;
}
// A bare store in the client's flag, with no call, so it takes effect when the client next looks
// at it. The table has no function to read it back; a script that needs the value must remember
// it.
void lCL_SendPlayerCmds(bool on)
{
    if (g_Client)
        g_Client->sendPlayerCmds = on;
}
// Like the mouse capture, this is set by a method and read from a field. A request made without a
// client is dropped and not kept for a later one.
void lCL_SetKeyBinding(bool on)
{
    if (g_Client)
        g_Client->SetKeyBinding(on);
}
bool lCL_GetKeyBinding()
{
    return g_Client && g_Client->keyBinding;
}
// The engine installs the host's redraw handler: one frame at once, for loading screens.
void lCL_UpdateScreen()
{
    // The function is static and needs no g_Client, so a script can ask for a frame while no
    // client exists, as it may during loading.
    CScriptSubsystem::RedrawScreen();
}

// ---- State records -------------------------------------------------------------------

bool lCL_StateUse(int slot)
{
    CObjectStates* states = g_ClientScriptStateBuffer;
    if (!states)
        return false;
    // The result of UseState, if it has one, is not passed on. True therefore says that a record
    // was set, and nothing about the slot number.
    states->UseState(slot);
    return true;
}

// One wrapper serves lCL_StateWriteByte and lCL_StateWriteChar.
bool lCL_StateWriteByte(int slot, int value)
{
    CObjectStates* states = g_ClientScriptStateBuffer;
    // The cast keeps the low eight bits: 300 is stored as 44 (300 - 256) and -1 as 255. That is
    // why one function can serve both the byte and the char name: the two have the same bits, and
    // the sign is chosen when the value is read.
    return states && states->WriteByte(slot, uint8_t(value));
}
bool lCL_StateWriteShort(int slot, int value)
{
    CObjectStates* states = g_ClientScriptStateBuffer;
    // Wraps to sixteen bits before the record sees it: 40000 becomes -25536 (40000 - 65536). A
    // script that needs larger numbers has to use a long slot.
    return states && states->WriteShort(slot, int16_t(value));
}
bool lCL_StateWriteLong(int slot, int value)
{
    CObjectStates* states = g_ClientScriptStateBuffer;
    // Where int has 32 bits this cast changes nothing; it fixes the width that goes into the
    // record.
    return states && states->WriteLong(slot, int32_t(value));
}
bool lCL_StateWriteFloat(int slot, float value)
{
    CObjectStates* states = g_ClientScriptStateBuffer;
    return states && states->WriteFloat(slot, value);
}
bool lCL_StateWriteString(int slot, const char* text)
{
    CObjectStates* states = g_ClientScriptStateBuffer;
    // A null text is refused here, unlike in lCL_NetWriteString, so the slot is not written. An
    // empty text is not null and is passed on.
    return states && text && states->WriteString(slot, text);
}
bool lCL_StateWriteStringObject(int slot, const String* text)
{
    CObjectStates* states = g_ClientScriptStateBuffer;
    // The null test must come before the dereference. This is the second form of
    // lCL_StateWriteString in the table; forms are tried last first, so a String object is taken
    // here and plain text falls back to the const char* form.
    return states && text && states->WriteString(slot, *text);
}

// The failure value stands for a missing record. The slot number goes to the record unchecked, so
// how an unsuitable slot is answered is up to CObjectStates.
int lCL_StateReadByte(int slot)
{
    CObjectStates* states = g_ClientScriptStateBuffer;
    return states ? states->ReadByte(slot) : -1;
}
// The counterpart of the byte read for values written through lCL_StateWriteChar, which stores an
// unsigned byte. Reading with the other function would give a different number for negative
// values, such as 255 for -1.
int lCL_StateReadChar(int slot)
{
    CObjectStates* states = g_ClientScriptStateBuffer;
    return states ? states->ReadChar(slot) : -1;
}
int lCL_StateReadShort(int slot)
{
    CObjectStates* states = g_ClientScriptStateBuffer;
    return states ? states->ReadShort(slot) : -1;
}
int lCL_StateReadLong(int slot)
{
    CObjectStates* states = g_ClientScriptStateBuffer;
    return states ? states->ReadLong(slot) : -1;
}
float lCL_StateReadFloat(int slot)
{
    CObjectStates* states = g_ClientScriptStateBuffer;
    return states ? states->ReadFloat(slot) : -1.0f;
}
bool lCL_StateReadString(int slot, String* text)
{
    CObjectStates* states = g_ClientScriptStateBuffer;
    // True depends on the record's own answer, while lCL_NetReadString answers true for any read
    // it makes. The String is passed by reference, so its pointer is tested first.
    return states && text && states->ReadString(slot, *text);
}

// ---- Registrations -------------------------------------------------------------------

namespace
{
// The bound type names handed over together with the functions; lCL_NetReadString, for example,
// takes a String. The length is taken with CountOf, so a name can be added without changing a
// count.
const char* const s_types[] = {
    "String", "color4", "CPropertyList", "CIpol", "quaternion", "CObjectProperties", "vector3"};

// The C++ name is also the script name: CL(lCL_NetReadByte) gives Function("lCL_NetReadByte",
// Wrap<lCL_NetReadByte>). Renaming such a function thus changes what scripts must call.
#define CL(NAME) Function(#NAME, Wrap<NAME>)
// For a script name that differs from the C++ function behind it, as when lCL_NetWriteChar runs
// lCL_NetWriteByte.
#define CL_AS(NAME, F) Function(#NAME, Wrap<F>)
// Adds a further form under a name already in the table. The function is a template argument and
// must name exactly one function, so each form has its own C++ name instead of being a C++
// overload.
#define CL_OVER(NAME, F) OverFunction<F>(#NAME)

// Order matters among rows that share a name: the first form comes before its CL_OVER rows, and
// the last is tried first. For lCL_MusicPlay, a call with five arguments is taken by
// lCL_MusicPlayFade, and one with four falls back to lCL_MusicPlay. Swapping such rows can change
// which form a script call reaches. The priority constants are the numbers the play functions
// take; lCL_EntSndPlay and lCL_SoundPlay, which take none, pass 1, the same as
// AudioPlayPriority_Normal.
const Registration s_rows[] = {
    Constant("AudioPlayPriority_Low", 0),
    Constant("AudioPlayPriority_Normal", 1),
    Constant("AudioPlayPriority_High", 2),
    Constant("AudioPlayPriority_Highest", 3),

    CL(lCL_SetKeyBinding),
    CL(lCL_GetKeyBinding),
    // The Core package's property-list functions under the client's names.
    CL_AS(lCL_FillPropertyListWnd, lCore_FillPropertyListWnd),
    CL_AS(lCL_UpdatePropertyListWnd, lCore_UpdatePropertyListWnd),
    CL_AS(lCL_UpdateObjProperties, lCore_UpdateObjProperties),
    CL(lCL_RegisterBuildPlayerCmdsFunc),
    CL(lCL_RegisterWritePlayerInfoFunc),
    CL(lCL_RegisterWriteConnectInfoFunc),
    CL(lCL_RegisterParseScriptMsgFunc),
    CL(lCL_RegisterWriteScriptMsgFunc),
    CL(lCL_RegisterPrintGameMsgStringFunc),
    CL(lCL_UnRegisterBuildPlayerCmdsFunc),
    CL(lCL_UnRegisterWritePlayerInfoFunc),
    CL(lCL_UnRegisterWriteConnectInfoFunc),
    CL(lCL_UnRegisterParseScriptMsgFunc),
    CL(lCL_UnRegisterWriteScriptMsgFunc),
    CL(lCL_UnRegisterPrintGameMsgStringFunc),
    CL(lCL_NetWriteByte),
    CL_AS(lCL_NetWriteChar, lCL_NetWriteByte),
    CL(lCL_NetWriteShort),
    CL(lCL_NetWriteLong),
    CL(lCL_NetWriteFloat),
    CL(lCL_NetWriteString),
    CL(lCL_NetReadByte),
    CL(lCL_NetReadChar),
    CL(lCL_NetReadShort),
    CL(lCL_NetReadLong),
    CL(lCL_NetReadFloat),
    CL(lCL_NetReadString),
    CL(lCL_NetBeginPlayerMove),
    CL(lCL_NetEndPlayerMove),
    CL(lCL_NetBeginPlayerCmd),
    CL(lCL_NetEndPlayerCmd),
    CL(lCL_NetBeginPlayerInfo),
    CL(lCL_NetEndPlayerInfo),
    CL(lCL_GetMouseMoveX),
    CL(lCL_GetMouseMoveY),
    CL(lCL_CaptureMouseDeltaMove),
    CL(lCL_GetCaptureMouseDeltaMove),
    CL(lCL_SendPlayerCmds),
    CL(lCL_UpdateScreen),
    CL(lCL_GetScriptMsgInLen),
    CL(lCL_GetScriptMsgOutLen),
    CL(lCL_StateUse),
    CL(lCL_StateWriteByte),
    CL_AS(lCL_StateWriteChar, lCL_StateWriteByte),
    CL(lCL_StateWriteShort),
    CL(lCL_StateWriteLong),
    CL(lCL_StateWriteFloat),
    CL(lCL_StateWriteString),
    CL_OVER(lCL_StateWriteString, lCL_StateWriteStringObject),
    CL(lCL_StateReadByte),
    CL(lCL_StateReadChar),
    CL(lCL_StateReadShort),
    CL(lCL_StateReadLong),
    CL(lCL_StateReadFloat),
    CL(lCL_StateReadString),
    CL(lCL_EntScheduleEvent),
    CL(lCL_EntCancelEvent),
    CL(lCL_EntCreate),
    CL(lCL_EntDestroy),
    CL(lCL_EntInsertIntoWorld),
    CL(lCL_EntSetPos),
    CL_OVER(lCL_EntSetPos, lCL_EntSetPosXYZ),
    CL(lCL_EntSetRot),
    CL_OVER(lCL_EntSetRot, lCL_EntSetRotXYZ),
    CL(lCL_EntSetLinearVel),
    CL_OVER(lCL_EntSetLinearVel, lCL_EntSetLinearVelXYZ),
    CL(lCL_EntSetAngularVel),
    CL_OVER(lCL_EntSetAngularVel, lCL_EntSetAngularVelXYZ),
    CL(lCL_EntEnable),
    CL(lCL_EntPause),
    CL(lCL_EntSetAutoUnloadResources),
    CL(lCL_EntGetAutoUnloadResources),
    CL(lCL_EntSetForceAutoUnloadResSet),
    CL(lCL_EntGetForceAutoUnloadResSet),
    CL(lCL_EntSetPlayerResourcesFlag),
    CL(lCL_EntGetObjectId),
    CL(lCL_EntAttachSkeletalModel),
    CL(lCL_EntAttachStaticModel),
    CL(lCL_EntAttachPSys),
    CL(lCL_EntAttachFXSys),
    CL(lCL_EntAttachLight),
    CL(lCL_EntAttachCamera),
    CL(lCL_EntAttachSound),
    CL(lCL_EntAttachAudioObject),
    CL(lCL_EntAttachBillboard),
    CL(lCL_EntAttachObject),
    CL(lCL_EntDetachObject),
    CL(lCL_EntIsAttached),
    CL(lCL_EntGetAttObjectId),
    CL(lCL_EntGetAttSoundId),
    CL(lCL_EntAttObjEnable),
    CL(lCL_EntAttObjDisable),
    CL(lCL_EntAttObjIsEnabled),
    CL(lCL_EntAttObjPause),
    CL(lCL_EntAttObjSetCullByDistance),
    CL(lCL_EntAttObjSetCullDistance),
    CL(lCL_EntAttObjSetCullInFogOfWar),
    CL(lCL_EntAttObjSetMatFinalRenderTechnique),
    CL(lCL_EntAttObjSetMatTransIpolTime),
    CL(lCL_EntAttObjSetMatTransIpolPaused),
    CL(lCL_EntAttObjSetMatTransIpolValue),
    CL(lCL_EntAttObjSetMatTransIpolEnabled),
    CL(lCL_EntAttObjSetMatFinalRenderOnly),
    CL(lCL_EntAttObjSetMatShaderConstIpolTime),
    CL(lCL_EntAttCameraActivate),
    CL(lCL_EntAttCameraSetPathToFollow),
    CL_OVER(lCL_EntAttCameraSetPathToFollow, lCL_EntAttCameraSetPathToFollowById),
    CL(lCL_EntAttCameraStartToFollowPath),
    CL(lCL_EntAttCameraStopToFollowPath),
    CL(lCL_EntAttCameraIsFollowingPath),
    CL(lCL_EntAttCameraSetFollowPathTimeScale),
    CL(lCL_EntSetAttObjCleanup),
    CL(lCL_EntSetAttObjTrackEnable),
    CL(lCL_EntSetAttObjTrackDisable),
    CL(lCL_EntSetAttObjPos),
    CL_OVER(lCL_EntSetAttObjPos, lCL_EntSetAttObjPosXYZ),
    CL(lCL_EntGetAttObjPos),
    CL(lCL_EntSetAttObjRotVec),
    CL(lCL_EntSetAttObjRotQuat),
    CL(lCL_EntSetAttObjRot),
    CL(lCL_EntGetAttObjRotVec),
    CL(lCL_EntGetAttObjRotQuat),
    CL(lCL_EntSetAttObjRelPos),
    CL_OVER(lCL_EntSetAttObjRelPos, lCL_EntSetAttObjRelPosXYZ),
    CL(lCL_EntGetAttObjRelPos),
    CL(lCL_EntSetAttObjRelRotVec),
    CL(lCL_EntSetAttObjRelRotQuat),
    CL(lCL_EntSetAttObjRelRot),
    CL(lCL_EntGetAttObjRelRotVec),
    CL(lCL_EntGetAttObjRelRotQuat),
    CL(lCL_EntAttachToBone),
    CL(lCL_EntAttachIpolTransController),
    CL(lCL_EntAttachPathTransController),
    CL(lCL_EntDetachFromBone),
    CL(lCL_EntDetachIpolTransController),
    CL(lCL_EntDetachPathTransController),
    CL(lCL_EntIpolSetPosRepType),
    CL(lCL_EntIpolGetPosRepType),
    CL(lCL_EntIpolSetRotRepType),
    CL(lCL_EntIpolGetRotRepType),
    CL(lCL_EntIpolSetPosIpolType),
    CL(lCL_EntIpolGetPosIpolType),
    CL(lCL_EntIpolSetRotIpolType),
    CL(lCL_EntIpolGetRotIpolType),
    CL(lCL_EntIpolSetPosTimeScale),
    CL(lCL_EntIpolGetPosTimeScale),
    CL(lCL_EntIpolSetRotTimeScale),
    CL(lCL_EntIpolGetRotTimeScale),
    CL(lCL_EntIpolSetPosTimeOffset),
    CL(lCL_EntIpolGetPosTimeOffset),
    CL(lCL_EntIpolSetRotTimeOffset),
    CL(lCL_EntIpolGetRotTimeOffset),
    CL(lCL_EntIpolAddPosKey),
    CL(lCL_EntIpolAddRotKey),
    CL_OVER(lCL_EntIpolAddRotKey, lCL_EntIpolAddRotKeyQuat),
    CL(lCL_EntIpolPreTranslateRot),
    CL(lCL_EntPathSetRepType),
    CL(lCL_EntPathGetRepType),
    CL(lCL_EntPathSetPosIpolType),
    CL(lCL_EntPathGetPosIpolType),
    CL(lCL_EntPathSetRotIpolType),
    CL(lCL_EntPathGetRotIpolType),
    CL(lCL_EntPathSetTimeScale),
    CL(lCL_EntPathGetTimeScale),
    CL(lCL_EntPathSetTimeOffset),
    CL(lCL_EntPathGetTimeOffset),
    CL(lCL_EntPathSetPos),
    CL(lCL_EntPathGetPos),
    // Interleaved: each name still forms one chain of its two forms.
    CL(lCL_EntPathSetRot),
    CL(lCL_EntPathGetRot),
    CL_OVER(lCL_EntPathSetRot, lCL_EntPathSetRotQuat),
    CL_OVER(lCL_EntPathGetRot, lCL_EntPathGetRotQuat),
    CL(lCL_EntModelAnimGetId),
    CL(lCL_EntModelAnimNewCycle),
    CL_OVER(lCL_EntModelAnimNewCycle, lCL_EntModelAnimNewCycleId),
    CL(lCL_EntModelAnimClearCycle),
    CL_OVER(lCL_EntModelAnimClearCycle, lCL_EntModelAnimClearCycleId),
    CL(lCL_EntModelAnimBlendCycle),
    CL_OVER(lCL_EntModelAnimBlendCycle, lCL_EntModelAnimBlendCycleId),
    CL(lCL_EntModelAnimAction),
    CL_OVER(lCL_EntModelAnimAction, lCL_EntModelAnimActionId),
    CL_OVER(lCL_EntModelAnimAction, lCL_EntModelAnimActionBone),
    CL(lCL_EntModelAnimActionClear),
    CL(lCL_EntModelAnimActionRemove),
    CL(lCL_EntModelAnimActionRestart),
    CL(lCL_EntModelAnimActionInClear),
    CL(lCL_EntModelAnimGetCurDuration),
    CL(lCL_EntModelAnimGetCurTime),
    CL(lCL_EntModelAnimGetDuration),
    CL_OVER(lCL_EntModelAnimGetDuration, lCL_EntModelAnimGetDurationId),
    CL(lCL_EntModelAnimScaleSpeed),
    CL_OVER(lCL_EntModelAnimScaleSpeed, lCL_EntModelAnimScaleSpeedId),
    CL(lCL_EntModelAnimActionIsPlaying),
    CL_OVER(lCL_EntModelAnimActionIsPlaying, lCL_EntModelAnimActionIsPlayingId),
    CL(lCL_EntModelAnimCycleIsPlaying),
    CL_OVER(lCL_EntModelAnimCycleIsPlaying, lCL_EntModelAnimCycleIsPlayingId),
    CL(lCL_EntModelEnableShadows),
    // The forms are matched last first: three numbers give a colour, another argument
    // falls back to the color4 form.
    CL(lCL_EntLightSetDiffColor),
    CL_OVER(lCL_EntLightSetDiffColor, lCL_EntLightSetDiffColorRGB),
    CL(lCL_EntLightGetDiffColor),
    CL_OVER(lCL_EntLightGetDiffColor, lCL_EntLightGetDiffColorRGB),
    CL(lCL_EntLightSetSpecColor),
    CL_OVER(lCL_EntLightSetSpecColor, lCL_EntLightSetSpecColorRGB),
    CL(lCL_EntLightGetSpecColor),
    CL_OVER(lCL_EntLightGetSpecColor, lCL_EntLightGetSpecColorRGB),
    CL(lCL_EntLightSetRange),
    CL(lCL_EntLightGetRange),
    CL(lCL_EntLightSetCastShadows),
    CL(lCL_EntLightGetCastShadows),
    CL(lCL_EntLightSetLocal),
    CL(lCL_EntLightIsLocal),
    CL(lCL_EntPSysReset),
    CL(lCL_EntPSysPause),
    CL(lCL_EntPSysUnPause),
    CL(lCL_EntPSysIsPaused),
    CL(lCL_EntPSysPauseEmitters),
    CL(lCL_EntPSysUnPauseEmitters),
    CL(lCL_EntPSysAreEmittersPaused),
    CL_AS(lCL_EntPSysLineEmitterSetStartPos, lCL_EntPSysLineEmitterSetStartPosXYZ),
    CL_OVER(lCL_EntPSysLineEmitterSetStartPos, lCL_EntPSysLineEmitterSetStartPos),
    CL_AS(lCL_EntPSysLineEmitterSetEndPos, lCL_EntPSysLineEmitterSetEndPosXYZ),
    CL_OVER(lCL_EntPSysLineEmitterSetEndPos, lCL_EntPSysLineEmitterSetEndPos),
    CL(lCL_EntFXSysPlay),
    CL(lCL_EntFXSysStop),
    CL(lCL_EntFXSysIsPlaying),
    CL(lCL_EntFXSysGetPlayLength),
    // The forms are matched last first: three arguments give a priority, never a fade.
    CL(lCL_EntSndPlay),
    CL_OVER(lCL_EntSndPlay, lCL_EntSndPlayFade),
    CL_OVER(lCL_EntSndPlay, lCL_EntSndPlayPriority),
    CL_OVER(lCL_EntSndPlay, lCL_EntSndPlayPriorityFade),
    CL(lCL_EntSndStop),
    CL_OVER(lCL_EntSndStop, lCL_EntSndStopFade),
    CL(lCL_EntSndStopOnAll),
    CL(lCL_EntSndPause),
    CL_OVER(lCL_EntSndPause, lCL_EntSndPauseFade),
    CL(lCL_EntSndUnPause),
    CL_OVER(lCL_EntSndUnPause, lCL_EntSndUnPauseFade),
    CL(lCL_EntSndIsPaused),
    CL(lCL_EntSndIsPlaying),
    CL(lCL_EntSndGetId),
    CL(lCL_AudioListenerSetPosition),
    CL(lCL_AudioListenerSetDirection),
    CL(lCL_AudioListenerSetVelocity),
    CL(lCL_AudioStopAllSources),
    CL(lCL_AudioPauseAllSources),
    CL(lCL_AudioUnPauseAllSources),
    CL(lCL_AudioStopAllMusics),
    CL(lCL_AudioPauseAllMusics),
    CL(lCL_AudioUnPauseAllMusics),
    CL(lCL_SoundLoad),
    CL(lCL_SoundDestroy),
    CL(lCL_SoundPlay),
    CL_OVER(lCL_SoundPlay, lCL_SoundPlayPriority),
    CL(lCL_SoundStop),
    CL(lCL_SoundPause),
    CL(lCL_SoundUnPause),
    CL(lCL_SoundIsPlaying),
    CL(lCL_SoundIsPaused),
    CL(lCL_SoundSetPitch),
    CL(lCL_SoundSetVolume),
    CL(lCL_SoundSetRadius),
    CL(lCL_SoundSetNoAttRadius),
    CL(lCL_SoundSetLooping),
    CL(lCL_SoundSetRelative),
    CL(lCL_MusicLoad),
    CL(lCL_MusicDestroy),
    CL(lCL_MusicSetVolume),
    CL(lCL_MusicPlay),
    CL_OVER(lCL_MusicPlay, lCL_MusicPlayFade),
    CL(lCL_MusicStop),
    CL_OVER(lCL_MusicStop, lCL_MusicStopFade),
    CL(lCL_MusicPause),
    CL_OVER(lCL_MusicPause, lCL_MusicPauseFade),
    CL(lCL_MusicUnPause),
    CL_OVER(lCL_MusicUnPause, lCL_MusicUnPauseFade),
    CL(lCL_MusicIsPlaying),
    CL(lCL_MusicIsPaused),
    CL(lCL_CamSetPos),
    CL(lCL_CamSetRot),
    CL(lCL_CamSetDir),
    CL(lCL_CamRestoreToDefault),
    CL(lCL_WorldMeshSetEnabled),
    CL(lCL_MenuBackWorldLoad),
    CL(lCL_MenuBackWorldDestroy),
    CL(lCL_MenuBackWorldRender),
    CL(lCL_MenuBackWorldCameraSetPos),
    CL(lCL_MenuBackWorldCameraSetRot),
    CL(lCL_MenuBackWorldCameraSetDir),
    CL(lCL_MenuBackWorldCameraFollowPath),
    CL(lCL_MenuBackWorldSetPathTimeScale),
    CL(lCL_ShakeCamera),
    CL(lCL_PSysSetMinUpdateFPS),
    CL(lCL_AmbientColorIpolEnable),
    CL(lCL_AmbientColorIpolSet),
    CL(lCL_SetForceCPUShadowVolumeFlag),
};

#undef CL
#undef CL_AS
#undef CL_OVER
} // namespace

// It holds pointers to the two tables and not copies, which works because both are static and last
// as long as the program. The counts come from the arrays themselves and so follow any row added
// or removed.
const Package g_ClientPackage = {"Client", s_types,         CountOf(s_types),
                                 s_rows,   CountOf(s_rows), false};

// Takes a Lua state and returns an int, the shape of a Lua C function. No client is needed at this
// point, because the functions above look at g_Client when they are called and not when they are
// registered.
int OpenClientPackage(lua_State* L)
{
    return OpenPackage(L, g_ClientPackage);
}
