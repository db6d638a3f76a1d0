// Calls by name allocate nothing on the heap per call: the protected call around each
// one keeps its record on the stack. Lua's own allocator is realloc, which the count of
// operator new leaves out.
#include "AllocationCount.h"
#include "ScriptFixture.h"

#include <SDL/SDL.h>

namespace
{
class ScriptCallAllocationTest : public ScriptTest
{
protected:
    ScriptCallAllocationTest() { EXPECT_TRUE(script.InitVM("game")); }

    // Heap allocations made by `calls` runs of `work`.
    template <typename Work> long AllocationsOf(int calls, Work work)
    {
        return allocationcount::During(
            [&]
            {
                for (int i = 0; i < calls; ++i)
                    work();
            });
    }
};
} // namespace

TEST_F(ScriptCallAllocationTest, CallsByNameAndEventCallbacksTakeNothingFromTheHeap)
{
    Run("sum = 0 "
        "function Mix(a, b, scale) if scale then return a * b end return a + b end "
        "function OnAKeyWithAVeryLongCallbackName(key, state) sum = sum + key + state end");
    script.RegisterKeyInputFunc("OnAKeyWithAVeryLongCallbackName");
    int succeeded = 0;
    auto mix = [&]
    {
        CScriptCall call("Mix", SCRIPTARG_FLOAT);
        call.AddArg(CScriptArg(3));
        call.AddArg(CScriptArg(0.5f));
        call.AddArg(CScriptArg(true));
        if (script.CallFunction(call) && call.result.f == 1.5f)
            ++succeeded;
    };
    // The first call may make what the state keeps for every later one.
    mix();
    ASSERT_EQ(succeeded, 1) << console.text;

    constexpr int kCalls = 200;
    EXPECT_EQ(AllocationsOf(kCalls, mix), 0);
    EXPECT_EQ(succeeded, kCalls + 1);

    SDL_KeyboardEvent key{};
    key.keysym.sym = SDLK_a;
    key.state = SDL_PRESSED;
    EXPECT_EQ(AllocationsOf(kCalls, [&] { script.CallKeyInputFunc(key); }), 0);
    EXPECT_EQ(Global("sum"), std::to_string(kCalls * (SDLK_a + SDL_PRESSED)));
    EXPECT_EQ(Top(), 0);
}
