// Reading the window back for the AVI recorder. The read buffer is the one the
// screenshots read (the back buffer); it still holds the frame after the swap here.
#include "gfx/GLDispatch.h"
#include "gfx/RenderDevice.h"

bool CRenderDevice::ReadWindowPixels(uint8_t* out, int readWidth, int readHeight) const
{
    if (!out || !screen || readWidth <= 0 || readHeight <= 0)
        return false;
    // Alignment 4 pads every row to 4 bytes, as a DIB's rows are.
    g_GL.PixelStorei(GL_PACK_ALIGNMENT, 4);
    g_GL.ReadPixels(0, 0, readWidth, readHeight, GL_BGR, GL_UNSIGNED_BYTE, out);
    return true;
}
