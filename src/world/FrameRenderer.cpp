// The frame and the scene: RenderWorld sets the frame settings and draws the camera's
// scene; the scene collects its sector's objects, sorts them, runs the ambient and lit
// passes and draws the transparent kinds at its end.
#include "world/FrameRenderer.h"
#include "world/FrameRendererShared.h"

#include "common/Camera.h"
#include "common/Profiler.h"
#include "gfx/GLDispatch.h"
#include "gfx/Mesh.h"
#include "gfx/RenderDevice.h"
#include "gfx/RenderEffect.h"
#include "gfx/Shader.h"
#include "shared/frustum.h"
#include "world/Billboard.h"
#include "world/MeshObject.h"
#include "world/RenderableObject.h"
#include "world/Sector.h"
#include "world/SceneFog.h"
#include "world/VolumetricFog.h"
#include "world/World.h"
#include "world/WorldNodeTree.h"
#include "world/WorldRenderable.h"
#include "world/WorldServices.h"

using namespace frame_renderer;

namespace
{
// The kind mask a render set collects.
int KindMaskOf(int renderSet)
{
    // Zero means no restriction: 0x1739 is the union of the masks below, 0x39 + 0x100 + 0x200 +
    // 0x400 + 0x1000. A new kind added below must be added here too. A set of fluids and particles
    // alone gives 0x100 | 0x400 = 0x500.
    if (renderSet == 0)
        return 0x1739;
    int mask = 0;
    // Opaque and transparent meshes are collected with the same mask; they are told apart only
    // when drawn, by the mesh's transparent flag.
    if (renderSet & (RENDERSET_OPAQUE | RENDERSET_TRANSPARENT))
        mask |= 0x39;
    if (renderSet & RENDERSET_PARTICLES)
        mask |= 0x400;
    if (renderSet & RENDERSET_FLUIDS)
        mask |= 0x100;
    if (renderSet & RENDERSET_VOLFOGS)
        mask |= 0x200;
    if (renderSet & RENDERSET_BILLBOARDS)
        mask |= 0x1000;
    return mask;
}

} // namespace

void InstallFrameRenderer(CRenderDevice* device, CWorldFrameRenderer* renderer)
{
    // Without a device the call is dropped, not remembered, so the device must exist first.
    if (device)
        device->SetFrameRenderer(renderer);
}

CMeshObject* CWorldFrameRenderer::OwnerOf(const CMesh* mesh)
{
    // The cast gives null when the owner is missing or is not a mesh object, so callers have to
    // test the result.
    return mesh ? dynamic_cast<CMeshObject*>(mesh->owner) : nullptr;
}

bool CWorldFrameRenderer::InEditor() const
{
    return WorldEngineKind() == WORLD_ENGINE_EDITOR;
}

bool CWorldFrameRenderer::FindFogOfWar(float& lowRange, float& highRange) const
{
    auto* drawn = dynamic_cast<CWorldRenderable*>(world);
    // The lookup is by name, so the cast also rejects a sphere or cube fog that bears it. On false
    // neither range is written.
    auto* fog = drawn ? dynamic_cast<CSceneVolFog*>(drawn->FindVolFog(CWorldRenderable::FOG_OF_WAR))
                      : nullptr;
    if (!fog)
        return false;
    lowRange = fog->lowRange;
    highRange = fog->highRange;
    return true;
}

// Draws one world in numbered steps: camera and matrices, settings, engine constants, then the
// scene and the overlays. An early return after the camera is chosen still leaves world and camera
// pointing at this frame's objects, although nothing of the scene was drawn.
void CWorldFrameRenderer::RenderWorld(CWorld* w)
{
    CRenderDevice* device = g_RenderDevice;
    if (!device || !w)
        return;
    // 1.
    if (++frameSerial <= 0)
        frameSerial = 1;
    lastPortal = nullptr;
    camera = w->activeCamera ? w->activeCamera : w->defaultCamera;
    device->SetCamera(camera);
    world = w;
    cameraSector = nullptr;
    if (!camera)
        return;
    eye = camera->GetEyePoint();
    // 2.
    device->SetCameraMatrices(camera);
    // 3. and 8.: the RenderWorld column of the settings.
    FrameSettings s = device->GetFrameSettings();
    // s is a copy, so these values reach the device only with SetFrameSettings below. If the eye
    // lies in no sector, the device keeps its former settings.
    s.queue = &mainQueue;
    s.renderSet = 0;
    s.occlusionQueries = true;
    s.occlusionCulling = true;
    s.distanceCulling = true;
    s.cullDistanceScale = 1.0f;
    float lowRange = 0.0f, highRange = 0.0f;
    if (Var(RV_FOGOFWAR) != 0 && FindFogOfWar(lowRange, highRange))
    {
        // The box is a cube around the eye: with a high range of 500 and the eye at (100, 0, 0) it
        // runs from (-400, -500, -500) to (600, 500, 500).
        const vector3 half(highRange, highRange, highRange);
        s.fogOfWarBox = CBBox(eye - half, eye + half);
        // The two go together: culling fills the secondary queue with what lies outside the box,
        // and the fog-of-war pass draws from that queue.
        s.fogOfWarCulling = s.fogOfWarPass = true;
    }
    else
        s.fogOfWarCulling = s.fogOfWarPass = false;
    s.globalObjects = true;
    s.finalStage = true;
    s.reflectionsEnabled = Var(RV_R_REFLECTIONS) != 0;
    s.mirrored = false;
    for (float& c : s.ambientOverride)
        c = 1.0f;
    s.tickMaterials = true;
    s.measureDistances = true;
    // 4.
    vector4 time = device->GetEngineConstant(EC_TIME);
    // Only x and y are replaced; z and w go back as they were read.
    time.x = w->time;
    time.y = w->lastTimeStep;
    device->SetEngineConstant(EC_TIME, time);
    device->SetEngineConstant(EC_EYE_POS_WORLD_SPACE, vector4(eye.x, eye.y, eye.z, 1.0f));
    // 5.
    RenderEditorGrid(w);
    device->AdvanceAmbientColorIpol(w->lastTimeStep);
    // 6.
    s.lightingMode = device->ComputeLightingMode();
    // Collecting a sector only adds a group to this queue, so it is emptied here, once per world
    // and before any scene is drawn.
    mainQueue.Reset();
    mainQueue.eyePosition = eye;
    // 7.
    cameraSector = w->FindSectorAt(eye);
    if (!cameraSector)
        return;
    // 8. The fog and sky objects read this scene while it is drawn.
    device->SetFrameSettings(s);
    CFXSceneView* previousView = GetFXSceneView();
    // The former view is put back after the scene, so a draw started while another view is
    // installed does not take that view away.
    SetFXSceneView(this);
    RenderScene(camera);
    SetFXSceneView(previousView);
    // 9.
    device->MarkOcclusionQueriesIssued();
    // 10.
    RenderPathOverlays();
    RenderPSysOverlays();
    RenderFXSysOverlays();
    device->RenderEffects(RE_STAGE_SCENE);
}

// Can run inside another scene, so it saves the current camera and restores it at the end. The
// order matters: the opaque work lays down depth first, then the blended kinds are drawn over it.
void CWorldFrameRenderer::RenderScene(CCamera* cam)
{
    CRenderDevice* device = g_RenderDevice;
    if (!device || !cam || !world)
        return;
    // 1.
    CSector* sector = world->FindSectorAt(cam->GetEyePoint());
    if (!sector)
        return;
    CCamera* saved = camera;
    camera = cam;
    eye = cam->GetEyePoint();
    lastPortal = nullptr;
    // 2.
    CollectAndRenderSector(sector, cam, cam->GetFrustum());
    // 3.
    if (device->GetFrameSettings().finalStage)
        RenderFinalStage();
    // 4.
    const bool occlusion = device->IsOcclusionCullingOn();
    const FrameSettings& s = device->GetFrameSettings();
    // 5.
    if (s.globalObjects)
        RenderGlobalObjects(occlusion);
    // 6.
    if (s.fogOfWarPass)
        RenderFogOfWarAndFog(sector, cam);
    // 7.
    if (Draws(s.renderSet, RENDERSET_BILLBOARDS) && s.queue)
        for (int g = s.queue->GetNumGroups() - 1; g >= 0; --g)
            RenderBillboards(true, g);
    // 8.
    if (Draws(s.renderSet, RENDERSET_FLUIDS))
        RenderFluids();
    // 9.
    if (Draws(s.renderSet, RENDERSET_PARTICLES))
        RenderPSystems();
    // 10.
    if (Draws(s.renderSet, RENDERSET_VOLFOGS))
        RenderVolumetricFogs();
    // 11.
    if (Draws(s.renderSet, RENDERSET_TRANSPARENT))
        RenderTransparentMeshes();
    // The eye is computed again from the restored camera, since the passes of an outer scene go on
    // reading it. With no camera before the call, this one stays current.
    camera = saved ? saved : cam;
    if (camera)
        eye = camera->GetEyePoint();
}

void CWorldFrameRenderer::CollectAndRenderSector(CSector* sector, CCamera* cam,
                                                 const CFrustum& frustum)
{
    CRenderDevice* device = g_RenderDevice;
    // A reference to the device's own settings, not a copy as in RenderWorld.
    FrameSettings& s = device->GetFrameSettings();
    CRenderQueue* queue = s.queue;
    if (!sector || !queue)
        return;
    const vector3 eyePoint = cam ? cam->GetEyePoint() : eye;
    // 1.
    const color4& ambient = sector->GetAmbientColor();
    device->SetEngineConstant(EC_AMBIENT_COLOR,
                              vector4(ambient.r, ambient.g, ambient.b, ambient.a));
    {
        CProfileSection section("_Render_CollectObjs");
        // 2.
        queue->cullByDistanceEnabled = s.measureDistances ? 1 : 0;
        queue->eyePosition = eyePoint;
        queue->BeginGroup(sector);
        // Unlike the main queue, which keeps a group for each sector collected, this one is
        // emptied, so it holds only what this sector has outside the fog-of-war box.
        secondaryQueue->Reset();
        secondaryQueue->eyePosition = eyePoint;
        secondaryQueue->BeginGroup(sector);
        // 3.
        const int mask = KindMaskOf(s.renderSet);
        const int flags =
            InEditor() ? QUERY_ENABLED_ONLY | QUERY_SKIP_HIDDEN_IN_EDITOR : QUERY_ENABLED_ONLY;
        // 4.
        if (s.fogOfWarCulling)
            sector->CollectInFrustumAndBoxSplit(&frustum, s.fogOfWarBox, queue, secondaryQueue,
                                                mask, mask, flags);
        else
            sector->CollectInFrustum(&frustum, queue, mask, flags);
    }
    // 5.
    {
        CProfileSection section("_Render_SortObjs");
        // Sorts only the group just begun, nearest first. The ambient pass profits because near
        // surfaces fill the depth buffer early; the transparent passes walk the same order
        // backwards.
        queue->SortMeshesByDistance(eyePoint, queue->currentGroupIndex);
        queue->SortObjectsByDistance(eyePoint, queue->currentGroupIndex);
    }
    // 6.
    {
        CProfileSection section("_Render_Ambient");
        RenderAmbientPass(sector);
    }
    // 7.
    if (s.lightingMode == LIGHTING_LIGHTS || s.lightingMode == LIGHTING_SHADOWS)
    {
        // The lit pass works from the lights gathered here, so this has to come first. In the
        // other lighting modes both are skipped and the ambient pass alone colours the meshes.
        CollectLights(sector, frustum);
        CProfileSection section("_Render_Lit");
        RenderLitPass(sector, frustum, s.lightingMode == LIGHTING_SHADOWS);
    }
    // 8.
    RenderCollectionOverlays(sector, frustum);
}

void CWorldFrameRenderer::CameraAxes(vector3& right, vector3& up, vector3& axis) const
{
    CRenderDevice* device = g_RenderDevice;
    matrix4 view;
    if (device->GetFrameSettings().mirrored)
    {
        float gl[16];
        g_GL.GetFloatv(GL_MODELVIEW_MATRIX, gl);
        // OpenGL returns the matrix column by column, so gl[4] is row 0, column 1; the transpose
        // moves it to view.m[0][1], where the rows below expect it. The model-view must hold the
        // camera alone at this point, for an object's matrix on it would turn the axes.
        matrix4 columnMajor(gl);
        columnMajor.GetTranspose(view);
    }
    else
        view = device->GetViewMatrix();
    // Each row's fourth element, the translation, is left out because only directions are wanted.
    right = vector3(view.m[0][0], view.m[0][1], view.m[0][2]);
    up = vector3(view.m[1][0], view.m[1][1], view.m[1][2]);
    axis = vector3(view.m[2][0], view.m[2][1], view.m[2][2]);
}

void CWorldFrameRenderer::SetCameraVectors(CBillboard* board) const
{
    CameraAxes(board->viewRight, board->viewUp, board->viewAxis);
}

void CWorldFrameRenderer::SetCameraVectors(CVisualFXObject* system) const
{
    vector3 right, up, axis;
    CameraAxes(right, up, axis);
    system->SetCameraAxes(right, up, axis);
}

void CWorldFrameRenderer::RenderBillboards(bool transparentOnes, int groupIndex)
{
    CRenderDevice* device = g_RenderDevice;
    const FrameSettings& s = device->GetFrameSettings();
    CRenderQueue* queue = s.queue;
    const CollectorGroup* group = queue ? queue->GetGroup(groupIndex) : nullptr;
    if (!group)
        return;
    const int start = group->start[COLLECT_BILLBOARDS];
    const int count = group->count[COLLECT_BILLBOARDS];
    const bool occlusion = device->IsOcclusionCullingOn();
    float colour[4];
    // Read once before the loop, so the red set for a selected billboard's gizmo can be undone
    // before the next one is drawn.
    g_GL.GetFloatv(GL_CURRENT_COLOR, colour);
    // The order is sorted nearest first: from its end is farthest first.
    for (int k = count - 1; k >= 0; --k)
    {
        // The group owns a slice of the order list, and each order entry is in turn an index into
        // the billboard list. With start 10 and count 3 the loop visits order entries 12, 11 and
        // 10.
        const int i = start + k;
        if (i < 0 || i >= queue->GetBillboardOrderCount())
            continue;
        const int index = queue->GetBillboardOrder(i);
        if (index < 0 || index >= queue->GetCount(COLLECT_BILLBOARDS))
            continue;
        auto* board = static_cast<CBillboard*>(queue->GetEntry(COLLECT_BILLBOARDS, index));
        if (!board || (board->transparent != 0) != transparentOnes)
            continue;
        if (device->IsCulledByDistance(board->cullByDistance, board->cullDistance,
                                       board->eyeDistance) ||
            device->IsOcclusionSkipped(board->occlusionQuery))
            continue;
        SetCameraVectors(board);
        if (board->GetPickID() != 0 && board->GetPickID() == device->GetSelectedPickId())
        {
            g_GL.Color4f(1.0f, 0.0f, 0.0f, 1.0f);
            board->DrawGizmo();
            g_GL.Color4fv(colour);
            continue;
        }
        if (s.occlusionQueries)
            device->BeginOcclusionQuery(board->occlusionQuery);
        // Only a result that has been read and is zero hides the board. One without a query, or
        // whose first result is still to come, is drawn in full.
        const bool visible = !occlusion || !board->occlusionQuery ||
                             !board->occlusionQuery->resultRead ||
                             board->occlusionQuery->lastResult != 0;
        // A hidden board still draws its occlusion shape inside the query, so that a later result
        // can bring it back.
        if (visible)
            board->Render();
        else
            board->RenderOcclusionShape();
        if (s.occlusionQueries)
            device->EndOcclusionQuery(board->occlusionQuery);
    }
}

void CWorldFrameRenderer::RenderFluids()
{
    CRenderDevice* device = g_RenderDevice;
    const FrameSettings& s = device->GetFrameSettings();
    CRenderQueue* queue = s.queue;
    if (!queue)
        return;
    const bool occlusion = device->IsOcclusionCullingOn();
    // Goes through the fluids of all groups in the order they were collected; no sorting by
    // distance is applied here.
    for (int i = 0; i < queue->GetCount(COLLECT_FLUIDS); ++i)
    {
        auto* fluid = static_cast<CVisualFXObject*>(queue->GetEntry(COLLECT_FLUIDS, i));
        if (!fluid ||
            device->IsCulledByDistance(fluid->cullByDistance, fluid->cullDistance,
                                       fluid->eyeDistance) ||
            device->IsOcclusionSkipped(fluid->occlusionQuery))
            continue;
        if (fluid->GetPickID() != 0 && fluid->GetPickID() == device->GetSelectedPickId())
            continue; // its gizmo belongs to the editor's overlays
        OcclusionQuery* q = fluid->occlusionQuery;
        // Same rule as for billboards, but here the query is opened only around the occlusion
        // shape of a fluid last found hidden.
        if (!occlusion || !q || !q->resultRead || q->lastResult != 0)
            fluid->Render();
        else
        {
            device->BeginOcclusionQuery(q);
            fluid->RenderOcclusionShape();
            device->EndOcclusionQuery(q);
        }
        device->AddCounter(FC_MESH_POLYS_REND, fluid->drawnPolygons);
    }
}

void CWorldFrameRenderer::RenderGlobalObjects(bool occlusion)
{
    CRenderDevice* device = g_RenderDevice;
    if (!world)
        return;
    // The cast is unchecked; the type tests in the two loops below make sure that only sky and
    // volumetric fog objects get here.
    auto draw = [&](CWorldObject* object)
    {
        auto* fx = static_cast<CVisualFXObject*>(object);
        OcclusionQuery* q = fx->occlusionQuery;
        if (q)
        {
            device->BeginOcclusionQuery(q);
            if (occlusion && q->resultRead && q->lastResult == 0)
                fx->RenderOcclusionShape();
            else
                fx->Render();
            device->EndOcclusionQuery(q);
        }
        else
            fx->Render();
        device->AddCounter(FC_MESH_POLYS_REND, fx->drawnPolygons);
    };
    // The length is read once for both loops, so drawing an object must not remove any from the
    // list.
    const int count = world->globalObjects.GetLength();
    for (int i = 0; i < count; ++i)
    {
        auto* object = static_cast<CWorldObject*>(world->globalObjects.Get(i));
        // Skies get a loop of their own before the fogs, so that a fog blends over the sky
        // whatever their order in the list.
        if (object && object->type == WorldObj_Sky && object->renderable)
            draw(object);
    }
    for (int i = 0; i < count; ++i)
    {
        auto* object = static_cast<CWorldObject*>(world->globalObjects.Get(i));
        // The fog of war is drawn by its own pass, never with the global objects.
        if (object && object->type == WorldObj_VolumetricFog && object->renderable &&
            static_cast<CVolumetricFog*>(object)->GetKind() != VOLFOG_FOG_OF_WAR)
            draw(object);
    }
    // Leaves no shader of a sky or fog bound for the passes that follow.
    device->BindShader(nullptr);
}

// Blending needs what lies behind to be drawn first, so the groups run from last to first and the
// meshes in each from farthest to nearest.
void CWorldFrameRenderer::RenderTransparentMeshes()
{
    CRenderDevice* device = g_RenderDevice;
    const FrameSettings& s = device->GetFrameSettings();
    CRenderQueue* queue = s.queue;
    if (!queue)
        return;
    const bool lightmapping = Var(RV_R_LIGHTMAPPING) != 0;
    // Materials stand still while the paused variable is on.
    const bool tick = Var(RV_PAUSED) == 0;
    for (int g = queue->GetNumGroups() - 1; g >= 0; --g)
    {
        const CollectorGroup* group = queue->GetGroup(g);
        const int start = group->start[COLLECT_QUEUED_MESHES];
        const int count = group->count[COLLECT_QUEUED_MESHES];
        // White stays in force under light mapping or for a group without a sector; otherwise the
        // sector's ambient colour replaces it.
        float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        if (!lightmapping && group->sector)
        {
            const color4& a = group->sector->GetAmbientColor();
            colour[0] = a.r, colour[1] = a.g, colour[2] = a.b, colour[3] = a.a;
        }
        for (int k = count - 1; k >= 0; --k)
        {
            const int i = start + k;
            if (i >= queue->GetMeshOrderCount())
                continue;
            CMesh* mesh = queue->GetMesh(queue->GetMeshOrder(i));
            // OwnerOf accepts a null mesh, which is why it can run before the test below. A mesh
            // without an owner is still drawn; only a disabled owner hides it.
            CMeshObject* owner = OwnerOf(mesh);
            if (!mesh || !mesh->transparent || (owner && !owner->enabled))
                continue;
            if (IsSelected(mesh))
            {
                // A selected mesh appears as a blue wireframe in place of its normal drawing, and
                // the group's colour is set again afterwards.
                g_GL.Color4f(0.0f, 0.0f, 1.0f, 1.0f);
                RenderMeshWireframe(mesh);
                g_GL.Color4fv(colour);
                continue;
            }
            g_GL.Color4fv(colour);
            RenderMesh(mesh, colour, true, tick);
        }
    }
}
