// The server's tick: packets in, a game tick unless paused (the game script's tick, the
// physics in fixed steps with the collision callbacks, the entity update, the frames at
// the send rate), packets out.
#include "server/Server.h"

#include "common/EngineTimer.h"
#include "common/FrameStats.h"
#include "common/Messages.h"
#include "common/Profiler.h"
#include "common/VarSystem.h"
#include "physics/OdeCollideObject.h"
#include "physics/OdeSystem.h"
#include "script/ScriptSubsystem.h"
#include "server/SVCameraObject.h"
#include "server/SVClient.h"
#include "server/SVEntity.h"
#include "server/SVFluid.h"
#include "server/SVWorld.h"
#include "server/ServerScriptContext.h"
#include "shared/mathlib.h"

#include <cstdlib>
#include <cstring>

namespace
{

constexpr unsigned CATEGORY_ENTITY = 0x1;
constexpr unsigned CATEGORY_CAMERA = 0x4;
constexpr float DEFAULT_PHYSICS_FPS = 24.0f;

bool CallScript(CScriptCall& call)
{
    return g_ScriptSubsystem && g_ScriptSubsystem->CallFunction(call);
}

// Milliseconds of a scope into a statistics field, inside a profiler section.
class TimedSection
{
public:
    TimedSection(const char* name, int32_t& field)
        : section(name), target(field), start(CEngineTimer::GetTicks())
    {
    }
    ~TimedSection() { target = CEngineTimer::GetTicks() - start; }

private:
    CProfileSection section;
    int32_t& target;
    int start;
};

// As TimedSection, adding to the field: the physics phases sum over one update.
class SummedSection
{
public:
    SummedSection(const char* name, int32_t& field)
        : section(name), target(field), start(CEngineTimer::GetTicks())
    {
    }
    ~SummedSection() { target += CEngineTimer::GetTicks() - start; }

private:
    CProfileSection section;
    int32_t& target;
    int start;
};

CSVEntity* EntityOf(const COdeCollideObject* object)
{
    return object ? dynamic_cast<CSVEntity*>(object->GetOwner()) : nullptr;
}

void LimitOrientation(CSVEntity& entity, quaternion& q)
{
    float yaw = 0.0f, pitch = 0.0f, roll = 0.0f;
    q.ToYawPitchRoll(yaw, pitch, roll, true, true);
    yaw = CServer::ClampAngleToRange(yaw, entity.yawMin, entity.yawMax);
    pitch = CServer::ClampAngleToRange(pitch, entity.pitchMin, entity.pitchMax);
    roll = CServer::ClampAngleToRange(roll, entity.rollMin, entity.rollMax);
    q.SetRotateXYZ(pitch * MATH_DEG2RAD, yaw * MATH_DEG2RAD, roll * MATH_DEG2RAD);
}

} // namespace

float CServer::ClampAngleToRange(float angle, float minimum, float maximum)
{
    if (minimum == 0.0f && maximum == 360.0f)
    {
        WrapAngle360(angle);
        return angle;
    }
    if (minimum <= maximum)
        return angle < minimum ? minimum : angle > maximum ? maximum : angle;
    // A range through 0 (300..60): outside it the nearer bound, the maximum on a tie.
    if (angle >= minimum || angle <= maximum)
        return angle;
    return angle - maximum > minimum - angle ? minimum : maximum;
}

void CServer::Tick(float seconds)
{
    CCommBase::Tick(seconds);
    if (!gameServerInitialised)
        return;
    CheckTimeouts();
    ReadPackets();
    if (gameServerInitialised && !IsPaused())
    {
        if (g_VarSystem && g_VarSystem->GetFloat("sv_fps") < 1.0f)
            g_VarSystem->SetVar("sv_fps", "10");
        CProfileSection section("SVTickGame");
        TickGame(seconds);
    }
    if (gameServerInitialised)
        SendPackets();
}

void CServer::TickGame(float step)
{
    if (!gameRunning)
        return;
    serverTime += step;
    sendAccumulator += step;
    const float fps = g_VarSystem ? g_VarSystem->GetFloat("sv_fps") : 0.0f;
    bool sends = false;
    if (fps > 0.0f && sendAccumulator >= 1.0f / fps)
    {
        // The remainder is dropped, not carried into the next interval.
        sends = true;
        sendAccumulator = 0.0f;
    }
    const bool makesFrame = networkMode == MODE_SINGLE_PLAYER || sends;
    if (makesFrame)
        NewFrame();
    {
        TimedSection timed("SVGameServerTick", g_FrameStats.scriptTick);
        CScriptCall call("GameServerTick", SCRIPTARG_NONE);
        call.AddArg(CScriptArg(step));
        call.AddArg(CScriptArg(!sends));
        CallScript(call);
    }
    {
        TimedSection timed("SVUpdatePhysics", g_FrameStats.physicsUpdate);
        UpdatePhysics(step);
    }
    {
        TimedSection timed("SVUpdateEntitiesState", g_FrameStats.entityUpdate);
        UpdateEntities(sends);
    }
    if (makesFrame)
    {
        GetGameState();
        SendFrames();
    }
}

int CServer::UpdatePhysics(float step)
{
    float rate = g_VarSystem ? g_VarSystem->GetFloat("sv_physics_fps") : DEFAULT_PHYSICS_FPS;
    if (rate < 1.0f)
    {
        // A rate below 1 would make the steps negative and the loop endless.
        if (g_VarSystem)
            g_VarSystem->SetVar("sv_physics_fps", "24");
        rate = DEFAULT_PHYSICS_FPS;
    }
    const float h = 1.0f / rate;
    g_FrameStats.execMovements = 0;
    g_FrameStats.updateCollisions = 0;
    g_FrameStats.handleCollisions = 0;
    g_FrameStats.updatePhysics = 0;
    if (!(step > 0.0f))
        return 0;
    int steps = 0;
    float remaining = step;
    do
    {
        ++steps;
        const float t = remaining < h ? remaining : h;
        remaining -= h;
        {
            SummedSection timed("ExecMovements", g_FrameStats.execMovements);
            ExecMovements(t);
        }
        if (physics)
            physics->BeginStep(t);
        {
            SummedSection timed("UpdateCollisions", g_FrameStats.updateCollisions);
            if (physics)
                physics->EndStep();
            // Worlds of other kinds have no sector spaces.
            if (auto* svWorld = dynamic_cast<CSVWorld*>(world))
                svWorld->CollideSectorSpaces();
        }
        {
            SummedSection timed("HandleCollisions", g_FrameStats.handleCollisions);
            OdeCollidePair** pairs = nullptr;
            const int count =
                physics && physics->GetReport() ? physics->GetReport()->CollideAll(&pairs) : 0;
            SetServerScriptCurrentSurface(
                physics && physics->GetWorld() && defaultSurface >= 0
                    ? physics->GetWorld()->GetSurface(unsigned(defaultSurface))
                    : nullptr);
            HandleCollisionPairs(pairs, count);
        }
        {
            SummedSection timed("UpdatePhysics", g_FrameStats.updatePhysics);
            if (physics)
                physics->StepWorld();
        }
    } while (remaining > 0.0f);
    return steps;
}

void CServer::ExecMovements(float step)
{
    if (!world)
        return;
    for (CNode* node = world->entities.GetHead(); node; node = node->GetNext())
    {
        auto* entity = static_cast<CSVEntity*>(node);
        if (entity->IsEnabled() && !entity->pathMarker)
            entity->ExecMovement(step);
    }
}

int CServer::CameraClientId(const COdeCollideObject* object) const
{
    for (int i = 0; i < clientCount; ++i)
        if (clients[i].camera && clients[i].camera->collideObject == object)
            return clients[i].camera->clientId ? clients[i].camera->clientId : clients[i].clientId;
    return 0;
}

void CServer::HandleCollisionPairs(OdeCollidePair** pairs, int count)
{
    // A callback may destroy entities, and with them the objects of later pairs: each
    // pair is described before any script runs, and skipped once one of its entities
    // has left its slot.
    pairScratch.clear();
    for (int i = 0; i < count; ++i)
    {
        const OdeCollidePair* pair = pairs[i];
        PairCall call;
        call.pair = pair;
        const COdeCollideObject* a = pair->object1;
        const COdeCollideObject* b = pair->object2;
        const unsigned bitsA = a ? a->GetCategoryBits() : 0;
        const unsigned bitsB = b ? b->GetCategoryBits() : 0;
        if ((bitsA & CATEGORY_ENTITY) && (bitsB & CATEGORY_ENTITY))
        {
            call.kind = CALLBACK_ENTITY_ENTITY_COLLIDE;
            call.entity1 = EntityOf(a);
            call.entity2 = EntityOf(b);
        }
        else if ((bitsA | bitsB) & CATEGORY_CAMERA)
        {
            const bool firstIsCamera = (bitsA & CATEGORY_CAMERA) != 0;
            const COdeCollideObject* camera = firstIsCamera ? a : b;
            const COdeCollideObject* other = firstIsCamera ? b : a;
            call.clientId = CameraClientId(camera);
            call.entity1 =
                world ? dynamic_cast<CSVEntity*>(world->GetEntityByIndex(call.clientId)) : nullptr;
            const unsigned otherBits = firstIsCamera ? bitsB : bitsA;
            call.entity2 = (otherBits & CATEGORY_ENTITY) ? EntityOf(other) : nullptr;
            call.kind =
                call.entity2 ? CALLBACK_CAMERA_ENTITY_COLLIDE : CALLBACK_CAMERA_WORLD_COLLIDE;
        }
        else
        {
            const bool firstIsEntity = (bitsA & CATEGORY_ENTITY) != 0;
            const COdeCollideObject* other = firstIsEntity ? b : a;
            call.kind = CALLBACK_ENTITY_WORLD_COLLIDE;
            call.entity1 = EntityOf(firstIsEntity ? a : b);
            // Fluids are meshes of the world's category too; their owner tells them apart.
            call.fluid = other ? dynamic_cast<CSVFluid*>(other->GetOwner()) : nullptr;
            call.isFluid = call.fluid != nullptr;
        }
        call.index1 = call.entity1 ? call.entity1->entityIndex : 0;
        call.index2 = call.entity2 ? call.entity2->entityIndex : 0;
        pairScratch.push_back(call);
    }
    for (const PairCall& call : pairScratch)
        DispatchCollision(call);
}

bool CServer::EntityStillThere(const CSVEntity* entity, int index) const
{
    return !entity || (world && world->GetEntityByIndex(index) == entity);
}

void CServer::DispatchCollision(const PairCall& call)
{
    if (!EntityStillThere(call.entity1, call.index1) ||
        !EntityStillThere(call.entity2, call.index2))
        return;
    SetServerScriptCollideReport(call.pair);
    SetServerScriptCollideEntity1(call.entity1);
    SetServerScriptCollideEntity2(call.entity2);
    const CScriptCall* record = callbacks[call.kind];
    switch (call.kind)
    {
    case CALLBACK_ENTITY_ENTITY_COLLIDE:
        if (record && call.entity1 && call.entity2)
        {
            CScriptCall script(record->name, SCRIPTARG_NONE);
            script.AddArg(CScriptArg(call.index1));
            script.AddArg(CScriptArg(call.index2));
            if (!CallScript(script))
                OutputPrintfCategory(OUT_BOTH, MSG_SERVER, "Error: %s (%i) with %s (%i)\n",
                                     call.entity1->GetClassName(), call.index1,
                                     call.entity2->GetClassName(), call.index2);
        }
        break;
    case CALLBACK_CAMERA_ENTITY_COLLIDE:
        if (record)
        {
            CScriptCall script(record->name, SCRIPTARG_NONE);
            script.AddArg(CScriptArg(call.clientId));
            script.AddArg(CScriptArg(call.index2));
            CallScript(script);
        }
        break;
    case CALLBACK_CAMERA_WORLD_COLLIDE:
        if (record)
        {
            CScriptCall script(record->name, SCRIPTARG_NONE);
            script.AddArg(CScriptArg(call.clientId));
            CallScript(script);
        }
        break;
    default:
        if (call.fluid)
        {
            SetServerScriptFluidDesc(call.fluid->GetDescription());
            SetServerScriptFluidId(call.fluid->id);
        }
        if (record && call.entity1)
        {
            CScriptCall script(record->name, SCRIPTARG_NONE);
            script.AddArg(CScriptArg(call.index1));
            script.AddArg(CScriptArg(call.isFluid));
            CallScript(script);
        }
        break;
    }
    SetServerScriptCollideReport(nullptr);
}

void CServer::UpdateEntities(bool sendFrame)
{
    CProfileSection section("UpdateEntities");
    if (!world)
        return;
    // Scripts run from this loop and may destroy entities: it walks a copy of the
    // indexes and looks each entity up again.
    entityScratch.clear();
    for (CNode* node = world->entities.GetHead(); node; node = node->GetNext())
        entityScratch.push_back(static_cast<CEntity*>(node)->entityIndex);
    const bool fetchStates = !localState && (networkMode == MODE_SINGLE_PLAYER || sendFrame);
    for (int index : entityScratch)
    {
        auto* entity = static_cast<CSVEntity*>(world->GetEntityByIndex(index));
        if (!entity)
            continue;
        if (entity->IsEnabled())
        {
            if (entity->body && entity->body->body)
            {
                const dReal* p = dBodyGetPosition(entity->body->body);
                const dReal* r = dBodyGetQuaternion(entity->body->body);
                quaternion q{static_cast<float>(r[0]), static_cast<float>(r[1]),
                             static_cast<float>(r[2]), static_cast<float>(r[3])};
                LimitOrientation(*entity, q);
                entity->SetOrientation(q);
                const dReal back[4] = {q.w, q.x, q.y, q.z};
                dBodySetQuaternion(entity->body->body, back);
                entity->SetPosition(vector3{static_cast<float>(p[0]), static_cast<float>(p[1]),
                                            static_cast<float>(p[2])});
            }
            else
            {
                quaternion q = entity->rotation;
                LimitOrientation(*entity, q);
                entity->SetOrientation(q);
            }
            world->RelinkObject(entity, false);
        }
        if (!RunEntityEvents(*entity))
            continue;
        if (fetchStates && entity->clsvType != EntCLSV_ServerOnly &&
            (entity->IsEnabled() || entity->disabledAtFrame == frameCounter))
        {
            CProfileSection stateSection("UpdateEntitiesState");
            SetServerScriptStateBuffer(frames.Newest().AllocStates(index));
            const bool byScriptIndex = entity->scriptEntityIndex != 0;
            CScriptCall call(byScriptIndex ? "GameServer_GetEntityStateByIndex"
                                           : "GameServer_GetEntityState",
                             SCRIPTARG_NONE);
            call.AddArg(CScriptArg(byScriptIndex ? int(entity->scriptEntityIndex) : index));
            const bool ok = CallScript(call);
            SetServerScriptStateBuffer(nullptr);
            // The rest waits for the next tick; the frame goes with what it has.
            if (!ok)
                return;
        }
    }
    if (localState)
    {
        CProfileSection local("UpdateEntitiesStateLocal");
        CScriptCall call("GameServer_UpdateEntitiesState", SCRIPTARG_NONE);
        CallScript(call);
    }
}

bool CServer::RunEntityEvents(CSVEntity& entity)
{
    // The due events leave the queue before the script hears of them, so a handler that
    // schedules or cancels events never meets a list that changes under the walk.
    dueEvents.clear();
    CNode* node = entity.events.GetHead();
    while (node)
    {
        CNode* next = node->GetNext();
        auto* event = static_cast<EntityEvent*>(node);
        if (serverTime >= event->time || event->id < 0)
        {
            if (event->id >= 0)
                dueEvents.push_back(event->id);
            event->Remove();
            entity.RecycleEventNode(event);
        }
        node = next;
    }
    if (dueEvents.empty())
        return true;
    const int index = entity.entityIndex;
    char className[CEntity::CLASS_NAME_SIZE];
    std::strncpy(className, entity.GetClassName(), sizeof className - 1);
    className[sizeof className - 1] = 0;
    for (int id : dueEvents)
    {
        CScriptCall call("GameServer_HandleEntityEvent", SCRIPTARG_NONE);
        call.AddArg(CScriptArg(index));
        call.AddArg(CScriptArg(id));
        if (!CallScript(call))
            OutputPrintfCategory(OUT_BOTH, MSG_SCRIPT, "error: %s (%i), eventId: %i\n", className,
                                 index, id);
    }
    // The entity is gone when a handler destroyed it.
    return world && world->GetEntityByIndex(index) == &entity;
}
