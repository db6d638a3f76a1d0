#include "server/SVCameraObject.h"

#include "physics/OdeSystem.h"

CSVCameraObject::~CSVCameraObject()
{
    FreeOwned();
}

void CSVCameraObject::FreeOwned()
{
    if (physics && body && physics->GetWorld())
        physics->GetWorld()->DestroyBody(body);
    body = nullptr;
    if (physics && collideObject)
        physics->DestroyCollideObject(collideObject);
    collideObject = nullptr;
}

void CSVCameraObject::Reset()
{
    FreeOwned();
    CCameraObject::Reset();
}
