// The transform controllers' updates, records and matrices.
//
// Records, each after its presence flag in the owner's common record:
//   base    int32 time source
//   ipol    base; position curve (CIpol record); rotation curve (CIpol record);
//           pre-translation 3 x float32; position and rotation time offsets float32 each
//   path    base; time scale float32; time offset float32; path position 3 x float32;
//           path rotation x, y, z, w 4 x float32 (the path object's record follows)
//   bone    base only
#include "world/TransController.h"

#include "common/StoreBuffer.h"
#include "shared/mathdefs.h"
#include "world/Path.h"
#include "world/SkeletalModel.h"
#include "world/World.h"
#include "world/WorldObject.h"
#include "world/WorldServices.h"

namespace
{
matrix4 RotationMatrix(const quaternion& q)
{
    matrix4 m;
    q.ToMatrix4(m);
    return m;
}

// Adds t in the space the matrix maps into: on an affine matrix the result equals T(t) * m, and
// the rotation part is untouched. The Apply methods below use it in place of a full matrix
// product.
void AddTranslation(matrix4& m, const vector3& t)
{
    m.m[0][3] += t.x;
    m.m[1][3] += t.y;
    m.m[2][3] += t.z;
}
} // namespace

// ---- CTransController

void CTransController::Update(int frame, float dt)
{
    // Frame numbers are compared for equality only. A repeated call within a frame changes neither
    // the times nor the matrix, so ownTime takes each step once however many callers ask.
    // lastUpdateFrame starts at 0, so a new controller passes over frame 0.
    if (frame == lastUpdateFrame)
        return;
    lastUpdateFrame = frame;
    lastTimeStep = dt;
    // The own time runs on under every time source, so a later switch to TIMESOURCE_LOCAL
    // continues from the sum of all steps taken, not from 0.
    ownTime += dt;
    UpdateTime();
    Apply();
}

// When the chosen clock cannot be reached, for want of an owner or a world, currentTime keeps its
// last value and the controller holds its pose.
void CTransController::UpdateTime()
{
    switch (timeSource)
    {
    case TIMESOURCE_LOCAL:
        currentTime = ownTime;
        break;
    case TIMESOURCE_OBJECT:
        if (owner)
            currentTime = owner->accumulatedTime;
        break;
    case TIMESOURCE_WORLD:
        if (owner && owner->world)
            currentTime = owner->world->GetTime();
        break;
    case TIMESOURCE_GLOBAL:
        currentTime = WorldEngineTime();
        break;
    // Load takes the source number unchecked; an unknown one ends here and the time stands still.
    default:
        break;
    }
}

bool CTransController::Load(CStoreBuffer* buffer)
{
    return buffer->ReadLong(timeSource);
}

bool CTransController::Save(CStoreBuffer* buffer)
{
    return buffer->WriteLong(timeSource);
}

// ---- CIpolTransController

CIpolTransController::CIpolTransController()
{
    kind = TRANSCTRL_KIND_IPOL;
    posIpol.numComponents = 3;
    posIpol.ipolType = IPOL_LINEAR;
    rotIpol.numComponents = 3;
    rotIpol.ipolType = IPOL_LINEAR;
}

void CIpolTransController::Detach()
{
    posIpol.Clear();
    rotIpol.Clear();
}

bool CIpolTransController::Load(CStoreBuffer* buffer)
{
    float posOffset = 0.0f;
    float rotOffset = 0.0f;
    // The order is the record's layout and must stay in step with Save. The chain stops at the
    // first failed read: fields read by then keep their new values, while the two offsets wait in
    // locals and reach the curves only after a complete read.
    if (!CTransController::Load(buffer) || !posIpol.Load(buffer) || !rotIpol.Load(buffer) ||
        !buffer->ReadFloat(preTranslation.x) || !buffer->ReadFloat(preTranslation.y) ||
        !buffer->ReadFloat(preTranslation.z) || !buffer->ReadFloat(posOffset) ||
        !buffer->ReadFloat(rotOffset))
        return false;
    posIpol.SetTimeOffset(posOffset);
    rotIpol.SetTimeOffset(rotOffset);
    return true;
}

bool CIpolTransController::Save(CStoreBuffer* buffer)
{
    return CTransController::Save(buffer) && posIpol.Save(buffer) && rotIpol.Save(buffer) &&
           buffer->WriteFloat(preTranslation.x) && buffer->WriteFloat(preTranslation.y) &&
           buffer->WriteFloat(preTranslation.z) && buffer->WriteFloat(posIpol.timeOffset) &&
           buffer->WriteFloat(rotIpol.timeOffset);
}

// Builds T(t) R(q) T(preTranslation), so the owner turns about a point shifted by the
// pre-translation and is then moved along the position curve. With preTranslation (1, 0, 0), a
// half turn about z and t = (10, 0, 0), the shift becomes (-1, 0, 0) and the translation (9, 0,
// 0).
void CIpolTransController::Apply()
{
    posIpol.Evaluate(currentTime);
    rotIpol.Evaluate(currentTime);
    vector3 t(posIpol.value[0], posIpol.value[1], posIpol.value[2]);
    quaternion q;
    // Quaternion keys hold x, y, z, w, but Set takes w first, hence value[3] in front. Other curve
    // types hold degrees, converted here after interpolation.
    if (rotIpol.ipolType == IPOL_QUATERNION)
        q.Set(rotIpol.value[3], rotIpol.value[0], rotIpol.value[1], rotIpol.value[2]);
    else
        q.SetRotateXYZ(rotIpol.value[0] * MATH_DEG2RAD, rotIpol.value[1] * MATH_DEG2RAD,
                       rotIpol.value[2] * MATH_DEG2RAD);
    matrix4 pre;
    pre.SetTranslation(preTranslation);
    matrix = RotationMatrix(q) * pre;
    AddTranslation(matrix, t);
    translation = matrix.GetTranslation();
    // The matrix's rotation part is q's; reading it back from the matrix would only
    // cost a square root and rounding.
    rotation = q;
}

void CIpolTransController::AddPosKey(float time, float x, float y, float z)
{
    posIpol.AddKey3f(time, x, y, z);
}

void CIpolTransController::AddRotKey(float time, float x, float y, float z)
{
    // The curve's type at this moment decides the form of the key. Set ipolType before adding
    // keys, since Apply reads all of them by the type it finds then.
    if (rotIpol.ipolType == IPOL_QUATERNION)
    {
        quaternion q;
        q.SetRotateXYZ(x * MATH_DEG2RAD, y * MATH_DEG2RAD, z * MATH_DEG2RAD);
        rotIpol.AddKey4f(time, q.x, q.y, q.z, q.w);
    }
    else
        rotIpol.AddKey3f(time, x, y, z);
}

void CIpolTransController::AddRotKeyQuat(float time, float x, float y, float z, float w)
{
    if (rotIpol.ipolType == IPOL_QUATERNION)
    {
        rotIpol.AddKey4f(time, x, y, z, w);
        return;
    }
    float yaw = 0.0f;
    float pitch = 0.0f;
    float roll = 0.0f;
    // The angles come back as yaw, pitch, roll but are stored as pitch, yaw, roll, because Apply
    // hands the components to SetRotateXYZ as the x, y and z turns.
    quaternion(w, x, y, z).ToYawPitchRoll(yaw, pitch, roll, true, true);
    rotIpol.AddKey3f(time, pitch, yaw, roll);
}

void CIpolTransController::SetPosTimeScale(float scale)
{
    if (scale != 0.0f)
        posIpol.timeScale = scale;
}

void CIpolTransController::SetRotTimeScale(float scale)
{
    if (scale != 0.0f)
        rotIpol.timeScale = scale;
}

// ---- CPathTransController

void CPathTransController::Detach()
{
    // The path's own world destroys it; a path without a world is only let go. Clearing the
    // pointer makes a second Detach harmless.
    if (path && path->world)
        path->world->DestroyPath(path);
    path = nullptr;
}

bool CPathTransController::Load(CStoreBuffer* buffer)
{
    if (!CTransController::Load(buffer) || !buffer->ReadFloat(timeScale) ||
        !buffer->ReadFloat(timeOffset) || !buffer->ReadFloat(pathPosition.x) ||
        !buffer->ReadFloat(pathPosition.y) || !buffer->ReadFloat(pathPosition.z) ||
        !buffer->ReadFloat(pathRotation.x) || !buffer->ReadFloat(pathRotation.y) ||
        !buffer->ReadFloat(pathRotation.z) || !buffer->ReadFloat(pathRotation.w))
        return false;
    // A path that is already bound must hear of the loaded times, since it evaluates with its own
    // copies. If the path comes later, SetPath passes them on, so either order works.
    if (path)
    {
        path->SetTimeScale(timeScale);
        path->SetTimeOffset(timeOffset);
    }
    return true;
}

bool CPathTransController::Save(CStoreBuffer* buffer)
{
    return CTransController::Save(buffer) && buffer->WriteFloat(timeScale) &&
           buffer->WriteFloat(timeOffset) && buffer->WriteFloat(pathPosition.x) &&
           buffer->WriteFloat(pathPosition.y) && buffer->WriteFloat(pathPosition.z) &&
           buffer->WriteFloat(pathRotation.x) && buffer->WriteFloat(pathRotation.y) &&
           buffer->WriteFloat(pathRotation.z) && buffer->WriteFloat(pathRotation.w);
}

// Builds T(pathPosition) R(pathRotation) T(t) R(q): the path's point and turn are themselves
// turned and moved by the path's placement. With t = (2, 0, 0), a half turn about y and
// pathPosition (0, 5, 0), the translation is (-2, 5, 0).
void CPathTransController::Apply()
{
    if (!path)
        return;
    vector3 t = path->GetPosition(currentTime);
    quaternion q = path->GetRotation(currentTime);
    matrix4 m = RotationMatrix(q);
    AddTranslation(m, t);
    matrix = RotationMatrix(pathRotation) * m;
    AddTranslation(matrix, pathPosition);
    translation = matrix.GetTranslation();
    rotation = pathRotation * q;
}

void CPathTransController::SetPath(CPath* newPath)
{
    // The former path is let go, not destroyed; destroying is left to Detach.
    path = newPath;
    if (path)
    {
        path->SetTimeScale(timeScale);
        path->SetTimeOffset(timeOffset);
    }
}

void CPathTransController::SetTimeScale(float scale)
{
    timeScale = scale;
    if (path)
        path->SetTimeScale(scale);
}

void CPathTransController::SetTimeOffset(float fraction)
{
    timeOffset = fraction < 0.0f ? 0.0f : (fraction > 1.0f ? 1.0f : fraction);
    if (path)
        path->SetTimeOffset(timeOffset);
}

void CPathTransController::SetPathPosition(const vector3& p)
{
    pathPosition = p;
    if (!path)
        return;
    // The path object gets the same placement and is relinked in its world, while Apply works from
    // the controller's own copy. The controller's matrix changes only at the next Apply.
    path->attachOffset = p;
    path->transformDirty = 1;
    if (path->world)
        path->world->RelinkObject(path, false);
}

void CPathTransController::SetPathRotation(const quaternion& q)
{
    pathRotation = q;
    if (!path)
        return;
    path->rotation = q;
    path->transformDirty = 1;
    if (path->world)
        path->world->RelinkObject(path, false);
}

// ---- CBoneTransController

void CBoneTransController::Update(int frame, float dt)
{
    // The model moves first, so that Apply reads the bone's pose for this frame and not the last
    // one. This call stands outside the base's once-per-frame check.
    if (model)
        model->Update(frame, dt);
    CTransController::Update(frame, dt);
}

CBoneTransController::~CBoneTransController()
{
    // Without this the model's list would keep a pointer to a deleted controller.
    if (model)
        model->RemoveBoneController(this);
}

void CBoneTransController::Detach()
{
    if (model)
        model->RemoveBoneController(this);
    model = nullptr;
    bone = nullptr;
    // As the identity, this slot drops out of the owner's controller product.
    matrix.SetIdentity();
}

void CBoneTransController::LeaveModel()
{
    // Kept because Detach clears the member. Detach also takes this controller off the model's
    // list, so a caller walking that list must allow for it to shrink.
    CSkeletalModel* left = model;
    // Taken while the bone still counts.
    const bool parented = owner && left && owner->GetParent() == left;
    const matrix4 placed = parented ? owner->GetWorldMatrix() : matrix4();
    Detach();
    if (!owner)
        return;
    owner->controllersDirty = 1;
    owner->transformDirty = 1;
    if (!parented)
        return;
    // Without the model the world matrix is T(p) C T(offset) R(q), C the remaining
    // controllers' product: solve for the position p and the rotation q that keep the
    // world matrix the owner had.
    owner->SetParent(nullptr);
    // Recomputed after Detach, so that the product below no longer holds the bone's matrix.
    owner->UpdateControllerMatrix();
    const matrix4& c = owner->controllerMatrix;
    // The translation part reads origin = p + C(offset). With origin (10, 0, 0), C a shift by (2,
    // 0, 0) and offset (1, 0, 0), C(offset) is (3, 0, 0) and p becomes (7, 0, 0).
    const vector3 origin = placed.GetTranslation();
    // The field, not SetPosition: while a world closes, a path controller's path may
    // already be gone.
    owner->position = origin - c.TransformPoint(owner->localOffset);
    matrix4 inverse;
    // The rotation part reads placed = C R(q), so q comes from C's inverse times placed. The rigid
    // inverse holds only while the controllers' matrices consist of rotations and translations,
    // without scale.
    c.GetRigidInverse(inverse);
    quaternion q;
    q.FromMatrix4(inverse * placed);
    owner->SetOrientation(q);
}

// SetBone and Apply read the skeletal library's bones: world/SkeletalModel.cpp.
