// The Server package: the game script's side of the server, opened in the engine kinds
// that run one. The functions act on g_Server and on the server's script context (the
// message to read, the message to write, the state record to fill), which the server
// sets around each of its calls into the script. Without a server, a context value or
// an entity every function answers its failure value (false, -1, 0, nil or ""), so a
// script called at the wrong moment never reaches a freed or missing object.
#include "bindings/BoundTypes.h"
#include "bindings/ObjectTypes.h"
#include "bindings/Packages.h"

#include "common/ObjectStates.h"
#include "common/String.h"
#include "network/NetworkMessage.h"
#include "physics/CollideContact.h"
#include "server/Server.h"
#include "server/ServerScriptContext.h"

#include <cstdio>

TNH_BIND_TYPE(CCollideContact, "CCollideContact");

using namespace binding;

namespace
{
CServerScriptContext& Context()
{
    return g_ServerScriptContext;
}
} // namespace

// ---- Script context and callbacks ----------------------------------------------------

bool lSV_CreateMultiplayerServer()
{
    return g_Server && g_Server->CreateMultiplayerServer();
}

#define SV_CALLBACK(NAME, KIND)                                                                    \
    void lSV_Register##NAME(const char* name)                                                      \
    {                                                                                              \
        if (g_Server)                                                                              \
            g_Server->RegisterCallback(CServer::KIND, name);                                       \
    }                                                                                              \
    void lSV_UnRegister##NAME()                                                                    \
    {                                                                                              \
        if (g_Server)                                                                              \
            g_Server->UnRegisterCallback(CServer::KIND);                                           \
    }

SV_CALLBACK(EntityEntityCollideFunc, CALLBACK_ENTITY_ENTITY_COLLIDE)
SV_CALLBACK(EntityWorldCollideFunc, CALLBACK_ENTITY_WORLD_COLLIDE)
SV_CALLBACK(CameraEntityCollideFunc, CALLBACK_CAMERA_ENTITY_COLLIDE)
SV_CALLBACK(CameraWorldCollideFunc, CALLBACK_CAMERA_WORLD_COLLIDE)
SV_CALLBACK(ParseScriptMsgFunc, CALLBACK_PARSE_SCRIPT_MSG)
SV_CALLBACK(WriteScriptMsgFunc, CALLBACK_WRITE_SCRIPT_MSG)

#undef SV_CALLBACK

namespace
{
// The header's play time (-1: no limit); -1 without a server.
float PlayTime(int index)
{
    return g_Server ? float(g_Server->GetPlayTime(index)) : -1.0f;
}
} // namespace

float lSV_GetDifficulty0PlayTime()
{
    return PlayTime(0);
}
float lSV_GetDifficulty1PlayTime()
{
    return PlayTime(1);
}
float lSV_GetDifficulty2PlayTime()
{
    return PlayTime(2);
}
float lSV_GetDifficulty3PlayTime()
{
    return PlayTime(3);
}

const char* lSV_GetMapName()
{
    return g_Server ? g_Server->GetMapName() : "";
}

// ---- Script messages -----------------------------------------------------------------

bool lSV_NetBeginMessage(int clientId, bool reliable)
{
    return BeginServerScriptMessage(clientId, reliable);
}

bool lSV_NetEndMessage()
{
    return EndServerScriptMessage();
}

// One wrapper serves lSV_NetWriteByte and lSV_NetWriteChar.
bool lSV_NetWriteByte(int value)
{
    NetworkMessage* target = Context().writeMessage;
    return target && target->WriteByte(value);
}
bool lSV_NetWriteShort(int value)
{
    NetworkMessage* target = Context().writeMessage;
    return target && target->WriteShort(value);
}
bool lSV_NetWriteLong(int value)
{
    NetworkMessage* target = Context().writeMessage;
    return target && target->WriteLong(value);
}
bool lSV_NetWriteFloat(float value)
{
    NetworkMessage* target = Context().writeMessage;
    return target && target->WriteFloat(value);
}
bool lSV_NetWriteString(const char* text)
{
    NetworkMessage* target = Context().writeMessage;
    return target && text && target->WriteString(text);
}
bool lSV_NetWriteStringObject(const String* text)
{
    // A String without text writes a lone 0.
    return text && lSV_NetWriteString(text->Get());
}

int lSV_NetReadByte()
{
    NetworkMessage* source = Context().readMessage;
    return source ? source->ReadByte() : -1;
}
int lSV_NetReadChar()
{
    NetworkMessage* source = Context().readMessage;
    return source ? source->ReadChar() : -1;
}
int lSV_NetReadShort()
{
    NetworkMessage* source = Context().readMessage;
    return source ? source->ReadShort() : -1;
}
int lSV_NetReadLong()
{
    NetworkMessage* source = Context().readMessage;
    return source ? source->ReadLong() : -1;
}
float lSV_NetReadFloat()
{
    NetworkMessage* source = Context().readMessage;
    return source ? source->ReadFloat() : -1.0f;
}
bool lSV_NetReadStringObject(String* text)
{
    NetworkMessage* source = Context().readMessage;
    if (!source || !text)
        return false;
    text->Set(source->ReadString());
    return true;
}
const char* lSV_NetReadString()
{
    // The text stays valid until the next call; a longer one is cut at 1023 characters.
    static char text[1024];
    NetworkMessage* source = Context().readMessage;
    if (!source)
        return nullptr;
    std::snprintf(text, sizeof(text), "%s", source->ReadString());
    return text;
}

// ---- State records -------------------------------------------------------------------

bool lSV_StateUse(int slot)
{
    CObjectStates* states = Context().stateObject;
    if (!states)
        return false;
    states->UseState(slot);
    return true;
}

// One wrapper serves lSV_StateWriteByte and lSV_StateWriteChar.
bool lSV_StateWriteByte(int slot, int value)
{
    CObjectStates* states = Context().stateObject;
    return states && states->WriteByte(slot, uint8_t(value));
}
bool lSV_StateWriteShort(int slot, int value)
{
    CObjectStates* states = Context().stateObject;
    return states && states->WriteShort(slot, int16_t(value));
}
bool lSV_StateWriteLong(int slot, int value)
{
    CObjectStates* states = Context().stateObject;
    return states && states->WriteLong(slot, int32_t(value));
}
bool lSV_StateWriteFloat(int slot, float value)
{
    CObjectStates* states = Context().stateObject;
    return states && states->WriteFloat(slot, value);
}
bool lSV_StateWriteString(int slot, const char* text)
{
    CObjectStates* states = Context().stateObject;
    return states && text && states->WriteString(slot, text);
}
bool lSV_StateWriteStringObject(int slot, const String* text)
{
    CObjectStates* states = Context().stateObject;
    return states && text && states->WriteString(slot, *text);
}

CObjectStates* lSV_StateGetObject()
{
    return Context().stateObject;
}

// ---- Registrations -------------------------------------------------------------------

namespace
{
const char* const s_types[] = {"String", "CObjectStates", "CCollideContact", "vector3"};

#define SV(NAME) Function(#NAME, Wrap<NAME>)
#define SV_AS(NAME, F) Function(#NAME, Wrap<F>)
#define SV_OVER(NAME, F) OverFunction<F>(#NAME)

const Registration s_rows[] = {
    Constant("CollObjType_Unknown", 0),
    Constant("CollObjType_Sphere", 1),
    Constant("CollObjType_Box", 2),
    Constant("CollObjType_Capsule", 3),
    Constant("CollObjType_Plane", 4),
    Constant("CollObjType_Mesh", 5),
    Constant("CollObjType_Composite", 6),
    Constant("Physics_None", 0),
    Constant("Physics_Simulated", 1),
    Constant("Physics_Moving", 2),
    Constant("Physics_Flying", 3),
    Constant("Physics_Falling", 4),
    Constant("Physics_Projectile", 5),

    Class("CCollideContact", "", Collect<ReleaseDelete<CCollideContact>>),
    Function("new", Static<New<CCollideContact>>),
    Function("delete", Delete<CCollideContact, ReleaseDelete<CCollideContact>>),
    Variable("contact", GetMember<&CCollideContact::contact>, SetMember<&CCollideContact::contact>),
    Variable("normal", GetMember<&CCollideContact::normal>, SetMember<&CCollideContact::normal>),
    Variable("depth", GetMember<&CCollideContact::depth>, SetMember<&CCollideContact::depth>),
    EndClass(),

    Constant("SVOBJTYPE_WorldMesh", 0),
    Constant("SVOBJTYPE_Fluid", 1),

    SV(lSV_CreateMultiplayerServer),
    SV(lSV_RegisterEntityEntityCollideFunc),
    SV(lSV_RegisterEntityWorldCollideFunc),
    SV(lSV_RegisterCameraEntityCollideFunc),
    SV(lSV_RegisterCameraWorldCollideFunc),
    SV(lSV_RegisterParseScriptMsgFunc),
    SV(lSV_RegisterWriteScriptMsgFunc),
    SV(lSV_UnRegisterEntityEntityCollideFunc),
    SV(lSV_UnRegisterEntityWorldCollideFunc),
    SV(lSV_UnRegisterCameraEntityCollideFunc),
    SV(lSV_UnRegisterCameraWorldCollideFunc),
    SV(lSV_UnRegisterParseScriptMsgFunc),
    SV(lSV_UnRegisterWriteScriptMsgFunc),
    SV(lSV_GetDifficulty0PlayTime),
    SV(lSV_GetDifficulty1PlayTime),
    SV(lSV_GetDifficulty2PlayTime),
    SV(lSV_GetDifficulty3PlayTime),
    SV(lSV_GetMapName),

    SV(lSV_StateUse),
    SV(lSV_StateWriteByte),
    SV_AS(lSV_StateWriteChar, lSV_StateWriteByte),
    SV(lSV_StateWriteShort),
    SV(lSV_StateWriteLong),
    SV(lSV_StateWriteFloat),
    SV(lSV_StateWriteString),
    SV_OVER(lSV_StateWriteString, lSV_StateWriteStringObject),
    SV(lSV_StateGetObject),

    SV(lSV_NetBeginMessage),
    SV(lSV_NetEndMessage),
    SV(lSV_NetWriteByte),
    SV_AS(lSV_NetWriteChar, lSV_NetWriteByte),
    SV(lSV_NetWriteShort),
    SV(lSV_NetWriteLong),
    SV(lSV_NetWriteFloat),
    SV(lSV_NetWriteString),
    SV_OVER(lSV_NetWriteString, lSV_NetWriteStringObject),
    SV(lSV_NetReadByte),
    SV(lSV_NetReadChar),
    SV(lSV_NetReadShort),
    SV(lSV_NetReadLong),
    SV(lSV_NetReadFloat),
    SV_AS(lSV_NetReadString, lSV_NetReadStringObject),
    SV_OVER(lSV_NetReadString, lSV_NetReadString),
};

#undef SV
#undef SV_AS
#undef SV_OVER
} // namespace

const Package g_ServerPackage = {"Server", s_types,         CountOf(s_types),
                                 s_rows,   CountOf(s_rows), false};

int OpenServerPackage(lua_State* L)
{
    return OpenPackage(L, g_ServerPackage);
}
