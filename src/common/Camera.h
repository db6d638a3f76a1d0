// CCamera: a named eye point with an orientation, from which it derives a view matrix,
// a projection matrix and the six culling planes of a CFrustum. The renderer's current
// camera, the client's player camera, the editor's cameras, mirrored water cameras and
// a world's named cameras are all CCamera objects; each is created and deleted by its
// owner. It is not a world object: it has no properties and is never saved.
//
// The camera looks along its local -Z axis, with local +Y up and +X right. Setters only
// mark the view dirty; every getter of matrices, planes or box visibility rebuilds the
// view first, so a camera is consistent whenever it is read. The projection is built
// once, from the defaults, by the constructor. Matrices are row-major for column vectors.
#pragma once

#include "shared/frustum.h"
#include "shared/matrix.h"
#include "shared/quaternion.h"
#include "shared/vector.h"

// The perspective projection of a vertical field of view in degrees.
void BuildPerspectiveMatrix(float fovDegrees, float aspect, float nearDist, float farDist,
                            matrix4& out);

// The fixed order of the camera's planes; callers rely on the index a test reports.
enum
{
    CAMERA_PLANE_LEFT = 0,
    CAMERA_PLANE_RIGHT = 1,
    CAMERA_PLANE_TOP = 2,
    CAMERA_PLANE_BOTTOM = 3,
    CAMERA_PLANE_FAR = 4,
    CAMERA_PLANE_NEAR = 5,
    CAMERA_NUM_PLANES = 6,
};

enum
{
    CAMERA_PROJECTION_PERSPECTIVE = 1,
};

class CCamera
{
public:
    static constexpr int NAME_SIZE = 48;
    static constexpr float DEFAULT_FOV = 45.0f;
    static constexpr float DEFAULT_FAR = 10000.0f;
    static constexpr float DEFAULT_NEAR = 0.5f;
    static constexpr float DEFAULT_ASPECT = 4.0f / 3.0f;

    explicit CCamera(const char* cameraName);
    CCamera(const CCamera&) = delete;
    CCamera& operator=(const CCamera&) = delete;
    virtual ~CCamera() = default;

    const char* GetName() const { return name; }

    void SetPositionXYZ(float x, float y, float z);
    void SetPosition(const vector3& p);
    void Translate(const vector3& v);
    // Added to the position to give the eye point (the client shakes the view with it).
    void SetPositionOffset(const vector3& offset);
    void SetOrientation(const quaternion& q);
    const vector3& GetPosition() const { return position; }
    const vector3& GetPositionOffset() const { return positionOffset; }
    const quaternion& GetOrientation() const { return orientation; }
    vector3 GetEyePoint() const { return position + positionOffset; }

    // The orientation applied to (0, 0, -1); reads no dirty flag.
    vector3 GetDirection() const;
    // orientation = rotation × orientation: the turn is about a world-space axis.
    void RotateAxisAngle(const vector3& axis, float degrees);
    // About the fixed up axis while it is on, else the local Y axis.
    void Yaw(float degrees);
    // About the fixed right axis while it is on, else the local X axis.
    void Pitch(float degrees);
    // Along the view direction flattened onto the horizontal plane. Looking straight up
    // or down flattens it to nothing, which normalises to (0, 1, 0).
    void MoveForwardLevel(float distance);
    // Looks along v; a zero vector is ignored.
    void SetDirection(const vector3& v);

    const matrix4& GetViewMatrix();
    const matrix4& GetProjectionMatrix();
    const CFrustum& GetFrustum();
    bool IsBoxVisible(const CBBox& box, int* rejectingPlane = nullptr);

    bool IsViewDirty() const { return viewDirty; }
    void UpdateView();
    void UpdateProjection();

    // The fields, in the order of the data model.
    char name[NAME_SIZE] = {};
    quaternion orientation;
    vector3 position;
    vector3 positionOffset;
    float fov = DEFAULT_FOV;
    float farDist = DEFAULT_FAR;
    float nearDist = DEFAULT_NEAR;
    float aspect = DEFAULT_ASPECT;
    CFrustum frustum;
    int projectionKind = CAMERA_PROJECTION_PERSPECTIVE;
    bool fixedUpAxisOn = true;
    vector3 fixedUpAxis{0.0f, 1.0f, 0.0f};
    bool fixedRightAxisOn = false;
    vector3 fixedRightAxis{1.0f, 0.0f, 0.0f};
    matrix4 projectionMatrix;
    matrix4 viewMatrix;
    bool projectionDirty = true;
    bool viewDirty = true;
    // Per side plane (left, right, top, bottom): the weight of R or U and the weight of D.
    float sideWeights[8] = {};
};
