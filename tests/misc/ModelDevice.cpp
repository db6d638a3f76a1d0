// The render device fixture of the graphics tests, for the models' buffers.
#include "../gfx/DeviceFixture.cpp"
