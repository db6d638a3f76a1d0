// The editor's input routing: key capture, the UI manager's windows, the key bindings,
// the script callbacks, the right-click menus and what a click or a drag does.
#include "EditorInputFixture.h"

#include "world/Billboard.h"
#include "world/Entity.h"
#include "world/Light.h"
#include "world/MeshObject.h"
#include "world/Model.h"
#include "gfx/Mesh.h"

#include <cmath>

namespace
{
constexpr int KEY_ESCAPE = 27;
constexpr int KEY_A = 97;
constexpr int KEY_B = 98;
constexpr int KEY_LEFT_CTRL = 306;

TEST_F(EditorInputTest, KeysGoToTheBindingThenTheCallbackUnlessAWindowClaimsThem)
{
    input.SetBinding(KEY_A, "+moveup");
    editor.HandleKeyEvent(Key(KEY_A, true));
    EXPECT_TRUE(editor.IsMoveHeld(CEditor::MOVE_UP));
    editor.HandleKeyEvent(Key(KEY_A, false));
    EXPECT_FALSE(editor.IsMoveHeld(CEditor::MOVE_UP));
    EXPECT_EQ(TakeLog(), "");
    // An unbound key reaches the callback on press and release.
    KeyPress(KEY_B);
    EXPECT_EQ(TakeLog(), "key 98 1;key 98 0;");

    struct Case
    {
        const char* what;
        bool modal;
        bool nonModalToo;
        bool focused;
        bool uiTakes;
    };
    const Case cases[] = {
        {"only a modal window shown", true, false, false, true},
        {"a modal and a plain window shown", true, true, false, false},
        {"a plain window shown", false, true, false, false},
        {"a plain window shown and focused", false, true, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ui.RemoveAllWindows();
        ui.SetFocusedWindow(nullptr);
        CWindow* plain = c.nonModalToo ? Window("plain", 0, 0, 50, 50) : nullptr;
        if (c.modal)
            Window("modal", 100, 100, 50, 50, true);
        if (c.focused)
            ui.SetFocusedWindow(plain);
        editor.HandleKeyEvent(Key(KEY_A, true));
        EXPECT_EQ(editor.IsMoveHeld(CEditor::MOVE_UP), !c.uiTakes);
        editor.HandleKeyEvent(Key(KEY_A, false));
        KeyPress(KEY_B);
        EXPECT_EQ(TakeLog(), c.uiTakes ? "" : "key 98 1;key 98 0;");
    }
    ui.SetFocusedWindow(nullptr);
}

TEST_F(EditorInputTest, EscapeStopsAPathTestOrElseReachesTheCallbackAlone)
{
    input.SetBinding(KEY_ESCAPE, "+moveup");
    // Even with a focused window Escape is the editor's.
    ui.SetFocusedWindow(Window("w", 0, 0, 50, 50));
    KeyPress(KEY_ESCAPE);
    EXPECT_EQ(TakeLog(), "key 27 1;key 27 0;");
    EXPECT_FALSE(editor.IsMoveHeld(CEditor::MOVE_UP));
    ui.SetFocusedWindow(nullptr);

    editor.SelectObject(PathWithPoints(2));
    editor.PathTest();
    ASSERT_TRUE(editor.IsPathTestRunning());
    EXPECT_EQ(map->activeCamera, map->FindCamera("PathTest"));
    editor.HandleKeyEvent(Key(KEY_ESCAPE, true));
    EXPECT_FALSE(editor.IsPathTestRunning());
    EXPECT_EQ(map->FindCamera("PathTest"), nullptr);
    EXPECT_EQ(map->activeCamera, map->defaultCamera);
    EXPECT_EQ(TakeLog(), "");
    // A path of one way point has nothing to test.
    editor.SelectObject(map->CreatePath("short", true));
    static_cast<CPath*>(editor.GetSelectedObject())->AddPoint(0, vector3(), quaternion());
    editor.PathTest();
    EXPECT_FALSE(editor.IsPathTestRunning());
}

TEST_F(EditorInputTest, APathTestCarriesItsCameraAlongThePath)
{
    CPath* path = PathWithPoints(3);
    path->SetPosition(vector3(0, 5, 0));
    quaternion quarter;
    quarter.SetRotateY(90 * 0.017453292f);
    path->SetPoint(1, 1.0f, vector3(10, 0, 0), quarter);
    editor.SelectObject(path);
    EXPECT_EQ(editor.StepPathTest(0.5f), nullptr);
    editor.PathTest();
    ASSERT_TRUE(editor.IsPathTestRunning());
    CCamera* camera = editor.StepPathTest(1.0f);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera, map->activeCamera);
    // At time 1, way point 1, above the path's own position.
    EXPECT_TRUE(camera->GetPosition().isequal(vector3(10, 5, 0), 1e-3f));
    EXPECT_TRUE(camera->GetDirection().isequal(quarter.RotateVector(vector3(0, 0, -1)), 1e-3f));
    // The test toggles: a second PathTest stops it and gives the default camera back.
    editor.PathTest();
    EXPECT_FALSE(editor.IsPathTestRunning());
    EXPECT_EQ(map->activeCamera, editor.GetDefaultCamera());
}

TEST_F(EditorInputTest, KeyCaptureSendsEverythingButEscapeToTheBindKeyCallback)
{
    std::vector<bool> shown;
    CEditor::SetMousePointerHook(nullptr);
    editor.SetKeyBinding(true);
    input.SetBinding(KEY_A, "+moveup");
    input.SetBinding(1, "+movedown");
    KeyPress(KEY_A);
    Click(1, 10, 10);
    Click(3, 10, 10);
    editor.HandleMouseMotionEvent(Motion(40, 40));
    EXPECT_FALSE(editor.IsMoveHeld(CEditor::MOVE_UP));
    EXPECT_FALSE(editor.IsMoveHeld(CEditor::MOVE_DOWN));
    EXPECT_EQ(TakeLog(), "bind 97;bind 1;bind 3;");
    KeyPress(KEY_ESCAPE);
    EXPECT_EQ(TakeLog(), "key 27 1;key 27 0;");
    editor.SetKeyBinding(false);
    KeyPress(KEY_B);
    EXPECT_EQ(TakeLog(), "key 98 1;key 98 0;");
}

std::vector<bool>* s_pointer = nullptr;

TEST_F(EditorInputTest, KeyCaptureHidesThePointerWhileOn)
{
    std::vector<bool> shown;
    s_pointer = &shown;
    CEditor::SetMousePointerHook([](bool show) { s_pointer->push_back(show); });
    editor.SetKeyBinding(true);
    EXPECT_TRUE(editor.IsKeyBinding());
    editor.SetKeyBinding(false);
    CEditor::SetMousePointerHook(nullptr);
    s_pointer = nullptr;
    EXPECT_EQ(shown, (std::vector<bool>{false, true}));
}

TEST_F(EditorInputTest, LeftCtrlIsHeldWhileDownAndTheKeyGoesOn)
{
    editor.HandleKeyEvent(Key(KEY_LEFT_CTRL, true));
    EXPECT_TRUE(editor.IsLeftCtrlHeld());
    editor.HandleKeyEvent(Key(KEY_LEFT_CTRL, false));
    EXPECT_FALSE(editor.IsLeftCtrlHeld());
    EXPECT_EQ(TakeLog(), "key 306 1;key 306 0;");
}

TEST_F(EditorInputTest, RightClicksQueueTheMenuOfWhatIsSelected)
{
    CEntity* e = map->CreateEntity("e", true);
    struct Case
    {
        const char* what;
        bool select;
        bool window;
        int releaseX;
        const char* log;
    };
    // The window lies away from the click; a click beside a window reaches the editor
    // only with a path selected.
    const Case cases[] = {
        {"nothing selected", false, false, 300, "mouse 3 1;common show;mouse 3 0;"},
        {"an entity selected", true, false, 300, "mouse 3 1;object show;mouse 3 0;"},
        {"released a pixel away", true, false, 301, "mouse 3 1;mouse 3 0;"},
        {"a window shown", true, true, 300, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ui.RemoveAllWindows();
        editor.SelectObject(c.select ? e : nullptr);
        if (c.window)
            Window("w", 0, 0, 50, 50);
        Click(3, 300, 300, c.releaseX);
        EXPECT_EQ(TakeLog(), c.log);
    }
    // With a path selected the click beside the window goes on, and opens no menu.
    editor.SelectObject(PathWithPoints(2));
    Click(3, 300, 300);
    EXPECT_EQ(TakeLog(), "mouse 3 1;mouse 3 0;");
    // On the window it stays the window's.
    Click(3, 10, 10);
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(EditorInputTest, ALeftClickPicksOnlyWhereItWasPressed)
{
    CEntity* e = map->CreateEntity("e", true);
    picks.world = {{100, uint32_t(e->GetPickID())}};
    Click(1, 200, 200, 201);
    EXPECT_EQ(editor.GetSelection(), nullptr);
    Click(1, 200, 200);
    EXPECT_EQ(editor.GetSelectedObject(), e);
    EXPECT_EQ(TakeLog(), "mouse 1 1;mouse 1 0;mouse 1 1;mouse 1 0;");
    // A binding of the button takes the event from the callback, the pick still runs.
    input.SetBinding(1, "+moveup");
    editor.SelectObject(nullptr);
    editor.HandleMouseButtonEvent(Button(1, true, 200, 200));
    EXPECT_TRUE(editor.IsMoveHeld(CEditor::MOVE_UP));
    editor.HandleMouseButtonEvent(Button(1, false, 200, 200));
    EXPECT_EQ(editor.GetSelectedObject(), e);
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(EditorInputTest, AShownWindowStopsPicksUnlessCtrlIsHeld)
{
    CEntity* e = map->CreateEntity("e", true);
    picks.world = {{100, uint32_t(e->GetPickID())}};
    // The window's rectangle is in the UI's 640 x 480 space: at twice that resolution it
    // covers (600, 600)..(800, 800) of the screen, so (350, 350) lies beside it.
    ui.SetResolution(1280, 960);
    Window("w", 300, 300, 100, 100);
    CPath* path = PathWithPoints(2);
    editor.SelectObject(path);
    Click(1, 350, 350);
    EXPECT_EQ(editor.GetSelectedObject(), path);
    editor.HandleKeyEvent(Key(KEY_LEFT_CTRL, true));
    Click(1, 350, 350);
    EXPECT_EQ(editor.GetSelectedObject(), e);
    // Over the window nothing goes on.
    editor.SelectObject(path);
    Click(1, 700, 700);
    EXPECT_EQ(editor.GetSelectedObject(), path);
}

TEST_F(EditorInputTest, DragsMoveTheSelectionByTheMouseMove)
{
    CEntity* e = map->CreateEntity("e", true);
    e->entityIndex = 12;
    editor.SelectObject(e);
    editor.GetActiveCamera()->SetDirection(vector3(0, 0, -1));
    const vector3 start(0, 0, 0);
    e->SetPosition(start);
    struct Case
    {
        const char* what;
        int button;
        int dx, dy;
        vector3 move;
    };
    // Mouse up (dy < 0) pushes a left drag along the view and lifts a right drag; x moves
    // sideways, (-d.z, 0, d.x) per unit, 0.1 units a pixel.
    const Case cases[] = {
        {"left drag up", 1, 0, -20, {0, 0, -2}},
        {"left drag right", 1, 30, 0, {3, 0, 0}},
        {"right drag up", 3, 0, -20, {0, 2, 0}},
        {"right drag left and down", 3, -10, 10, {-1, -1, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        e->SetPosition(start);
        editor.HandleMouseButtonEvent(Button(c.button, true, 300, 300));
        EXPECT_EQ(editor.IsLeftDragging(), c.button == 1);
        EXPECT_EQ(editor.IsRightDragging(), c.button == 3);
        editor.HandleMouseMotionEvent(Motion(300 + c.dx, 300 + c.dy));
        editor.HandleMouseButtonEvent(Button(c.button, false, 300 + c.dx, 300 + c.dy));
        EXPECT_FALSE(editor.IsLeftDragging() || editor.IsRightDragging());
        EXPECT_TRUE(e->GetPosition().isequal(c.move, 1e-4f))
            << e->GetPosition().x << " " << e->GetPosition().y << " " << e->GetPosition().z;
        EXPECT_EQ(TakeLog(), "mouse " + std::to_string(c.button) + " 1;entity 12;mouse " +
                                 std::to_string(c.button) + " 0;");
    }
    // A view that looks partly down moves over the ground by its horizontal part only.
    e->SetPosition(start);
    editor.GetActiveCamera()->SetDirection(vector3(0.6f, -0.8f, 0));
    editor.DragMove(0, -10);
    EXPECT_TRUE(e->GetPosition().isequal(vector3(0.6f, 0, 0), 1e-4f));
    editor.DragMove(10, 0);
    EXPECT_TRUE(e->GetPosition().isequal(vector3(0.6f, 0, 0.6f), 1e-4f));
}

TEST_F(EditorInputTest, AnAttachedObjectFollowsTheMouseFromItsRelativePosition)
{
    CEntity* parent = map->CreateEntity("parent", true);
    CLight* light = map->CreateLight("lamp", LIGHT_POINT, true);
    parent->SetPosition(vector3(100, 0, 0));
    light->SetParent(parent);
    light->attachOffset = vector3(5, 0, 0);
    light->localOffset = vector3(0, 7, 0);
    editor.SelectObject(light);
    editor.GetActiveCamera()->SetDirection(vector3(0, 0, -1));
    editor.DragLift(0, -10);
    EXPECT_EQ(light->attachOffset, vector3(5, 1, 0));
    editor.DragLift(0, -10);
    EXPECT_EQ(light->attachOffset, vector3(5, 2, 0));
    EXPECT_EQ(light->localOffset, vector3(0, 7, 0));
}

TEST_F(EditorInputTest, CtrlDragsTurnAboutTheAxesTheObjectMay)
{
    CEntity* e = map->CreateEntity("e", true);
    e->entityIndex = 7;
    editor.SelectObject(e);
    editor.HandleKeyEvent(Key(KEY_LEFT_CTRL, true));
    TakeLog();
    auto turned = [](int axis, float degrees)
    {
        quaternion q;
        const float r = degrees * 0.017453292f;
        if (axis == 0)
            q.SetRotateX(r);
        else if (axis == 1)
            q.SetRotateY(r);
        else
            q.SetRotateZ(r);
        return q;
    };
    auto same = [](const quaternion& a, const quaternion& b)
    {
        return std::fabs(a.w - b.w) < 1e-5f && std::fabs(a.x - b.x) < 1e-5f &&
               std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f;
    };
    struct Case
    {
        const char* what;
        bool right;
        uint8_t x, y, z;
        quaternion expected;
    };
    const Case cases[] = {
        {"left: y by dx, then x by dy", false, 1, 1, 1, turned(1, 30) * turned(0, 20)},
        {"left without x", false, 0, 1, 1, turned(1, 30)},
        {"left without y", false, 1, 0, 1, turned(0, 20)},
        {"right: z by dy after y by dx", true, 1, 1, 1, turned(2, 20) * turned(1, 30)},
        {"right without z", true, 1, 1, 0, turned(1, 30)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        e->SetOrientation(quaternion());
        e->edRotateX = c.x;
        e->edRotateY = c.y;
        e->edRotateZ = c.z;
        const vector3 before = e->GetPosition();
        if (c.right)
            editor.DragLift(30, 20);
        else
            editor.DragMove(30, 20);
        EXPECT_TRUE(same(e->rotation, c.expected));
        EXPECT_EQ(e->GetPosition(), before);
        EXPECT_EQ(TakeLog(), "entity 7;");
    }
    // An object that may turn about no axis is moved instead.
    e->edRotateX = e->edRotateY = e->edRotateZ = 0;
    e->SetPosition(vector3());
    editor.DragLift(0, -10);
    EXPECT_TRUE(e->GetPosition().isequal(vector3(0, 1, 0), 1e-5f));
}

TEST_F(EditorInputTest, AStaticMeshSelectedThroughItsMeshStaysWhereItIs)
{
    CStaticMesh* floor = map->CreateStaticMesh("floor", true);
    CMesh* mesh = floor->CreateMesh();
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(mesh->selHandle, nullptr);
    editor.SelectHandle(mesh->selHandle);
    ASSERT_EQ(editor.GetSelectedObject(), floor);
    editor.DragMove(10, -10);
    editor.DragLift(10, -10);
    EXPECT_EQ(floor->GetPosition(), vector3());
}

TEST_F(EditorInputTest, TheModelEditorDragsOnlyItsKindsWithoutAMap)
{
    editor.CloseMap();
    ASSERT_TRUE(editor.SetEditMode(2));
    CWorldEditor* models = editor.GetModelWorld();
    struct Case
    {
        const char* what;
        CWorldObject* object;
        bool drags;
    };
    // A model object of its own: no model file is needed to drag one.
    CStaticModel modelObject;
    modelObject.CreatePickHandle();
    CStaticModel* model = &modelObject;
    const Case cases[] = {
        {"light", models->CreateLight("l", LIGHT_POINT, true), true},
        {"billboard", models->CreateBillboard("b", true), true},
        {"path", models->CreatePath("p", true), true},
        {"entity", models->CreateEntity("e", true), false},
        {"static model", model, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (!c.object)
        {
            ADD_FAILURE() << "not made";
            continue;
        }
        c.object->SetPosition(vector3());
        editor.SelectObject(c.object);
        EXPECT_EQ(editor.CanDragSelection(), c.drags);
        editor.HandleMouseButtonEvent(Button(3, true, 100, 100));
        editor.HandleMouseMotionEvent(Motion(100, 90));
        editor.HandleMouseButtonEvent(Button(3, false, 100, 90));
        EXPECT_EQ(c.object->GetPosition().y, c.drags ? 1.0f : 0.0f);
    }
    // A part of the static model selected through its mesh moves the whole model.
    CMesh* mesh = model->CreateMesh();
    ASSERT_TRUE(mesh && mesh->selHandle);
    editor.SelectHandle(mesh->selHandle);
    model->SetPosition(vector3());
    editor.DragLift(0, -10);
    EXPECT_EQ(model->GetPosition().y, 1.0f);
    editor.SelectObject(nullptr);
}

TEST_F(EditorInputTest, WayPointsDragOnTheirOwn)
{
    CPath* path = PathWithPoints(3);
    editor.SelectObject(path);
    path->SelectPoint(1);
    editor.GetActiveCamera()->SetDirection(vector3(0, 0, -1));
    const vector3 pathAt = path->GetPosition();
    editor.DragMove(10, -20);
    editor.DragLift(0, -30);
    float t = 0;
    vector3 p;
    quaternion q;
    ASSERT_TRUE(path->GetPoint(1, t, p, q));
    EXPECT_TRUE(p.isequal(vector3(11, 3, -2), 1e-4f)) << p.x << " " << p.y << " " << p.z;
    EXPECT_EQ(t, 1.0f);
    EXPECT_EQ(path->GetPosition(), pathAt);
    // With Ctrl the way point turns, not the path.
    editor.HandleKeyEvent(Key(KEY_LEFT_CTRL, true));
    TakeLog();
    editor.DragMove(90, 0);
    ASSERT_TRUE(path->GetPoint(1, t, p, q));
    quaternion y90;
    y90.SetRotateY(90 * 0.017453292f);
    EXPECT_NEAR(q.w, y90.w, 1e-5f);
    EXPECT_NEAR(q.y, y90.y, 1e-5f);
    EXPECT_EQ(path->rotation, quaternion());
    EXPECT_EQ(TakeLog(), "updatepoint;");
}
} // namespace
