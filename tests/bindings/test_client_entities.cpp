// The Client package's entities against a client with a map loaded: ids from 6001, the
// duplicate id's communication error, placement and velocities in both forms, enabling
// with the attachments' follow flags, timed events on the client's game clock, the
// player camera, and what the lookups find: the attachment of a name and a kind, the
// editor's world when there is no client, and the entity's load context over the
// resource manager's flags and the engine clock's pause.
#include "ClientWorldFixture.h"

#include "bindings/ClientLookups.h"
#include "bindings/Packages.h"
#include "client/CLEntity.h"
#include "client/CLWorld.h"
#include "client/Client.h"
#include "common/Camera.h"
#include "common/EngineTimer.h"
#include "common/ResourceManager.h"
#include "editor/Editor.h"
#include "world/CameraObject.h"
#include "world/Entity.h"
#include "world/Light.h"
#include "world/Model.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using ClientEntities = ClientWorldTest;

TEST_F(ClientEntities, IdsFromTheClientRangeAndTheDuplicateThatDropsTheGame)
{
    EXPECT_EQ(Number("lCL_EntCreate(0, 'spark')"), 6001);
    EXPECT_EQ(Number("lCL_EntCreate(0, 'spark')"), 6002);
    ASSERT_EQ(Run("lCL_EntDestroy(6001)"), "");
    EXPECT_EQ(Entity(6001), nullptr);
    EXPECT_EQ(Number("lCL_EntCreate(0, 'again')"), 6001);
    EXPECT_STREQ(Entity(6001)->GetClassName(), "again");
    EXPECT_EQ(Number("lCL_EntCreate(12, 'given')"), 12);
    EXPECT_EQ(Number("lCL_EntCreate(0, nil)"), 0) << "no class name";
    EXPECT_EQ(Number("lCL_EntCreate(13, string.rep('c', 60))"), 13);
    EXPECT_EQ(std::string(Entity(13)->GetClassName()), std::string(47, 'c'));
    for (int index : {-1, 8001})
        EXPECT_EQ(Number("lCL_EntCreate(" + std::to_string(index) + ", 'x')"), 0) << index;

    // A new entity: in no sector yet, its id from the world, the load flags at default.
    EXPECT_EQ(Number("lCL_EntGetObjectId(6002)"), Entity(6002)->GetID());
    EXPECT_NE(Entity(6002)->GetID(), 0);
    EXPECT_EQ(Number("lCL_EntGetAutoUnloadResources(6002)"), 1);
    EXPECT_EQ(Number("lCL_EntGetForceAutoUnloadResSet(6002)"), 0);
    EXPECT_EQ(Number("lCL_EntInsertIntoWorld(6002)"), 1);
    EXPECT_EQ(Number("lCL_EntInsertIntoWorld(6003)"), 0);

    // Connected, so that the error's close has a connection to end.
    client.connectionState = CClient::STATE_CONNECTED;
    console.text.clear();
    EXPECT_EQ(Number("lCL_EntCreate(6001, 'dup')"), 0);
    EXPECT_NE(console.text.find("COMMERR_DROP: lEntCreate(): entity 'dup' with the same ID "
                                "already exists: 6001"),
              std::string::npos);
    EXPECT_EQ(client.GetWorld(), nullptr) << "the client was closed";
    EXPECT_EQ(client.GetState(), CClient::STATE_DISCONNECTED);
    EXPECT_EQ(Number("loadingEnded == true"), 1) << "EndLoadingScreen called";
    EXPECT_EQ(Number("lCL_EntCreate(0, 'x')"), 0) << "no world";
}

// Indices without a slot, empty slots and a missing client answer the failure values.
TEST_F(ClientEntities, NothingIsFoundOutsideTheTableOrWithoutAClient)
{
    ASSERT_EQ(Number("lCL_EntCreate(0, 'x')"), 6001);
    const char* const calls[] = {
        "lCL_EntGetObjectId(%)",
        "lCL_EntSetPos(%, V(1, 2, 3))",
        "lCL_EntSetPos(%, 1, 2, 3)",
        "lCL_EntSetRot(%, 0, 90, 0)",
        "lCL_EntSetLinearVel(%, 1, 2, 3)",
        "lCL_EntSetAngularVel(%, V(1, 2, 3))",
        "lCL_EntScheduleEvent(%, 1, 0.5)",
        "lCL_EntInsertIntoWorld(%)",
        "lCL_EntGetAutoUnloadResources(%)",
    };
    for (const char* call : calls)
        for (const char* index : {"0", "-1", "8001", "6002", "1e300"})
        {
            std::string text = call;
            text.replace(text.find('%'), 1, index);
            EXPECT_EQ(Number(text), 0) << text;
        }
    ASSERT_EQ(Run("lCL_EntSetAutoUnloadResources(8001, false) lCL_EntEnable(-1, false) "
                  "lCL_EntPause(0, true) lCL_EntCancelEvent(8001, 1) lCL_EntDestroy(-1)"),
              "");
    EXPECT_EQ(GetClientScriptEntity(0), nullptr);
    EXPECT_EQ(GetClientScriptEntity(8001), nullptr);
    EXPECT_EQ(GetClientScriptEntity(6001), Entity(6001));
    g_Client = nullptr;
    EXPECT_EQ(GetClientScriptEntity(6001), nullptr);
    EXPECT_EQ(Number("lCL_EntGetObjectId(6001)"), 0);
    EXPECT_EQ(Number("lCL_EntSetPos(6001, 1, 2, 3)"), 0);
    ASSERT_EQ(Run("lCL_CamSetPos(V(1, 2, 3)) lCL_CamRestoreToDefault()"), "");
}

TEST_F(ClientEntities, PlacementAndVelocitiesInBothForms)
{
    ASSERT_EQ(Number("lCL_EntCreate(0, 'x')"), 6001);
    auto* entity = static_cast<CCLEntity*>(Entity(6001));
    EXPECT_EQ(Number("lCL_EntSetPos(6001, V(1, 2, 3))"), 1);
    EXPECT_TRUE(entity->GetPosition().Equals(vector3(1, 2, 3)));
    EXPECT_EQ(Number("lCL_EntSetPos(6001, 4, 5, 6)"), 1);
    EXPECT_TRUE(entity->GetPosition().Equals(vector3(4, 5, 6)));
    EXPECT_EQ(Number("lCL_EntSetPos(6001, nil)"), 0);
    EXPECT_TRUE(entity->GetPosition().Equals(vector3(4, 5, 6)));

    EXPECT_EQ(Number("lCL_EntSetRot(6001, 0, 90, 0)"), 1);
    CEntity reference;
    reference.SetRotationDegrees(vector3(0, 90, 0));
    EXPECT_TRUE(entity->rotation == reference.rotation);
    EXPECT_EQ(Number("lCL_EntSetRot(6001, V(0, 0, 0))"), 1);
    EXPECT_FALSE(entity->rotation == reference.rotation);

    EXPECT_EQ(Number("lCL_EntSetLinearVel(6001, V(1, 2, 3))"), 1);
    EXPECT_EQ(Number("lCL_EntSetAngularVel(6001, 7, 8, 9)"), 1);
    EXPECT_TRUE(entity->linearVelocity.Equals(vector3(1, 2, 3)));
    EXPECT_TRUE(entity->angularVelocity.Equals(vector3(7, 8, 9)));
    EXPECT_EQ(Number("lCL_EntSetLinearVel(6001, nil)"), 0);
    EXPECT_TRUE(entity->linearVelocity.Equals(vector3(1, 2, 3)));
}

// Disabling reaches attachments that follow disabling (the default) only; enabling
// reaches those that follow enabling (off by default) only.
TEST_F(ClientEntities, EnablingFollowsEachAttachmentsFlags)
{
    ASSERT_EQ(Number("lCL_EntCreate(0, 'x')"), 6001);
    CEntity* entity = Entity(6001);
    CEntityObject* plain = AttachCamera(entity, "plain");
    CEntityObject* stays = AttachCamera(entity, "stays");
    stays->trackDisable = false;
    ASSERT_EQ(Run("lCL_EntEnable(6001, false)"), "");
    EXPECT_FALSE(entity->enabled);
    EXPECT_FALSE(plain->object->enabled);
    EXPECT_TRUE(stays->object->enabled);
    stays->object->SetEnabled(false);
    plain->trackEnable = true;
    ASSERT_EQ(Run("lCL_EntEnable(6001, true)"), "");
    EXPECT_TRUE(entity->enabled);
    EXPECT_TRUE(plain->object->enabled);
    EXPECT_FALSE(stays->object->enabled);

    ASSERT_EQ(Run("lCL_EntPause(6001, true)"), "");
    EXPECT_TRUE(plain->object->paused && stays->object->paused);
    ASSERT_EQ(Run("lCL_EntPause(6001, false)"), "");
    EXPECT_FALSE(plain->object->paused || stays->object->paused);
}

// Events go to the head of the queue, due at the game time plus the delay, so two
// scheduled alike fall due in one tick with the newer first; a cancel marks the first
// of that id from the head.
TEST_F(ClientEntities, EventsQueueNewestFirstAndCancelTheNewerOfOneId)
{
    ASSERT_EQ(Number("lCL_EntCreate(0, 'x')"), 6001);
    CEntity* entity = Entity(6001);
    // The clock the frame advances and fires the events on.
    const float now = client.GetPresentation().gameTime = 12.5f;
    EXPECT_EQ(Number("lCL_EntScheduleEvent(6001, 1, 0.5)"), 1);
    EXPECT_EQ(Number("lCL_EntScheduleEvent(6001, 2, 0.5)"), 1);
    EXPECT_EQ(Number("lCL_EntScheduleEvent(6001, 1, 2)"), 1);
    auto* newest = static_cast<EntityEvent*>(entity->events.GetHead());
    ASSERT_NE(newest, nullptr);
    auto* second = static_cast<EntityEvent*>(newest->GetNext());
    auto* oldest = static_cast<EntityEvent*>(second->GetNext());
    EXPECT_EQ(newest->id, 1);
    EXPECT_FLOAT_EQ(newest->time, now + 2.0f);
    EXPECT_EQ(second->id, 2);
    EXPECT_FLOAT_EQ(second->time, now + 0.5f);
    EXPECT_EQ(oldest->id, 1);
    EXPECT_FLOAT_EQ(oldest->time, now + 0.5f);
    ASSERT_EQ(Run("lCL_EntCancelEvent(6001, 1)"), "");
    EXPECT_EQ(newest->id, -1);
    EXPECT_EQ(oldest->id, 1);
    ASSERT_EQ(Run("lCL_EntCancelEvent(6001, 99)"), "");
    EXPECT_EQ(second->id, 2);
}

TEST_F(ClientEntities, PlayerCamera)
{
    CCamera* camera = client.GetPlayerCamera();
    ASSERT_NE(camera, nullptr);
    struct Case
    {
        const char* angles;
        vector3 direction;
    };
    const Case cases[] = {
        {"0, 0, 0", vector3(0, 0, 1)},
        {"0, 90, 0", vector3(1, 0, 0)},
        {"-90, 0, 0", vector3(0, 1, 0)},
        {"0, 180, 0", vector3(0, 0, -1)},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(Run(std::string("lCL_CamSetRot(V(") + c.angles + "))"), "");
        EXPECT_TRUE(camera->GetDirection().isequal(c.direction, 1e-4f))
            << c.angles << ": " << camera->GetDirection().x << " " << camera->GetDirection().y
            << " " << camera->GetDirection().z;
    }
    ASSERT_EQ(Run("v = V(0, 0, 3) lCL_CamSetDir(v) lCL_CamSetPos(V(1, 2, 3))"), "");
    EXPECT_EQ(Number("v.z"), 1) << "normalised in place";
    EXPECT_TRUE(camera->GetDirection().isequal(vector3(0, 0, 1), 1e-5f));
    EXPECT_TRUE(camera->GetPosition().Equals(vector3(1, 2, 3)));
    ASSERT_EQ(Run("lCL_CamSetRot(nil) lCL_CamSetDir(nil) lCL_CamSetPos(nil)"), "");

    CWorld* world = client.GetWorld();
    CCamera* other = world->CreateCamera("other");
    world->activeCamera = other;
    ASSERT_EQ(Run("lCL_CamRestoreToDefault()"), "");
    EXPECT_EQ(world->activeCamera, world->defaultCamera);
}

// The kind lookups find an attachment's object only when it is of their kind; the
// controller lookups take a slot of any kind.
TEST_F(ClientEntities, LookupsByNameAndKind)
{
    ASSERT_EQ(Number("lCL_EntCreate(0, 'x')"), 6001);
    CEntity* entity = Entity(6001);
    CEntityObject* camera = AttachCamera(entity, "eye");
    CEntityObject* empty = entity->CreateObject("empty");
    ASSERT_TRUE(empty && entity->AttachObject(empty));
    CKeyframeModel keyframe;
    CEntityObject* model = entity->CreateObject("frames");
    ASSERT_TRUE(model && entity->AttachObject(model));
    model->cleanup = false;
    model->AttachObject(&keyframe);

    EXPECT_EQ(GetClientScriptAttachment(6001, "eye"), camera);
    EXPECT_EQ(GetClientScriptAttachment(6001, nullptr), nullptr);
    EXPECT_EQ(GetClientScriptAttachment(6001, "nosuch"), nullptr);
    EXPECT_EQ(GetClientScriptAttachment(6002, "eye"), nullptr);
    EXPECT_EQ(GetClientScriptCameraObject(6001, "eye"), camera->object);
    EXPECT_EQ(GetClientScriptCameraObject(6001, "frames"), nullptr);
    EXPECT_EQ(GetClientScriptCameraObject(6001, "empty"), nullptr);
    EXPECT_EQ(GetClientScriptModel(6001, "frames"), &keyframe);
    EXPECT_EQ(GetClientScriptModel(6001, "eye"), nullptr);
    EXPECT_EQ(GetClientScriptLight(6001, "eye"), nullptr);
    EXPECT_EQ(GetClientScriptPSys(6001, "eye"), nullptr);
    EXPECT_EQ(GetClientScriptFXSys(6001, "eye"), nullptr);
    EXPECT_EQ(GetClientScriptAudioObject(6001, "eye"), nullptr);
    EXPECT_EQ(GetClientScriptSound(6001, "eye"), nullptr) << "sounds are not attachments";
    EXPECT_EQ(GetClientScriptIpolController(6001, "eye"), nullptr) << "empty slot";
    EXPECT_EQ(GetClientScriptPathController(6001, "empty"), nullptr);
    entity->DetachObject("frames");
    EXPECT_EQ(GetClientScriptModel(6001, "frames"), nullptr);
}

// The load context puts the entity's flags into the resource manager and stops the
// clock; both come back on the scope's end, and a context without an entity changes
// neither flag.
TEST_F(ClientEntities, LoadContextSwapsTheFlagsAndHoldsTheClock)
{
    ASSERT_EQ(Number("lCL_EntCreate(0, 'x')"), 6001);
    ASSERT_EQ(Run("lCL_EntSetAutoUnloadResources(6001, false) "
                  "lCL_EntSetForceAutoUnloadResSet(6001, true)"),
              "");
    EXPECT_EQ(Number("lCL_EntGetAutoUnloadResources(6001)"), 0);
    EXPECT_EQ(Number("lCL_EntGetForceAutoUnloadResSet(6001)"), 1);
    ASSERT_EQ(resources.unloadDefault, 1);
    ASSERT_EQ(resources.overrideUnload, 0);
    timer.BeginPause();
    {
        EntityLoadScope scope(6001);
        EXPECT_EQ(timer.pauseDepth, 2);
        EXPECT_EQ(resources.unloadDefault, 0);
        EXPECT_EQ(resources.overrideUnload, 1);
        scope.Again();
        EXPECT_EQ(resources.unloadDefault, 0);
        EXPECT_EQ(g_SavedResourceLoadFlags.unloadDefault, 1) << "the manager's own, not ours";
    }
    EXPECT_EQ(timer.pauseDepth, 1);
    EXPECT_EQ(resources.unloadDefault, 1);
    EXPECT_EQ(resources.overrideUnload, 0);
    timer.EndPause();

    // Without the entity: the clock still balances, and the flags a script set on the
    // manager meanwhile are not overwritten by an older context's copy.
    resources.unloadDefault = 0;
    {
        EntityLoadScope scope(6002);
        EXPECT_EQ(timer.pauseDepth, 1);
        EXPECT_EQ(resources.unloadDefault, 0);
    }
    EXPECT_EQ(timer.pauseDepth, 0);
    EXPECT_EQ(resources.unloadDefault, 0);
    EndEntityLoadContext();
    EXPECT_EQ(resources.unloadDefault, 0);
}
// Without a client the lookups and the load-flag functions reach the editor's world; the
// client's own functions do not. With a client the editor's world is never asked.
TEST_F(ClientEntities, TheEditorsWorldAnswersWhenThereIsNoClient)
{
    CEditor editor;
    ASSERT_TRUE(editor.Init());
    g_Editor = &editor;
    ASSERT_TRUE(editor.NewMap());
    CEntity* placed = editor.GetWorld()->CreateEntity("placed", true);
    ASSERT_NE(placed, nullptr);
    placed->entityIndex = 5;
    editor.GetWorld()->SetEntitySlot(4, placed);
    CEntityObject* eye = AttachCamera(placed, "eye", editor.GetWorld());

    EXPECT_EQ(GetClientScriptEntity(5), nullptr) << "the client's world comes first";
    g_Client = nullptr;
    EXPECT_EQ(GetScriptMapHandler(), &editor);
    EXPECT_EQ(GetClientScriptEntity(5), placed);
    EXPECT_EQ(GetClientScriptCameraObject(5, "eye"), eye->object);
    EXPECT_EQ(Number("lCL_EntIsAttached(5, 'eye')"), 1);
    EXPECT_EQ(Number("lCL_EntGetAttObjectId(5, 'eye')"), eye->object->GetID());
    EXPECT_NE(Number("lCL_EntAttachLight(5, 'lamp')"), 0) << "attached in the editor's world";
    EXPECT_EQ(GetClientScriptLight(5, "lamp")->GetWorld(), editor.GetWorld());
    EXPECT_EQ(GetClientScriptSound(5, "eye"), nullptr) << "an editor entity has no sounds";
    EXPECT_EQ(Number("lCL_EntGetAutoUnloadResources(5)"), 1);
    ASSERT_EQ(Run("lCL_EntSetAutoUnloadResources(5, false) "
                  "lCL_EntSetForceAutoUnloadResSet(5, true)"),
              "");
    EXPECT_EQ(placed->autoUnloadResources, 0);
    EXPECT_EQ(placed->forceAutoUnload, 1);
    EXPECT_EQ(Number("lCL_EntGetObjectId(5)"), 0) << "needs the client";
    {
        EntityLoadScope scope(5);
        EXPECT_EQ(resources.unloadDefault, 0);
    }
    EXPECT_EQ(resources.unloadDefault, 1);
    g_Editor = nullptr;
    EXPECT_EQ(GetClientScriptEntity(5), nullptr);
    editor.Shutdown();
}
} // namespace
