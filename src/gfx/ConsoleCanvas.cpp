// The console's drawing, forwarded to the render device; nothing is drawn without one.
#include "gfx/ConsoleCanvas.h"

#include "common/GameConsole.h"
#include "gfx/Font.h"
#include "gfx/RenderDevice.h"

namespace
{
class CDeviceConsoleCanvas : public CConsoleCanvas
{
public:
    void Begin2D() override
    {
        if (g_RenderDevice)
            g_RenderDevice->Begin2D();
    }
    void SetTextColor(float r, float g, float b, float a) override
    {
        if (g_RenderDevice)
            g_RenderDevice->SetTextColor(r, g, b, a);
    }
    void DrawString(CResource* font, int x, int y, const char* text) override
    {
        if (g_RenderDevice)
            g_RenderDevice->DrawString(static_cast<CFont*>(font), float(x), float(y), text);
    }
};

CDeviceConsoleCanvas s_canvas;
} // namespace

CConsoleCanvas* DeviceConsoleCanvas()
{
    return &s_canvas;
}
