#include "common/Camera.h"

#include "shared/mathdefs.h"

#include <cmath>
#include <cstring>

void BuildPerspectiveMatrix(float fovDegrees, float aspect, float nearDist, float farDist,
                            matrix4& out)
{
    float f = 1.0f / std::tan(fovDegrees * 0.5f * MATH_DEG2RAD);
    std::memset(out.m, 0, sizeof(out.m));
    out.m[0][0] = f / aspect;
    out.m[1][1] = f;
    out.m[2][2] = -(farDist + nearDist) / (farDist - nearDist);
    out.m[2][3] = -(2.0f * farDist * nearDist) / (farDist - nearDist);
    out.m[3][2] = -1.0f;
}

CCamera::CCamera(const char* cameraName)
{
    if (cameraName)
    {
        std::strncpy(name, cameraName, NAME_SIZE - 1);
        name[NAME_SIZE - 1] = '\0';
    }
    frustum.SetNumPlanes(CAMERA_NUM_PLANES);
    UpdateView();
}

void CCamera::SetPositionXYZ(float x, float y, float z)
{
    position.set(x, y, z);
    viewDirty = true;
}

void CCamera::SetPosition(const vector3& p)
{
    position = p;
    viewDirty = true;
}

void CCamera::Translate(const vector3& v)
{
    position += v;
    viewDirty = true;
}

void CCamera::SetPositionOffset(const vector3& offset)
{
    positionOffset = offset;
    viewDirty = true;
}

void CCamera::SetOrientation(const quaternion& q)
{
    orientation.Set(q.w, q.x, q.y, q.z);
    viewDirty = true;
}

vector3 CCamera::GetDirection() const
{
    return orientation.RotateVector(vector3(0.0f, 0.0f, -1.0f));
}

void CCamera::RotateAxisAngle(const vector3& axis, float degrees)
{
    quaternion rotation;
    rotation.FromAngleAxis(degrees * MATH_DEG2RAD, axis);
    orientation = rotation * orientation;
    viewDirty = true;
}

void CCamera::Yaw(float degrees)
{
    RotateAxisAngle(
        fixedUpAxisOn ? fixedUpAxis : orientation.RotateVector(vector3(0.0f, 1.0f, 0.0f)), degrees);
}

void CCamera::Pitch(float degrees)
{
    RotateAxisAngle(fixedRightAxisOn ? fixedRightAxis
                                     : orientation.RotateVector(vector3(1.0f, 0.0f, 0.0f)),
                    degrees);
}

void CCamera::MoveForwardLevel(float distance)
{
    vector3 d = GetDirection();
    d.y = 0.0f;
    d.normalize();
    position += d * distance;
    viewDirty = true;
}

void CCamera::SetDirection(const vector3& v)
{
    if (v.is_zero())
        return;
    vector3 z = -v;
    z.normalize();
    if (fixedUpAxisOn)
    {
        vector3 x = CrossProduct(fixedUpAxis, z);
        // Looking along the up axis leaves the right axis open; the camera keeps its
        // current right axis, made square to the new view, so the orientation stays a
        // rotation instead of collapsing onto the up axis.
        if (x.len() <= MATH_SMALL)
        {
            x = orientation.RotateVector(vector3(1.0f, 0.0f, 0.0f));
            x -= z * DotProduct(x, z);
            if (x.len() <= MATH_SMALL)
                x = z.perpendicular();
        }
        x.normalize();
        vector3 y = CrossProduct(z, x);
        y.normalize();
        orientation.FromAxes(x, y, z);
    }
    else
    {
        UpdateView();
        vector3 axisX, axisY, axisZ;
        orientation.ToAxes(axisX, axisY, axisZ);
        vector3 n = v;
        n.normalize();
        quaternion rotation;
        if (n == axisZ)
        {
            rotation.FromAngleAxis(MATH_PI, axisY);
        }
        else
        {
            vector3 from = axisZ;
            rotation.GetRotationTo(from, z);
        }
        orientation = rotation * orientation;
    }
    viewDirty = true;
}

const matrix4& CCamera::GetViewMatrix()
{
    UpdateView();
    return viewMatrix;
}

const matrix4& CCamera::GetProjectionMatrix()
{
    UpdateProjection();
    return projectionMatrix;
}

const CFrustum& CCamera::GetFrustum()
{
    UpdateView();
    return frustum;
}

bool CCamera::IsBoxVisible(const CBBox& box, int* rejectingPlane)
{
    UpdateView();
    return frustum.IsBoxVisible(box, rejectingPlane);
}

void CCamera::UpdateProjection()
{
    if (!projectionDirty)
        return;
    if (projectionKind == CAMERA_PROJECTION_PERSPECTIVE)
    {
        BuildPerspectiveMatrix(fov, aspect, nearDist, farDist, projectionMatrix);
        float hh = std::tan(fov * 0.5f * MATH_DEG2RAD) * nearDist;
        float hw = hh * aspect;
        float lw = std::sqrt(nearDist * nearDist + hw * hw);
        float lh = std::sqrt(nearDist * nearDist + hh * hh);
        const float weights[8] = {nearDist / lw,  hw / lw, -nearDist / lw, hw / lw,
                                  -nearDist / lh, hh / lh, nearDist / lh,  hh / lh};
        std::memcpy(sideWeights, weights, sizeof(sideWeights));
    }
    projectionDirty = false;
}

void CCamera::UpdateView()
{
    if (!viewDirty)
        return;
    vector3 eye = position + positionOffset;
    matrix3 m;
    orientation.ToRotationMatrix(m);
    vector3 r = m.GetColumn(0);
    vector3 u = m.GetColumn(1);
    for (int row = 0; row < 3; ++row)
    {
        vector3 axis = m.GetColumn(row);
        viewMatrix.m[row][0] = axis.x;
        viewMatrix.m[row][1] = axis.y;
        viewMatrix.m[row][2] = axis.z;
        viewMatrix.m[row][3] = -DotProduct(axis, eye);
        viewMatrix.m[3][row] = 0.0f;
    }
    viewMatrix.m[3][3] = 1.0f;

    UpdateProjection();

    vector3 d = orientation.RotateVector(vector3(0.0f, 0.0f, -1.0f));
    if (frustum.GetNumPlanes() == CAMERA_NUM_PLANES)
    {
        // Left and right weigh R, top and bottom U; the weight pairs are in plane order.
        const vector3 sideAxis[4] = {r, r, u, u};
        for (int i = 0; i < 4; ++i)
        {
            CPlane& plane = frustum.GetPlane(i);
            plane.normal = sideAxis[i] * sideWeights[2 * i] + d * sideWeights[2 * i + 1];
            plane.d = -DotProduct(plane.normal, eye);
        }
        frustum.GetPlane(CAMERA_PLANE_FAR) = CPlane(-d, DotProduct(d, eye) + farDist);
        frustum.GetPlane(CAMERA_PLANE_NEAR) = CPlane(d, -DotProduct(d, eye));
    }
    viewDirty = false;
}
