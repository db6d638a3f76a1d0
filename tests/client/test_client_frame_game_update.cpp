// The client's game update: the game scripts' tick and the entities' due events.
#include "ClientScriptHost.h"

#include "client/GameUpdate.h"
#include "world/Entity.h"
#include "SectorWorld.h"

#include <string>

namespace
{
// Gives the game update two live entities and script handlers that write each call to a log, which
// the tests compare as text.
class GameUpdateTest : public ClientScriptHost
{
protected:
    void SetUp() override
    {
        ClientScriptHost::SetUp();
        // The event handler logs before it does anything else, so even the event that raises an
        // error appears in the log. Until a test sets destroyOn it is nil and equals no id.
        Lua(R"(
            function GameClientTick(t) Note(string.format("tick %.3f", t)) end
            function GameClient_HandleEntityEvent(e, id)
                Note("event " .. e .. " " .. id)
                if id == 66 then error("broken") end
                if destroyOn == id then DestroyOther() end
            end
        )");
        lua_register(script.GetState(), "DestroyOther", DestroyOther);
        for (int i = 0; i < 2; ++i)
        {
            char name[CWorld::NAME_SIZE];
            world.MakeEntityName(name);
            CEntity* entity = world.CreateEntity(name, true);
            ASSERT_NE(entity, nullptr);
            // The id is only taken once the entity is put in its slot, so both steps must be done
            // before the next entity looks for a free one. Ids start at 1 and slots at 0, hence
            // the minus one.
            entity->entityIndex = entities[i] = world.FindFreeEntityId();
            world.SetEntitySlot(entities[i] - 1, entity);
        }
        s_world = &world;
        s_victim = entities[1];
    }
    void TearDown() override
    {
        s_world = nullptr;
        ClientScriptHost::TearDown();
    }
    // Looks the entity up by id each time instead of keeping a pointer, so a destroyed entity
    // reads as null.
    CEntity* Entity(int i) { return world.GetEntityByIndex(entities[i]); }
    static int DestroyOther(lua_State*)
    {
        s_world->DestroyEntityByIndex(s_victim);
        return 0;
    }

    RenderableWorld world;
    int entities[2] = {};
    // Static because DestroyOther is a plain function called by Lua and has no fixture object to
    // reach; SetUp fills these in and TearDown clears the world pointer.
    static inline CWorld* s_world = nullptr;
    static inline int s_victim = 0;
};

TEST_F(GameUpdateTest, TheTickGetsTheGatheredTime)
{
    ClientGameTick(0.016f);
    EXPECT_EQ(TakeLog(), "tick 0.016;");
}

TEST_F(GameUpdateTest, DueEventsFireOnceAndTheRestWaitInOrder)
{
    CEntity* a = Entity(0);
    ASSERT_TRUE(a->ScheduleEvent(1, 1.0f));
    ASSERT_TRUE(a->ScheduleEvent(2, 3.0f));
    ASSERT_TRUE(a->ScheduleEvent(3, 2.0f));
    ASSERT_TRUE(a->ScheduleEvent(4, 9.0f));
    // Cancelled well before its time of 9, which leaves three waiting; the step at 10 s shows that
    // it does not fire late.
    a->CancelEvent(4);
    const std::string first = "event " + std::to_string(entities[0]) + " ";
    struct Step
    {
        float time;
        std::string fired;
        int left;
    };
    // An event is due when its time is reached, not only once it has passed: event 2 fires at
    // exactly 3.0. When two are due in one call, event 3 runs before event 1 although its time is
    // later.
    const Step steps[] = {
        {0.5f, "", 3},  {2.0f, first + "3;" + first + "1;", 1},
        {2.5f, "", 1},  {3.0f, first + "2;", 0},
        {10.0f, "", 0},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.time);
        FireClientEntityEvents(&world, s.time);
        EXPECT_EQ(TakeLog(), s.fired);
        EXPECT_EQ(a->events.GetCount(), s.left);
    }
    // Every fired and cancelled event went back to the free list.
    EXPECT_EQ(a->freeEvents.GetCount(), 4);
}

TEST_F(GameUpdateTest, AFailedHandlerIsReportedAndAHandlerMayDestroyAnotherEntity)
{
    // Within the first entity 5 runs before 66, the reverse of the order scheduled here. Event 5
    // destroys the second entity while the update is still under way, and 66 must still run after
    // it.
    ASSERT_TRUE(Entity(0)->ScheduleEvent(66, 0.0f));
    ASSERT_TRUE(Entity(0)->ScheduleEvent(5, 0.0f));
    ASSERT_TRUE(Entity(1)->ScheduleEvent(7, 0.0f));
    Lua("destroyOn = 5");
    console.text.clear();
    // Copied before the events run, for the error text expected below.
    const std::string name = Entity(0)->name;
    FireClientEntityEvents(&world, 1.0f);
    // The second entity went before its turn: its event never fires.
    EXPECT_EQ(TakeLog(), "event " + std::to_string(entities[0]) + " 5;event " +
                             std::to_string(entities[0]) + " 66;");
    EXPECT_EQ(Entity(1), nullptr);
    EXPECT_NE(console.text.find("error: " + name + " (" + std::to_string(entities[0]) +
                                "), eventId: 66\n"),
              std::string::npos)
        << console.text;
}
} // namespace
