// links: tnh_ui
// The edit field and the list box at work, each beside the plain way of doing the same in
// the same run:
// - 1,000 characters typed into a focused edit field (its character events), the caret
//   put before each at a spread of positions, beside std::string insertion of the same
//   characters at the same positions; and, for the whole road, the same typing as SDL key
//   presses and releases through the UI manager;
// - a list box of 5,000 entries scrolled to its end (25 lines shown) drawn by the UI
//   manager's Tick, beside the same 25 lines drawn as raw GL text from the font's lists.
// Both drawing sides end every frame with glFinish. Run under Xvfb like the tests:
// xvfb-run -a -s "-screen 0 1024x768x24 -noreset".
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
#include "ui/EditField.h"
#include "ui/ListBox.h"
#include "ui/UIManager.h"

#include <GL/gl.h>
#include <SDL/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
constexpr int kTyped = 1000;
constexpr int kEntries = 5000;
constexpr int kShown = 25;

uibench::Rig& TheSetup()
{
    static uibench::Rig setup(uibench::RigOptions{640, 480, false, false});
    return setup;
}

// Where the caret goes before the i-th character: anywhere in the i characters so far.
std::vector<int> CaretPositions()
{
    std::vector<int> at(kTyped);
    for (int i = 0; i < kTyped; ++i)
        at[size_t(i)] = int((long long)i * 7919 % (i + 1));
    return at;
}

char Typed(int i)
{
    return char('a' + i % 26);
}

// The characters as the field takes them: the character events a focused field gets.
void BM_TypeIntoEditField(benchmark::State& state)
{
    CEditField field;
    field.Create(nullptr, rect(point(10, 10), point(310, 40)), "e", 0);
    field.SetFocused(true);
    const std::vector<int> at = CaretPositions();
    int code = 0;
    UIInputEvent event;
    event.type = UIEVENT_CHAR;
    event.a = &code;
    for (auto _ : state)
    {
        field.SetWndText("");
        for (int i = 0; i < kTyped; ++i)
        {
            field.SetCaretPosition(at[size_t(i)]);
            code = Typed(i);
            field.OnInput(event);
        }
        benchmark::DoNotOptimize(field.GetWndText());
    }
    if (std::strlen(field.GetWndText()) != size_t(kTyped))
        state.SkipWithError("the field did not take every character");
    state.counters["characters"] = kTyped;
}
BENCHMARK(BM_TypeIntoEditField)->Unit(benchmark::kMicrosecond);

// The whole road of a key from SDL: the manager turns each press into a character and a
// key event for the focused field, and each release into a key event that the field
// lets go on to the top-level windows.
void BM_TypeThroughUIManager(benchmark::State& state)
{
    // Key input needs no screen: the manager is used without its Init.
    CUIManager ui;
    CUIManager* previous = g_UIManager;
    g_UIManager = &ui;
    CEditField field;
    field.Create(nullptr, rect(point(10, 10), point(310, 40)), "e", 0);
    ui.AddWindow(&field);
    ui.SetFocusedWindow(&field);
    const std::vector<int> at = CaretPositions();
    SDL_KeyboardEvent press = {};
    press.state = SDL_PRESSED;
    SDL_KeyboardEvent release = press;
    release.state = SDL_RELEASED;
    for (auto _ : state)
    {
        field.SetWndText("");
        for (int i = 0; i < kTyped; ++i)
        {
            field.SetCaretPosition(at[size_t(i)]);
            press.keysym.sym = SDLKey(Typed(i));
            release.keysym.sym = press.keysym.sym;
            ui.OnKey(press);
            ui.OnKey(release);
        }
        benchmark::DoNotOptimize(field.GetWndText());
    }
    if (std::strlen(field.GetWndText()) != size_t(kTyped))
        state.SkipWithError("the field did not take every character");
    ui.RemoveAllWindows();
    g_UIManager = previous;
    state.counters["characters"] = kTyped;
}
BENCHMARK(BM_TypeThroughUIManager)->Unit(benchmark::kMicrosecond);

void BM_InsertIntoStdString(benchmark::State& state)
{
    const std::vector<int> at = CaretPositions();
    std::string text;
    for (auto _ : state)
    {
        text.clear();
        for (int i = 0; i < kTyped; ++i)
            text.insert(size_t(at[size_t(i)]), 1, Typed(i));
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["characters"] = kTyped;
}
BENCHMARK(BM_InsertIntoStdString)->Unit(benchmark::kMicrosecond);

std::string EntryText(int i)
{
    char line[32];
    std::snprintf(line, sizeof(line), "entry %05d", i);
    return line;
}

void BM_ListBoxAtItsEndThroughUIManagerTick(benchmark::State& state)
{
    uibench::Rig& s = TheSetup();
    if (!s.ready)
        return state.SkipWithError("no render device or UI (run under Xvfb)");
    CListBox list;
    // 460 high: 25 lines of 18.
    list.Create(nullptr, rect(point(10, 10), point(310, 470)), "l", 0);
    list.SetSort(SORT_None);
    for (int i = 0; i < kEntries; ++i)
        list.AddString(EntryText(i).c_str());
    list.ArrangeChildren();
    list.ScrollBarSetPos(SCROLLBAR_VERT, kEntries - kShown);
    if (list.NumberOfVisStrings() != kShown ||
        list.ScrollBarGetPos(SCROLLBAR_VERT) != kEntries - kShown)
        return state.SkipWithError("the list does not show its last 25 lines");
    s.ui.AddWindow(&list);
    for (auto _ : state)
    {
        s.device.Begin2D();
        s.ui.Tick(0.0f);
        glFinish();
    }
    s.ui.RemoveAllWindows();
    state.counters["entries"] = kEntries;
    state.counters["lines"] = kShown;
}
BENCHMARK(BM_ListBoxAtItsEndThroughUIManagerTick)->Unit(benchmark::kMicrosecond);

// The same 25 texts at the same places, straight from the font's display lists.
void BM_ListLinesAsRawGLText(benchmark::State& state)
{
    uibench::Rig& s = TheSetup();
    if (!s.ready)
        return state.SkipWithError("no render device or UI (run under Xvfb)");
    CFont* font = s.ui.GetUIFont();
    if (!font || !font->texture)
        return state.SkipWithError("no UI font");
    std::vector<std::string> lines;
    for (int i = kEntries - kShown; i < kEntries; ++i)
        lines.push_back(EntryText(i));
    for (auto _ : state)
    {
        s.device.Begin2D();
        glMatrixMode(GL_MODELVIEW);
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        glBindTexture(GL_TEXTURE_2D, font->texture->GetGLName());
        glListBase(font->listBase);
        glColor4f(0.87f, 0.85f, 0.7f, 1.0f);
        int y = 13;
        for (const std::string& line : lines)
        {
            glPushMatrix();
            glTranslatef(13.0f, float(y), 0.0f);
            glCallLists(GLsizei(line.size()), GL_UNSIGNED_BYTE, line.c_str());
            glPopMatrix();
            y += 18;
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        glFinish();
    }
    state.counters["lines"] = kShown;
}
BENCHMARK(BM_ListLinesAsRawGLText)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
