// What the scene draws after its ambient and lit passes: the final-render stage with its
// planar reflections, the fog-of-war pass over the meshes outside the fog-of-war box, the
// particle systems and volumetric fogs of the queue, the box-limited drawing of the queue
// (the water's reflection), the editor's grid and boxes, and the picking renders. Also
// the scene view the fog and sky objects read while they draw.
#include "world/FrameRenderer.h"
#include "world/FrameRendererShared.h"

#include "common/Camera.h"
#include "common/Profiler.h"
#include "common/Subsystem.h"
#include "gfx/GLDispatch.h"
#include "gfx/IndexBuffer.h"
#include "gfx/Material.h"
#include "gfx/Mesh.h"
#include "gfx/RenderDevice.h"
#include "gfx/RenderTarget.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexPool.h"
#include "shared/frustum.h"
#include "world/Billboard.h"
#include "world/ConnectorObject.h"
#include "world/Light.h"
#include "world/MeshObject.h"
#include "world/Entity.h"
#include "world/Fluid.h"
#include "world/Path.h"
#include "world/PathBlocker.h"
#include "world/PortalLight.h"
#include "world/SceneFog.h"
#include "world/Sector.h"
#include "world/VolumetricFog.h"
#include "world/World.h"
#include "world/WorldRenderable.h"

#include <GL/glext.h>
#include <GL/glu.h>
#include <cstring>
#include <vector>
#include <strings.h>

using namespace frame_renderer;

namespace
{
// Returns the box by value so that it can stand inside an expression, as in Meets(MeshBox(mesh),
// box).
CBBox MeshBox(const CMesh* mesh)
{
    CBBox box;
    mesh->GetWorldBBox(box);
    return box;
}

// Feeds the polygon counters. A level without an index buffer counts as 0, so callers add the
// result without checking. The level goes straight to GetLODIndexBuffer, and the callers here pass
// -1 or 0.
int Primitives(CSubMesh* sub, int level)
{
    CIndexBuffer* ib = sub->GetLODIndexBuffer(level);
    return ib ? ib->GetPrimitiveCount() : 0;
}

// Copies the pass's vertex attribute sources into the table that DrawSubMesh takes. With a null
// technique or a missing pass the binding keeps its default-constructed entries.
StreamBinding BindingOf(const CShaderTechnique* technique, int pass)
{
    StreamBinding b;
    if (const CRenderPass* p = technique ? technique->GetPass(pass) : nullptr)
        for (int e = 0; e < STREAM_BINDING_SIZE; ++e)
            b.entry[e] = p->vertexAttribSource[e];
    return b;
}

// Partial overlap and containment both count as meeting, since any answer other than disjoint
// passes.
bool Meets(const CBBox& a, const CBBox& b)
{
    return a.Classify(b) != BBOX_DISJOINT;
}

// The world's fog named "FogOfWar".
CSceneVolFog* FogOfWarOf(CWorld* world)
{
    // Both casts yield null on a null pointer or a wrong type, so a missing world, a world that
    // isn't renderable and a missing fog all come out as null.
    auto* drawn = dynamic_cast<CWorldRenderable*>(world);
    return drawn ? dynamic_cast<CSceneVolFog*>(drawn->FindVolFog(CWorldRenderable::FOG_OF_WAR))
                 : nullptr;
}

// Textures off, no shader, blending off: how the overlays and picking draw.
void PlainState()
{
    // Depth, culling, colour mask and polygon mode are left as they were; callers that need them
    // set them after this call.
    CRenderDevice* device = g_RenderDevice;
    device->DisableAllTextureUnits();
    device->BindShader(nullptr);
    device->SetBlendEnable(false);
}
} // namespace

// ---- The scene view of the fog and sky objects

bool CWorldFrameRenderer::GetEyePoint(vector3& out) const
{
    // On false the caller's vector is left untouched, so it must not be read without checking the
    // result.
    if (!camera)
        return false;
    out = camera->GetEyePoint();
    return true;
}

// The inverse model-view leads from eye space back to the space being drawn in, so this has to run
// after the model-view of the object about to be drawn has been loaded.
void CWorldFrameRenderer::SetEyePositionFromModelView()
{
    g_RenderDevice->SetEyePositionFromMatrix(g_RenderDevice->GetInverseModelViewMatrix());
}

// Asks for the queue in the current frame settings rather than mainQueue. While RenderReflection
// has its own settings installed, the fog and sky objects therefore see the reflection's meshes.
int CWorldFrameRenderer::GetQueuedMeshCount() const
{
    const CRenderQueue* queue = g_RenderDevice ? g_RenderDevice->GetFrameSettings().queue : nullptr;
    return queue ? queue->GetMeshOrderCount() : 0;
}

// The index is a position in the draw order, which GetMeshOrder turns into a mesh index. With no
// queue, or an index outside 0 to count - 1, a default entry comes back.
FXQueuedMesh CWorldFrameRenderer::GetQueuedMesh(int i) const
{
    FXQueuedMesh entry;
    const CRenderQueue* queue = g_RenderDevice ? g_RenderDevice->GetFrameSettings().queue : nullptr;
    if (!queue || i < 0 || i >= queue->GetMeshOrderCount())
        return entry;
    entry.mesh = queue->GetMesh(queue->GetMeshOrder(i));
    entry.owner = OwnerOf(entry.mesh);
    return entry;
}

// The range is in draw-order positions, the same numbering GetQueuedMesh takes. A group with first
// 8 and count 4 covers positions 8 to 11.
void CWorldFrameRenderer::GetCurrentGroupRange(int& first, int& count) const
{
    // Cleared before anything can fail, so a caller looping over the range does nothing when there
    // is no current group.
    first = count = 0;
    const CRenderQueue* queue = g_RenderDevice ? g_RenderDevice->GetFrameSettings().queue : nullptr;
    const CollectorGroup* group = queue ? queue->GetGroup(queue->currentGroupIndex) : nullptr;
    if (!group)
        return;
    first = group->start[COLLECT_QUEUED_MESHES];
    count = group->count[COLLECT_QUEUED_MESHES];
}

bool CWorldFrameRenderer::OcclusionCullsSkyAndFog() const
{
    return g_RenderDevice && g_RenderDevice->IsOcclusionCullingOn();
}

// ---- Final-render stage and reflections

void CWorldFrameRenderer::RenderFinalStage()
{
    // Walks the device's list of sub-meshes that were put off to this stage. For a reflective mesh
    // the mirrored scene is rendered first, and the mesh is then drawn with that texture projected
    // onto it.
    CRenderDevice* device = g_RenderDevice;
    // Held by value, because RenderReflection replaces the device's settings during the loop and
    // the tests below must keep to those of the outer scene.
    const FrameSettings settings = device->GetFrameSettings();
    const int frame = frameSerial;
    // -1 goes down to GetLODIndexBuffer as the level when r_lods is on; with it off, level 0 is
    // drawn.
    const int level = Var(RV_R_LODS) != 0 ? -1 : 0;
    // A copy: a reflection's scene adds nothing (its final stage is off), but the list is
    // the device's.
    const std::vector<CSubMesh*> list = device->GetFinalStageList();
    for (CSubMesh* sub : list)
    {
        // The flags for reflection, distance and placement live on the parent mesh, so a sub-mesh
        // without one can't be drawn here.
        CMesh* mesh = sub ? sub->parent : nullptr;
        if (!mesh)
            continue;
        // 1.
        if (IsSelected(sub) || device->IsOccluded(sub->occlusionQuery) ||
            MeshCulledByDistance(mesh, true))
            continue;
        const bool reflective = mesh->reflections && mesh->reflectAtFinalStage;
        // 2.
        if (!settings.reflectionsEnabled && reflective)
            continue;
        // 3. Without "reflections_rt" the mesh is drawn without a reflection.
        const bool reflected =
            settings.reflectionsEnabled && reflective && device->GetReflectionTexture() != nullptr;
        // The frame stamp limits a mesh to one reflection per frame: with three sub-meshes in the
        // list, the first renders it and the other two reuse it. The texture and reflectionView
        // hold just the last reflection rendered, so the draw has to follow before another mesh
        // replaces them.
        if (reflected && mesh->reflectionFrame != frame)
        {
            mesh->reflectionFrame = frame;
            RenderReflection(mesh);
        }
        // Checked before PlaceMesh, so skipping here leaves no pushed matrix behind.
        CShader* shader = sub->material.GetShader();
        CShaderTechnique* technique = shader ? shader->finalRenderTechnique : nullptr;
        if (!technique)
            continue;
        // 4.
        PlaceMesh(mesh, true);
        // Opacity reaches the shader as the alpha of the current colour. A material without the
        // transparency flag is drawn at 1 whatever its stored value.
        const float opacity = sub->material.transparency ? sub->material.GetTransparency() : 1.0f;
        g_GL.Color4f(1.0f, 1.0f, 1.0f, opacity);
        // 5.
        if (reflected)
        {
            // Builds bias * projection * mirrored view * world, which takes a vertex to its place
            // in the reflection texture. The current projection will do because the mirrored
            // camera was given the source's aspect and field of view.
            float projection[16];
            g_GL.GetFloatv(GL_PROJECTION_MATRIX, projection);
            matrix4 world;
            mesh->GetWorldMatrix(world);
            // OpenGL reads matrices by columns, hence the transposes of world and view. The
            // projection came from OpenGL itself and is already in that layout.
            matrix4 worldColumns;
            world.GetTranspose(worldColumns);
            matrix4 viewColumns;
            reflectionView.GetTranspose(viewColumns);
            // This is program matrix 0 of the ARB program extensions, which a vertex program can
            // read, and not the fixed-function texture matrix.
            g_GL.MatrixMode(GL_MATRIX0_ARB);
            g_GL.LoadIdentity();
            // Maps clip range -1..1 to texture range 0..1 and leaves depth alone. For clip x = -2
            // and w = 4 the result is -2 * 0.5 + 4 * 0.5 = 1, and 1 / 4 = 0.25, the same as taking
            // -0.5 to 0.25.
            g_GL.Translatef(0.5f, 0.5f, 0.0f);
            g_GL.Scalef(0.5f, 0.5f, 1.0f);
            // OpenGL multiplies on the right, so the matrix given last acts first: world, then
            // mirrored view, then projection, then the bias above. Changing the order of these
            // calls changes the mapping.
            g_GL.MultMatrixf(projection);
            g_GL.MultMatrixf(viewColumns.Data());
            g_GL.MultMatrixf(worldColumns.Data());
            // Selected again at once, so that matrix calls made while drawing don't land in the
            // program matrix.
            g_GL.MatrixMode(GL_MODELVIEW);
            sub->material.AttachRenderTexture("Reflection", device->GetReflectionTexture());
        }
        // 6.
        if (shader->SetTechnique(technique) && shader->Begin())
        {
            // Counted once and added for each pass below: 100 primitives in a two-pass technique
            // add 200 to both counters.
            const int primitives = Primitives(sub, level);
            for (int p = 0; p < shader->GetNumPasses(); ++p)
            {
                shader->PreparePass(p);
                shader->BindPass(p);
                const StreamBinding binding = BindingOf(technique, p);
                DrawSubMesh(sub, level, binding.entry);
                shader->UnbindPass(p);
                device->AddCounter(FC_MESH_POLYS_VIS, primitives);
                device->AddCounter(FC_MESH_POLYS_REND, primitives);
            }
            shader->End();
        }
        // Takes off the matrix left by PlaceMesh. It stands outside the shader test, so a
        // technique that fails to begin still leaves the stack balanced.
        g_GL.MatrixMode(GL_MODELVIEW);
        g_GL.PopMatrix();
    }
}

// Renders the whole scene again into the reflection texture, seen through a camera mirrored at the
// top of the mesh's box. It does so by swapping the device's settings and secondaryQueue for local
// ones, then putting both back before returning.
void CWorldFrameRenderer::RenderReflection(CMesh* mesh)
{
    CRenderDevice* device = g_RenderDevice;
    CCamera* source = camera ? camera : device->GetCamera();
    CRenderTexture* texture = device->GetReflectionTexture();
    // Leaves before any state is changed, so nothing needs restoring on this path.
    if (!mesh || !source || !texture)
        return;
    ++reflectionsRendered;
    // 1.
    const FrameSettings saved = device->GetFrameSettings();
    device->SetRenderTexture(texture);
    // 2.
    CRenderQueue queue;
    // The reflection collects into queues of its own, which keeps the outer scene's collected
    // lists intact for whatever is still to be drawn from them.
    queue.cullByDistanceEnabled = 0;
    CRenderQueue outside;
    // The old pointer must be put back before this method ends, because secondaryQueue points at a
    // local from the next line on.
    CRenderQueue* mainOutside = secondaryQueue;
    secondaryQueue = &outside;
    FrameSettings s = saved;
    // The device's settings now refer to a queue on this stack frame, so they mustn't outlive the
    // call; restoring the saved copy below ends that.
    s.queue = &queue;
    s.cullDistanceScale = 1.0f;
    // With lighting off, the queue's meshes take their colour from ambientOverride, which is
    // filled below from the mesh's reflection base colour.
    s.lightingMode = LIGHTING_NONE;
    s.renderSet = 7;
    // The occlusion queries hang on the sub-meshes themselves and are shared with the main view.
    // Testing from the mirrored eye would mix the results of two viewpoints.
    s.occlusionQueries = s.occlusionCulling = false;
    // Stops recursion: with the final stage on, the nested scene could reach RenderReflection
    // again and draw into the very texture being filled.
    s.reflectionsEnabled = s.finalStage = false;
    s.distanceCulling = true;
    s.globalObjects = true;
    s.fogOfWarPass = false;
    s.mirrored = true;
    s.measureDistances = s.tickMaterials = false;
    // Copies as many bytes as the override holds, so the mesh's colour must have at least that
    // many floats.
    std::memcpy(s.ambientOverride, mesh->GetReflectionBaseColor(), sizeof(s.ambientOverride));
    device->SetFrameSettings(s);
    // 3.
    const float h = MeshBox(mesh).max.y;
    // A temporary camera with the source's lens. Aspect and field of view are set before
    // UpdateProjection so that the projection is computed from them.
    CCamera mirrored("mirrored");
    mirrored.aspect = source->aspect;
    mirrored.fov = source->fov;
    mirrored.UpdateProjection();
    device->SetupMirrorCamera(source, &mirrored, h);
    // Kept in a member because RenderFinalStage needs this same view to project the finished
    // texture onto the mesh.
    reflectionView = mirrored.GetViewMatrix();
    matrix4 viewColumns;
    reflectionView.GetTranspose(viewColumns);
    g_GL.MatrixMode(GL_MODELVIEW);
    g_GL.PushMatrix();
    // Loaded rather than multiplied: what follows is seen from the mirrored camera alone. The push
    // above keeps the outer view for the end.
    g_GL.LoadMatrixf(viewColumns.Data());
    // Keeps points where y + 0.5 - h >= 0. With the surface at h = 10 that is y >= 9.5, so
    // geometry below the mirror is cut away except for a half-unit margin that hides a gap along
    // the waterline.
    const double plane[4] = {0.0, 1.0, 0.0, 0.5 - double(h)};
    // OpenGL transforms the plane by the model-view current at this call, so it has to come after
    // the mirrored view is loaded for the equation to be read in world space.
    g_GL.ClipPlane(GL_CLIP_PLANE0, plane);
    g_GL.Enable(GL_CLIP_PLANE0);
    // 4.
    RenderScene(&mirrored);
    // 5.
    g_GL.Disable(GL_CLIP_PLANE0);
    // The scene may have left another matrix mode selected, and the pop must hit the model-view
    // stack that was pushed above.
    g_GL.MatrixMode(GL_MODELVIEW);
    g_GL.PopMatrix();
    // Both restores come before the local queues go out of scope, otherwise the settings and
    // secondaryQueue would point at destroyed objects.
    device->SetFrameSettings(saved);
    secondaryQueue = mainOutside;
    device->SetRenderTexture(nullptr);
}

// ---- Fog of war

void CWorldFrameRenderer::RenderFogOfWar(CSector* sector, CCamera* cam, const CFrustum& frustum)
{
    // Draws the current group of secondaryQueue in the flat fog-of-war colour, in two rounds.
    // Ordinary meshes go through the depth shader at once; alpha-tested ones are noted and drawn
    // afterwards through the fog-of-war material, which gets their texture. Skinned meshes are
    // left out.
    CRenderDevice* device = g_RenderDevice;
    (void)sector;
    (void)cam;
    (void)frustum;
    CShader* depth = device->GetDepthShader();
    // 1.
    const auto* renderable = dynamic_cast<const CWorldRenderable*>(world);
    // The colour comes from the renderable world if the cast succeeds, otherwise from the plain
    // world's field, and is opaque black without a world.
    const color4 colour = renderable ? renderable->GetFogOfWarColor()
                                     : (world ? world->fogOfWarColor : color4(0, 0, 0, 1));
    g_GL.Color4f(colour.r, colour.g, colour.b, colour.a);
    const int level = Var(RV_R_LODS) != 0 ? -1 : 0;
    const FrameSettings& s = device->GetFrameSettings();
    const bool cullByDistance = Var(RV_R_CULLBYDIST) != 0;
    // A member that is emptied for each call. It holds draw-order positions in secondaryQueue, not
    // mesh pointers, so it is valid just as long as that queue is unchanged.
    fogOfWarDeferred.clear();
    const CollectorGroup* group = secondaryQueue->GetGroup(secondaryQueue->currentGroupIndex);
    if (!group)
        return;
    const int frame = frameSerial;
    // Draws one sub-mesh through a shader's named technique inside the query rule; the
    // shader's own technique when the name is missing.
    auto drawThrough = [&](CShader* shader, const char* name, CSubMesh* sub, int lvl, bool perPass)
    {
        if (!shader)
            return;
        if (CShaderTechnique* t = shader->FindTechnique(name))
            shader->SetTechnique(t);
        // Tested before the query is opened, so a shader that won't begin leaves no query open.
        if (!shader->Begin())
            return;
        // One query spans all the passes of the sub-mesh, so its result speaks for the whole draw.
        if (s.occlusionQueries)
            device->BeginOcclusionQuery(sub->occlusionQuery);
        const int primitives = Primitives(sub, lvl);
        for (int p = 0; p < shader->GetNumPasses(); ++p)
        {
            shader->PreparePass(p);
            shader->BindPass(p);
            const StreamBinding binding = BindingOf(shader->currentTechnique, p);
            DrawSubMesh(sub, lvl, binding.entry);
            shader->UnbindPass(p);
            // With perPass the counter grows with the work done: 100 primitives in two passes add
            // 200. Without it they add 100, after End. The fog counter below gets 100 either way.
            if (perPass)
                device->AddCounter(FC_MESH_POLYS_REND, primitives);
        }
        if (s.occlusionQueries)
            device->EndOcclusionQuery(sub->occlusionQuery);
        shader->End();
        if (!perPass)
            device->AddCounter(FC_MESH_POLYS_REND, primitives);
        device->AddCounter(FC_FULL_FOG_POLYS, primitives);
    };
    // An occluded sub-mesh: counted, and drawn as depth unless within the skip frames.
    auto occluded = [&](CSubMesh* sub, int lvl)
    {
        // False tells the caller to draw the sub-mesh normally, which is also the answer when
        // queries are off for this scene.
        if (!s.occlusionQueries || !device->IsOccluded(sub->occlusionQuery))
            return false;
        device->AddCounter(FC_MESH_POLYS_OCC, Primitives(sub, lvl));
        // Drawing the hidden sub-mesh as depth runs its query again, which is how it can be found
        // visible later. Within the skip frames even that draw is saved.
        if (!device->IsWithinOccludedSkipFrames(sub->occlusionQuery))
            drawThrough(depth, "todepth", sub, lvl, false);
        // True in both cases: the sub-mesh has been dealt with, and the caller must not draw it a
        // second time.
        return true;
    };
    // 2.
    const int start = group->start[COLLECT_QUEUED_MESHES];
    for (int k = 0; k < group->count[COLLECT_QUEUED_MESHES]; ++k)
    {
        const int i = start + k;
        // Positions rise with k, so once one lies past the end the rest do too and the loop can
        // stop.
        if (i >= secondaryQueue->GetMeshOrderCount())
            break;
        CMesh* mesh = secondaryQueue->GetMesh(secondaryQueue->GetMeshOrder(i));
        if (!mesh)
            continue;
        // Stamped before the culling tests, so a mesh that is skipped below still counts as
        // handled by this pass in this frame.
        mesh->fogOfWarFrame = frame;
        CMeshObject* owner = OwnerOf(mesh);
        // The owner's cullInFogOfWar flag has an effect just while r_cullbydist is on. A mesh
        // without an owner isn't culled here at all.
        if (cullByDistance && owner && (owner->cullInFogOfWar || MeshCulledByDistance(mesh, true)))
            continue;
        if (mesh->skinned)
            continue;
        // The depth round binds no texture of the mesh, so its cut-out shape would be lost there.
        // It waits for the round that attaches the base texture.
        if (mesh->alphaTest)
        {
            fogOfWarDeferred.push_back(i);
            continue;
        }
        PlaceMesh(mesh, true);
        for (int n = 0; n < mesh->GetSubMeshCount(); ++n)
        {
            CSubMesh* sub = mesh->GetSubMesh(n);
            // occluded() may itself draw the sub-mesh, so it has to be called after PlaceMesh.
            if (!sub || occluded(sub, level))
                continue;
            device->AddCounter(FC_MESH_POLYS_VIS, Primitives(sub, level));
            drawThrough(depth, "default", sub, level, false);
        }
        g_GL.MatrixMode(GL_MODELVIEW);
        g_GL.PopMatrix();
    }
    // 3.
    CMaterial* fogMaterial = device->GetFogOfWarMaterial();
    CShader* fogShader = fogMaterial ? fogMaterial->GetShader() : nullptr;
    for (int i : fogOfWarDeferred)
    {
        // No null check is needed: positions enter the list after their mesh has been found
        // non-null.
        CMesh* mesh = secondaryQueue->GetMesh(secondaryQueue->GetMeshOrder(i));
        PlaceMesh(mesh, true);
        for (int n = 0; n < mesh->GetSubMeshCount(); ++n)
        {
            CSubMesh* sub = mesh->GetSubMesh(n);
            // This round works at level 0 whatever r_lods says, in the draws as well as in the
            // counters.
            if (!sub || occluded(sub, 0))
                continue;
            const CTextureLayer* layer = sub->material.GetTextureLayer(0);
            // One fog material serves the whole round, so the texture must be swapped in before
            // each draw. A sub-mesh without a first layer passes null, which keeps the previous
            // sub-mesh's texture from staying attached.
            if (fogMaterial)
                fogMaterial->AttachRenderTexture("Base Texture", layer ? layer->texture : nullptr);
            device->AddCounter(FC_MESH_POLYS_VIS, Primitives(sub, 0));
            drawThrough(fogShader, nullptr, sub, 0, true);
        }
        g_GL.MatrixMode(GL_MODELVIEW);
        g_GL.PopMatrix();
    }
    device->BindShader(nullptr);
}

void CWorldFrameRenderer::RenderFogOfWarAndFog(CSector* sector, CCamera* cam)
{
    // The flat meshes go first and the fog volume over them. The camera must not be null, as its
    // frustum and eye point are read without a test.
    CRenderDevice* device = g_RenderDevice;
    RenderFogOfWar(sector, cam, cam->GetFrustum());
    CSceneVolFog* fog = FogOfWarOf(world);
    if (!fog || !fog->renderable)
        return;
    // The fog volume is moved to the eye before it renders, so it stays around the camera wherever
    // that goes.
    fog->SetPosition(cam->GetEyePoint());
    fog->Render();
    device->BindShader(nullptr);
    device->AddCounter(FC_MESH_POLYS_REND, fog->drawnPolygons);
    FrameCounters& counters = device->GetCounters();
    // Adds the difference so that the counter ends up equal to this fog's polygons instead of
    // growing. If it stood at 300 and 500 were drawn, 200 is added and it reads 500.
    counters.Add(FC_FOG_OF_WAR_POLYS, fog->drawnPolygons - counters.Get(FC_FOG_OF_WAR_POLYS));
}

// ---- Particle systems and volumetric fogs of the queue

void CWorldFrameRenderer::RenderPSystems()
{
    // Draws the particle systems collected in the current settings' queue, in collection order,
    // and then resets the colour mask, blending and depth writes for the passes that follow.
    CRenderDevice* device = g_RenderDevice;
    const FrameSettings& s = device->GetFrameSettings();
    CRenderQueue* queue = s.queue;
    // Returns before the profiler section opens, so its Begin and End stay paired.
    if (!queue)
        return;
    if (g_Profiler)
        g_Profiler->Begin("RenderPSystems");
    for (int i = 0; i < queue->GetCount(COLLECT_PARTICLE_SYSTEMS); ++i)
    {
        auto* system = static_cast<CVisualFXObject*>(queue->GetEntry(COLLECT_PARTICLE_SYSTEMS, i));
        if (!system || device->IsCulledByDistance(system->cullByDistance, system->cullDistance,
                                                  system->eyeDistance))
            continue;
        // The system needs the current view's camera vectors before it renders, since the same
        // object may also be drawn for a mirrored view.
        SetCameraVectors(system);
        // Takes both a query on the system and a scene that uses queries. Kept in one flag so that
        // the begin and the end can't disagree.
        const bool query = system->occlusionQuery && s.occlusionQueries;
        if (query)
            device->BeginOcclusionQuery(system->occlusionQuery);
        system->Render();
        if (query)
            device->EndOcclusionQuery(system->occlusionQuery);
        device->AddCounter(FC_PARTICLES_REND, system->drawnPolygons);
    }
    // Individual systems may leave these changed, so they are set once after the loop rather than
    // after each system.
    device->SetColorMask(true, true, true, true);
    device->SetBlendEnable(false);
    device->SetDepthMask(true);
    if (g_Profiler)
        g_Profiler->End("RenderPSystems");
}

void CWorldFrameRenderer::RenderVolumetricFogs()
{
    CRenderDevice* device = g_RenderDevice;
    CRenderQueue* queue = device->GetFrameSettings().queue;
    if (!queue)
        return;
    for (int i = 0; i < queue->GetCount(COLLECT_VOLUMETRIC_FOGS); ++i)
    {
        // dynamic_cast needs a class type to start from, so the entry is first taken as a
        // CWorldObject. An entry that isn't a CVolumetricFog is skipped.
        auto* fog = dynamic_cast<CVolumetricFog*>(
            static_cast<CWorldObject*>(queue->GetEntry(COLLECT_VOLUMETRIC_FOGS, i)));
        if (!fog)
            continue;
        // Pick id 0 stands for nothing selected. Without the first test, a fog with id 0 would
        // look selected whenever the selection is empty.
        if (fog->GetPickID() != 0 && fog->GetPickID() == device->GetSelectedPickId())
        {
            // The selected fog is shown as its blue gizmo in place of its normal rendering, and
            // isn't added to the polygon counter.
            device->SetBlendEnable(false);
            device->SetDepthTestEnable(true);
            g_GL.Color4f(0.0f, 0.0f, 1.0f, 1.0f);
            fog->RenderSelected();
            continue;
        }
        fog->Render();
        device->AddCounter(FC_MESH_POLYS_REND, fog->drawnPolygons);
    }
}

// ---- The queue inside a box

void CWorldFrameRenderer::RenderQueueInBox(const CBBox& box)
{
    // Replays the current queue, keeping what meets the box: opaque meshes, their lights,
    // transparent meshes, fluids and particles, as far as the render set asks for them. The
    // volumetric fogs at the end are drawn without a box test.
    CRenderDevice* device = g_RenderDevice;
    const FrameSettings& s = device->GetFrameSettings();
    CRenderQueue* queue = s.queue;
    if (!queue)
        return;
    // Called once for opaque and once for transparent meshes. It runs through groups and meshes
    // from last to first.
    auto drawMeshes = [&](bool transparentOnes)
    {
        for (int g = queue->GetNumGroups() - 1; g >= 0; --g)
        {
            const CollectorGroup* group = queue->GetGroup(g);
            // White remains when lighting is on but the group has no sector to give an ambient
            // colour.
            float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            if (s.lightingMode == LIGHTING_NONE)
                std::memcpy(colour, s.ambientOverride, sizeof(colour));
            else if (group->sector)
            {
                const color4& a = group->sector->GetAmbientColor();
                colour[0] = a.r, colour[1] = a.g, colour[2] = a.b, colour[3] = a.a;
            }
            const int start = group->start[COLLECT_QUEUED_MESHES];
            for (int k = group->count[COLLECT_QUEUED_MESHES] - 1; k >= 0; --k)
            {
                const int i = start + k;
                // Skips rather than stops, because positions fall here. With start 8, count 4 and
                // 10 meshes in the order, 11 and 10 are passed over and 9 and 8 are still drawn.
                if (i >= queue->GetMeshOrderCount())
                    continue;
                CMesh* mesh = queue->GetMesh(queue->GetMeshOrder(i));
                if (!mesh || (mesh->transparent != 0) != transparentOnes ||
                    !Meets(MeshBox(mesh), box))
                    continue;
                // A selected transparent mesh is shown as a blue wireframe instead of its surface;
                // opaque ones are drawn normally by this method.
                if (transparentOnes && IsSelected(mesh))
                {
                    g_GL.Color4f(0.0f, 0.0f, 1.0f, 1.0f);
                    RenderMeshWireframe(mesh);
                    continue;
                }
                RenderMesh(mesh, colour, false, false);
            }
        }
    };
    // 1.
    if (Draws(s.renderSet, RENDERSET_OPAQUE))
    {
        // The ambient pass lays down colour and depth before the light passes are drawn over the
        // same meshes.
        drawMeshes(false);
        if (s.lightingMode == LIGHTING_LIGHTS || s.lightingMode == LIGHTING_SHADOWS)
        {
            // RenderLitPassInBox finds its lights through currentGroupIndex, so the index is moved
            // along with the loop and then put back for the caller.
            const int saved = queue->currentGroupIndex;
            for (int g = 0; g < queue->GetNumGroups(); ++g)
            {
                queue->currentGroupIndex = g;
                CSector* sector = queue->GetGroup(g)->sector;
                if (sector && camera)
                    RenderLitPassInBox(sector, camera->GetFrustum(), box,
                                       s.lightingMode == LIGHTING_SHADOWS);
            }
            queue->currentGroupIndex = saved;
        }
    }
    // 2.
    if (Draws(s.renderSet, RENDERSET_TRANSPARENT))
        drawMeshes(true);
    // 3.
    if (Draws(s.renderSet, RENDERSET_FLUIDS))
        for (int i = 0; i < queue->GetCount(COLLECT_FLUIDS); ++i)
        {
            auto* fluid = static_cast<CVisualFXObject*>(queue->GetEntry(COLLECT_FLUIDS, i));
            if (!fluid || !Meets(fluid->GetWorldBBox(), box))
                continue;
            fluid->Render();
            device->AddCounter(FC_MESH_POLYS_REND, fluid->drawnPolygons);
        }
    // 4.
    if (Draws(s.renderSet, RENDERSET_PARTICLES))
    {
        for (int i = 0; i < queue->GetCount(COLLECT_PARTICLE_SYSTEMS); ++i)
        {
            // Unlike RenderPSystems, this applies neither distance culling nor occlusion queries;
            // the box is the one test.
            auto* system =
                static_cast<CVisualFXObject*>(queue->GetEntry(COLLECT_PARTICLE_SYSTEMS, i));
            if (!system || !Meets(system->GetWorldBBox(), box))
                continue;
            SetCameraVectors(system);
            system->Render();
            device->AddCounter(FC_PARTICLES_REND, system->drawnPolygons);
        }
        device->SetBlendEnable(false);
        device->SetDepthMask(true);
    }
    // 5.
    if (Var(RV_R_VFOG) != 0 && Draws(s.renderSet, RENDERSET_VOLFOGS))
        RenderVolumetricFogs();
}

// Lights the current group of the queue: first its own lights, then those reaching it through
// portals. The caller must set currentGroupIndex to the sector's group beforehand.
void CWorldFrameRenderer::RenderLitPassInBox(CSector* sector, const CFrustum& frustum,
                                             const CBBox& box, bool shadows)
{
    CRenderDevice* device = g_RenderDevice;
    CRenderQueue* queue = device->GetFrameSettings().queue;
    const CollectorGroup* group = queue ? queue->GetGroup(queue->currentGroupIndex) : nullptr;
    if (!group)
        return;
    g_GL.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
    const bool anyShadows = device->AnyShadowsOn();
    const int start = group->start[COLLECT_LIGHTS];
    for (int i = start; i < start + group->count[COLLECT_LIGHTS]; ++i)
    {
        auto* light = static_cast<CLight*>(queue->GetEntry(COLLECT_LIGHTS, i));
        if (!light || !Meets(light->GetWorldBBox(), box))
            continue;
        if (anyShadows)
        {
            // glClear respects the stencil write mask, so the mask is opened fully first;
            // otherwise bits of the previous light's shadows could survive into this one.
            device->SetStencilMask(0xFFFFFFFFu);
            g_GL.Clear(GL_STENCIL_BUFFER_BIT);
        }
        // The shadows have to be in place before the light is drawn, since the lit pass is what
        // they hold back.
        if (shadows && light->castShadows)
            RenderLightShadows(light, sector, frustum, box, true);
        RenderLitByLight(light, sector, frustum, box, true);
    }
    const int pstart = group->start[COLLECT_PORTAL_LIGHTS];
    for (int i = pstart; i < pstart + group->count[COLLECT_PORTAL_LIGHTS]; ++i)
    {
        auto* record = static_cast<CPortalLight*>(queue->GetEntry(COLLECT_PORTAL_LIGHTS, i));
        CLight* light = record ? record->light : nullptr;
        // A portal light counts when its record has both a light and a portal and that portal lets
        // light through; the box test then uses the light's own bounds.
        if (!light || !record->portal || !record->portal->passesLight ||
            !Meets(light->GetWorldBBox(), box))
            continue;
        if (shadows)
            RenderPortalLightShadows(record, sector, frustum, box, true);
        RenderLitByLight(light, sector, frustum, box, true);
    }
}

// ---- Editor overlays

void CWorldFrameRenderer::RenderEditorGrid(CWorld* w)
{
    if (!w || !InEditor() || Var(RV_ED_SHOWGRID) == 0)
        return;
    DrawGrid(w->GetGlobalSectorExtents());
}

// Draws lines on the plane y = 0 around the origin, then a red outline of the exact extents.
void CWorldFrameRenderer::DrawGrid(const vector3& extents)
{
    PlainState();
    const float step = 196.85f;
    // Adding one step before cutting to an integer makes the grid reach past the extents. For x =
    // 1000, 500 / 196.85 + 1 is about 3.54, so n = 3 and the lines run out to 590.55. An extent of
    // 0 still gives n = 1.
    const int n = int(extents.x / 2.0f / step + 1.0f);
    const int m = int(extents.z / 2.0f / step + 1.0f);
    g_GL.Color3f(0.5f, 0.5f, 1.0f);
    g_GL.Begin(GL_LINES);
    for (int i = -n; i <= n; ++i)
    {
        // Lines of constant x run the full depth of the grid, so they meet the outermost lines of
        // the second loop exactly.
        g_GL.Vertex3f(float(i) * step, 0.0f, -float(m) * step);
        g_GL.Vertex3f(float(i) * step, 0.0f, float(m) * step);
    }
    for (int j = -m; j <= m; ++j)
    {
        g_GL.Vertex3f(-float(n) * step, 0.0f, float(j) * step);
        g_GL.Vertex3f(float(n) * step, 0.0f, float(j) * step);
    }
    g_GL.End();
    const float x = extents.x / 2.0f, z = extents.z / 2.0f;
    g_GL.Color3f(1.0f, 0.0f, 0.0f);
    g_GL.Begin(GL_LINE_LOOP);
    g_GL.Vertex3f(-x, 0.0f, -z);
    g_GL.Vertex3f(x, 0.0f, -z);
    g_GL.Vertex3f(x, 0.0f, z);
    g_GL.Vertex3f(-x, 0.0f, z);
    g_GL.End();
}

// Sends the six faces as quads and leaves colour and polygon mode to the caller. The overlays set
// line mode to get an outline, while picking uses filled faces.
void CWorldFrameRenderer::DrawObjectBox(CWorldObject* object)
{
    if (!object)
        return;
    const CBBox box = object->GetWorldBBox();
    const vector3& a = box.min;
    const vector3& b = box.max;
    // Corners 0 to 3 go round the face at minimum z, and 4 to 7 repeat the same order at maximum
    // z. The face table below depends on this numbering.
    const vector3 v[8] = {{a.x, a.y, a.z}, {b.x, a.y, a.z}, {b.x, b.y, a.z}, {a.x, b.y, a.z},
                          {a.x, a.y, b.z}, {b.x, a.y, b.z}, {b.x, b.y, b.z}, {a.x, b.y, b.z}};
    // The corners of each face run counter-clockwise seen from outside, so the winding is
    // consistent if culling is on.
    static const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                    {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
    g_GL.Begin(GL_QUADS);
    for (const auto& f : faces)
        for (int c : f)
            g_GL.Vertex3f(v[c].x, v[c].y, v[c].z);
    g_GL.End();
}

void CWorldFrameRenderer::RenderPathOverlays()
{
    // Draws the paths in view, red when selected and blue otherwise. Way points are drawn filled;
    // line mode is switched on for the box alone.
    CRenderDevice* device = g_RenderDevice;
    if (!world || !camera || Var(RV_ED_RENDERPATHS) == 0)
        return;
    PlainState();
    const CFrustum& frustum = camera->GetFrustum();
    for (int i = 0; i < world->GetPathCount(); ++i)
    {
        auto* path = static_cast<CPath*>(world->paths.Get(i));
        if (!path || !frustum.IsBoxVisible(path->GetWorldBBox()))
            continue;
        const bool selected =
            path->GetPickID() != 0 && path->GetPickID() == device->GetSelectedPickId();
        g_GL.Color3f(selected ? 1.0f : 0.0f, 0.0f, selected ? 0.0f : 1.0f);
        path->DrawWayPoints(false);
        device->SetPolygonMode(GL_LINE);
        DrawObjectBox(path);
        device->SetPolygonMode(GL_FILL);
    }
}

void CWorldFrameRenderer::RenderPSysOverlays()
{
    // Reads mainQueue, so the boxes belong to the systems collected for the main view whatever
    // queue the settings currently hold.
    CRenderDevice* device = g_RenderDevice;
    if (Var(RV_R_RENDERPSYS) == 0)
        return;
    PlainState();
    const int selected = device->GetSelectedPickId();
    for (int i = 0; i < mainQueue.GetCount(COLLECT_PARTICLE_SYSTEMS); ++i)
    {
        auto* system =
            static_cast<CVisualFXObject*>(mainQueue.GetEntry(COLLECT_PARTICLE_SYSTEMS, i));
        if (!system)
            continue;
        // The gizmos come before the box colour is set, so whatever colour they leave behind
        // doesn't reach the box.
        system->DrawEditorGizmos(false);
        if (selected != 0 && system->GetPickID() == selected)
            g_GL.Color3f(1.0f, 0.0f, 0.0f);
        else
            g_GL.Color3f(0.5f, 0.5f, 1.0f);
        device->SetPolygonMode(GL_LINE);
        DrawObjectBox(system);
        device->SetPolygonMode(GL_FILL);
    }
}

void CWorldFrameRenderer::RenderFXSysOverlays()
{
    CRenderDevice* device = g_RenderDevice;
    auto* w = dynamic_cast<CWorldRenderable*>(world);
    if (!w || !camera || Var(RV_R_RENDERFXSYS) == 0)
        return;
    PlainState();
    const bool editor = InEditor();
    const int selected = device->GetSelectedPickId();
    const CFrustum& frustum = camera->GetFrustum();
    // These come from the world's own list and not from a collected queue, hence the frustum test
    // in the loop.
    for (CNode* node = w->fxSystems.GetHead(); node; node = node->GetNext())
    {
        auto* system = static_cast<CWorldObject*>(node);
        if ((editor && system->hiddenInEditor) || !frustum.IsBoxVisible(system->GetWorldBBox()))
            continue;
        if (selected != 0 && system->GetPickID() == selected)
            g_GL.Color3f(1.0f, 0.0f, 0.0f);
        else
            g_GL.Color3f(0.0f, 0.6f, 0.1f);
        device->SetPolygonMode(GL_LINE);
        DrawObjectBox(system);
        device->SetPolygonMode(GL_FILL);
    }
}

void CWorldFrameRenderer::RenderCollectionOverlays(CSector* sector, const CFrustum& frustum)
{
    // Editor aids for one sector. Lights are read from the current group of the settings' queue,
    // while path blockers and entities are collected afresh below.
    CRenderDevice* device = g_RenderDevice;
    if (!InEditor() || !sector)
        return;
    const FrameSettings& s = device->GetFrameSettings();
    const int selected = device->GetSelectedPickId();
    GLUquadric* quadric = device->GetQuadric();
    // Id 0 means no selection, so an object without an id doesn't match an empty selection.
    auto isSelected = [&](CWorldObject* o) { return selected != 0 && o->GetPickID() == selected; };
    // Lights whose origin is in view (and the selected one), as small spheres.
    if (Var(RV_R_RENDERLIGHTS) != 0 && quadric && s.queue)
    {
        PlainState();
        // 0 is GL_NONE, so both sides of the spheres are drawn; the usual GL_CW is set again after
        // the loop.
        device->SetCullMode(0);
        const CollectorGroup* group = s.queue->GetGroup(s.queue->currentGroupIndex);
        const int start = group ? group->start[COLLECT_LIGHTS] : 0;
        const int count = group ? group->count[COLLECT_LIGHTS] : 0;
        for (int i = start; i < start + count; ++i)
        {
            auto* light = static_cast<CLight*>(s.queue->GetEntry(COLLECT_LIGHTS, i));
            if (!light)
                continue;
            const vector3 p = light->GetWorldPosition();
            const bool chosen = isSelected(light);
            // The selected light passes even with its origin out of view, because its range sphere
            // may still reach into the picture.
            if (!chosen && !frustum.IsPointInside(p))
                continue;
            g_GL.Color3f(light->diffuse.r, light->diffuse.g, light->diffuse.b);
            g_GL.MatrixMode(GL_MODELVIEW);
            g_GL.PushMatrix();
            g_GL.Translatef(p.x, p.y, p.z);
            if (chosen)
            {
                // The small sphere marks the origin and the second shows how far the light
                // reaches, both as lines so that the scene stays visible through them.
                device->SetPolygonMode(GL_LINE);
                gluSphere(quadric, 3.0, 8, 8);
                gluSphere(quadric, light->range, 9, 9);
                device->SetPolygonMode(GL_FILL);
            }
            else
                gluSphere(quadric, 3.0, 8, 8);
            g_GL.PopMatrix();
        }
        device->SetCullMode(GL_CW);
    }
    // The sector's path blockers and entities, collected for the overlay alone.
    auto drawKind = [&](int mask, int collectList, auto draw)
    {
        // A local collector keeps these objects out of the frame's queue. BeginGroup has to come
        // first so that the entries have a group to go into.
        CWorldObjectCollector collector;
        collector.BeginGroup(sector);
        // Under fog-of-war culling the overlay is limited to the same box as the scene, so it
        // doesn't show objects the scene leaves out.
        if (s.fogOfWarCulling)
            sector->CollectInFrustumAndBox(&frustum, s.fogOfWarBox, &collector, mask, 3);
        else
            sector->CollectInFrustum(&frustum, &collector, mask, 3);
        for (int i = 0; i < collector.GetCount(collectList); ++i)
            if (auto* object = static_cast<CWorldObject*>(collector.GetEntry(collectList, i)))
            {
                const bool chosen = isSelected(object);
                device->SetPolygonMode(chosen ? GL_LINE : GL_FILL);
                draw(object);
            }
        // The last object may have been the selected one, drawn in lines, so fill mode is restored
        // for whatever comes next.
        device->SetPolygonMode(GL_FILL);
    };
    if (Var(RV_ED_RENDERPATHBLOCKERS) != 0)
    {
        PlainState();
        device->SetCullMode(0);
        g_GL.Color3f(0.6f, 0.2f, 0.4f);
        drawKind(0x800, COLLECT_PATH_BLOCKERS,
                 [](CWorldObject* o) { static_cast<CPathBlocker*>(o)->DrawTriangles(); });
        device->SetCullMode(GL_CW);
    }
    if (Var(RV_ED_RENDERENTITIES) != 0)
    {
        PlainState();
        g_GL.Color3f(1.0f, 1.0f, 0.0f);
        // Sets the states the gizmos rely on explicitly, as earlier passes may have left them
        // otherwise. The polygon offset is the one taken back afterwards.
        device->SetShadeModel(GL_SMOOTH);
        device->SetDepthTestEnable(true);
        device->SetDepthFunc(GL_LESS);
        device->SetPolygonOffsetEnable(true);
        device->SetStencilTestEnable(false);
        device->SetAlphaTestEnable(false);
        device->SetCullMode(GL_CW);
        drawKind(0x40, COLLECT_ENTITIES,
                 [&](CWorldObject* o)
                 { static_cast<CEntity*>(o)->DrawGizmo(isSelected(o), false); });
        device->SetPolygonOffsetEnable(false);
    }
}

// ---- Picking

void CWorldFrameRenderer::RenderMeshForPicking(CMesh* mesh)
{
    // Returns before PlaceMesh, so the pop at the end matches a push on every path that reaches
    // it.
    if (!mesh || mesh->skinned)
        return;
    PlaceMesh(mesh, false);
    g_RenderDevice->DisableAllTextureUnits();
    CIndexBuffer* ib = mesh->activeIndexBuffer;
    CVertexBuffer* vb = mesh->activeVertexBuffer;
    // A mesh without a vertex buffer, bubble or index buffer draws nothing but still goes through
    // the pop below.
    if (CVertexBubble* bubble = vb ? vb->GetBubble() : nullptr)
        if (ib)
        {
            // Hits depend on shape alone, so the position stream is the one bound.
            StreamBinding b;
            b.entry[SB_POSITION] = VS_POSITION;
            bubble->pool->Draw(bubble, ib, &b, 0, -1);
        }
    g_GL.MatrixMode(GL_MODELVIEW);
    g_GL.PopMatrix();
}

// Draws the main view's objects for OpenGL name selection. A name set by LoadName holds for the
// primitives that follow until the next one, so it must be set right before its object is drawn.
void CWorldFrameRenderer::RenderWorldForPicking(CWorld* w)
{
    CRenderDevice* device = g_RenderDevice;
    if (!device || !w)
        return;
    CCamera* cam = w->activeCamera ? w->activeCamera : w->defaultCamera;
    if (cam)
    {
        // The pick matrix of BeginPicking stays in front of the camera's projection.
        float pick[16];
        // Must be read before SetCameraMatrices, which puts the camera's own projection in its
        // place.
        g_GL.GetFloatv(GL_PROJECTION_MATRIX, pick);
        device->SetCameraMatrices(cam);
        float projection[16];
        g_GL.GetFloatv(GL_PROJECTION_MATRIX, projection);
        g_GL.MatrixMode(GL_PROJECTION);
        // Gives pick * projection: vertices are projected first and then narrowed to the picked
        // region. The reverse order would not select the area under the cursor.
        g_GL.LoadMatrixf(pick);
        g_GL.MultMatrixf(projection);
        g_GL.MatrixMode(GL_MODELVIEW);
    }
    if (cameraSector)
    {
        PlainState();
        // Names are wanted and not pixels, so colour writes stay off until the end of the method.
        device->SetColorMask(false, false, false, false);
        device->SetCullMode(GL_NONE);
        // On a pending OpenGL error the whole pick is given up, after restoring culling and the
        // colour mask.
        if (g_GL.GetError() != GL_NO_ERROR)
        {
            device->SetCullMode(GL_CW);
            device->SetColorMask(true, true, true, true);
            return;
        }
        // Goes through the meshes in stored order, since draw order has no bearing on which names
        // are hit.
        for (int m = 0; m < mainQueue.GetMeshCount(); ++m)
        {
            CMesh* mesh = mainQueue.GetMesh(m);
            if (!mesh)
                continue;
            // In this mode the sub-mesh ids are loaded, so a hit tells which part of the mesh was
            // struck; otherwise the mesh's id covers it as a whole.
            if (device->IsSubMeshPicking())
            {
                PlaceMesh(mesh, false);
                for (int i = 0; i < mesh->GetSubMeshCount(); ++i)
                {
                    CSubMesh* sub = mesh->GetSubMesh(i);
                    // A sub-mesh with id 0 couldn't be told apart from no selection, so it isn't
                    // offered.
                    if (!sub || sub->GetEditorId() == 0 || mesh->skinned)
                        continue;
                    g_GL.LoadName(GLuint(sub->GetEditorId()));
                    DrawPositionsOnly(sub, 0, false);
                }
                g_GL.MatrixMode(GL_MODELVIEW);
                g_GL.PopMatrix();
                continue;
            }
            g_GL.LoadName(GLuint(mesh->GetEditorId()));
            RenderMeshForPicking(mesh);
        }
        device->SetCullMode(GL_CW);
    }
    // Lights in view as spheres, under their pick ids.
    GLUquadric* quadric = device->GetQuadric();
    if (Var(RV_R_RENDERLIGHTS) != 0 && quadric && cam)
        for (int i = 0; i < mainQueue.GetCount(COLLECT_LIGHTS); ++i)
        {
            auto* light = static_cast<CLight*>(mainQueue.GetEntry(COLLECT_LIGHTS, i));
            if (!light || !cam->GetFrustum().IsPointInside(light->GetWorldPosition()))
                continue;
            const vector3 p = light->GetWorldPosition();
            g_GL.LoadName(GLuint(light->GetPickID()));
            g_GL.MatrixMode(GL_MODELVIEW);
            g_GL.PushMatrix();
            g_GL.Translatef(p.x, p.y, p.z);
            // Has the same radius of 3 as the overlay's marker, so the area that can be picked
            // matches what is shown.
            gluSphere(quadric, 3.0, 8, 8);
            g_GL.PopMatrix();
        }
    // The collected volumetric fogs and fluids by their gizmos.
    for (int i = 0; i < mainQueue.GetCount(COLLECT_VOLUMETRIC_FOGS); ++i)
        if (auto* fog = dynamic_cast<CVolumetricFog*>(
                static_cast<CWorldObject*>(mainQueue.GetEntry(COLLECT_VOLUMETRIC_FOGS, i))))
        {
            g_GL.LoadName(GLuint(fog->GetPickID()));
            fog->RenderSelected();
        }
    for (int i = 0; i < mainQueue.GetCount(COLLECT_FLUIDS); ++i)
        if (auto* fluid = dynamic_cast<CFluidEffect*>(
                static_cast<CWorldObject*>(mainQueue.GetEntry(COLLECT_FLUIDS, i))))
        {
            g_GL.LoadName(GLuint(fluid->GetPickID()));
            fluid->RenderSelected();
        }
    // The gizmos just drawn may have left line mode on; the boxes and shapes below need filled
    // faces to be hit inside their outline.
    device->SetPolygonMode(GL_FILL);
    // Entities, paths and path blockers while their overlays are shown.
    const bool editor = InEditor();
    // Outside the editor the hidden flag is ignored and being enabled is enough.
    auto pickable = [&](CWorldObject* o)
    { return o->IsEnabled() && !(editor && o->hiddenInEditor); };
    const int selected = device->GetSelectedPickId();
    if (Var(RV_ED_RENDERENTITIES) != 0)
        for (CNode* node = w->entities.GetHead(); node; node = node->GetNext())
        {
            auto* entity = static_cast<CEntity*>(node);
            if (!pickable(entity))
                continue;
            g_GL.LoadName(GLuint(entity->GetPickID()));
            // The second argument is true here and false in the overlay, telling the gizmo that it
            // is drawn for picking.
            entity->DrawGizmo(selected != 0 && entity->GetPickID() == selected, true);
        }
    if (Var(RV_ED_RENDERPATHS) != 0 && cam)
        for (int i = 0; i < w->GetPathCount(); ++i)
        {
            auto* path = static_cast<CPath*>(w->paths.Get(i));
            if (!path || (editor && path->hiddenInEditor) ||
                !cam->GetFrustum().IsBoxVisible(path->GetWorldBBox()))
                continue;
            g_GL.LoadName(GLuint(path->GetPickID()));
            // The filled box makes a path pickable anywhere within its bounds, although the
            // overlay shows just the outline.
            DrawObjectBox(path);
        }
    if (Var(RV_ED_RENDERPATHBLOCKERS) != 0)
        for (CNode* node = w->pathBlockers.GetHead(); node; node = node->GetNext())
        {
            auto* blocker = static_cast<CPathBlocker*>(node);
            if (!pickable(blocker))
                continue;
            g_GL.LoadName(GLuint(blocker->GetPickID()));
            blocker->DrawTriangles();
        }
    // Billboards by their quads, under their pick ids.
    for (int i = 0; i < mainQueue.GetCount(COLLECT_BILLBOARDS); ++i)
        if (auto* board = static_cast<CBillboard*>(mainQueue.GetEntry(COLLECT_BILLBOARDS, i)))
        {
            g_GL.LoadName(GLuint(board->GetPickID()));
            // The quad faces the camera by these vectors, so they are refreshed before it is
            // drawn.
            SetCameraVectors(board);
            board->DrawQuad();
        }
    // Ends the masking begun for the meshes, so that normal drawing writes colour again.
    device->SetColorMask(true, true, true, true);
}

// Leaves the drawing to the function registered for the particle family. If none is registered it
// returns before any state is touched.
void CWorldFrameRenderer::RenderPSysGizmosForPicking(CParticleSystem* system)
{
    CRenderDevice* device = g_RenderDevice;
    const RenderableFamily& family = CWorldRenderable::GetFamily(FAMILY_PSYS);
    if (!device || !system || !family.drawPickGizmos)
        return;
    if (CCamera* cam = device->GetCamera())
        device->SetCameraMatrices(cam);
    PlainState();
    device->SetColorMask(false, false, false, false);
    family.drawPickGizmos(system);
    device->SetColorMask(true, true, true, true);
}

// Lets the way points of one path be picked instead of the path as a whole: true asks
// DrawWayPoints for its picking form, where the overlay passes false.
void CWorldFrameRenderer::RenderObjectGizmosForPicking(CPath* path)
{
    CRenderDevice* device = g_RenderDevice;
    if (!device || !path)
        return;
    if (CCamera* cam = device->GetCamera())
        device->SetCameraMatrices(cam);
    PlainState();
    device->SetColorMask(false, false, false, false);
    path->DrawWayPoints(true);
    device->SetColorMask(true, true, true, true);
}
