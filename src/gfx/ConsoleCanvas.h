// The game console's canvas: how the console (common/GameConsole, below the renderer)
// draws. The console asks for the 2D set-up, a text colour and strings in a font; this
// canvas hands each to the render device (Begin2D, SetTextColor, DrawString with the
// console's font). RegisterTextureResources installs it with the texture factories at
// the device's Init and removes it at its Shutdown. Main thread only.
#pragma once

class CConsoleCanvas;

// The one canvas of the render device.
CConsoleCanvas* DeviceConsoleCanvas();
