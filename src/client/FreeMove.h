// CFreeMove: the client's free-move camera, a camera of the client world ("freemove")
// that the "freemove" command puts where the player camera looks from and makes the
// active camera, so that the map can be looked through without the player; the same
// command gives the view back to the player camera. While it is on, the plus and minus
// free-move commands hold its eight key flags and each frame turns and moves it by the
// fm_ speeds times the frame time.
#pragma once

class CCamera;
class CWorld;

class CFreeMove
{
public:
    enum Key
    {
        KEY_FORWARD = 1 << 0,
        KEY_BACKWARD = 1 << 1,
        KEY_TURN_LEFT = 1 << 2,
        KEY_TURN_RIGHT = 1 << 3,
        KEY_LOOK_UP = 1 << 4,
        KEY_LOOK_DOWN = 1 << 5,
        KEY_MOVE_UP = 1 << 6,
        KEY_MOVE_DOWN = 1 << 7,
    };

    // Units per second (forwards, backwards, up and down) and degrees per second.
    struct Speeds
    {
        float forward = 200.0f;
        float yaw = 140.0f;
        float pitch = 150.0f;
    };
    // fm_forwardspeed, fm_yawspeed and fm_pitchspeed; the defaults for those not set.
    static Speeds ReadSpeeds();

    // The "freemove" command: nothing without a world or a free-move camera. Turning it
    // on places the free camera at the player camera's eye point, looking its way,
    // and clears the key flags; turning it off makes the player camera active again.
    void Toggle(CWorld* world, CCamera* playerCamera, CCamera* freeCamera);
    // The frame's movement of the free camera while free move is on.
    void Move(float dt, CCamera* freeCamera, const Speeds& speeds) const;

    void SetKey(Key key, bool held);
    bool IsHeld(Key key) const { return (keys & key) != 0; }
    void ClearKeys() { keys = 0; }

    bool on = false;
    unsigned keys = 0;
};
