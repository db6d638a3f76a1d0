// The editor's object operations: placing in front of the camera, deleting by type,
// saving object files, going to objects.
#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "TempDir.h"

#include "common/Camera.h"
#include "common/StoreBuffer.h"
#include "common/FileManager.h"
#include "common/List.h"
#include "editor/Editor.h"
#include "editor/WorldEditor.h"
#include "gfx/Mesh.h"
#include "world/Billboard.h"
#include "world/CameraObject.h"
#include "world/Entity.h"
#include "world/Light.h"
#include "world/MeshObject.h"
#include "world/Path.h"
#include "world/PathBlocker.h"
#include "world/RenderableFamilies.h"
#include "world/TransController.h"
#include "world/WorldServices.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
class CEditorObjectsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The world library's families, their materials left unloaded (no renderer here).
        InstallRenderableFamilies();
        for (int family : {FAMILY_SKY, FAMILY_VOLFOG, FAMILY_FLUID})
        {
            RenderableFamily table = CWorldRenderable::GetFamily(family);
            table.prepare = [](CWorldObject*, int) { return true; };
            CWorldRenderable::SetFamily(family, table);
        }
        dir.MakeDir("bin");
        dir.MakeDir("maps");
        dir.MakeDir("objects");
        g_FileManager = &files;
        ASSERT_TRUE(files.Init(dir.EngineJoin("bin\\tnh").c_str()));
        ASSERT_TRUE(editor.Init());
        ASSERT_TRUE(editor.NewMap());
        map = editor.GetMapWorld();
        camera = editor.GetActiveCamera();
        ASSERT_NE(camera, nullptr);
    }
    void TearDown() override
    {
        editor.Shutdown();
        g_FileManager = nullptr;
        RemoveRenderableFamilies();
    }

    // Whether the map lists an object of the type by that name (billboards too).
    bool Listed(int type, const std::string& name) const
    {
        CStrList names;
        map->GetObjNamesOfType(names, type);
        bool found = false;
        for (CNode* n = names.GetHead(); n; n = n->GetNext())
            found = found || name == static_cast<CStrNode*>(n)->GetName();
        names.FreeAll();
        return found;
    }

    CoreSystems core;
    CaptureConsole console;
    TempDir dir;
    CFileManager files;
    CEditor editor;
    CWorldEditor* map = nullptr;
    CCamera* camera = nullptr;
};

TEST_F(CEditorObjectsTest, NewObjectsStandInFrontOfTheCameraAndAreSelected)
{
    camera->SetPosition(vector3(5, 2, -3));
    camera->SetDirection(vector3(1, 0, 0));
    const vector3 eye = camera->GetEyePoint();
    struct Case
    {
        const char* what;
        std::function<bool()> add;
        int type;
        float distance;
    };
    const Case cases[] = {
        {"light", [&] { return editor.AddPointLight(); }, WorldObj_Light, 10},
        {"sphere fog", [&] { return editor.AddVolumetricFog(2); }, WorldObj_VolumetricFog, 10},
        {"water", [&] { return editor.AddFluidEffect(0); }, WorldObj_FluidEffect, 10},
        {"billboard", [&] { return editor.AddBillboard(); }, WorldObj_Billboard, 10},
        {"path", [&] { return editor.PathAdd(); }, WorldObj_Path, 30},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        editor.SelectObject(nullptr);
        ASSERT_TRUE(c.add());
        CWorldObject* placed = editor.GetSelectedObject();
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(placed->GetType(), c.type);
        EXPECT_TRUE(placed->GetPosition().isequal(eye + vector3(c.distance, 0, 0), 1e-4f));
        EXPECT_TRUE(Listed(c.type, placed->GetName()));
    }
    // Kinds a world cannot make give false and select nothing.
    editor.SelectObject(nullptr);
    EXPECT_FALSE(editor.AddVolumetricFog(99));
    EXPECT_FALSE(editor.AddFluidEffect(-1));
    EXPECT_EQ(editor.GetSelection(), nullptr);
    // Particle and FX systems go 30 units ahead once their families are there.
    for (const auto& add : {std::function<bool()>([&] { return editor.AddParticleSystem(); }),
                            std::function<bool()>([&] { return editor.FXSysAdd(); })})
        if (add())
            EXPECT_TRUE(
                editor.GetSelectedObject()->GetPosition().isequal(eye + vector3(30, 0, 0), 1e-4f));
        else
            EXPECT_EQ(editor.GetSelection(), nullptr);
}

TEST_F(CEditorObjectsTest, DeleteGoesByTheSelectedObjectsType)
{
    struct Case
    {
        const char* what;
        std::function<CWorldObject*()> make;
        bool destroyed;
    };
    const Case cases[] = {
        {"light", [&]() -> CWorldObject* { return map->CreateLight("l", LIGHT_POINT, true); },
         true},
        {"entity", [&]() -> CWorldObject* { return map->CreateEntity("e", true); }, true},
        {"path", [&]() -> CWorldObject* { return map->CreatePath("p", true); }, true},
        {"path blocker", [&]() -> CWorldObject* { return map->CreatePathBlocker("b", true); },
         true},
        {"fog", [&]() -> CWorldObject* { return map->CreateVolFog("f", 2, true); }, true},
        {"fluid", [&]() -> CWorldObject* { return map->CreateFluid("w", 0, true); }, true},
        {"billboard", [&]() -> CWorldObject* { return map->CreateBillboard("bb", true); }, true},
        {"static mesh", [&]() -> CWorldObject* { return map->CreateStaticMesh("m", true); }, true},
        // A camera object is no kind the editor deletes: kept, the selection cleared.
        {"camera object", [&]() -> CWorldObject* { return map->CreateCameraObject("c", true); },
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CWorldObject* object = c.make();
        ASSERT_NE(object, nullptr);
        if (!object->pickHandle)
            object->CreatePickHandle();
        const int type = object->GetType();
        const std::string name = object->GetName();
        editor.SelectObject(object);
        ASSERT_EQ(editor.GetSelectedObject(), object);
        editor.ObjDelete();
        EXPECT_EQ(editor.GetSelection(), nullptr);
        if (type == WorldObj_Camera)
            EXPECT_EQ(map->GetCameraObjectCount(), 1);
        else
            EXPECT_NE(Listed(type, name), c.destroyed);
    }
}

TEST_F(CEditorObjectsTest, DeleteLeavesSubMeshesAndFXStageObjectsAlone)
{
    CStaticMesh* floor = map->CreateStaticMesh("floor", true);
    CMesh* mesh = floor->CreateMesh();
    ASSERT_NE(mesh, nullptr);
    CSubMesh* sub = mesh->CreateSubMesh();
    ASSERT_NE(sub, nullptr);
    ASSERT_NE(sub->selHandle, nullptr);
    editor.SelectHandle(sub->selHandle);
    editor.ObjDelete();
    EXPECT_EQ(editor.GetSelection(), sub->selHandle);
    EXPECT_EQ(map->FindStaticMesh("floor"), floor);

    // An object of an FX system's stage stays, and stays selected.
    CLight* light = map->CreateLight("staged", LIGHT_POINT, true);
    CCameraObject stand;
    stand.type = WorldObj_FXSystem;
    light->parent = &stand;
    light->followsParent = 1;
    editor.SelectObject(light);
    editor.ObjDelete();
    EXPECT_EQ(editor.GetSelectedObject(), light);
    EXPECT_EQ(map->FindLight("staged"), light);
    light->parent = nullptr;
    light->followsParent = 0;

    // The mesh selected: its static mesh goes.
    editor.SelectHandle(mesh->selHandle);
    editor.ObjDelete();
    EXPECT_EQ(editor.GetSelection(), nullptr);
    EXPECT_EQ(map->FindStaticMesh("floor"), nullptr);
}

TEST_F(CEditorObjectsTest, GotoLooksDownAtTheObjectFromItsSizeOrFromNearForALight)
{
    struct Case
    {
        const char* what;
        int type;
        vector3 min, max;
        vector3 camera;
    };
    const Case cases[] = {
        // d = the larger half extent of y and z; x is left out.
        {"box tall", WorldObj_StaticMesh, {-100, 0, 0}, {100, 10, 4}, {0, 5 + 22.5f, 2 + 22.5f}},
        {"box deep", WorldObj_StaticMesh, {0, 0, -20}, {2, 2, 20}, {1, 1 + 30, 0 + 30}},
        {"light", WorldObj_Light, {-50, -50, -50}, {50, 50, 50}, {0, 20.5f, 20.5f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CWorldObject* object =
            c.type == WorldObj_Light
                ? static_cast<CWorldObject*>(map->CreateLight(c.what, LIGHT_POINT, true))
                : map->CreateStaticMesh(c.what, true);
        ASSERT_NE(object, nullptr);
        if (c.type == WorldObj_Light)
            object->SetPosition((c.min + c.max) * 0.5f);
        object->boundsMin = c.min - object->GetPosition();
        object->boundsMax = c.max - object->GetPosition();
        editor.ObjGoto(c.what, c.type);
        EXPECT_TRUE(camera->GetPosition().isequal(c.camera, 1e-4f))
            << camera->GetPosition().x << " " << camera->GetPosition().y << " "
            << camera->GetPosition().z;
        EXPECT_TRUE(camera->GetDirection().isequal(vector3(0, -0.70710678f, -0.70710678f), 1e-4f));
    }
    // An unknown name leaves the camera.
    const vector3 before = camera->GetPosition();
    editor.ObjGoto("nothing", WorldObj_StaticMesh);
    editor.ObjGoto(nullptr, WorldObj_StaticMesh);
    EXPECT_EQ(camera->GetPosition(), before);
}

TEST_F(CEditorObjectsTest, ObjectFilesHoldTheNameThenTheRecordAndStayInTheirFolder)
{
    CPath* path = map->CreatePath("route", true);
    ASSERT_NE(path, nullptr);
    path->AddPoint(0, vector3(1, 2, 3), quaternion());
    CLight* light = map->CreateLight("lamp", LIGHT_POINT, true);

    editor.SelectObject(light);
    EXPECT_EQ(CEditor::ObjectFileExtension(WorldObj_Light), nullptr);
    EXPECT_FALSE(editor.ObjSave("lamp"));

    editor.SelectObject(path);
    ASSERT_TRUE(editor.ObjSave("route"));
    CStoreBuffer record;
    ASSERT_TRUE(path->Save(&record));
    const std::string file = dir.ReadFile("objects/route.path");
    EXPECT_EQ(file,
              std::string("route\0", 6) +
                  std::string(reinterpret_cast<const char*>(record.GetData()), record.GetLength()));

    // Refused names and over-long paths write nothing.
    for (const std::string& name :
         {std::string("../route"), std::string("/tmp/route"), std::string(260, 'r')})
    {
        SCOPED_TRACE(name);
        EXPECT_FALSE(editor.ObjSave(name.c_str()));
    }
    EXPECT_FALSE(editor.ObjSave(nullptr));
    EXPECT_FALSE(dir.Exists("route.path"));
    EXPECT_EQ(dir.ReadFile("objects/route.path"), file);
    editor.SelectObject(nullptr);
    EXPECT_FALSE(editor.ObjSave("route"));
}
} // namespace

namespace
{
TEST_F(CEditorObjectsTest, EditingTargetsComeFromTheSelectionAndGoWithTheirObject)
{
    CEntity* mover = map->CreateEntity("mover", true);
    CEntity* plain = map->CreateEntity("plain", true);
    CPath* route = map->CreatePath("route", true);
    auto* curves = new CIpolTransController;
    mover->SetTransController(curves, TRANSCTRL_IPOL);
    auto* follow = new CPathTransController;
    follow->SetPath(route);
    mover->SetTransController(follow, TRANSCTRL_PATH);

    editor.SelectObject(mover);
    ASSERT_TRUE(editor.ObjEditPosIpol());
    EXPECT_EQ(editor.GetEditedIpol(), &curves->posIpol);
    ASSERT_TRUE(editor.ObjEditRotIpol());
    EXPECT_EQ(editor.GetEditedIpol(), &curves->rotIpol);
    ASSERT_TRUE(editor.ObjEditPath());
    EXPECT_EQ(editor.GetEditedPath(), route);
    EXPECT_FALSE(editor.ObjEditFXSys());

    // An object without them clears each target.
    editor.SelectObject(plain);
    EXPECT_FALSE(editor.ObjEditPosIpol());
    EXPECT_EQ(editor.GetEditedIpol(), nullptr);
    EXPECT_FALSE(editor.ObjEditPath());
    EXPECT_EQ(editor.GetEditedPath(), nullptr);

    // The targets follow their object: its controller gone, then the object gone.
    editor.SelectObject(mover);
    ASSERT_TRUE(editor.ObjEditRotIpol());
    ASSERT_TRUE(editor.ObjEditPath());
    mover->SetTransController(nullptr, TRANSCTRL_IPOL);
    EXPECT_EQ(editor.GetEditedIpol(), nullptr);
    EXPECT_EQ(editor.GetEditedPath(), route);
    map->DestroyEntity(mover);
    EXPECT_EQ(editor.GetEditedPath(), nullptr);

    // An FX system is its own target until it goes.
    CCameraObject* system = map->CreateCameraObject("fx", true);
    system->type = WorldObj_FXSystem;
    if (!system->pickHandle)
        system->CreatePickHandle();
    editor.SelectObject(system);
    ASSERT_TRUE(editor.ObjEditFXSys());
    EXPECT_EQ(editor.GetEditedFXSys(), system);
    editor.SelectObject(plain);
    EXPECT_FALSE(editor.ObjEditFXSys());
    EXPECT_EQ(editor.GetEditedFXSys(), nullptr);
    editor.SelectObject(system);
    ASSERT_TRUE(editor.ObjEditFXSys());
    system->type = WorldObj_Camera;
    map->DestroyCameraObject(system);
    EXPECT_EQ(editor.GetEditedFXSys(), nullptr);
}
} // namespace

namespace
{
TEST_F(CEditorObjectsTest, HidingTheUnselectedKeepsTheSelectedObjectsFlag)
{
    CLight* a = map->CreateLight("a", LIGHT_POINT, true);
    CLight* b = map->CreateLight("b", LIGHT_POINT, true);
    CEntity* e = map->CreateEntity("e", true);
    for (uint8_t hiddenBefore : {0, 1})
    {
        SCOPED_TRACE(int(hiddenBefore));
        editor.ObjUnhideAll(WorldObj_Light);
        b->hiddenInEditor = hiddenBefore;
        editor.SelectObject(b);
        editor.ObjHideUnselected(WorldObj_Light);
        EXPECT_EQ(a->hiddenInEditor, 1);
        EXPECT_EQ(b->hiddenInEditor, hiddenBefore);
        EXPECT_EQ(e->hiddenInEditor, 0) << "another type";
    }
    editor.ObjUnhideAll(WorldObj_Light);
    EXPECT_EQ(a->hiddenInEditor + b->hiddenInEditor, 0);
    EXPECT_TRUE(editor.ObjSetHiddenByName("E", WorldObj_Entity, true));
    EXPECT_EQ(e->hiddenInEditor, 1);
    EXPECT_FALSE(editor.ObjSetHiddenByName("e", WorldObj_Light, true)) << "not a light";
}
} // namespace
