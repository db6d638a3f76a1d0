// Transform controllers: what moves a world object without touching its own position
// and rotation. Each of an object's three slots may hold one: slot 0 an ipol controller
// (a position and a rotation curve), slot 1 a path controller (follows a path object),
// slot 2 a bone controller (pins the object to a bone of a skeletal model). The object's
// controller matrix is the product of the present controllers' matrices in slot order.
//
// Ownership: the owning object creates its controllers (CWorldObject::EnableTransController,
// or the script call that attaches to a bone), holds them and destroys them after Detach.
// A path controller owns the path object its owner's world made for it and has the world
// destroy it on Detach.
#pragma once

#include "common/Ipol.h"
#include "shared/matrix.h"
#include "shared/quaternion.h"
#include "shared/vector.h"

#include <cstdint>

class CalBone;
class CPath;
class CSkeletalModel;
class CStoreBuffer;
class CWorldObject;

// Controller kinds.
enum
{
    TRANSCTRL_KIND_IPOL = 0,
    TRANSCTRL_KIND_PATH = 1,
    TRANSCTRL_KIND_BONE = 2,
};

// Time sources.
enum
{
    TIMESOURCE_LOCAL = 0,
    TIMESOURCE_OBJECT = 1,
    TIMESOURCE_WORLD = 2,
    TIMESOURCE_GLOBAL = 3,
};

class CTransController
{
public:
    CTransController() = default;
    CTransController(const CTransController&) = delete;
    CTransController& operator=(const CTransController&) = delete;

    // Once per frame number: adds the step to the own time, takes the current time from
    // the time source and applies.
    virtual void Update(int frame, float dt);
    virtual void Detach() {}
    // The record: int32 time source; the kinds append their own fields.
    virtual bool Load(CStoreBuffer* buffer);
    virtual bool Save(CStoreBuffer* buffer);
    virtual ~CTransController() = default;
    virtual void Apply() {}

    void UpdateTime();
    int GetKind() const { return kind; }
    void SetTimeSource(int source) { timeSource = source; }
    int GetTimeSource() const { return timeSource; }
    const matrix4& GetMatrix() const { return matrix; }

    int32_t kind = TRANSCTRL_KIND_IPOL;
    int32_t timeSource = TIMESOURCE_OBJECT;
    int32_t lastUpdateFrame = 0;
    float lastTimeStep = 0.0f;
    float ownTime = 0.0f;
    float currentTime = 0.0f;
    matrix4 matrix;
    vector3 translation;
    quaternion rotation;
    CWorldObject* owner = nullptr;
};

class CIpolTransController : public CTransController
{
public:
    CIpolTransController();

    void Detach() override;
    // Base; position curve; rotation curve; pre-translation (3 x float32); position and
    // rotation curve time offsets (float32 each).
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void Apply() override;

    void AddPosKey(float time, float x, float y, float z);
    // Degrees; stored as a quaternion on a rotation curve of type 2.
    void AddRotKey(float time, float x, float y, float z);
    // Stored as wrapped degrees (pitch, yaw, roll) unless the rotation curve is of type 2.
    void AddRotKeyQuat(float time, float x, float y, float z, float w);
    // 0 is ignored.
    void SetPosTimeScale(float scale);
    void SetRotTimeScale(float scale);

    CIpol posIpol;
    // Euler angles in degrees, or quaternions (x, y, z, w) with interpolation type 2.
    CIpol rotIpol;
    vector3 preTranslation;
};

class CPathTransController : public CTransController
{
public:
    CPathTransController() { kind = TRANSCTRL_KIND_PATH; }

    void Detach() override;
    // Base; time scale; time offset; path position x, y, z; path rotation x, y, z, w.
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    // Without a path the matrix stays as it was (the identity from construction).
    void Apply() override;

    void SetPath(CPath* newPath);
    CPath* GetPath() const { return path; }
    void SetTimeScale(float scale);
    // Clamped to 0..1.
    void SetTimeOffset(float fraction);
    void SetPathPosition(const vector3& p);
    void SetPathRotation(const quaternion& q);

    CPath* path = nullptr;
    vector3 pathPosition;
    quaternion pathRotation;
    float timeScale = 1.0f;
    float timeOffset = 0.0f;
};

// Pins its owner to a bone of a skeletal model. Binding to a bone and reading the bone's
// transform belong to the skeletal models; until a model is bound (or after Detach, or
// after loading a record, which restores only the time source) the matrix is the
// identity. The model keeps a list of the controllers bound to it, so that neither
// outlives the other unnoticed: a controller leaves the list when it is detached,
// rebound or deleted, and the model lets its controllers go (LeaveModel) when it is
// reset, deleted or leaves its world.
class CBoneTransController : public CTransController
{
public:
    static constexpr int BONE_NAME_SIZE = 64;

    CBoneTransController() { kind = TRANSCTRL_KIND_BONE; }
    ~CBoneTransController() override;

    void Update(int frame, float dt) override;
    void Detach() override;
    // matrix = X(-pi/2) T(t) R(q^-1) X(pi/2) from the bone's absolute translation t and
    // rotation q: the quarter turns are the model's own (its spare rotation).
    void Apply() override;

    // False, the controller unchanged, without a model or a name, or when the model's
    // skeleton has no bone of that name.
    bool SetBone(CSkeletalModel* skeletal, const char* name);
    // The model is going: the controller lets it go and its matrix becomes the identity.
    // An owner parented to the model is taken off it and stays where it stands, its
    // position and rotation now holding the place the model and the bone gave it.
    void LeaveModel();

    CSkeletalModel* model = nullptr;
    char boneName[BONE_NAME_SIZE] = {};
    CalBone* bone = nullptr;
};
