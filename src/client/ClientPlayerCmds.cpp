// What the client sends of its own each tick (the player-command blocks the build
// callback fills and the outgoing script message), the mouse measurement before the
// build callback, and the client's own entities, made by the scripts by id.
#include "client/CLEntity.h"
#include "client/CLWorld.h"
#include "client/Client.h"
#include "client/ClientScriptContext.h"
#include "common/Messages.h"
#include "common/VarSystem.h"
#include "network/NetProtocol.h"

#include <SDL/SDL.h>

#include <cstdlib>

static const char* const SCRIPT_SOURCE = "cl_script";

// The mouse-look factor of a pixel of movement.
static constexpr float MOUSE_FACTOR = 0.022f;

// Runs only in the active state, with a build callback set and sending enabled; otherwise the
// buffers are not even rotated.
void CClient::SendPlayerCmds()
{
    if (connectionState != STATE_ACTIVE || !callbacks[CALLBACK_BUILD_PLAYER_CMDS] ||
        !sendPlayerCmds)
        return;
    // Measured before the callback runs, so the script that builds the command can use this tick's
    // movement.
    if (captureMouseDeltaMove)
        MeasureMouseDelta();
    RotatePlayerCmdBuffers();
    RunCallback(CALLBACK_BUILD_PLAYER_CMDS);
    // Writes outside any block went to the outgoing message: they are not sent.
    outMessage.Clear();
    // Read after the callback, so it holds what the script has just written. An empty buffer, or
    // one that does not fit into the outgoing message, sends nothing this tick.
    CStoreBuffer& newest = GetNewestPlayerCmdBuffer();
    if (newest.GetLength() > 0 && outMessage.WriteStoreBuffer(&newest))
        channel.AddUnreliable(&outMessage);
}

void CClient::SendScriptMessage()
{
    if (connectionState != STATE_ACTIVE || scriptMessageOut.GetLength() <= 0)
        return;
    scriptMessageOut.BeginReading();
    outMessage.Clear();
    if (WriteNetBlock(outMessage, CLC_SCRIPTDATA, scriptMessageOut.GetData(),
                      scriptMessageOut.GetLength()))
        channel.AddUnreliable(&outMessage);
    // Cleared even when the block could not be written: the message is dropped, not tried again on
    // the next tick.
    scriptMessageOut.Clear();
}

void CClient::WriteScriptMessage()
{
    if (!callbacks[CALLBACK_WRITE_SCRIPT_MSG])
        return;
    // Each run starts from an empty message, so anything left unsent from an earlier run is
    // replaced, not added to.
    scriptMessageOut.Clear();
    // The script's write target is set just for the length of the callback, then taken away again.
    SetClientScriptWriteMessage(&scriptMessageOut);
    RunCallback(CALLBACK_WRITE_SCRIPT_MSG);
    SetClientScriptWriteMessage(nullptr);
}

void CClient::CaptureMouseDeltaMove(bool on)
{
    const bool wasOn = captureMouseDeltaMove;
    captureMouseDeltaMove = on;
    // Centres the pointer only on the change from off to on, so the first measurement does not
    // count the distance it already had from the centre. Passing true again leaves it where it is.
    if (on && !wasOn)
        if (SDL_Surface* screen = SDL_GetVideoSurface())
            SDL_WarpMouse(Uint16(screen->w / 2), Uint16(screen->h / 2));
}

// Movement right or down gives a negative value, unless the vertical axis is inverted. With
// sensitivity 5, centre 400 and mouse 390, mouseMoveX is 5 * 10 * 0.022 = 1.1.
void CClient::ComputeMouseDelta(int centreX, int centreY, int mouseX, int mouseY)
{
    const float sx =
        g_VarSystem ? float(std::atof(g_VarSystem->GetString("mouse_sensitivity_x"))) : 5.0f;
    const float sy =
        g_VarSystem ? float(std::atof(g_VarSystem->GetString("mouse_sensitivity_y"))) : 5.0f;
    const bool invert = g_VarSystem && std::atoi(g_VarSystem->GetString("mouse_invert")) != 0;
    mouseMoveX = mouseX == centreX ? 0.0f : sx * float(centreX - mouseX) * MOUSE_FACTOR;
    if (mouseY == centreY)
        mouseMoveY = 0.0f;
    else
        mouseMoveY = sy * float(invert ? mouseY - centreY : centreY - mouseY) * MOUSE_FACTOR;
}

void CClient::MeasureMouseDelta()
{
    // With the console open the pointer is neither read nor pulled back to the centre, so it can
    // move freely.
    if (GetClientEngineHooks().isConsoleOpen && GetClientEngineHooks().isConsoleOpen())
        return;
    SDL_Surface* screen = SDL_GetVideoSurface();
    if (!screen)
        return;
    const int centreX = screen->w / 2;
    const int centreY = screen->h / 2;
    int x = centreX;
    int y = centreY;
    SDL_GetMouseState(&x, &y);
    ComputeMouseDelta(centreX, centreY, x, y);
    // Back to the centre after reading, so the next call measures only the movement made since
    // this one.
    if (x != centreX || y != centreY)
        SDL_WarpMouse(Uint16(centreX), Uint16(centreY));
}

int CClient::lEntCreate(int id, const char* className)
{
    // Ids index the world's table: one outside it has no slot.
    if (id < 0 || id > MAX_ENTITY_ID || !world)
        return 0;
    // Tested before anything is created, so a refused id leaves no entity behind. Id 0 skips the
    // test because it asks for a free id.
    if (id != 0 && world->GetEntityByIndex(id))
    {
        CommError(SCRIPT_SOURCE, 417,
                  "lEntCreate(): entity '%s' with the same ID already exists: %i\n",
                  className ? className : "", id);
        return 0;
    }
    char name[CWorld::NAME_SIZE];
    world->MakeEntityName(name);
    CEntity* entity = world->CreateEntity(name, true);
    if (!entity)
        return 0;
    if (id == 0)
    {
        // Takes the lowest free id of the client's range.
        for (int candidate = FIRST_CLIENT_ENTITY_ID; candidate <= MAX_ENTITY_ID; ++candidate)
            if (!world->GetEntityByIndex(candidate))
            {
                id = candidate;
                break;
            }
        // Every id of the client's range is taken: the entity goes again.
        if (id == 0)
        {
            world->DestroyEntity(entity);
            return 0;
        }
    }
    entity->entityIndex = id;
    entity->SetClassName(className ? className : "");
    // Ids count from 1 and slots from 0, so id 1 goes into slot 0 and 0 stays free to mean
    // failure.
    world->SetEntitySlot(id - 1, entity);
    return id;
}

void CClient::EntDestroy(int id)
{
    if (!world || id < 1 || id > MAX_ENTITY_ID)
        return;
    if (CEntity* entity = world->GetEntityByIndex(id))
        world->DestroyEntity(entity);
}

// lEntCreate only makes and registers an entity; linking it into the world is this separate step,
// false for an id with no entity.
bool CClient::EntInsertIntoWorld(int id)
{
    if (!world || id < 1 || id > MAX_ENTITY_ID)
        return false;
    CEntity* entity = world->GetEntityByIndex(id);
    if (!entity)
        return false;
    return world->LinkObject(entity, false);
}
