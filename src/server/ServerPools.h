// The server's two pool classes: installs the factories of the server-mesh and
// server-entity pools into a map handler's pools. The server calls it at its
// initialisation, and so does any tool that loads a server world.
#pragma once

class CWorldObjectsPoolMgr;

void InstallServerPoolFactories(CWorldObjectsPoolMgr& pools);
