// CSVCameraObject: the server's camera object of one client, a collision sphere that
// follows the client's view. Its body and sphere are made by the script calls that
// switch its collision on and destroyed by Reset through the physics system. It owns
// both as far as the physics is concerned.
#pragma once

#include "physics/OdeOwner.h"
#include "world/CameraObject.h"

#include <cstdint>

class COdeCollideObject;
class OdeBody;
class OdeSystem;

class CSVCameraObject : public CCameraObject, public OdeOwner
{
public:
    // Collide bits of the sphere.
    static constexpr unsigned COLLIDES_WITH_ENTITIES = 0x1;
    static constexpr unsigned COLLIDES_WITH_WORLD = 0x2;

    CSVCameraObject() = default;
    ~CSVCameraObject() override;

    void Reset() override;
    bool IsOdeEnabled() const override { return IsEnabled(); }

    OdeBody* body = nullptr;
    COdeCollideObject* collideObject = nullptr;
    bool collideWithWholeWorld = false;
    int32_t clientId = 0;
    OdeSystem* physics = nullptr;

private:
    void FreeOwned();
};
