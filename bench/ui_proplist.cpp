// links: tnh_bindings
// A property list filled from 500 properties by lCore_FillPropertyListWnd (the fill time
// is reported per property), and one frame of it with 20 rows shown (its head items always
// expanded) drawn by the UI manager's Tick, beside the same rows issued straight to GL in
// the same run: per row the border, the separator line and the scissored label and value
// texts (the list's own) from the font's glyph lists, and the scroll bar's outlines. Run it under
// Xvfb like the tests: xvfb-run -a -s "-screen 0 1024x768x24 -noreset". The UI space is the screen
// (640 x 480, scale 1). Both sides end every frame with glFinish.
#include "UIBenchRig.h"

#include "bindings/PropertyListWnd.h"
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
#include "world/ObjectProperties.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
constexpr int kProperties = 500;
constexpr int kRows = 20;
// A row is 20 high plus a gap of 1. Twenty rows make the list 420 high, which fits the 480 high
// screen, and the raw GL side places its rows by the same step.
constexpr int kRowStep = 21;

// Built on the first call and then shared by the benchmarks below until the program ends. Anything
// added to its UI manager must therefore be taken out again before the benchmark that owns it
// returns.
uibench::Rig& TheSetup()
{
    static uibench::Rig setup(uibench::RigOptions{640, 480, false, true});
    return setup;
}

// 500 properties of the editable types in 25 categories.
void MakeProperties(CObjectProperties& props)
{
    char category[32], name[32];
    for (int i = 0; i < kProperties; ++i)
    {
        // Integer division starts a new category every 20 properties: 0 to 19 go to "Category 0",
        // and 480 to 499 to "Category 24".
        std::snprintf(category, sizeof(category), "Category %d", i / 20);
        std::snprintf(name, sizeof(name), "Property %d", i);
        // The five types take turns, so a category of 20 holds four of each. The boolean case sees
        // i = 4, 9, 14 and so on, and its value alternates between true and false.
        switch (i % 5)
        {
        case 0:
            props.AddI(category, name, i, 0);
            break;
        case 1:
            props.AddF(category, name, float(i) * 0.5f, 0);
            break;
        case 2:
            props.AddS(category, name, "some text", 0);
            break;
        case 3:
            props.AddVec3(category, name, vector3(1, 2, float(i)), 0);
            break;
        default:
            props.AddB(category, name, i % 2 == 0, 0);
            break;
        }
    }
}

rect ListRect()
{
    return rect(point(0, 0), point(400, kRows * kRowStep));
}

void BM_FillFromProperties(benchmark::State& state)
{
    uibench::Rig& s = TheSetup();
    if (!s.ready)
        return state.SkipWithError("no render device or UI (run under Xvfb)");
    // Declared before the list, so it is destroyed after it and outlives the items filled from it.
    CObjectProperties props;
    MakeProperties(props);
    CPropertyList list;
    list.Create(nullptr, ListRect(), "props", WNDSTYLE_BORDER);
    // The same list is filled on each pass, so from the second pass on the call starts with the
    // items of the previous one, and dealing with them is part of the measured time.
    for (auto _ : state)
        lCore_FillPropertyListWnd(&list, &props);
    list.RemoveAllItems();
    state.counters["properties"] = kProperties;
    // The rate is properties per second over the iterations, and kInvert turns it into seconds per
    // property: a fill of 1 ms is reported as 2 us.
    state.counters["per_property"] = benchmark::Counter(
        kProperties, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FillFromProperties)->Unit(benchmark::kMicrosecond);

// The frame as the UI manager draws it: its Tick sets the frame's state and draws the
// top-level windows, the list and its 500 hidden editors.
void BM_PropertyListFrame(benchmark::State& state)
{
    uibench::Rig& s = TheSetup();
    if (!s.ready)
        return state.SkipWithError("no render device or UI (run under Xvfb)");
    CObjectProperties props;
    MakeProperties(props);
    CPropertyList list;
    list.Create(nullptr, ListRect(), "props", WNDSTYLE_BORDER);
    // The manager is shared while this list lives on the stack, so RemoveAllWindows has to run
    // before the function returns.
    s.ui.AddWindow(&list);
    list.SetHeadItemsAlwaysExpanded(true);
    lCore_FillPropertyListWnd(&list, &props);
    for (auto _ : state)
    {
        s.device.Begin2D();
        s.ui.Tick(0.0f);
        // GL may queue commands and return at once. Waiting here puts the drawing itself inside
        // the measured time and keeps one frame's work from running into the next.
        glFinish();
    }
    list.RemoveAllItems();
    s.ui.RemoveAllWindows();
    // One hidden editor for each property, plus the list itself.
    state.counters["windows"] = kProperties + 1;
}
BENCHMARK(BM_PropertyListFrame)->Unit(benchmark::kMicrosecond);

// The list's Draw alone, outside the manager's frame set-up (blending off, as Begin2D
// leaves it): each text then switches blending on and off again.
void BM_PropertyListDrawAlone(benchmark::State& state)
{
    uibench::Rig& s = TheSetup();
    if (!s.ready)
        return state.SkipWithError("no render device or UI (run under Xvfb)");
    CObjectProperties props;
    MakeProperties(props);
    CPropertyList list;
    list.Create(nullptr, ListRect(), "props", WNDSTYLE_BORDER);
    list.SetHeadItemsAlwaysExpanded(true);
    lCore_FillPropertyListWnd(&list, &props);
    for (auto _ : state)
    {
        s.device.Begin2D();
        // The list was never added to the manager, so it is drawn by a direct call and needs no
        // removal from the manager afterwards.
        list.DrawIfVisible(0.0f);
        glFinish();
    }
    list.RemoveAllItems();
    state.counters["rows"] = list.GetVisibleRows();
}
BENCHMARK(BM_PropertyListDrawAlone)->Unit(benchmark::kMicrosecond);

// Owns the quadric from construction to destruction, while the font is only borrowed from the UI
// manager. The drawing methods change the current matrix and put it back, so the modelview matrix
// must be selected before they are called.
struct Raw
{
    GLUquadric* quadric = gluNewQuadric();
    CFont* font = nullptr;
    ~Raw() { gluDeleteQuadric(quadric); }

    // A filled disc reaches from the centre to r. An outline is a ring from r - 1 to r + 1, so it
    // is two units wide like the lines it joins: radius 2 gives a ring from 1 to 3.
    void Disc(float cx, float cy, float r, float start, float sweep, int slices, bool filled)
    {
        const float inner = filled ? 0.0f : r - 1.0f, outer = filled ? r : r + 1.0f;
        glTranslatef(cx, cy, 0.0f);
        // GLU counts angles from +y towards +x, while start counts from +x towards -y, which is up
        // on this screen. Adding 90 converts them: start 90 with sweep 90 becomes 180 to 270, the
        // top left quarter.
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
        // Each side stops r short of the corners, where the quarter rings take over: with x = 0
        // and w = 375 the top line runs from 2 to 373.
        Line(x + r, y, x + w - r, y);
        Line(x + r, y + h, x + w - r, y + h);
        Line(x, y + r, x, y + h - r);
        Line(x + w, y + r, x + w, y + h - r);
    }
    // Does nothing without a font or its texture. Otherwise it switches texturing and blending on
    // and off for this one text, so the cost of those state changes is paid per text.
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
        // Each byte is added to the list base to pick a glyph's list, so 'A' calls base + 65. The
        // surrounding push and pop undo both the translation and any movement the glyph lists
        // make.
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
            // The scissor box is measured from the bottom of the window and the UI from the top,
            // so y is flipped using the rig's height of 480: a rect at y 1 that is 20 high starts
            // at 459.
            glScissor(q.pos.x, 480 - q.size.y - q.pos.y, q.size.x, q.size.y);
            glEnable(GL_SCISSOR_TEST);
        }
        else
            glDisable(GL_SCISSOR_TEST);
    }
};

void BM_PropertyRowsStraightToGL(benchmark::State& state)
{
    uibench::Rig& s = TheSetup();
    if (!s.ready)
        return state.SkipWithError("no render device or UI (run under Xvfb)");
    CObjectProperties props;
    MakeProperties(props);
    // The labels and value texts of the rows the list shows, taken from a filled list.
    struct Row
    {
        std::string label, value;
        bool head = false, sign = false;
    };
    // Gathered once before the timed loop. The texts are copied into strings, so they remain after
    // the list has given up its items.
    std::vector<Row> rows;
    {
        CPropertyList list;
        list.Create(nullptr, ListRect(), "props", WNDSTYLE_BORDER);
        list.SetHeadItemsAlwaysExpanded(true);
        lCore_FillPropertyListWnd(&list, &props);
        // This list is never drawn, so its rows are laid out by hand before their visibility and
        // row counts are read.
        list.LayoutRows();
        for (CNode* h = list.GetHeadItems().GetHead(); h; h = h->GetNext())
        {
            auto* head = static_cast<CPropertyListHeadItem*>(h);
            if (head->IsVisible())
                rows.push_back({head->GetWndText(), "", true, false});
            // Runs even when the head itself is not visible, as its sub-items are tested one by
            // one. Heads and sub-items are stored in walking order, which later gives each row its
            // height on the screen.
            for (CNode* n = head->GetSubItems().GetHead(); n; n = n->GetNext())
            {
                auto* item = static_cast<CPropertyListSubItem*>(n);
                if (item->IsVisible())
                    rows.push_back(
                        {item->GetWndText(), item->GetValueText(0), false, item->rowCount > 1});
            }
        }
        list.RemoveAllItems();
    }
    Raw raw;
    raw.font = s.ui.GetUIFont();
    // The separator sits at 40 percent of the width, rounded down: 372 * 40 / 100 = 148.
    const int width = 372, sep = width * 40 / 100, height = kRows * kRowStep;
    for (auto _ : state)
    {
        s.device.Begin2D();
        glMatrixMode(GL_MODELVIEW);
        glLineWidth(2.0f);
        glColor4f(0.4f, 0.4f, 1.0f, 1.0f);
        raw.RoundRect(rect(point(0, 0), point(375, height)), false);
        // The scroll bar: track, thumb and the two arrows.
        raw.RoundRect(rect(point(375, 25), point(400, height - 25)), false);
        raw.RoundRect(rect(point(376, 26), point(399, 60)), false);
        // The test against 100 tells the top arrow from the bottom one: the tip for y = 12 is at
        // 6, and for y = 408 at 414.
        for (int y : {12, height - 12})
        {
            raw.Line(394, y, 387, y + (y < 100 ? -6 : 6));
            raw.Line(387, y + (y < 100 ? -6 : 6), 381, y);
            raw.Line(381, y, 394, y);
        }
        int n = 0;
        for (const Row& r : rows)
        {
            // Row 0 starts at y 1 and row 19 at 400, so the last one ends at 420, the full height
            // of the list.
            const int x = 1, y = 1 + kRowStep * n++;
            const rect row(point(x, y), point(x + width, y + 20));
            glColor4f(0.4f, 0.4f, 0.3f, 1.0f);
            glLineWidth(2.0f);
            raw.RoundRect(row, false);
            glLineWidth(1.0f);
            if (r.head)
            {
                // A head row has one text clipped to the whole row, and neither separator nor
                // value.
                glColor4f(1.0f, 0.8f, 0.0f, 1.0f);
                raw.Clip(row, true);
                raw.Text(x + 25, y + 2, r.label.c_str());
                raw.Clip(row, false);
                continue;
            }
            raw.Line(x + sep, y + 2, x + sep, y + 18);
            glColor4f(0.87f, 0.85f, 0.7f, 1.0f);
            // The label is clipped at the separator and the value from there on, so a long text
            // cannot run into the other column. In the first row that is x 1 to 149 and 149 to
            // 373.
            raw.Clip(rect(point(x, y), point(x + sep, y + 20)), true);
            raw.Text(x + 20, y + 4, r.label.c_str());
            // The rect is ignored when clipping is switched off, so any one will do.
            raw.Clip(row, false);
            if (r.sign)
            {
                // A plus sign centred at (x + 10, y + 10) with arms of 4, drawn with the scissor
                // test off. The width goes back to 1 afterwards.
                glLineWidth(2.0f);
                raw.Line(x + 6, y + 10, x + 14, y + 10);
                raw.Line(x + 10, y + 6, x + 10, y + 14);
                glLineWidth(1.0f);
            }
            raw.Clip(rect(point(x + sep, y), point(x + width, y + 20)), true);
            raw.Text(x + sep + 5, y + 4, r.value.c_str());
            raw.Clip(row, false);
        }
        glFinish();
    }
    // Counts the rows the layout really showed, which need not equal kRows.
    state.counters["rows"] = double(rows.size());
}
BENCHMARK(BM_PropertyRowsStraightToGL)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
