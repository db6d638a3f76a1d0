// links: tnh_editor
// A click of the editor among 1,000 entity boxes on a live 640 x 480 window (run under
// Xvfb): the render device's selection pass over the editor world (the frame renderer's
// picking draw: each entity's gizmo under its pick name), the nearest hit and the handle
// it names, as CEditor::Pick makes them; beside one raw GL selection-mode draw of the
// same boxes (pick matrix, a name and six quads per box, the hit count). The boxes stand
// in a 40 x 25 grid facing the camera; the click lands on the middle of the grid.
#include "WindowDevice.h"

#include "common/Camera.h"
#include "editor/Editor.h"
#include "editor/EditorEntity.h"
#include "editor/WorldEditor.h"
#include "gfx/GLDispatch.h"
#include "gfx/MeshHooks.h"
#include "gfx/Viewport.h"
#include "world/FrameRenderer.h"
#include "world/SectorRenderable.h"
#include "world/WorldServices.h"

#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// 40 columns by 25 rows give the 1,000 boxes. SPACING (6) is more than twice HALF (2), the draw
// size given to each box.
constexpr int COLUMNS = 40;
constexpr int ROWS = 25;
constexpr float SPACING = 6.0f;
constexpr float HALF = 2.0f;

// Hands out handles with ids counted up from 1, so 0 is never the id of a handle made here. Each
// handle is a separate heap object that lives until FreeSelHandle deletes it; the provider keeps
// no list of them.
class CountingHandles : public CSelHandleProvider
{
public:
    SelHandle* CreateSelHandle(int kind, void* owner) override
    {
        auto* h = new SelHandle;
        h->id = ++counter;
        h->kind = kind;
        h->owner = owner;
        return h;
    }
    void FreeSelHandle(SelHandle* handle) override { delete handle; }
    int counter = 0;
};

// Shared setup for both benchmarks. Members are destroyed in reverse order, so the handle provider
// and the window outlive the world, the renderer and the camera. The pointers in boxes come from
// the world and are not deleted here.
struct Scene
{
    benchwindow::WindowDevice window{{{"ed_renderentities", "1"}}};
    CountingHandles handles;
    CWorldEditor world;
    CWorldFrameRenderer renderer;
    CViewport viewport;
    CCamera camera{"bench"};
    std::vector<CEditorEntity*> boxes;
    // Turns true only at the end of the constructor, so an early return leaves a scene that both
    // benchmarks skip.
    bool ok = false;

    Scene()
    {
        if (!window.ok)
            return;
        // The provider has to be in place before the loop below creates entities that may ask it
        // for handles.
        SetSelHandleProvider(&handles);
        InstallFrameRenderer(&window.device, &renderer);
        viewport.UpdatePixelRect(window.device.GetWidth(), window.device.GetHeight());
        window.device.SetViewport(&viewport);
        camera.SetPosition(vector3(0, 0, 150));
        // The casts keep the fraction: 640 / 480 is 1.333 as floats but 1 as integers.
        camera.aspect = float(window.device.GetWidth()) / float(window.device.GetHeight());
        camera.UpdateProjection();
        world.activeCamera = &camera;
        for (int r = 0; r < ROWS; ++r)
            for (int c = 0; c < COLUMNS; ++c)
            {
                char name[32];
                std::snprintf(name, sizeof(name), "box%d_%d", r, c);
                // The cast is unchecked: it relies on the editor world creating CEditorEntity
                // objects.
                auto* e = static_cast<CEditorEntity*>(world.CreateEntity(name, true));
                if (!e)
                    return;
                // Columns run from x = -120 to 114 and rows from y = -72 to 72, so box12_20 stands
                // at the origin, straight in front of the camera at (0, 0, 150). The row modulo 3
                // staggers the depths over 0, 1 and 2.
                e->SetPosition(
                    vector3((c - COLUMNS / 2) * SPACING, (r - ROWS / 2) * SPACING, float(r % 3)));
                e->SetEdDrawSize(HALF);
                boxes.push_back(e);
            }
        ok = true;
    }
};

// Built on first use and kept until the program exits, so neither benchmark times the setup.
Scene& TheScene()
{
    static Scene scene;
    return scene;
}

int ClickX()
{
    return TheScene().window.device.GetWidth() / 2;
}
int ClickY()
{
    return TheScene().window.device.GetHeight() / 2;
}

// Times the whole click: begin the selection pass, draw the world under pick names, end the pass,
// then turn the nearest record into a handle.
void BM_EditorPickAmongBoxes(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!s.ok)
        return state.SkipWithError("no device");
    int hits = 0;
    SelHandle* found = nullptr;
    for (auto _ : state)
    {
        s.window.device.SetViewport(&s.viewport);
        s.window.device.BeginPicking(ClickX(), ClickY());
        s.window.device.RenderWorldForPicking(&s.world);
        hits = s.window.device.EndPicking();
        const GLuint* records = s.window.device.GetPickBuffer();
        // A selection record holds its name count, its nearest and farthest depth, then the names,
        // so word 3 is the first name. Hit 2, for instance, has it at 2 * PICK_RECORD_WORDS + 3.
        // With no hits the buffer is not read and found becomes null.
        found = hits > 0 ? s.world.FindHandleById(int32_t(
                               records[PickNearestHit(records, hits) * PICK_RECORD_WORDS + 3]))
                         : nullptr;
        benchmark::DoNotOptimize(found);
    }
    state.counters["hits"] = hits;
    if (!found)
        state.SkipWithError("the click hit no box");
}

void BM_RawGLSelectBoxes(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!s.ok)
        return state.SkipWithError("no device");
    // A record with one name takes four words, so 1,000 words hold 250 hits; beyond that
    // glRenderMode would return -1.
    static GLuint buffer[1000];
    std::vector<CBBox> boxes;
    for (CEditorEntity* e : s.boxes)
        boxes.push_back(e->GetWorldBBox());
    matrix4 projection, view;
    // GL reads matrices column by column, hence the transposes. They are taken once, outside the
    // timed loop, like the bounding boxes.
    s.camera.GetProjectionMatrix().GetTranspose(projection);
    s.camera.GetViewMatrix().GetTranspose(view);
    int hits = 0;
    for (auto _ : state)
    {
        GLint vp[4];
        glGetIntegerv(GL_VIEWPORT, vp);
        // The buffer must be given to GL before selection mode is entered.
        glSelectBuffer(1000, buffer);
        glRenderMode(GL_SELECT);
        glInitNames();
        // glLoadName replaces the top of the name stack and is an error on an empty one, so one
        // entry is pushed first.
        glPushName(0);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // The pick matrix goes in before the projection, so it narrows the clip volume to 5 x 5
        // pixels around the click. GL counts rows from the bottom, hence the flip: 480 - 240 =
        // 240.
        gluPickMatrix(ClickX(), vp[3] - ClickY(), 5, 5, vp);
        glMultMatrixf(projection.Data());
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(view.Data());
        for (size_t i = 0; i < boxes.size(); ++i)
        {
            const vector3& a = boxes[i].min;
            const vector3& b = boxes[i].max;
            // Names may not change between glBegin and glEnd, so each box needs its own pair.
            glLoadName(GLuint(i + 1));
            glBegin(GL_QUADS);
            // The 24 vertices make six faces in this order: low z, high z, low y, high y, low x,
            // high x.
            glVertex3f(a.x, a.y, a.z), glVertex3f(a.x, b.y, a.z), glVertex3f(b.x, b.y, a.z);
            glVertex3f(b.x, a.y, a.z), glVertex3f(a.x, a.y, b.z), glVertex3f(b.x, a.y, b.z);
            glVertex3f(b.x, b.y, b.z), glVertex3f(a.x, b.y, b.z), glVertex3f(a.x, a.y, a.z);
            glVertex3f(b.x, a.y, a.z), glVertex3f(b.x, a.y, b.z), glVertex3f(a.x, a.y, b.z);
            glVertex3f(a.x, b.y, a.z), glVertex3f(a.x, b.y, b.z), glVertex3f(b.x, b.y, b.z);
            glVertex3f(b.x, b.y, a.z), glVertex3f(a.x, a.y, a.z), glVertex3f(a.x, a.y, b.z);
            glVertex3f(a.x, b.y, b.z), glVertex3f(a.x, b.y, a.z), glVertex3f(b.x, a.y, a.z);
            glVertex3f(b.x, b.y, a.z), glVertex3f(b.x, b.y, b.z), glVertex3f(b.x, a.y, b.z);
            glEnd();
        }
        // Leaving selection mode is what returns the number of hit records.
        hits = glRenderMode(GL_RENDER);
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
}
} // namespace

BENCHMARK(BM_EditorPickAmongBoxes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawGLSelectBoxes)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
