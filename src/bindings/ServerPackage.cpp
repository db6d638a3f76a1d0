// The Server package: the game script's side of the server, opened in the engine kinds
// that run one. The functions act on g_Server and on the server's script context (the
// message to read, the message to write, the state record to fill), which the server
// sets around each of its calls into the script. Without a server, a context value or
// an entity every function answers its failure value (false, -1, 0, nil or ""), so a
// script called at the wrong moment never reaches a freed or missing object.
#include "bindings/BoundTypes.h"
#include "bindings/ObjectTypes.h"
#include "bindings/Packages.h"
#include "bindings/ServerPhysicsPackage.h"

#include "common/ObjectStates.h"
#include "common/Profiler.h"
#include "common/String.h"
#include "network/NetworkMessage.h"
#include "physics/CollideContact.h"
#include "physics/OdeCollideObject.h"
#include "physics/OdeCollideReport.h"
#include "physics/OdePhysicsWorld.h"
#include "physics/OdeSystem.h"
#include "server/PathFinding.h"
#include "server/SVCameraObject.h"
#include "server/SVEntity.h"
#include "server/SVWorld.h"
#include "server/SVWorldMesh.h"
#include "shared/mathlib.h"
#include "shared/segment.h"
#include "server/Server.h"
#include "server/ServerScriptContext.h"

#include <ode/ode.h>

#include <cstdio>
#include <cstdlib>

// The same string names the type in s_types and in the Class row of s_rows; change the three
// together.
TNH_BIND_TYPE(CCollideContact, "CCollideContact");

using namespace binding;

namespace
{
// Gives the one shared context by reference. Each function reads the pointer it needs at the
// moment it is called and keeps no copy, because the server swaps these pointers between script
// calls.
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

// Each use defines a pair of functions. With NAME ParseScriptMsgFunc and KIND
// CALLBACK_PARSE_SCRIPT_MSG it makes lSV_RegisterParseScriptMsgFunc(name) and
// lSV_UnRegisterParseScriptMsgFunc(). Searching for these full names finds their rows in s_rows
// but no written-out definition, since the names are put together here.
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

// A new kind of callback needs a line here and two rows in s_rows, one to register and one to
// unregister.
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
    // The index is the difficulty, 0 to 3, fixed by the four wrappers below. A missing server
    // therefore looks to the script the same as a difficulty without a limit.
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

// ---- Entities ------------------------------------------------------------------------

namespace
{
// Most entity functions start here. Null covers both a missing server and an index the server has
// no entity for, so callers test one pointer. A non-null result also proves that g_Server is set,
// which lSV_EntScheduleEvent relies on.
CSVEntity* Ent(int index)
{
    return g_Server ? g_Server->GetSVEntity(index) : nullptr;
}

// The setters and getters of one flag or value of the entity; nothing or the failure
// value without it.
template <bool SVEntityFields::*F> void SetFlag(int index, bool value)
{
    // F is a member pointer fixed at compile time, so each field gives a plain function of its own
    // that can be put in a row: SetFlag<&SVEntityFields::moveUp> writes e->moveUp.
    if (CSVEntity* e = Ent(index))
        e->*F = value;
}
// A missing entity reads as false, just like a cleared flag; a script that must tell the two apart
// needs another call.
template <bool SVEntityFields::*F> bool GetFlag(int index)
{
    CSVEntity* e = Ent(index);
    return e && e->*F;
}
// The result says whether the entity was found, not what was stored: clearing the flag of an
// existing entity answers true.
template <bool SVEntityFields::*F> bool SetFlagChecked(int index, bool value)
{
    CSVEntity* e = Ent(index);
    if (e)
        e->*F = value;
    return e != nullptr;
}
// Stores the number as given, zero and negative ones included, and reports nothing. SetPositive is
// the form for values that must stay above 0.
template <float SVEntityFields::*F> void SetValue(int index, float value)
{
    if (CSVEntity* e = Ent(index))
        e->*F = value;
}
// 0 and negative values are ignored.
template <float SVEntityFields::*F> void SetPositive(int index, float value)
{
    // An ignored value leaves the old one in place: a scale of 1.5 is still 1.5 after a call with
    // 0 or -2. NaN is ignored as well, because its comparison with 0 is false.
    CSVEntity* e = Ent(index);
    if (e && value > 0.0f)
        e->*F = value;
}
template <float SVEntityFields::*F> bool SetValueChecked(int index, float value)
{
    CSVEntity* e = Ent(index);
    if (e)
        e->*F = value;
    return e != nullptr;
}
// The failure value is -1, so it can be told from a real result just for fields that do not
// themselves hold -1.
template <float SVEntityFields::*F> float GetValue(int index)
{
    CSVEntity* e = Ent(index);
    return e ? e->*F : -1.0f;
}
// Radius and height are changed through the entity's methods and not by writing the field, so that
// whatever the entity ties to its size is handled there. The getters still read the plain fields
// through GetValue.
template <void (CSVEntity::*M)(float)> bool CallSize(int index, float value)
{
    CSVEntity* e = Ent(index);
    if (e)
        (e->*M)(value);
    return e != nullptr;
}
// The two limits are passed on in the order the script gave them; they are neither compared nor
// swapped here. True means that the entity exists.
template <void (CSVEntity::*M)(float, float)> bool CallRange(int index, float min, float max)
{
    CSVEntity* e = Ent(index);
    if (e)
        (e->*M)(min, max);
    return e != nullptr;
}

// Moves the physics side and the entity together. With an ODE body the body is moved, and the
// collide object is not touched, as an ODE geom attached to a body takes its place from that body.
// Without a body the collide object is moved directly. An entity that has neither just gets its
// own position.
void PlaceEntity(CSVEntity& e, const vector3& p)
{
    if (e.body && e.body->body)
        dBodySetPosition(e.body->body, p.x, p.y, p.z);
    else if (e.collideObject)
        e.collideObject->SetPosition(p);
    // Done in each of the cases above; without it the entity would report its old place although
    // its body had moved.
    e.SetPosition(p);
}

// The entity is turned first, since the physics side is given the quaternion that results from the
// angles and not the angles themselves. With the steps the other way round the body would get the
// previous rotation.
void TurnEntity(CSVEntity& e, const vector3& degrees)
{
    e.SetRotationDegrees(degrees);
    const quaternion& q = e.rotation;
    if (e.body && e.body->body)
    {
        // ODE wants the scalar part first, so the members are put in the order w, x, y, z; no
        // rotation is 1, 0, 0, 0. The copy also converts to dReal, which is float or double
        // depending on how ODE is built.
        const dReal wxyz[4] = {q.w, q.x, q.y, q.z};
        dBodySetQuaternion(e.body->body, wxyz);
    }
    else if (e.collideObject)
        e.collideObject->SetQuaternion(q);
}
} // namespace

int lSV_EntCreate(const char* className)
{
    // 0 stands for no entity, here as in the other functions that answer an entity index, so a
    // script can test the result directly.
    return className && g_Server ? g_Server->EntCreate(className) : 0;
}
bool lSV_EntCreateClient(int clientId, const char* className)
{
    return className && g_Server && g_Server->EntCreateClient(clientId, className);
}
void lSV_EntDestroy(int index)
{
    if (g_Server)
        g_Server->EntDestroy(index);
}
bool lSV_EntRecycle(int index)
{
    return g_Server && g_Server->EntRecycle(index);
}
void lSV_EntSetServerOnly(int index)
{
    if (CSVEntity* e = Ent(index))
        e->clsvType = EntCLSV_ServerOnly;
}
void lSV_EntSetScriptEntityIndex(int index, int scriptIndex)
{
    // This number is just stored for the script's use; the functions here go on finding the entity
    // by its server index.
    if (CSVEntity* e = Ent(index))
        e->scriptEntityIndex = scriptIndex;
}
void lSV_EntEnable(int index, bool flag)
{
    if (CSVEntity* e = Ent(index))
        e->SetEnabled(flag);
}
bool lSV_EntIsEnabled(int index)
{
    CSVEntity* e = Ent(index);
    return e && e->IsEnabled();
}
bool lSV_EntSetPathMarker(int index, bool flag)
{
    CSVEntity* e = Ent(index);
    if (e)
        e->SetPathMarker(flag);
    return e != nullptr;
}
bool lSV_EntInsertIntoWorld(int index, bool globalSpace)
{
    return g_Server && g_Server->EntInsertIntoWorld(index, globalSpace);
}
int lSV_EntGetObjectId(int index)
{
    CSVEntity* e = Ent(index);
    // The world object's ID is a different number from the entity index. The other lSV_Ent
    // functions take the index, while the ID is what the world's GetObjectById looks up.
    return e ? e->id : 0;
}
bool lSV_EntSetPos(int index, const vector3* p)
{
    CSVEntity* e = Ent(index);
    if (!e || !p)
        return false;
    // Both arguments have been tested by now, so a false answer means that neither the body nor
    // the entity was moved.
    PlaceEntity(*e, *p);
    return true;
}
bool lSV_EntSetPosXYZ(int index, float x, float y, float z)
{
    // The XYZ forms build a vector3 on the stack and call the vector form, so the checks stand in
    // one place. The pointer is good for the length of that call. SV_OVER registers both forms
    // under one script name.
    const vector3 p(x, y, z);
    return lSV_EntSetPos(index, &p);
}
bool lSV_EntGetPos(int index, vector3* out)
{
    // On failure the script's vector3 keeps its old numbers, so the result has to be looked at
    // before the position is used.
    CSVEntity* e = Ent(index);
    if (!e || !out)
        return false;
    *out = e->GetRootPosition();
    return true;
}
bool lSV_EntSetRot(int index, const vector3* degrees)
{
    CSVEntity* e = Ent(index);
    if (!e || !degrees)
        return false;
    TurnEntity(*e, *degrees);
    return true;
}
bool lSV_EntSetRotXYZ(int index, float x, float y, float z)
{
    const vector3 degrees(x, y, z);
    return lSV_EntSetRot(index, &degrees);
}
bool lSV_EntGetRot(int index, vector3* out)
{
    CSVEntity* e = Ent(index);
    if (!e || !out)
        return false;
    // ToYawPitchRoll fills yaw, pitch and roll in that order, while the script's vector has pitch
    // in x, yaw in y and roll in z: yaw 90, pitch 10 and roll 0 come back as (10, 90, 0). The
    // angles are worked out from the quaternion, so an equal rotation may come back as other
    // numbers than those the script once set.
    float yaw = 0.0f, pitch = 0.0f, roll = 0.0f;
    e->rotation.ToYawPitchRoll(yaw, pitch, roll, true, true);
    *out = vector3(pitch, yaw, roll);
    return true;
}
void lSV_EntMove(int index, bool forward, bool backward, bool left, bool right, bool up, bool down)
{
    if (CSVEntity* e = Ent(index))
    {
        // All six commands are written at each call, so an argument of false stops that direction.
        // To change one direction and leave the other five alone, a script uses the single
        // functions that FLAG registers, such as lSV_EntMoveForward.
        e->moveForward = forward;
        e->moveBackward = backward;
        e->moveLeft = left;
        e->moveRight = right;
        e->moveUp = up;
        e->moveDown = down;
    }
}
bool lSV_EntIsMoving(int index)
{
    // Tells what the entity is commanded to do, not whether it changes place: one that is pushed
    // with no command set answers false, and one that walks against a wall answers true.
    CSVEntity* e = Ent(index);
    return e && (e->moveForward || e->moveBackward || e->moveUp || e->moveDown || e->moveLeft ||
                 e->moveRight);
}
void lSV_EntTurn(int index, bool yawLeft, bool yawRight, bool pitchUp, bool pitchDown,
                 bool rollLeft, bool rollRight)
{
    if (CSVEntity* e = Ent(index))
    {
        // As in lSV_EntMove, the six turn commands are replaced as a set. Opposite directions may
        // both be true; they are stored as they come.
        e->yawLeft = yawLeft;
        e->yawRight = yawRight;
        e->pitchUp = pitchUp;
        e->pitchDown = pitchDown;
        e->rollLeft = rollLeft;
        e->rollRight = rollRight;
    }
}
bool lSV_EntIsTurning(int index)
{
    CSVEntity* e = Ent(index);
    // Reads the turn commands, so a rotation set through lSV_EntSetRot does not count as turning.
    return e &&
           (e->yawLeft || e->yawRight || e->pitchUp || e->pitchDown || e->rollLeft || e->rollRight);
}
void lSV_EntRun(int index, bool flag)
{
    // Running is switched through the entity's method, while lSV_EntGetRun reads the running field
    // directly. A plain SetFlag row would skip whatever else Run does.
    if (CSVEntity* e = Ent(index))
        e->Run(flag);
}
void lSV_EntJump(int index, bool flag)
{
    // Like Run, a jump goes through the method, and lSV_EntIsJumping reads the jumping field.
    if (CSVEntity* e = Ent(index))
        e->Jump(flag);
}
bool lSV_EntScheduleEvent(int index, int eventId, float delay)
{
    CSVEntity* e = Ent(index);
    // The script gives a delay from now and the entity takes a point in server time: at time 12.0
    // a delay of 1.5 asks for 13.5. g_Server needs no test of its own, because e is null without a
    // server and && stops there.
    return e && e->ScheduleEvent(eventId, g_Server->GetServerTime() + delay);
}
void lSV_EntCancelEvent(int index, int eventId)
{
    // The event is named by the same eventId that was given to lSV_EntScheduleEvent.
    if (CSVEntity* e = Ent(index))
        e->CancelEvent(eventId);
}

// ---- Script messages -----------------------------------------------------------------

bool lSV_NetBeginMessage(int clientId, bool reliable)
{
    // A message is made in three steps: begin, the lSV_NetWrite calls, end. The write functions go
    // to the context's writeMessage and answer false while there is none, so the result here
    // should be tested before anything is written.
    return BeginServerScriptMessage(clientId, reliable);
}

bool lSV_NetEndMessage()
{
    return EndServerScriptMessage();
}

// One wrapper serves lSV_NetWriteByte and lSV_NetWriteChar.
bool lSV_NetWriteByte(int value)
{
    // The char -1 and the byte 255 have the same bits, 0xFF, so one writer can serve both script
    // names. The reading side has to choose between lSV_NetReadByte and lSV_NetReadChar, since
    // that is where the sign matters.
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
    // A null text writes nothing at all, not even the closing 0. A script that overlooks the false
    // answer leaves its message one field short, and the reader then takes the following fields
    // for the wrong ones.
    return target && text && target->WriteString(text);
}
bool lSV_NetWriteStringObject(const String* text)
{
    // A String without text writes a lone 0.
    return text && lSV_NetWriteString(text->Get());
}

int lSV_NetReadByte()
{
    // Reads have to follow the order and the widths of the writes. The -1 given without a message
    // can also be a real value for the signed readers below, so it is no sure sign of an error
    // there.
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
    // Sets the script's own String from the message text without the length limit of the form
    // below, so this is the one to use for long texts.
    text->Set(source->ReadString());
    return true;
}
const char* lSV_NetReadString()
{
    // The text stays valid until the next call; a longer one is cut at 1023 characters.
    static char text[1024];
    // Null here, and not an empty text, lets the script tell a missing message from an empty
    // string that was sent.
    NetworkMessage* source = Context().readMessage;
    if (!source)
        return nullptr;
    // The text is passed as an argument of "%s", so percent signs in a message are copied and not
    // taken as formats. snprintf ends the copy with a 0 even when it has to cut it.
    std::snprintf(text, sizeof(text), "%s", source->ReadString());
    return text;
}

// ---- Collision report, line and cone queries, surfaces and contacts -----------------

namespace
{
// The current pair's contact count; -1 without a pair or for one whose range is empty
// or reversed.
int PairContactCount(const OdeCollidePair* pair)
{
    // A negative firstContact marks a pair without contacts, which is answered like no pair at
    // all.
    if (!pair || pair->firstContact < 0)
        return -1;
    // Both ends belong to the range: 4 to 6 gives 3 contacts and 4 to 4 gives 1. A last index of 3
    // gives 0, and one of 2 or less gives a negative number, which becomes -1.
    const int count = pair->lastContact - pair->firstContact + 1;
    return count < 0 ? -1 : count;
}

// Contact k of the current pair; null without a pair, for k outside 0..count-1 or for a
// contact its report does not hold.
const CCollideContact* PairContact(int k)
{
    // k counts within the pair, and the report's index is firstContact + k: for a pair from 4 to
    // 6, k = 2 is contact 6 of the report and k = 3 is refused. A count of -1 or 0 refuses every
    // k.
    const OdeCollidePair* pair = Context().collisionReport;
    const int count = PairContactCount(pair);
    if (!pair || !pair->report || k < 0 || k >= count ||
        pair->firstContact + k >= pair->report->GetContactCount())
        return nullptr;
    // Points at the report's own contact, not at a copy, so callers use it at once or copy what
    // they need before the next collision test.
    return &pair->report->GetContact(pair->firstContact + k);
}

OdeSystem* Physics()
{
    // First link of a chain that ends in PhysicsWorld: server, physics system, physics world. A
    // null at one link comes out as null at the end, so callers test the last pointer alone.
    return g_Server ? g_Server->GetPhysics() : nullptr;
}

OdePhysicsWorld* PhysicsWorld()
{
    OdeSystem* physics = Physics();
    return physics ? physics->GetWorld() : nullptr;
}

CSVWorld* ServerWorld()
{
    // The cast is unchecked: it relies on the server's world being a CSVWorld.
    return g_Server ? static_cast<CSVWorld*>(g_Server->GetWorld()) : nullptr;
}

// The first object of the current pair; null without a pair or once the object is gone.
const COdeCollideObject* PairObject()
{
    // The lSV_LineCollReport functions take the pair's first object as the thing the line hit.
    const OdeCollidePair* pair = Context().collisionReport;
    return pair ? pair->object1 : nullptr;
}

// Sets or clears a bit of the line tests' flags.
void SetLineFlag(unsigned bit, bool on)
{
    // The flags are kept in the collide report, so a choice made here holds for later line tests
    // too, until it is changed again. The other bits are left alone: clearing bit 1 in flags of 3
    // leaves 2.
    OdeSystem* physics = Physics();
    OdeCollideReport* report = physics ? physics->GetReport() : nullptr;
    if (!report)
        return;
    if (on)
        report->rayCategory |= bit;
    else
        report->rayCategory &= ~bit;
}

OdeBody* BodyOf(const CSVEntity* entity)
{
    // A wrapper without its ODE body counts as no body, so whoever gets a non-null result may use
    // body->body without another test.
    return entity && entity->body && entity->body->body ? entity->body : nullptr;
}
} // namespace

int lSV_CollisionGetNumContacts()
{
    return PairContactCount(Context().collisionReport);
}
bool lSV_CollisionGetContact(int k, CCollideContact* out)
{
    // The script gets a copy, which it can keep after the current pair changes. It may also alter
    // the copy and pass it to the record form of lSV_PhysicsCreateContact.
    const CCollideContact* contact = PairContact(k);
    if (!contact || !out)
        return false;
    *out = *contact;
    return true;
}
bool lSV_CollisionGetContactPos(int k, vector3* out)
{
    const CCollideContact* contact = PairContact(k);
    if (!contact || !out)
        return false;
    *out = contact->contact;
    return true;
}
bool lSV_CollisionGetContactNormal(int k, vector3* out)
{
    const CCollideContact* contact = PairContact(k);
    if (!contact || !out)
        return false;
    *out = contact->normal;
    return true;
}
float lSV_CollisionGetContactDepth(int k)
{
    const CCollideContact* contact = PairContact(k);
    return contact ? contact->depth : -1.0f;
}
const char* lSV_CollisionGetFluidDesc()
{
    // Answers what the context holds at the moment, as does the ID function below; neither looks
    // at the current pair.
    return Context().fluidDesc;
}
int lSV_CollisionGetFluidID()
{
    return Context().fluidId;
}

int lSV_LineCollide(const vector3* start, const vector3* end, bool nearestOnly)
{
    // Casts the line, stores the hits in the context and makes the first hit the current pair, so
    // that the lSV_Collision and lSV_LineCollReport functions can be asked about it straight away.
    // The script reaches the other hits with lSV_LineSetCurCollReport, from 0 to the returned
    // count - 1.
    OdeSystem* physics = Physics();
    OdeCollideReport* report = physics ? physics->GetReport() : nullptr;
    if (!report || !start || !end)
        return 0;
    // The cast overwrites the ray part of the report: a current pair found by the last
    // line test goes with it.
    const OdeCollidePair* current = Context().collisionReport;
    // A pair that belongs to another part of the report is not overwritten by the cast, so it
    // stays current unless the line hits something.
    if (current && current->report == &report->GetRays())
        SetServerScriptCollideReport(nullptr);
    OdeCollidePair** hits = nullptr;
    const int count = report->RayCast(physics->GetRootSpace(), CSegment(*start, *end),
                                      nearestOnly ? ODE_RAY_NEAREST : ODE_RAY_ALL, &hits);
    // Stored even when nothing was hit. Otherwise lSV_LineSetCurCollReport could still pick from
    // the hits of an earlier line.
    SetServerScriptLineHits(hits, count);
    if (count > 0 && hits)
        SetServerScriptCollideReport(hits[0]);
    return count > 0 && hits ? count : 0;
}
int lSV_LineCollideXYZ(float x1, float y1, float z1, float x2, float y2, float z2, bool nearestOnly)
{
    const vector3 start(x1, y1, z1), end(x2, y2, z2);
    return lSV_LineCollide(&start, &end, nearestOnly);
}
void lSV_LineCollideEntityEnable(bool on)
{
    SetLineFlag(ODE_CATEGORY_ENTITY, on);
}
void lSV_LineCollideWorldEnable(bool on)
{
    SetLineFlag(ODE_CATEGORY_WORLD, on);
}
bool lSV_LineSetCurCollReport(int i)
{
    const CServerScriptContext& context = Context();
    // A bad index leaves the current pair as it was. A valid one changes what all functions that
    // read the current pair answer from then on.
    if (!context.lineHits || i < 0 || i >= context.lineHitCount)
        return false;
    SetServerScriptCollideReport(context.lineHits[i]);
    return true;
}
bool lSV_LineCollReportIsCollEntity()
{
    const COdeCollideObject* object = PairObject();
    // The category bits decide, not the class of the owner; lSV_LineCollReportGetEntityId looks at
    // both.
    return object && (object->GetCategoryBits() & ODE_CATEGORY_ENTITY);
}
bool lSV_LineCollReportIsCollWorld()
{
    const COdeCollideObject* object = PairObject();
    // World means whatever is not an entity, so an object with neither category bit also answers
    // true. Without a pair this and the entity question both answer false, so one is not simply
    // the opposite of the other.
    return object && !(object->GetCategoryBits() & ODE_CATEGORY_ENTITY);
}
int lSV_LineCollReportGetEntityId()
{
    const COdeCollideObject* object = PairObject();
    if (!object || !(object->GetCategoryBits() & ODE_CATEGORY_ENTITY))
        return 0;
    // The cast confirms that the owner really is an entity before its index is read; an object
    // without an owner gives null and so 0. The result is the entity index, not the world object's
    // ID.
    const auto* entity = dynamic_cast<const CSVEntity*>(object->GetOwner());
    return entity ? entity->entityIndex : 0;
}
bool lSV_LineCollReportIsWorldMeshCollWithCamera()
{
    const COdeCollideObject* object = PairObject();
    if (!object || !(object->GetCategoryBits() & ODE_CATEGORY_WORLD))
        return false;
    // The world bit alone is not enough, since the flag belongs to world meshes: an object with
    // another kind of owner answers false.
    const auto* mesh = dynamic_cast<const CSVWorldMesh*>(object->GetOwner());
    return mesh && mesh->cameraCollision;
}

bool lSV_LineIntersectWorld(const vector3* start, const vector3* end, vector3* hit, bool twoSided)
{
    CSVWorld* world = ServerWorld();
    return world && start && end && hit && world->LineIntersectWorld(*start, *end, *hit, twoSided);
}
float lSV_LineIntersectWorldForCameraRadius(const vector3* start, const vector3* end, float radius)
{
    CSVWorld* world = ServerWorld();
    if (!world || !start || !end)
        return -1.0f;
    // Any radius below 0 is the single line.
    return world->LineIntersectTestForCamera(*start, *end,
                                             radius < 0.0f ? CSVWorld::SINGLE_LINE_RADIUS : radius);
}
float lSV_LineIntersectWorldForCamera(const vector3* start, const vector3* end)
{
    // The short form passes the constant for a single line, so both forms run the same test and
    // fail with the same -1.
    return lSV_LineIntersectWorldForCameraRadius(start, end, CSVWorld::SINGLE_LINE_RADIUS);
}
int lSV_LineIntersectEntities(const vector3* start, const vector3* end, int excluded, float radius)
{
    CSVWorld* world = ServerWorld();
    // The entities found are read afterwards, one at a time, through
    // lSV_LineIntersectEntitiesGetIdAt.
    return world && start && end ? world->LineIntersectEntities(*start, *end, excluded, radius) : 0;
}
int lSV_LineIntersectEntitiesGetIdAt(int i)
{
    CSVWorld* world = ServerWorld();
    // The bound is the fixed MAX_LINE_HITS and not the number of hits of the last test, so the
    // script has to keep to what lSV_LineIntersectEntities answered.
    return world && i >= 0 && i < CSVWorld::MAX_LINE_HITS ? world->GetLineHit(i) : 0;
}

int lSV_PhysicsCreateSurface(const char* name)
{
    OdePhysicsWorld* world = PhysicsWorld();
    // Slots are numbered from 0, so failure has to be -1 here and not the 0 that the entity
    // functions use.
    return world && name ? world->CreateSurface(name) : -1;
}
void lSV_PhysicsDestroySurfaceSlot(int slot)
{
    OdePhysicsWorld* world = PhysicsWorld();
    // The range is tested while the slot is still signed. Converted first, -1 would become a huge
    // unsigned number. The other slot functions also test for negative values ahead of the cast.
    if (!world || slot < 0 || slot >= OdePhysicsWorld::MAX_SURFACES)
        return;
    // Contacts made after this must not use the freed set.
    if (world->GetSurface(unsigned(slot)) == Context().currentSurface)
        SetServerScriptCurrentSurface(nullptr);
    world->DestroySurface(unsigned(slot));
}
void lSV_PhysicsDestroySurface(const char* name)
{
    OdePhysicsWorld* world = PhysicsWorld();
    // Finds the slot and leaves the work to the slot form, so that a current surface is dropped
    // from the context on this way too. An unknown name does nothing.
    const int slot = world && name ? world->FindSurfaceIndex(name) : -1;
    if (slot >= 0)
        lSV_PhysicsDestroySurfaceSlot(slot);
}
bool lSV_PhysicsEnableSurfaceParam(int slot, const char* name)
{
    OdePhysicsWorld* world = PhysicsWorld();
    return world && slot >= 0 && name && world->EnableSurfaceParam(unsigned(slot), name);
}
bool lSV_PhysicsSetSurfaceParam(int slot, const char* name, float value)
{
    OdePhysicsWorld* world = PhysicsWorld();
    return world && slot >= 0 && name && world->SetSurfaceParam(unsigned(slot), name, value);
}
bool lSV_PhysicsSetCurrentSurfaceSlot(int slot)
{
    OdePhysicsWorld* world = PhysicsWorld();
    // A slot without a set leaves the surface that was current before in place.
    OdeSurfaceSet* set = world && slot >= 0 ? world->GetSurface(unsigned(slot)) : nullptr;
    if (!set)
        return false;
    // Contacts made from here on use this set; without a current surface lSV_PhysicsCreateContact
    // answers false.
    SetServerScriptCurrentSurface(set);
    return true;
}
// The name form is tried first and takes a number too (as its text): a text that names
// no set but is a slot number stands for that slot, so a call with a slot still finds it.
bool lSV_PhysicsSetCurrentSurface(const char* name)
{
    OdePhysicsWorld* world = PhysicsWorld();
    if (!world || !name)
        return false;
    // A name wins over a number: if a set called "3" lives in slot 7, the text "3" chooses slot 7
    // and not slot 3.
    const int slot = world->FindSurfaceIndex(name);
    if (slot >= 0)
        return lSV_PhysicsSetCurrentSurfaceSlot(slot);
    char* end = nullptr;
    const long number = std::strtol(name, &end, 10);
    // The whole text must be a number: "12" stands for slot 12, while "12a" stops at the a and is
    // refused. The empty text needs its own test, as strtol gives 0 for it with end on the closing
    // 0, which would pass for slot 0. A number too large for long comes back as LONG_MAX and fails
    // the upper bound.
    return *name && end && *end == 0 && number >= 0 && number < OdePhysicsWorld::MAX_SURFACES &&
           lSV_PhysicsSetCurrentSurfaceSlot(int(number));
}
// ODE pushes a joint's first body along the contact normal, and the normal of a contact
// points towards the pair's first object. So the body of the pair's first object goes
// first: a body whose entity is the pair's second object, joined the other way round,
// would be pulled into what it touches. Without a pair that names entity 1, both bodies
// go in the order of the entities and one body goes second, after the static world.
bool lSV_PhysicsCreateContactRecord(const CCollideContact* contact)
{
    OdePhysicsWorld* world = PhysicsWorld();
    // The script must have chosen a surface first, and the server must have put at least one
    // entity in the context, as it does around its collision callbacks. Otherwise no joint is
    // made.
    const CServerScriptContext& context = Context();
    CSVEntity* entity1 = context.collideEntity1;
    CSVEntity* entity2 = context.collideEntity2;
    if (!world || !context.currentSurface || !contact || (!entity1 && !entity2))
        return false;
    // An entity without a body becomes null here. In ODE a joint with a null body on one side is
    // tied to the static world.
    OdeBody* body1 = BodyOf(entity1);
    OdeBody* body2 = BodyOf(entity2);
    const OdeSurfaceSet* surface = context.currentSurface;
    // With two bodies the order starts as entity 1, then entity 2; the current pair may still turn
    // it round below.
    bool entity1First = body1 && body2;
    // When both sides have bodies and at least one entity is of the mover class, the server's
    // mover surface replaces the one the script chose. Both entity pointers can be followed here,
    // since a body is found just for an entity that is there.
    if (body1 && body2 && (entity1->moverClass || entity2->moverClass))
        surface = world->GetSurface(unsigned(g_Server->GetMoverSurface()));
    const OdeCollidePair* pair = context.collisionReport;
    const OdeOwner* owner1 = entity1;
    if (pair && pair->object1 && pair->object2 && entity1)
    {
        // The pair is matched by owner. If entity 1 owns the pair's second object, entity1First
        // becomes false and the call is CreateContact(body2, body1, ...). If it owns neither
        // object, the order chosen above stays.
        if (pair->object1->GetOwner() == owner1)
            entity1First = true;
        else if (pair->object2->GetOwner() == owner1)
            entity1First = false;
    }
    const vector3 noDirection(0.0f, 0.0f, 0.0f);
    dJointID joint = entity1First
                         ? world->CreateContact(body1, body2, *contact, surface, noDirection)
                         : world->CreateContact(body2, body1, *contact, surface, noDirection);
    return joint != nullptr;
}
bool lSV_PhysicsCreateContact(int k)
{
    // The index form takes contact k of the current pair as it is. A script that wants to change
    // the depth or the normal first copies the contact and uses the record form.
    const CCollideContact* contact = PairContact(k);
    return contact && lSV_PhysicsCreateContactRecord(contact);
}

// The material byte of the current pair's contact k; -1 without a pair or for a bad k.
int lSV_PhysicsGetMatType(int k)
{
    const CCollideContact* contact = PairContact(k);
    // A non-null contact proves that there is a current pair, because PairContact tests it, so
    // collisionReport can be followed without another test.
    return contact ? CServer::GetContactMaterialType(*Context().collisionReport, *contact) : -1;
}

// Only world meshes have the two flags changed; fluids keep theirs.
static CSVWorldMesh* WorldMeshById(int id)
{
    // The id is that of a world object, not an entity index. The type value is compared first, and
    // the cast then gives null if the class does not match it, so callers need to test just for
    // null.
    CSVWorld* world = ServerWorld();
    CWorldObject* object = world ? world->GetObjectById(id) : nullptr;
    return object && object->GetType() == WorldObj_SVWorldMesh ? dynamic_cast<CSVWorldMesh*>(object)
                                                               : nullptr;
}
void lSV_WorldMeshSetCollideWithEntities(int id, bool flag)
{
    if (CSVWorldMesh* mesh = WorldMeshById(id))
        mesh->blocking = flag ? 1 : 0;
}
void lSV_WorldMeshSetCollideWithCamera(int id, bool flag)
{
    // lSV_LineCollReportIsWorldMeshCollWithCamera reads this same flag back for a mesh that a line
    // has hit.
    if (CSVWorldMesh* mesh = WorldMeshById(id))
        mesh->cameraCollision = flag ? 1 : 0;
}

// ---- State records -------------------------------------------------------------------

bool lSV_StateUse(int slot)
{
    CObjectStates* states = Context().stateObject;
    if (!states)
        return false;
    // UseState reports nothing, so true means that there was a record to work on.
    states->UseState(slot);
    return true;
}

// One wrapper serves lSV_StateWriteByte and lSV_StateWriteChar.
bool lSV_StateWriteByte(int slot, int value)
{
    CObjectStates* states = Context().stateObject;
    // The cast keeps the low 8 bits: 300 is written as 44 and -1 as 255. Since a char and a byte
    // share these bits, lSV_StateWriteChar can use this function.
    return states && states->WriteByte(slot, uint8_t(value));
}
bool lSV_StateWriteShort(int slot, int value)
{
    CObjectStates* states = Context().stateObject;
    // Values that do not fit in 16 signed bits wrap on the usual compilers: 40000 is written as
    // -25536.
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
    // Hands out the server's own record and not a copy. The pointer is meant for the script call
    // in progress; a script that keeps it for later may hold a record that is no longer the
    // current one.
    return Context().stateObject;
}

// ---- Reachability, sight and cones ---------------------------------------------------

bool lSV_EntPointReachable(int index, const vector3* point, bool entities)
{
    // The last argument turns the test against world meshes on. lSV_EntPointReachableOnlyEnts
    // passes false there and always asks for the entities, while here the script decides about
    // them.
    return g_Server && point && g_Server->EntPointReachable(index, *point, entities, true);
}
bool lSV_EntPointReachableXYZ(int index, float x, float y, float z, bool entities)
{
    const vector3 point(x, y, z);
    return lSV_EntPointReachable(index, &point, entities);
}
// Entities are tested and world meshes are not (path blockers still count).
bool lSV_EntPointReachableOnlyEnts(int index, const vector3* point)
{
    return g_Server && point && g_Server->EntPointReachable(index, *point, true, false);
}
bool lSV_EntPointReachableOnlyEntsXYZ(int index, float x, float y, float z)
{
    const vector3 point(x, y, z);
    return lSV_EntPointReachableOnlyEnts(index, &point);
}
bool lSV_EntPointReachableSimple(int index, const vector3* point, bool entities)
{
    // The section lasts until the function returns, so it times the whole test, which is run
    // inside the return statement. Creating it without a name would end it at once.
    CProfileSection section("lSV_EntPointReachableSimple");
    return g_Server && point && g_Server->EntPointReachableSimple(index, *point, entities, true);
}
bool lSV_EntPointReachableSimpleXYZ(int index, float x, float y, float z, bool entities)
{
    const vector3 point(x, y, z);
    return lSV_EntPointReachableSimple(index, &point, entities);
}
bool lSV_EntEntityReachable(int index, int target, bool entities)
{
    CProfileSection section("lSV_EntEntityReachable");
    return g_Server && g_Server->EntEntityReachable(index, target, entities, true);
}
bool lSV_EntLineOfSightTo(int index, int target)
{
    // The two forms share one script name, so their sections end in 1 and 2 to keep their times
    // apart in the profile.
    CProfileSection section("lSV_EntLineOfSightTo1");
    // The short form is the long one with threeLines off.
    return g_Server && g_Server->EntLineOfSightTo(index, target, false);
}
bool lSV_EntLineOfSightToLines(int index, int target, bool threeLines)
{
    CProfileSection section("lSV_EntLineOfSightTo2");
    return g_Server && g_Server->EntLineOfSightTo(index, target, threeLines);
}
bool lSV_EntCanSee(int index, int target, float minCosine, bool useWidth)
{
    // The limit on the viewing direction is given as a cosine and not as an angle: 60 degrees is
    // 0.5, 90 degrees is 0, and a larger number stands for a narrower view.
    CProfileSection section("lSV_EntCanSee");
    return g_Server && g_Server->EntCanSee(index, target, minCosine, useWidth);
}
bool lSV_EntEntitiesInSameSector(int index, int other)
{
    return g_Server && g_Server->EntEntitiesInSameSector(index, other);
}
// The direction is normalised in place, in the script's own vector3.
int lSV_ConeCollectEntities(int index, vector3* direction, float range, float angle)
{
    return g_Server && direction ? g_Server->ConeCollectEntities(index, *direction, range, angle)
                                 : 0;
}
int lSV_ConeCollectGetEntityAt(int i)
{
    // Second half of the cone query: lSV_ConeCollectEntities gathers the entities, and this reads
    // them one at a time by position.
    return g_Server ? g_Server->ConeCollectGetEntityAt(i) : 0;
}

// ---- Path markers ----------------------------------------------------------------------
// The leading entity index of each first form names the asking entity; the search does
// not depend on it.

namespace
{
CPathFinding* PathFinder()
{
    // Null without a server or without a path finder; the functions below then answer 0, false or
    // -1.
    return g_Server ? g_Server->GetPathFinder() : nullptr;
}
} // namespace

int lSV_FindFirstPathMarker(int, const vector3* from, const vector3* to, vector3* position)
{
    CProfileSection section("PathFindFirst");
    CPathFinding* finder = PathFinder();
    if (!finder || !from || !to || !position)
        return 0;
    // The finder sets marker through a reference. It starts as null, so a search that finds
    // nothing and leaves it alone is answered with 0.
    CSVEntity* marker = nullptr;
    finder->FindFirstPathMarker(*from, *to, marker, *position);
    return marker ? marker->entityIndex : 0;
}
int lSV_FindFirstPathMarkerFrom(const vector3* from, const vector3* to, vector3* position)
{
    // The 0 just fills the index that the search does not use; the other short forms below do the
    // same.
    return lSV_FindFirstPathMarker(0, from, to, position);
}
int lSV_FindNextPathMarker(int, int current, const vector3* fallback, const vector3* target,
                           vector3* position)
{
    CProfileSection section("PathFindNext");
    CPathFinding* finder = PathFinder();
    // current is the index an earlier search answered. A marker that has been destroyed since then
    // may no longer be found, so the lookup is made afresh at each step.
    CSVEntity* marker = Ent(current);
    // Without the current marker nothing is searched and the position stays as it is.
    if (!finder || !marker || !fallback || !target || !position)
        return 0;
    // marker goes in as the current marker and comes out as the next one, or as null, which is
    // answered with 0. A script walks the path by feeding each answer back as current until it
    // gets 0.
    finder->FindNextPathMarker(*fallback, *target, marker, *position);
    return marker ? marker->entityIndex : 0;
}
int lSV_FindNextPathMarkerFrom(int current, const vector3* fallback, const vector3* target,
                               vector3* position)
{
    return lSV_FindNextPathMarker(0, current, fallback, target, position);
}
bool lSV_PathExists(int, const vector3* from, const vector3* to)
{
    CPathFinding* finder = PathFinder();
    return finder && from && to && finder->PathExists(*from, *to);
}
bool lSV_PathExistsFrom(const vector3* from, const vector3* to)
{
    return lSV_PathExists(0, from, to);
}
float lSV_GetPathCost(int, const vector3* from, const vector3* to)
{
    CPathFinding* finder = PathFinder();
    // Failure is -1 because 0 could be a real cost, for example when both points are the same. The
    // distance function follows the same rule.
    return finder && from && to ? finder->GetPathCost(*from, *to) : -1.0f;
}
float lSV_GetPathCostFrom(const vector3* from, const vector3* to)
{
    return lSV_GetPathCost(0, from, to);
}
float lSV_GetPathDist(int, const vector3* from, const vector3* to)
{
    CPathFinding* finder = PathFinder();
    return finder && from && to ? finder->GetPathDist(*from, *to) : -1.0f;
}
float lSV_GetPathDistFrom(const vector3* from, const vector3* to)
{
    return lSV_GetPathDist(0, from, to);
}

// ---- Clients, client cameras and effects ---------------------------------------------

void lSV_ClientSetName(int clientId, const char* text)
{
    if (g_Server)
        g_Server->ClientSetName(clientId, text);
}
void lSV_ClientSetClass(int clientId, const char* text)
{
    if (g_Server)
        g_Server->ClientSetClass(clientId, text);
}
const char* lSV_ClientGetClass(int clientId)
{
    return g_Server ? g_Server->ClientGetClass(clientId) : "";
}
void lSV_ClientSetModel(int clientId, const char* text)
{
    if (g_Server)
        g_Server->ClientSetModel(clientId, text);
}
void lSV_ClientSetLookUpDownAutoCenter(int clientId, int flag)
{
    // The script passes a number, and anything other than 0 switches the option on; the getter
    // answers a bool.
    if (g_Server)
        g_Server->ClientSetLookUpDownAutoCenter(clientId, flag != 0);
}
bool lSV_ClientGetLookUpDownAutoCenter(int clientId)
{
    return g_Server && g_Server->ClientGetLookUpDownAutoCenter(clientId);
}
int lSV_ClientGetScriptMsgInLen(int clientId)
{
    // -1 keeps a missing server apart from a length of 0, which an empty message can have.
    return g_Server ? g_Server->ClientGetScriptMsgInLen(clientId) : -1;
}
int lSV_ClientGetScriptMsgOutLen(int clientId)
{
    return g_Server ? g_Server->ClientGetScriptMsgOutLen(clientId) : -1;
}
bool lSV_CLCamCreate(int clientId)
{
    return g_Server && g_Server->CLCamCreate(clientId);
}
void lSV_CLCamDestroy(int clientId)
{
    if (g_Server)
        g_Server->CLCamDestroy(clientId);
}
namespace
{
// The category of a client camera's collide sphere.
constexpr unsigned CATEGORY_CAMERA = 0x4;

CSVCameraObject* ClientCamera(int clientId)
{
    // Each lSV_CLCam function below that works on an existing camera gets it here. Null covers a
    // missing server and a client without a camera, for instance before lSV_CLCamCreate.
    return g_Server ? g_Server->GetClientCamera(clientId) : nullptr;
}
} // namespace
void lSV_CLCamSetPos(int clientId, const vector3* p)
{
    CSVCameraObject* camera = ClientCamera(clientId);
    if (!camera || !p)
        return;
    // The camera and its body hold separate positions, so both are set. The body is there once
    // lSV_CLCamEnableCollision has made it; until then just the camera moves.
    camera->SetPosition(*p);
    // The collide sphere follows its body.
    if (camera->body && camera->body->body)
        dBodySetPosition(camera->body->body, p->x, p->y, p->z);
}
void lSV_CLCamSetPosXYZ(int clientId, float x, float y, float z)
{
    const vector3 p(x, y, z);
    lSV_CLCamSetPos(clientId, &p);
}
void lSV_CLCamSetRot(int clientId, const vector3* degrees)
{
    CSVCameraObject* camera = ClientCamera(clientId);
    // The body is not turned along with the camera: its collide shape is a sphere, which is the
    // same from all sides.
    if (camera && degrees)
        camera->SetRotationDegrees(*degrees);
}
void lSV_CLCamSetRotXYZ(int clientId, float x, float y, float z)
{
    const vector3 degrees(x, y, z);
    lSV_CLCamSetRot(clientId, &degrees);
}
void lSV_CLCamSetDir(int clientId, const vector3* direction)
{
    CSVCameraObject* camera = ClientCamera(clientId);
    if (!camera || !direction)
        return;
    // The direction is turned into angles and goes through the same setter as lSV_CLCamSetRot. The
    // script's vector is not changed, unlike the one given to lSV_ConeCollectEntities.
    vector3 degrees;
    DirectionToAngles(*direction, degrees);
    camera->SetRotationDegrees(degrees);
}
bool lSV_CLCamEnableCollision(int clientId)
{
    // Makes a body and a sphere, ties them together, places them and enters them into the
    // collision space, and stores them in the camera last. A false answer therefore leaves the
    // camera as it was.
    CSVCameraObject* camera = ClientCamera(clientId);
    OdeSystem* physics = g_Server ? g_Server->GetPhysics() : nullptr;
    if (!camera)
        return false;
    // A second call finds the sphere and answers true at once; without this test it would make
    // another body and lose track of the first.
    if (camera->collideObject)
        return true;
    OdePhysicsWorld* world = physics ? physics->GetWorld() : nullptr;
    if (!world)
        return false;
    OdeBody* body = world->CreateBody();
    COdeCollideObject* sphere = physics->CreateCollideObject(ODE_COLLIDE_SPHERE);
    // A body is of no use here without its sphere, nor a sphere without its body, so if one of
    // them could not be made the other is given back.
    if (!body || !body->body || !sphere)
    {
        if (body)
            world->DestroyBody(body);
        physics->DestroyCollideObject(sphere);
        return false;
    }
    // The category says what the sphere is, and the collide bits say what it meets. It starts with
    // the world alone; entities are added by lSV_CLCamCollideEntity.
    sphere->SetCategoryBits(CATEGORY_CAMERA);
    sphere->SetCollideBits(CSVCameraObject::COLLIDES_WITH_WORLD);
    // The owner is set on the sphere and on the body, so a collision leads back to the camera from
    // either of them.
    sphere->SetOwner(camera);
    sphere->SetBody(body);
    body->owner = camera;
    const vector3 p = camera->GetPosition();
    // ODE creates a body at the origin. It has to be brought to the camera before the sphere joins
    // the space, or the sphere could first be met at the wrong place.
    dBodySetPosition(body->body, p.x, p.y, p.z);
    // ODE does not step a disabled body, so gravity does not pull the camera down; it is moved by
    // lSV_CLCamSetPos instead.
    dBodyDisable(body->body);
    // Only a sphere in the collision space meets anything.
    if (physics->GetRootSpace())
        physics->GetRootSpace()->Add(sphere);
    // collideObject is what the functions below test to see whether collision has been enabled, so
    // the three pointers are set together.
    camera->physics = physics;
    camera->body = body;
    camera->collideObject = sphere;
    return true;
}
void lSV_CLCamSetCollisionRadius(int clientId, float radius)
{
    // Works after lSV_CLCamEnableCollision, as there is no sphere before it. The kind is compared
    // because static_cast checks nothing itself, and a radius of 0 or less leaves the old one.
    CSVCameraObject* camera = ClientCamera(clientId);
    if (camera && camera->collideObject && camera->collideObject->GetKind() == ODE_COLLIDE_SPHERE &&
        radius > 0.0f)
        static_cast<COdeCollideSphere*>(camera->collideObject)->SetRadius(radius);
}
void lSV_CLCamCollideEntity(int clientId, bool on)
{
    CSVCameraObject* camera = ClientCamera(clientId);
    if (!camera || !camera->collideObject)
        return;
    // The bits are read, one is changed and all are written back, so the choice made by
    // lSV_CLCamCollideWorld stays. With both bits on, switching entities off leaves the world bit
    // alone. Before collision is enabled the call has no effect and is not remembered.
    const unsigned bits = camera->collideObject->GetCollideBits();
    const unsigned bit = CSVCameraObject::COLLIDES_WITH_ENTITIES;
    camera->collideObject->SetCollideBits(on ? bits | bit : bits & ~bit);
}
void lSV_CLCamCollideWorld(int clientId, bool on)
{
    CSVCameraObject* camera = ClientCamera(clientId);
    if (!camera || !camera->collideObject)
        return;
    // The counterpart of lSV_CLCamCollideEntity for the world bit, which is already on when the
    // sphere is made.
    const unsigned bits = camera->collideObject->GetCollideBits();
    const unsigned bit = CSVCameraObject::COLLIDES_WITH_WORLD;
    camera->collideObject->SetCollideBits(on ? bits | bit : bits & ~bit);
}
bool lSV_CLCamCollideEntityEnabled(int clientId)
{
    CSVCameraObject* camera = ClientCamera(clientId);
    // False also when the camera or its sphere does not exist, so it does not prove that entity
    // collision was switched off.
    return camera && camera->collideObject &&
           (camera->collideObject->GetCollideBits() & CSVCameraObject::COLLIDES_WITH_ENTITIES);
}
bool lSV_CLCamCollideWorldEnabled(int clientId)
{
    CSVCameraObject* camera = ClientCamera(clientId);
    return camera && camera->collideObject &&
           (camera->collideObject->GetCollideBits() & CSVCameraObject::COLLIDES_WITH_WORLD);
}
void lSV_CLCamSetCollideWorldAll(int clientId, bool flag)
{
    // This flag belongs to the camera and not to its sphere, so unlike the two collide bits it can
    // be set before collision is enabled.
    if (CSVCameraObject* camera = ClientCamera(clientId))
        camera->collideWithWholeWorld = flag;
}
bool lSV_CLCamGetCollideWorldAll(int clientId)
{
    CSVCameraObject* camera = ClientCamera(clientId);
    return camera && camera->collideWithWholeWorld;
}
void lSV_PrintGameMsgString(int clientId, const char* text, int kind)
{
    if (g_Server)
        g_Server->PrintGameMsgString(clientId, text, kind);
}
void lSV_SpawnEffect(int kind, const vector3* p, float a, int b, float c)
{
    if (g_Server && p)
        g_Server->SpawnEffect(kind, p->x, p->y, p->z, a, b, c);
}
void lSV_SpawnEffectXYZ(int kind, float x, float y, float z, float a, int b, float c)
{
    // The server takes three separate numbers, so this form calls it directly, while the vector
    // form above unpacks its point and needs the extra null test.
    if (g_Server)
        g_Server->SpawnEffect(kind, x, y, z, a, b, c);
}

// ---- Registrations -------------------------------------------------------------------

namespace
{
// The script type names that the functions above exchange with the script: String for texts,
// CObjectStates for the state record, CCollideContact for contacts and vector3 for points and
// directions.
const char* const s_types[] = {"String", "CObjectStates", "CCollideContact", "vector3"};

// SV registers a function under its own name, so the two cannot drift apart. SV_AS gives a name to
// another function or template instance. SV_OVER adds a further form to a name:
// SV_OVER(lSV_EntSetPos, lSV_EntSetPosXYZ) becomes
// OverFunction<lSV_EntSetPosXYZ>("lSV_EntSetPos").
#define SV(NAME) Function(#NAME, Wrap<NAME>)
#define SV_AS(NAME, F) Function(#NAME, Wrap<F>)
#define SV_OVER(NAME, F) OverFunction<F>(#NAME)
// A move or turn command's setter and getter.
#define FLAG(SET, GET, FIELD)                                                                      \
    SV_AS(SET, SetFlag<&SVEntityFields::FIELD>), SV_AS(GET, GetFlag<&SVEntityFields::FIELD>)

// A script can call a function of this package once it has a row here. The order matters: the rows
// between Class and EndClass belong to the class, and each SV_OVER row follows the first row of
// the same name. Where a call could fit two forms, the added one is tried first, which is why
// lSV_PhysicsSetCurrentSurface has its slot form in the plain row and its name form in the SV_OVER
// row.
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
    SV(lSV_PrintGameMsgString),

    SV(lSV_EntCreate),
    SV(lSV_EntCreateClient),
    SV(lSV_EntDestroy),
    SV(lSV_EntRecycle),
    SV(lSV_EntSetServerOnly),
    SV(lSV_EntSetScriptEntityIndex),
    SV(lSV_EntEnable),
    SV(lSV_EntIsEnabled),
    SV(lSV_EntSetPathMarker),
    SV_AS(lSV_EntSetMoverClassFlag, SetFlagChecked<&SVEntityFields::moverClass>),
    SV(lSV_EntInsertIntoWorld),
    SV_AS(lSV_EntSetDelayRemoveFromClientFrame, SetValue<&SVEntityFields::delayRemoveTime>),
    SV_AS(lSV_EntSetRadius, CallSize<&CSVEntity::SetRadius>),
    SV_AS(lSV_EntGetRadius, GetValue<&SVEntityFields::radius>),
    SV_AS(lSV_EntSetHeight, CallSize<&CSVEntity::SetHeight>),
    SV_AS(lSV_EntGetHeight, GetValue<&SVEntityFields::height>),
    SV_AS(lSV_EntSetViewHeight, SetValueChecked<&SVEntityFields::viewHeight>),
    SV_AS(lSV_EntGetViewHeight, GetValue<&SVEntityFields::viewHeight>),
    SV_AS(lSV_EntSetPassOverHeight, SetValueChecked<&SVEntityFields::passOverHeight>),
    SV_AS(lSV_EntGetPassOverHeight, GetValue<&SVEntityFields::passOverHeight>),
    SV(lSV_EntGetObjectId),
    SV(lSV_EntSetPos),
    SV_OVER(lSV_EntSetPos, lSV_EntSetPosXYZ),
    SV(lSV_EntGetPos),
    SV(lSV_EntSetRot),
    SV_OVER(lSV_EntSetRot, lSV_EntSetRotXYZ),
    SV(lSV_EntGetRot),
    SV_AS(lSV_EntSetYawRange, CallRange<&CSVEntity::SetYawRange>),
    SV_AS(lSV_EntSetPitchRange, CallRange<&CSVEntity::SetPitchRange>),
    SV_AS(lSV_EntSetRollRange, CallRange<&CSVEntity::SetRollRange>),
    SV_AS(lSV_EntExecMove, SetFlag<&SVEntityFields::execMovement>),
    SV_AS(lSV_EntExecTurn, SetFlag<&SVEntityFields::execTurning>),
    SV(lSV_EntMove),
    SV(lSV_EntIsMoving),
    FLAG(lSV_EntMoveForward, lSV_EntGetMoveForward, moveForward),
    FLAG(lSV_EntMoveBackward, lSV_EntGetMoveBackward, moveBackward),
    FLAG(lSV_EntMoveUp, lSV_EntGetMoveUp, moveUp),
    FLAG(lSV_EntMoveDown, lSV_EntGetMoveDown, moveDown),
    FLAG(lSV_EntMoveLeft, lSV_EntGetMoveLeft, moveLeft),
    FLAG(lSV_EntMoveRight, lSV_EntGetMoveRight, moveRight),
    SV(lSV_EntTurn),
    SV(lSV_EntIsTurning),
    FLAG(lSV_EntYawLeft, lSV_EntGetYawLeft, yawLeft),
    FLAG(lSV_EntYawRight, lSV_EntGetYawRight, yawRight),
    FLAG(lSV_EntPitchUp, lSV_EntGetPitchUp, pitchUp),
    FLAG(lSV_EntPitchDown, lSV_EntGetPitchDown, pitchDown),
    FLAG(lSV_EntRollLeft, lSV_EntGetRollLeft, rollLeft),
    FLAG(lSV_EntRollRight, lSV_EntGetRollRight, rollRight),
    SV(lSV_EntRun),
    SV_AS(lSV_EntGetRun, GetFlag<&SVEntityFields::running>),
    SV(lSV_EntJump),
    SV_AS(lSV_EntIsJumping, GetFlag<&SVEntityFields::jumping>),
    SV_AS(lSV_EntSetRunMultiplier, SetPositive<&SVEntityFields::runMultiplier>),
    SV_AS(lSV_EntSetRunAffectsTurnSpeed, SetFlag<&SVEntityFields::runAffectsTurnSpeed>),
    SV_AS(lSV_EntSetMoveSpeedScale, SetPositive<&SVEntityFields::moveSpeedScale>),
    SV_AS(lSV_EntSetTurnSpeedScale, SetPositive<&SVEntityFields::turnSpeedScale>),
    SV_AS(lSV_EntSetJumpHeight, SetValue<&SVEntityFields::jumpHeight>),
    SV(lSV_EntEnablePhysics),
    SV(lSV_EntEnableCollision),
    SV(lSV_EntCollideEntity),
    SV(lSV_EntCollideWorld),
    SV(lSV_EntCollideEntityEnabled),
    SV(lSV_EntCollideWorldEnabled),
    SV(lSV_EntSetPhysics),
    SV(lSV_EntGetPhysics),
    SV(lSV_EntPhysEnable),
    SV(lSV_EntPhysIsEnabled),
    SV(lSV_EntPhysEnableGravity),
    SV_AS(lSV_EntPhysSetLinearVel, lSV_EntPhysSetLinearVelXYZ),
    SV_OVER(lSV_EntPhysSetLinearVel, lSV_EntPhysSetLinearVel),
    SV(lSV_EntPhysGetLinearVel),
    SV_AS(lSV_EntPhysSetAngularVel, lSV_EntPhysSetAngularVelXYZ),
    SV_OVER(lSV_EntPhysSetAngularVel, lSV_EntPhysSetAngularVel),
    SV(lSV_EntPhysGetAngularVel),
    SV(lSV_EntPhysAutoResetLinearVel),
    SV(lSV_EntPhysAutoResetAngularVel),
    SV(lSV_EntPhysResetLinearVel),
    SV(lSV_EntPhysResetGravity),
    SV(lSV_EntPhysResetAngularVel),
    SV(lSV_EntPhysSetMaxMoveSpeed),
    SV_OVER(lSV_EntPhysSetMaxMoveSpeed, lSV_EntPhysSetMaxMoveSpeedBoth),
    SV(lSV_EntPhysSetMaxStrafeSpeed),
    SV(lSV_EntPhysSetMaxFallingSpeed),
    SV(lSV_EntPhysSetMaxJumpSpeed),
    SV(lSV_EntPhysSetMaxTurnSpeed),
    SV(lSV_EntPhysSetLinearAccel),
    SV_OVER(lSV_EntPhysSetLinearAccel, lSV_EntPhysSetLinearAccelAxes),
    SV(lSV_EntPhysSetAngularAccel),
    SV(lSV_EntPhysSetLinearDecel),
    SV(lSV_EntPhysSetAngularDecel),
    SV(lSV_EntMassReset),
    SV(lSV_EntMassSetCenterOfGravity),
    SV(lSV_EntMassSetSphere),
    SV(lSV_EntMassSetSphereTotal),
    SV(lSV_EntMassSetCapsule),
    SV(lSV_EntMassSetCapsuleTotal),
    SV(lSV_EntMassSetCylinder),
    SV(lSV_EntMassSetCylinderTotal),
    SV(lSV_EntMassSetBox),
    SV(lSV_EntMassSetBoxTotal),
    SV(lSV_EntMassAdjustTo),
    SV(lSV_EntCollEnable),
    SV(lSV_EntCollIsEnabled),
    SV(lSV_EntCollBoxSetParams),
    SV(lSV_EntCollSphereSetParams),
    SV(lSV_EntCollCapsuleSetParams),
    SV(lSV_EntCollPlaneSetParams),
    SV(lSV_EntCollSetCollisionModel),
    SV(lSV_EntIsCollidingWithFluid),
    SV(lSV_EntCollGeomTransformSetRelPos),
    SV_OVER(lSV_EntCollGeomTransformSetRelPos, lSV_EntCollGeomTransformSetRelPosXYZ),
    SV(lSV_EntCollGeomTransformSetRelRot),
    SV_OVER(lSV_EntCollGeomTransformSetRelRot, lSV_EntCollGeomTransformSetRelRotXYZ),
    SV(lSV_CollisionGetNumContacts),
    SV(lSV_CollisionGetContact),
    SV(lSV_CollisionGetContactPos),
    SV(lSV_CollisionGetContactNormal),
    SV(lSV_CollisionGetContactDepth),
    SV(lSV_CollisionGetFluidDesc),
    SV(lSV_CollisionGetFluidID),
    SV(lSV_LineCollide),
    SV_OVER(lSV_LineCollide, lSV_LineCollideXYZ),
    SV(lSV_LineCollideEntityEnable),
    SV(lSV_LineCollideWorldEnable),
    SV(lSV_LineSetCurCollReport),
    SV(lSV_LineCollReportIsCollEntity),
    SV(lSV_LineCollReportIsCollWorld),
    SV(lSV_LineCollReportGetEntityId),
    SV(lSV_LineCollReportIsWorldMeshCollWithCamera),
    SV(lSV_LineIntersectWorld),
    SV(lSV_LineIntersectWorldForCamera),
    SV_OVER(lSV_LineIntersectWorldForCamera, lSV_LineIntersectWorldForCameraRadius),
    SV(lSV_LineIntersectEntities),
    SV(lSV_LineIntersectEntitiesGetIdAt),
    SV(lSV_ConeCollectEntities),
    SV(lSV_ConeCollectGetEntityAt),
    SV(lSV_PhysicsCreateSurface),
    SV(lSV_PhysicsDestroySurface),
    SV_OVER(lSV_PhysicsDestroySurface, lSV_PhysicsDestroySurfaceSlot),
    SV(lSV_PhysicsEnableSurfaceParam),
    SV(lSV_PhysicsSetSurfaceParam),
    SV_AS(lSV_PhysicsSetCurrentSurface, lSV_PhysicsSetCurrentSurfaceSlot),
    SV_OVER(lSV_PhysicsSetCurrentSurface, lSV_PhysicsSetCurrentSurface),
    SV(lSV_PhysicsCreateContact),
    SV_OVER(lSV_PhysicsCreateContact, lSV_PhysicsCreateContactRecord),
    SV(lSV_PhysicsGetMatType),
    SV(lSV_StateUse),
    SV(lSV_StateWriteByte),
    SV_AS(lSV_StateWriteChar, lSV_StateWriteByte),
    SV(lSV_StateWriteShort),
    SV(lSV_StateWriteLong),
    SV(lSV_StateWriteFloat),
    SV(lSV_StateWriteString),
    SV_OVER(lSV_StateWriteString, lSV_StateWriteStringObject),
    SV(lSV_StateGetObject),
    SV(lSV_EntScheduleEvent),
    SV(lSV_EntCancelEvent),
    SV(lSV_EntPointReachable),
    SV_OVER(lSV_EntPointReachable, lSV_EntPointReachableXYZ),
    SV(lSV_EntPointReachableOnlyEnts),
    SV_OVER(lSV_EntPointReachableOnlyEnts, lSV_EntPointReachableOnlyEntsXYZ),
    SV(lSV_EntPointReachableSimple),
    SV_OVER(lSV_EntPointReachableSimple, lSV_EntPointReachableSimpleXYZ),
    SV(lSV_EntEntityReachable),
    SV(lSV_EntLineOfSightTo),
    SV_OVER(lSV_EntLineOfSightTo, lSV_EntLineOfSightToLines),
    SV(lSV_EntCanSee),
    SV(lSV_EntEntitiesInSameSector),
    SV(lSV_FindFirstPathMarker),
    SV_OVER(lSV_FindFirstPathMarker, lSV_FindFirstPathMarkerFrom),
    SV(lSV_FindNextPathMarker),
    SV_OVER(lSV_FindNextPathMarker, lSV_FindNextPathMarkerFrom),
    SV(lSV_PathExists),
    SV_OVER(lSV_PathExists, lSV_PathExistsFrom),
    SV(lSV_GetPathCost),
    SV_OVER(lSV_GetPathCost, lSV_GetPathCostFrom),
    SV(lSV_GetPathDist),
    SV_OVER(lSV_GetPathDist, lSV_GetPathDistFrom),
    SV(lSV_ClientSetName),
    SV(lSV_ClientSetClass),
    SV(lSV_ClientGetClass),
    SV(lSV_ClientSetModel),
    SV(lSV_ClientSetLookUpDownAutoCenter),
    SV(lSV_ClientGetLookUpDownAutoCenter),
    SV(lSV_ClientGetScriptMsgInLen),
    SV(lSV_ClientGetScriptMsgOutLen),
    SV(lSV_CLCamCreate),
    SV(lSV_CLCamDestroy),
    SV(lSV_CLCamSetPos),
    SV_OVER(lSV_CLCamSetPos, lSV_CLCamSetPosXYZ),
    SV(lSV_CLCamSetRot),
    SV_OVER(lSV_CLCamSetRot, lSV_CLCamSetRotXYZ),
    SV(lSV_CLCamSetDir),
    SV(lSV_CLCamEnableCollision),
    SV(lSV_CLCamSetCollisionRadius),
    SV(lSV_CLCamCollideEntity),
    SV(lSV_CLCamCollideWorld),
    SV(lSV_CLCamCollideEntityEnabled),
    SV(lSV_CLCamCollideWorldEnabled),
    SV(lSV_CLCamSetCollideWorldAll),
    SV(lSV_CLCamGetCollideWorldAll),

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
    SV(lSV_WorldMeshSetCollideWithEntities),
    SV(lSV_WorldMeshSetCollideWithCamera),
    SV(lSV_SpawnEffect),
    SV_OVER(lSV_SpawnEffect, lSV_SpawnEffectXYZ),
};

#undef SV
#undef SV_AS
#undef SV_OVER
#undef FLAG
} // namespace

// The lengths are taken from the arrays, so a new type or row needs no change here.
const Package g_ServerPackage = {"Server", s_types,         CountOf(s_types),
                                 s_rows,   CountOf(s_rows), false};

int OpenServerPackage(lua_State* L)
{
    // All the work is driven by the table; the signature is that of a Lua C function, which takes
    // the state and answers an int.
    return OpenPackage(L, g_ServerPackage);
}
