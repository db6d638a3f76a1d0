// Picking: the renderer draws every selectable thing in GL selection mode with its
// handle id as the one name on the name stack, so each hit record's name word is a
// handle id (a way point's index + 1, a particle gizmo's number from 1, in the passes
// of those gizmos). The nearest record decides; clicking the selected mesh again walks
// to the next record behind it, so a stack of meshes can be gone through by clicks.
#include "editor/Editor.h"

#include "editor/WorldEditor.h"
#include "fx/ParticleSystem.h"
#include "gfx/Mesh.h"
#include "gfx/RenderDevice.h"
#include "script/ScriptCall.h"
#include "script/ScriptSubsystem.h"
#include "world/MeshObject.h"
#include "world/Path.h"

namespace
{
// A selection record starts with its name count, followed by the minimum depth, the maximum depth
// and then the names, hence word 1.
uint32_t MinDepth(const uint32_t* records, int i)
{
    return records[i * PICK_RECORD_WORDS + 1];
}

// Word 3 is the first name, and the only one as long as one name is on the stack while drawing.
uint32_t Name(const uint32_t* records, int i)
{
    return records[i * PICK_RECORD_WORDS + 3];
}

// The render device's passes, around the world's, a path's or a particle system's
// picking draw.
class CDevicePickSource : public CEditorPickSource
{
public:
    int PickWorld(CWorld* world, int x, int y) override
    {
        return Pass(x, y, [&](CRenderDevice* d) { d->RenderWorldForPicking(world); });
    }
    int PickPathPoints(CPath* path, int x, int y) override
    {
        return Pass(x, y, [&](CRenderDevice* d) { d->RenderObjectGizmosForPicking(path); });
    }
    int PickPSysGizmos(CParticleSystem* system, int x, int y) override
    {
        return Pass(x, y, [&](CRenderDevice* d) { d->RenderPSysGizmosForPicking(system); });
    }
    const uint32_t* Records() const override
    {
        return g_RenderDevice ? g_RenderDevice->GetPickBuffer() : nullptr;
    }

private:
    // Runs the draw between BeginPicking and EndPicking, which gives the hit count. Without a
    // render device it reports 0 hits, which callers treat as a click on nothing.
    template <typename Draw> static int Pass(int x, int y, Draw draw)
    {
        CRenderDevice* device = g_RenderDevice;
        if (!device)
            return 0;
        device->BeginPicking(x, y);
        draw(device);
        return device->EndPicking();
    }
};

CDevicePickSource s_devicePicks;

// Pick buffers hold at most this many four-word records.
int ClampHits(int hits)
{
    // A negative count becomes 0 and is handled as a miss, while a count above the buffer's
    // capacity is cut so that no record past its end is read.
    const int most = CRenderDevice::PICK_BUFFER_SIZE / PICK_RECORD_WORDS;
    return hits < 0 ? 0 : hits > most ? most : hits;
}

bool IsMeshHandle(const SelHandle* handle)
{
    return handle && (handle->kind == SELHANDLE_MESH || handle->kind == SELHANDLE_SUBMESH);
}
} // namespace

// Returns the index of the record with the smallest minimum depth. Equal depths go to the later
// record because of the >= test: depths 40, 20, 20 give index 2. An empty list also gives 0, so
// callers check the count first.
int PickNearestHit(const uint32_t* records, int count)
{
    int best = 0;
    for (int i = 0; i < count; ++i)
        if (MinDepth(records, best) >= MinDepth(records, i))
            best = i;
    return best;
}

// Returns the nearest record strictly deeper than the current one, later records winning ties.
// With depths 50, 20, 30 and current 1, records 0 and 2 qualify and 2 is returned. When nothing is
// deeper the result is 0, which may be the current record itself. The current index must be valid.
int PickNextHitBehind(const uint32_t* records, int count, int current)
{
    // Only records behind the current one compete: starting from record 0 whatever its
    // depth would stop the walk whenever record 0 lies in front of the current one.
    int best = -1;
    const uint32_t behind = MinDepth(records, current);
    for (int i = 0; i < count; ++i)
    {
        if (i == current)
            continue;
        const uint32_t depth = MinDepth(records, i);
        if (depth > behind && (best < 0 || depth <= MinDepth(records, best)))
            best = i;
    }
    return best < 0 ? 0 : best;
}

// Null brings back the render device's own picking. The source is only pointed to, so it must
// outlive its use here.
void CEditor::SetPickSource(CEditorPickSource* source)
{
    pickSource = source;
}

// Without a script subsystem the call is dropped. An entity id of 0 or less is left out, so the
// function is then called with no argument.
void CEditor::CallEditorScript(const char* name, int entityId)
{
    if (!g_ScriptSubsystem)
        return;
    CScriptCall call(name, SCRIPTARG_NONE);
    if (entityId > 0)
        call.AddArg(CScriptArg(entityId));
    g_ScriptSubsystem->CallFunction(call);
}

// Names in this pass are a point's index plus 1, so name 3 selects point 2. A miss selects -1,
// which means no point.
void CEditor::PickWayPoint(CPath* path, int x, int y)
{
    CEditorPickSource* source = pickSource ? pickSource : &s_devicePicks;
    const int hits = ClampHits(source->PickPathPoints(path, x, y));
    const uint32_t* records = source->Records();
    if (hits <= 0 || !records)
        path->SelectPoint(-1);
    else
        path->SelectPoint(int(Name(records, PickNearestHit(records, hits))) - 1);
}

// Turns a click into a selection: draw for picking, find the nearest record, then resolve its name
// to a handle. A miss, a click on what is already selected and a click on something new are
// handled in that order.
void CEditor::Pick(int x, int y)
{
    // Mode 2 picks in the model world and needs no open map; other modes do.
    if (pathTestRunning || !(mapOpen || editMode == 2))
        return;
    CWorldEditor* w = editMode == 2 ? modelWorld : GetMapWorld();
    if (!w)
        return;
    CEditorPickSource* source = pickSource ? pickSource : &s_devicePicks;
    // Only the device's own picking depends on the viewport, so a substituted source leaves the
    // device untouched.
    if (!pickSource && g_RenderDevice)
        g_RenderDevice->SetViewport(viewport);
    const int hits = ClampHits(source->PickWorld(w, x, y));
    const uint32_t* records = source->Records();
    CWorldObject* selected = GetSelectedObject();
    CPath* selectedPath =
        selected && selected->GetType() == WorldObj_Path ? static_cast<CPath*>(selected) : nullptr;

    if (hits <= 0 || !records)
    {
        if (selectedPath)
        {
            // An empty click steps back one level at a time: the first drops the selected way
            // point, the next drops the path. The script is told in both cases.
            if (selectedPath->selectedPoint >= 0)
                selectedPath->SelectPoint(-1);
            else
                selection = nullptr;
            CallEditorScript("PathEditor_ChangeSelectedPathPoint");
        }
        else
            selection = nullptr;
        return;
    }

    const int nearest = PickNearestHit(records, hits);
    const int32_t id = int32_t(Name(records, nearest));
    // The nearest thing is already selected, so this click refines or drops the selection instead
    // of setting it.
    if (selection && id == selection->id)
    {
        if (selectedPath)
        {
            if (leftCtrl)
                PickWayPoint(selectedPath, x, y);
            else if (selectedPath->selectedPoint >= 0)
                selectedPath->SelectPoint(-1);
            else
                selection = nullptr;
            CallEditorScript("PathEditor_ChangeSelectedPathPoint");
            return;
        }
        // Only meshes, sub-meshes and FX systems give way to what lies behind them. For other
        // types a second click deselects, as it does when there is just one hit.
        const bool walks =
            IsMeshHandle(selection) || (selected && selected->GetType() == WorldObj_FXSystem);
        if (walks && hits >= 2)
        {
            const int behind = PickNextHitBehind(records, hits, nearest);
            // The name found behind is resolved anew, and an id with no handle in this world
            // leaves nothing selected.
            selection = w->FindHandleById(int32_t(Name(records, behind)));
        }
        else
            selection = nullptr;
        return;
    }

    // Null if the id belongs to nothing in this world, in which case the click ends as a
    // deselection.
    selection = w->FindHandleById(id);
    CWorldObject* picked = GetSelectedObject();
    if (!picked)
        return;
    if (picked->GetType() == WorldObj_ParticleSystem)
    {
        auto* system = static_cast<CParticleSystem*>(picked);
        const int gizmoHits = ClampHits(source->PickPSysGizmos(system, x, y));
        // Records are asked for again because they belong to the latest pass. The object's id was
        // taken from the first pass before this one ran.
        const uint32_t* gizmos = source->Records();
        // The gizmo pass names gizmo i as i + 1, as way points are named.
        if (gizmoHits > 0 && gizmos)
            system->selectedGizmo = int32_t(Name(gizmos, PickNearestHit(gizmos, gizmoHits))) - 1;
    }
    else if (picked->GetType() == WorldObj_Path && leftCtrl)
    {
        PickWayPoint(static_cast<CPath*>(picked), x, y);
        CallEditorScript("PathEditor_ChangeSelectedPathPoint");
    }
}

// Searches the meshes and sub-meshes of each object in the list. The nodes are cast without a
// check, so the list must hold CMeshObject instances only.
SelHandle* CWorldEditor::FindMeshHandleById(const CList& objects, int32_t id) const
{
    for (CNode* n = objects.GetHead(); n; n = n->GetNext())
    {
        auto* object = static_cast<CMeshObject*>(n);
        for (int m = 0; m < object->GetMeshCount(); ++m)
        {
            CMesh* mesh = object->GetMesh(m);
            if (!mesh)
                continue;
            // The mesh's own handle is compared before those of its sub-meshes; either may be
            // absent.
            if (mesh->selHandle && mesh->selHandle->id == id)
                return mesh->selHandle;
            for (int s = 0; s < mesh->GetSubMeshCount(); ++s)
            {
                CSubMesh* sub = mesh->GetSubMesh(s);
                if (sub && sub->selHandle && sub->selHandle->id == id)
                    return sub->selHandle;
            }
        }
    }
    return nullptr;
}

// Finds the handle that a picked name stands for, first among meshes and then among the objects'
// own pick handles. Ids come from one counter, so the search order affects the time taken, not the
// result.
SelHandle* CWorldEditor::FindHandleById(int32_t id) const
{
    // Live handles are numbered from 1 and FreeSelHandle writes 0 into a dying one, so 0 means no
    // handle.
    if (id == 0)
        return nullptr;
    for (const CList* meshes : {&staticMeshes, &staticModels, &keyframeModels, &skeletalModels})
        if (SelHandle* handle = FindMeshHandleById(*meshes, id))
            return handle;
    // Compares one object's pick handle; the two helpers below apply it to linked lists and to
    // pointer arrays, the two ways the world stores its objects.
    auto own = [id](CWorldObject* object) -> SelHandle*
    {
        return object && object->pickHandle && object->pickHandle->id == id ? object->pickHandle
                                                                            : nullptr;
    };
    auto inList = [&](const CList& list) -> SelHandle*
    {
        for (CNode* n = list.GetHead(); n; n = n->GetNext())
            if (SelHandle* handle = own(static_cast<CWorldObject*>(n)))
                return handle;
        return nullptr;
    };
    auto inArray = [&](const CPointerArray& array) -> SelHandle*
    {
        for (int i = 0; i < array.GetLength(); ++i)
            if (SelHandle* handle = own(static_cast<CWorldObject*>(array.Get(i))))
                return handle;
        return nullptr;
    };
    if (SelHandle* h = inList(lights))
        return h;
    if (SelHandle* h = inArray(portals))
        return h;
    for (const CList* list : {&particleSystems, &volumetricFogs, &fluids, &entities})
        if (SelHandle* h = inList(*list))
            return h;
    if (SelHandle* h = inArray(paths))
        return h;
    for (const CList* list : {&pathBlockers, &fxSystems, &billboards})
        if (SelHandle* h = inList(*list))
            return h;
    return nullptr;
}
