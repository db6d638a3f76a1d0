// The render device fixture of the graphics tests, for the mesh objects' buffers.
#include "../gfx/DeviceFixture.cpp"
