/*
 * Switches a world's active camera between the player's and a free one, and moves the free one
 * from held key flags. Speeds come from console variables on each read, with the struct's own
 * values as fallback. Toggle must have turned the mode on before Move does anything.
 */
#include "client/FreeMove.h"

#include "common/Camera.h"
#include "common/VarSystem.h"
#include "world/World.h"

namespace
{
float VarOr(const char* name, float fallback)
{
    const CVar* var = g_VarSystem ? g_VarSystem->FindVar(name) : nullptr;
    return var ? var->floatValue : fallback;
}
} // namespace

CFreeMove::Speeds CFreeMove::ReadSpeeds()
{
    Speeds speeds;
    // Each field is passed as its own fallback, so the defaults stand only in the struct.
    speeds.forward = VarOr("fm_forwardspeed", speeds.forward);
    speeds.yaw = VarOr("fm_yawspeed", speeds.yaw);
    speeds.pitch = VarOr("fm_pitchspeed", speeds.pitch);
    return speeds;
}

void CFreeMove::Toggle(CWorld* world, CCamera* playerCamera, CCamera* freeCamera)
{
    if (!world || !freeCamera)
        return;
    if (on)
    {
        world->activeCamera = playerCamera;
        on = false;
        return;
    }
    if (playerCamera)
    {
        freeCamera->SetPosition(playerCamera->GetEyePoint());
        freeCamera->SetDirection(playerCamera->GetDirection());
    }
    world->activeCamera = freeCamera;
    on = true;
    // SetKey also works while the mode is off, so flags left from then are dropped before the
    // first Move.
    ClearKeys();
}

void CFreeMove::Move(float dt, CCamera* camera, const Speeds& speeds) const
{
    if (!on || !camera)
        return;
    // Turning comes before moving, so a step forward uses this frame's new direction. Both keys of
    // a pair are applied if both are held. At 140 degrees per second and a dt of 0.05, a turn is 7
    // degrees.
    if (IsHeld(KEY_TURN_LEFT))
        camera->Yaw(speeds.yaw * dt);
    if (IsHeld(KEY_TURN_RIGHT))
        camera->Yaw(-speeds.yaw * dt);
    if (IsHeld(KEY_LOOK_UP))
        camera->Pitch(speeds.pitch * dt);
    if (IsHeld(KEY_LOOK_DOWN))
        camera->Pitch(-speeds.pitch * dt);
    if (IsHeld(KEY_FORWARD))
        camera->MoveForwardLevel(speeds.forward * dt);
    if (IsHeld(KEY_BACKWARD))
        camera->MoveForwardLevel(-speeds.forward * dt);
    if (IsHeld(KEY_MOVE_UP))
        camera->Translate(vector3(0.0f, speeds.forward * dt, 0.0f));
    if (IsHeld(KEY_MOVE_DOWN))
        camera->Translate(vector3(0.0f, -speeds.forward * dt, 0.0f));
}

void CFreeMove::SetKey(Key key, bool held)
{
    if (held)
        keys |= key;
    else
        keys &= ~unsigned(key);
}
