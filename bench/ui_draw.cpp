// links: tnh_ui
// One UI frame of 200 nine-slice boxes and 200 text lines drawn through the UI manager,
// beside the same quads and glyph display lists issued straight to GL, on a real window
// (run it under Xvfb like the tests: xvfb-run -a -s "-screen 0 1024x768x24 -noreset").
// The boxes lie on a grid at the UI scale of a 1280 x 960 screen; each text line is 40
// characters. Both sides end every frame with glFinish, so the time is a frame's work.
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
#include "ui/UIManager.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
constexpr int kBoxes = 200;
constexpr int kLines = 200;
const char kLine[] = "The quick brown fox jumps over the dog 1";

rect BoxAt(int i)
{
    const int x = (i % 20) * 32, y = (i / 20) * 48;
    return rect(point(x, y), point(x + 30, y + 40));
}

uibench::Rig& TheSetup()
{
    static uibench::Rig setup(uibench::RigOptions{1280, 960, true, false});
    return setup;
}

void BM_FrameThroughUIManager(benchmark::State& state)
{
    uibench::Rig& s = TheSetup();
    if (!s.ready)
        return state.SkipWithError("no render device or UI (run under Xvfb)");
    const float white[4] = {1, 1, 1, 1};
    for (auto _ : state)
    {
        s.device.Begin2D();
        for (int i = 0; i < kBoxes; ++i)
            s.ui.DrawBorderBox(BoxAt(i), 0, false);
        for (int i = 0; i < kLines; ++i)
            s.ui.DrawText((i % 2) * 320, (i / 2) * 4, 0.5f, 0.5f, white, kLine);
        glFinish();
    }
    state.counters["boxes"] = kBoxes;
    state.counters["lines"] = kLines;
}
BENCHMARK(BM_FrameThroughUIManager)->Unit(benchmark::kMicrosecond);

// The same nine quads per box (corner size 4 pixels at scale 2) and the same glyph
// lists, straight to GL with the texture bound once per box or line.
void BM_FrameStraightToGL(benchmark::State& state)
{
    uibench::Rig& s = TheSetup();
    if (!s.ready)
        return state.SkipWithError("no render device or UI (run under Xvfb)");
    CTexture* box = s.ui.GetStyleTexture(UITEX_BorderBox);
    CFont* font = s.ui.GetUIFont();
    const GLuint boxName = box->GetGLName();
    const GLuint fontName = font->texture ? font->texture->GetGLName() : 0;
    const GLsizei length = GLsizei(std::strlen(kLine));
    auto quad = [](int x0, int y0, int x1, int y1, float s0, float t0, float s1, float t1)
    {
        glTexCoord2f(s0, t1);
        glVertex2i(x0, y0);
        glTexCoord2f(s1, t1);
        glVertex2i(x1, y0);
        glTexCoord2f(s1, t0);
        glVertex2i(x1, y1);
        glTexCoord2f(s0, t0);
        glVertex2i(x0, y1);
    };
    for (auto _ : state)
    {
        s.device.Begin2D();
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        for (int i = 0; i < kBoxes; ++i)
        {
            const rect r = BoxAt(i);
            const int L = (r.pos.x + 2) * 2, T = (r.pos.y + 2) * 2;
            const int R = (r.pos.x + r.size.x - 2) * 2, B = (r.pos.y + r.size.y - 2) * 2;
            const int c = 4;
            glBindTexture(GL_TEXTURE_2D, boxName);
            glColor4f(1, 1, 1, 1);
            glBegin(GL_QUADS);
            quad(L - c, T - c, L + c, T + c, 0, 0.875f, 0.125f, 1);
            quad(R - c, T - c, R + c, T + c, 0.875f, 0.875f, 1, 1);
            quad(L - c, B - c, L + c, B + c, 0, 0, 0.125f, 0.125f);
            quad(R - c, B - c, R + c, B + c, 0.875f, 0, 1, 0.125f);
            quad(L + c, T - c, R - c, T + c, 0.125f, 0.875f, 0.875f, 1);
            quad(L + c, B - c, R - c, B + c, 0.125f, 0, 0.875f, 0.125f);
            quad(L - c, T + c, L + c, B - c, 0, 0.125f, 0.125f, 0.875f);
            quad(R - c, T + c, R + c, B - c, 0.875f, 0.125f, 1, 0.875f);
            quad(L + c, T + c, R - c, B - c, 0.125f, 0.125f, 0.875f, 0.875f);
            glEnd();
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        for (int i = 0; i < kLines; ++i)
        {
            glBindTexture(GL_TEXTURE_2D, fontName);
            glListBase(font->listBase);
            glMatrixMode(GL_MODELVIEW);
            glPushMatrix();
            glLoadIdentity();
            glTranslatef(float((i % 2) * 640), float((i / 2) * 8), 0);
            glScalef(1.0f, 1.0f, 1.0f);
            glColor4f(1, 1, 1, 1);
            glCallLists(length, GL_UNSIGNED_BYTE, kLine);
            glPopMatrix();
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        glFinish();
    }
    state.counters["boxes"] = kBoxes;
    state.counters["lines"] = kLines;
}
BENCHMARK(BM_FrameStraightToGL)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
