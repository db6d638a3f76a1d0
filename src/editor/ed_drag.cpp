// Drags of the selection: a left drag moves it over the ground along the view (mouse up
// pushes it away), a right drag lifts it (mouse up raises it); both move it sideways
// with the mouse's x. With left Ctrl held they turn it instead. A path with a chosen way
// point drags that way point. The move is 0.1 units and the turn one degree per pixel.
#include "editor/Editor.h"

#include "common/Camera.h"
#include "editor/WorldEditor.h"
#include "world/Entity.h"
#include "world/Path.h"

namespace
{
constexpr float UNITS_PER_PIXEL = 0.1f;
constexpr float RADIANS_PER_DEGREE = 0.017453292f;

// The sideways term: s along the view direction turned a quarter about y.
vector3 Sideways(const vector3& d, float s)
{
    // With d = (0, 0, -1) and s = 2 this gives (2, 0, 0): looking down -z, a positive s goes to
    // +x. The height of d is dropped and the rest is not scaled back to length 1, so a steep view
    // gives a shorter step.
    return s != 0.0f ? vector3(-d.z, 0.0f, d.x) * s : vector3(0.0f, 0.0f, 0.0f);
}

// The member pointer picks the axis. A barred axis gives back the default quaternion, which the
// callers multiply in as no turn. 90 degrees become about 1.5708 radians.
quaternion About(void (quaternion::*set)(float), bool allowed, int degrees)
{
    quaternion q;
    if (allowed)
        (q.*set)(float(degrees) * RADIANS_PER_DEGREE);
    return q;
}

// One free axis is enough to make a Ctrl drag a turn; About then leaves out the barred ones. With
// no free axis the drag moves the object even while Ctrl is held.
bool MayRotate(const CWorldObject* o)
{
    return o->edRotateX || o->edRotateY || o->edRotateZ;
}
} // namespace

// With a map open the answer is true whatever is selected, even nothing; DragsSelection makes the
// finer test when the drag happens. Without one, only edit mode 2 and the listed types qualify.
bool CEditor::CanDragSelection() const
{
    if (mapOpen)
        return true;
    if (editMode != 2)
        return false;
    const CWorldObject* o = GetSelectedObject();
    if (!o)
        return false;
    switch (o->GetType())
    {
    case WorldObj_Light:
    case WorldObj_ParticleSystem:
    case WorldObj_FXSystem:
    case WorldObj_Billboard:
    case WorldObj_Path:
    case WorldObj_StaticModel:
        return true;
    default:
        return false;
    }
}

// Without a camera the view is taken to run down -z, so a drag still has a direction to work with.
vector3 CEditor::ViewDirection() const
{
    const CCamera* camera = GetActiveCamera();
    return camera ? camera->GetDirection() : vector3(0.0f, 0.0f, -1.0f);
}

// Handles of single meshes and sub-meshes drag their object only when it is a static model. A
// handle of any other kind drags whatever object is selected.
bool CEditor::DragsSelection() const
{
    if (!selection)
        return false;
    if (selection->kind == SELHANDLE_MESH || selection->kind == SELHANDLE_SUBMESH)
        return IsSelectedObjType(WorldObj_StaticModel);
    return GetSelectedObject() != nullptr;
}

// A negative selectedPoint means no way point is chosen, and the path as a whole is dragged.
bool CEditor::DragsWayPoint() const
{
    const CWorldObject* o = GetSelectedObject();
    return o && o->GetType() == WorldObj_Path && static_cast<const CPath*>(o)->selectedPoint >= 0;
}

// Expects a selected object and does not test for one; DragMove and DragLift call it only after
// DragsSelection has said yes.
void CEditor::MoveSelection(const vector3& move)
{
    CWorldObject* o = GetSelectedObject();
    if (!o->GetParent())
        o->SetPosition(o->GetPosition() + move);
    else
    {
        // The translation relative to the parent follows the mouse from where it was.
        o->attachOffset = o->attachOffset + move;
        // Only the offset changed here, so the transform is marked as out of date.
        o->transformDirty = 1;
    }
}

// A chosen way point takes the whole drag; otherwise Ctrl turns the object if it may turn, and
// anything else moves it. Moves and turns of the object both end in a relink.
void CEditor::DragMove(int dx, int dy)
{
    if (!DragsSelection())
        return;
    if (DragsWayPoint())
    {
        // MayRotate is not asked for a way point, but the path's own axis flags still apply
        // through About.
        if (leftCtrl)
            DragRotateXY(dx, dy);
        else
            DragPathPointHorizontal(dx, dy);
        return;
    }
    CWorldObject* o = GetSelectedObject();
    if (leftCtrl && MayRotate(o))
        DragRotateXY(dx, dy);
    else
    {
        const vector3 d = ViewDirection();
        // Mouse up is a negative dy, so dy = -20 gives f = 2. With d = (0, -0.6, -0.8) the object
        // moves by (0, 0, -1.6), away from the viewer and level with the ground.
        const float f = -(float(dy) * UNITS_PER_PIXEL);
        MoveSelection(vector3(d.x, 0.0f, d.z) * f + Sideways(d, float(dx) * UNITS_PER_PIXEL));
    }
    // The object may now lie elsewhere in the world, so its links are renewed. The flag is true
    // for lights only.
    if (CWorldEditor* w = GetActiveWorld())
        w->RelinkObject(o, o->GetType() == WorldObj_Light);
    if (o->GetType() == WorldObj_Entity)
        CallEditorScript("GameEditor_UpdateEntityProp", static_cast<CEntity*>(o)->entityIndex);
}

// Same choices and order as DragMove, but dy changes the height: dy = -15 lifts by 1.5 units,
// whatever the view direction. Ctrl turns about y and z in place of x and y.
void CEditor::DragLift(int dx, int dy)
{
    if (!DragsSelection())
        return;
    if (DragsWayPoint())
    {
        if (leftCtrl)
            DragRotateYZ(dx, dy);
        else
            DragPathPointVertical(dx, dy);
        return;
    }
    CWorldObject* o = GetSelectedObject();
    if (leftCtrl && MayRotate(o))
        DragRotateYZ(dx, dy);
    else
    {
        const vector3 d = ViewDirection();
        MoveSelection(vector3(0.0f, -(float(dy) * UNITS_PER_PIXEL), 0.0f) +
                      Sideways(d, float(dx) * UNITS_PER_PIXEL));
    }
    if (CWorldEditor* w = GetActiveWorld())
        w->RelinkObject(o, o->GetType() == WorldObj_Light);
    if (o->GetType() == WorldObj_Entity)
        CallEditorScript("GameEditor_UpdateEntityProp", static_cast<CEntity*>(o)->entityIndex);
}

// New rotation = second x first x old, of the chosen way point or else of the object.
void CEditor::RotateSelection(const quaternion& first, const quaternion& second)
{
    CWorldObject* o = GetSelectedObject();
    if (!o)
        return;
    if (DragsWayPoint())
    {
        auto* path = static_cast<CPath*>(o);
        float time = 0.0f;
        vector3 p;
        quaternion r;
        // The point is read whole because SetPoint writes time, position and rotation together;
        // time and p go back unchanged.
        path->GetPoint(path->selectedPoint, time, p, r);
        path->SetPoint(path->selectedPoint, time, p, second * first * r);
    }
    else
        o->SetOrientation(second * first * o->rotation);
    // Sent for a turned way point and for a turned path alike.
    if (o->GetType() == WorldObj_Path)
        CallEditorScript("PathEditor_UpdateSelPathPointProp");
}

// Vertical mouse travel turns about x and is applied first, then horizontal travel about y.
// RotateSelection takes them in that order, and swapping them would give a different result.
void CEditor::DragRotateXY(int dx, int dy)
{
    const CWorldObject* o = GetSelectedObject();
    if (!o)
        return;
    RotateSelection(About(&quaternion::SetRotateX, o->edRotateX != 0, dy),
                    About(&quaternion::SetRotateY, o->edRotateY != 0, dx));
}

// Horizontal travel turns about y here as well, but it is applied first, with vertical travel
// about z after it.
void CEditor::DragRotateYZ(int dx, int dy)
{
    const CWorldObject* o = GetSelectedObject();
    if (!o)
        return;
    RotateSelection(About(&quaternion::SetRotateY, o->edRotateY != 0, dx),
                    About(&quaternion::SetRotateZ, o->edRotateZ != 0, dy));
}

// Moves the chosen point by the same step DragMove gives an object. Its time and rotation are read
// and written back as they were, and the path object itself stays put.
void CEditor::DragPathPointHorizontal(int dx, int dy)
{
    if (!DragsWayPoint())
        return;
    auto* path = static_cast<CPath*>(GetSelectedObject());
    float time = 0.0f;
    vector3 p;
    quaternion r;
    path->GetPoint(path->selectedPoint, time, p, r);
    const vector3 d = ViewDirection();
    p = p + vector3(d.x, 0.0f, d.z) * -(float(dy) * UNITS_PER_PIXEL) +
        Sideways(d, float(dx) * UNITS_PER_PIXEL);
    path->SetPoint(path->selectedPoint, time, p, r);
    CallEditorScript("PathEditor_UpdateSelPathPointProp");
}

void CEditor::DragPathPointVertical(int dx, int dy)
{
    if (!DragsWayPoint())
        return;
    auto* path = static_cast<CPath*>(GetSelectedObject());
    float time = 0.0f;
    vector3 p;
    quaternion r;
    path->GetPoint(path->selectedPoint, time, p, r);
    // Mouse up has a negative dy, so subtracting raises the point: dy = -10 adds 1 unit to its
    // height.
    p.y -= float(dy) * UNITS_PER_PIXEL;
    p = p + Sideways(ViewDirection(), float(dx) * UNITS_PER_PIXEL);
    path->SetPoint(path->selectedPoint, time, p, r);
    CallEditorScript("PathEditor_UpdateSelPathPointProp");
}
