// links: tnh_ui
// One frame of a static text 300 x 40 holding a long text, on one line and wrapped, and of
// an edit field scrolled to the end of it, drawn on a real window (run it under Xvfb like
// the tests: xvfb-run -a -s "-screen 0 1024x768x24 -noreset"). The argument is the text's
// length in bytes; a frame's cost should not grow with it beyond measuring the text.
#include "UIBenchRig.h"

#include "ui/EditField.h"
#include "ui/StaticText.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <string>

namespace
{
uibench::Rig& TheSetup()
{
    static uibench::Rig setup(uibench::RigOptions{640, 480, false, false});
    return setup;
}

std::string Words(size_t length)
{
    std::string text;
    while (text.size() < length)
        text += "word ";
    text.resize(length);
    return text;
}

void DrawFrames(benchmark::State& state, CWindow& window)
{
    uibench::Rig& s = TheSetup();
    for (auto _ : state)
    {
        s.device.Begin2D();
        window.Draw(0.0f);
        glFinish();
    }
    state.counters["bytes"] = double(state.range(0));
}

void BM_StaticTextOneLine(benchmark::State& state)
{
    if (!TheSetup().ready)
        return state.SkipWithError("no render device or UI (run under Xvfb)");
    CStaticText text;
    text.Create(nullptr, rect(point(100, 100), point(400, 140)), "t", 0);
    text.SetWndText(Words(size_t(state.range(0))).c_str());
    DrawFrames(state, text);
}
BENCHMARK(BM_StaticTextOneLine)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

void BM_StaticTextWrapped(benchmark::State& state)
{
    if (!TheSetup().ready)
        return state.SkipWithError("no render device or UI (run under Xvfb)");
    CStaticText text;
    text.Create(nullptr, rect(point(100, 100), point(400, 140)), "t", 0);
    text.SetMultiLine(true);
    text.SetWndText(Words(size_t(state.range(0))).c_str());
    DrawFrames(state, text);
}
BENCHMARK(BM_StaticTextWrapped)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

void BM_EditFieldAtTheEnd(benchmark::State& state)
{
    if (!TheSetup().ready)
        return state.SkipWithError("no render device or UI (run under Xvfb)");
    CEditField field;
    field.Create(nullptr, rect(point(100, 100), point(400, 140)), "e", 0);
    field.SetWndText(Words(size_t(state.range(0))).c_str());
    field.SetCaretPosition(int(state.range(0)));
    DrawFrames(state, field);
}
BENCHMARK(BM_EditFieldAtTheEnd)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
