// links: tnh_ui
// One UI frame of 200 controls (buttons filled in their colour with a border and a
// label, checked check boxes with a label, sliders with a border) drawn by the UI
// manager's Tick, beside the same rounded rectangles, lines, discs and glyph display lists
// issued straight to GL in the same run, on a real window (run it under Xvfb like the
// tests: xvfb-run -a -s "-screen 0 1024x768x24 -noreset"). The UI space is the screen
// (640 x 480, scale 1). Both sides end every frame with glFinish.
#include "UIBenchRig.h"

#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/EngineTimer.h"
#include "common/FileManager.h"
#include "common/ResourceManager.h"
#include "common/VarSystem.h"
#include "gfx/Font.h"
#include "gfx/GLExtensions.h"
#include "gfx/RenderDevice.h"
#include "gfx/Texture.h"
#include "ui/Button.h"
#include "ui/Slider.h"
#include "ui/UIManager.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kControls = 200;
constexpr float kPi = 3.14159265f;

rect CellAt(int i)
{
    const int x = (i % 10) * 64, y = (i / 10) * 24;
    return rect(point(x, y), point(x + 60, y + 20));
}

uibench::Rig& TheSetup()
{
    static uibench::Rig setup(uibench::RigOptions{640, 480, false, false});
    return setup;
}

// The controls, made once and added to the manager.
struct Controls
{
    std::vector<std::unique_ptr<CWindow>> windows;

    explicit Controls(CUIManager& ui)
    {
        for (int i = 0; i < kControls; ++i)
        {
            CWindow* w = nullptr;
            switch (i % 3)
            {
            case 0:
            {
                auto* b = new CButton;
                b->Create(nullptr, CellAt(i), "b", WNDSTYLE_BORDER);
                b->SetBackgroundDrawType(BDT_Color);
                b->SetBackgroundColor(0.2f, 0.2f, 0.6f, 1.0f);
                b->SetWndText("Button");
                w = b;
                break;
            }
            case 1:
            {
                auto* c = new CCheckBox;
                c->Create(nullptr, CellAt(i), "c", 0);
                c->SetChecked(true);
                c->SetWndText("Check");
                w = c;
                break;
            }
            default:
            {
                auto* s = new CSlider;
                s->Create(nullptr, CellAt(i), "s", WNDSTYLE_BORDER);
                s->SetBackgroundDrawType(BDT_None);
                s->SetPos(i % 100);
                w = s;
                break;
            }
            }
            ui.AddWindow(w);
            windows.emplace_back(w);
        }
    }
};

void BM_ControlsThroughUIManagerTick(benchmark::State& state)
{
    uibench::Rig& s = TheSetup();
    if (!s.ready)
        return state.SkipWithError("no render device or UI (run under Xvfb)");
    Controls controls(s.ui);
    for (auto _ : state)
    {
        s.device.Begin2D();
        s.ui.Tick(0.0f);
        glFinish();
    }
    s.ui.RemoveAllWindows();
    state.counters["controls"] = kControls;
}
BENCHMARK(BM_ControlsThroughUIManagerTick)->Unit(benchmark::kMicrosecond);

// The same shapes straight to GL: rounded rectangles as four quarter discs and three
// quads or four lines, discs through GLU, lines, scissored labels from the font's lists.
struct Raw
{
    GLUquadric* quadric = gluNewQuadric();
    CFont* font = nullptr;
    ~Raw() { gluDeleteQuadric(quadric); }

    void Disc(float cx, float cy, float r, float start, float sweep, int slices, bool filled)
    {
        const float inner = filled ? 0.0f : r - 1.0f, outer = filled ? r : r + 1.0f;
        glTranslatef(cx, cy, 0.0f);
        gluPartialDisk(quadric, inner, outer, slices, 1, start + 90.0f, sweep);
        glTranslatef(-cx, -cy, 0.0f);
    }
    void Quad(int x0, int y0, int x1, int y1)
    {
        glBegin(GL_TRIANGLE_STRIP);
        glVertex2i(x0, y1);
        glVertex2i(x0, y0);
        glVertex2i(x1, y1);
        glVertex2i(x1, y0);
        glEnd();
    }
    void Line(int x0, int y0, int x1, int y1)
    {
        glBegin(GL_LINES);
        glVertex2i(x0, y0);
        glVertex2i(x1, y1);
        glEnd();
    }
    void RoundRect(const rect& q, bool filled)
    {
        const int x = q.pos.x, y = q.pos.y, w = q.size.x, h = q.size.y, r = 2;
        Disc(float(x + r), float(y + r), 2, 90, 90, 7, filled);
        Disc(float(x + w - r), float(y + r), 2, 0, 90, 7, filled);
        Disc(float(x + r), float(y + h - r), 2, 180, 90, 7, filled);
        Disc(float(x + w - r), float(y + h - r), 2, 270, 90, 7, filled);
        if (filled)
        {
            Quad(x + r, y, x + w - r + 1, y + r + 1);
            Quad(x + r, y + h - r, x + w - r + 1, y + h + 1);
            Quad(x, y + r, x + w + 1, y + h - r + 1);
            return;
        }
        Line(x + r, y, x + w - r, y);
        Line(x + r, y + h, x + w - r, y + h);
        Line(x, y + r, x, y + h - r);
        Line(x + w, y + r, x + w, y + h - r);
    }
    void Text(int x, int y, const char* text)
    {
        if (!font || !font->texture)
            return;
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        glBindTexture(GL_TEXTURE_2D, font->texture->GetGLName());
        glListBase(font->listBase);
        glPushMatrix();
        glTranslatef(float(x), float(y), 0);
        glCallLists(GLsizei(std::strlen(text)), GL_UNSIGNED_BYTE, text);
        glPopMatrix();
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
    }
    void Clip(const rect& q, bool on)
    {
        if (on)
        {
            glScissor(q.pos.x, 480 - q.size.y - q.pos.y, q.size.x, q.size.y);
            glEnable(GL_SCISSOR_TEST);
        }
        else
            glDisable(GL_SCISSOR_TEST);
    }
};

void BM_ControlsStraightToGL(benchmark::State& state)
{
    uibench::Rig& s = TheSetup();
    if (!s.ready)
        return state.SkipWithError("no render device or UI (run under Xvfb)");
    Raw raw;
    raw.font = s.ui.GetUIFont();
    for (auto _ : state)
    {
        s.device.Begin2D();
        glMatrixMode(GL_MODELVIEW);
        glLineWidth(2.0f);
        for (int i = 0; i < kControls; ++i)
        {
            const rect q = CellAt(i);
            const int x = q.pos.x, y = q.pos.y;
            switch (i % 3)
            {
            case 0:
                glColor4f(0.2f, 0.2f, 0.6f, 1.0f);
                raw.RoundRect(q, true);
                glColor4f(0.4f, 0.4f, 1.0f, 1.0f);
                raw.RoundRect(q, false);
                raw.Clip(q, true);
                glColor4f(0.87f, 0.85f, 0.7f, 1.0f);
                raw.Text(x + 2, y + 2, "Button");
                raw.Clip(q, false);
                break;
            case 1:
                raw.Clip(q, true);
                glColor4f(0.4f, 0.4f, 1.0f, 1.0f);
                raw.Disc(float(x + 10), float(y + 10), 7, 0, 360, 14, false);
                glColor4f(1.0f, 0.8f, 0.0f, 1.0f);
                raw.Line(x + 5, y + 5, x + 15, y + 15);
                raw.Line(x + 15, y + 5, x + 5, y + 15);
                glColor4f(0.87f, 0.85f, 0.7f, 1.0f);
                raw.Text(x + 24, y + 2, "Check");
                raw.Clip(q, false);
                break;
            default:
            {
                glColor4f(0.4f, 0.4f, 1.0f, 1.0f);
                raw.RoundRect(q, false);
                raw.RoundRect(rect(point(x + 5, y + 7), point(x + 55, y + 13)), false);
                const float cx = float(x + 5 + 50 * (i % 100) / 100);
                glColor4f(0, 0, 0, 1);
                raw.Disc(cx, float(y + 10), 7, 0, 360, 14, true);
                glColor4f(0.4f, 0.4f, 1.0f, 1.0f);
                raw.Disc(cx, float(y + 10), 7, 0, 360, 14, false);
                break;
            }
            }
        }
        glLineWidth(1.0f);
        glFinish();
    }
    state.counters["controls"] = kControls;
}
BENCHMARK(BM_ControlsStraightToGL)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
