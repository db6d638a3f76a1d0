// The swap of the game window's buffers, for every frame the engine shows (the device's
// EndFrame, the engine's own 2D frame). A higher subsystem may install one hook that sees
// each frame just before its swap: the AVI recorder reads the back buffer there, since GL
// leaves the back buffer's content undefined once it has been swapped. Main thread only.
#pragma once

using BeforeSwapHook = void (*)();

// Null removes the hook.
void SetBeforeSwapHook(BeforeSwapHook hook);
// Runs the hook, then swaps the current GL window's buffers.
void SwapWindowBuffers();
