/*
 * Runs the game scripts' share of a client update: one tick call, then the events that have come
 * due on each entity. Events are gathered and unlinked per entity first and handed to the script
 * afterwards, because a handler can change the world under the loop.
 */
#include "client/GameUpdate.h"

#include "common/Messages.h"
#include "script/ScriptCall.h"
#include "script/ScriptSubsystem.h"
#include "world/Entity.h"
#include "world/World.h"

#include <cstring>
#include <vector>

namespace
{
bool CallScript(CScriptCall& call)
{
    return g_ScriptSubsystem && g_ScriptSubsystem->CallFunction(call);
}
} // namespace

void ClientGameTick(float accumulated)
{
    CScriptCall call("GameClientTick", SCRIPTARG_NONE);
    call.AddArg(CScriptArg(accumulated));
    CallScript(call);
}

void FireClientEntityEvents(CWorld* world, float gameTime)
{
    if (!world)
        return;
    // Indexes are copied out before any handler runs, since a handler may unlink nodes from the
    // entity list. Entities added during the pass aren't in this copy.
    std::vector<int> indexes;
    for (CNode* node = world->entities.GetHead(); node; node = node->GetNext())
        indexes.push_back(static_cast<CEntity*>(node)->entityIndex);
    std::vector<int> due;
    for (int index : indexes)
    {
        CEntity* entity = world->GetEntityByIndex(index);
        if (!entity)
            continue;
        due.clear();
        CNode* node = entity->events.GetHead();
        while (node)
        {
            // Read before the node is recycled, as its links may no longer lead along this list
            // afterwards.
            CNode* next = node->GetNext();
            auto* event = static_cast<EntityEvent*>(node);
            // At game time 10, an event with id 3 and time 9.5 is called and recycled; one with id
            // -1 and time 12 is recycled without a call.
            if (gameTime >= event->time || event->id < 0)
            {
                if (event->id >= 0)
                    due.push_back(event->id);
                event->Remove();
                entity->RecycleEventNode(event);
            }
            node = next;
        }
        // The name is copied because the error line below may be printed after a handler has
        // destroyed the entity. From here on the entity pointer must not be used.
        char name[CWorldObject::NAME_SIZE];
        std::strncpy(name, entity->name, sizeof name - 1);
        name[sizeof name - 1] = 0;
        for (int id : due)
        {
            CScriptCall call("GameClient_HandleEntityEvent", SCRIPTARG_NONE);
            call.AddArg(CScriptArg(index));
            call.AddArg(CScriptArg(id));
            if (!CallScript(call))
                OutputPrintfCategory(OUT_BOTH, MSG_SCRIPT, "error: %s (%i), eventId: %i\n", name,
                                     index, id);
        }
    }
}
