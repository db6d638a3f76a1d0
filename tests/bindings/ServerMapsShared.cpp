// The server tests' map writers (floors, fluids, sectors) serve the package tests too.
#include "../server/ServerMaps.cpp"
