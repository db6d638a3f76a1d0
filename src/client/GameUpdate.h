// The client's game update, the part of CClient::UpdateGame below the client's own
// callbacks: the game scripts' "GameClientTick" with the time gathered since the last
// update, then every entity's due events. An event is due once the game time has
// reached its time, or at once when it was cancelled (a negative id); a due event with
// an id of 0 or more calls "GameClient_HandleEntityEvent" (entity index, event id), and
// every due event goes back to its entity's free list; the others stay in order.
//
// A handler may destroy entities: each entity is looked up again by its index before
// its events are taken, and its due events are taken off the list before any handler
// runs, so no handler sees a freed entity or a half-walked list.
#pragma once

class CWorld;

void ClientGameTick(float accumulated);
void FireClientEntityEvents(CWorld* world, float gameTime);
