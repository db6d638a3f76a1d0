// Lights: assignment of the group's lights to the model meshes they reach, the lit pass
// that adds one light at a time on its linked and assigned meshes, the light's engine
// constants, the per-vertex GL lighting of model meshes under light maps, and the
// editor's views of the scene as one light lights it.
#include "world/FrameRenderer.h"
#include "world/FrameRendererShared.h"

#include "common/Camera.h"
#include "common/Profiler.h"
#include "gfx/GLDispatch.h"
#include "gfx/GLExtensions.h"
#include "gfx/SkinnedShadowVolume.h"
#include "gfx/IndexBuffer.h"
#include "gfx/Mesh.h"
#include "gfx/RenderDevice.h"
#include "gfx/RenderTarget.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"
#include "gfx/VertexBuffer.h"
#include "shared/frustum.h"
#include "world/ConnectorObject.h"
#include "world/Light.h"
#include "world/MeshObject.h"
#include "world/Model.h"
#include "world/PortalLight.h"
#include "world/Sector.h"
#include "world/SectorRenderable.h"
#include "world/WorldNodeTree.h"
#include "world/WorldServices.h"

#include <algorithm>
#include <vector>

using namespace frame_renderer;

namespace
{
// Null when the material has no layer 0. The two mesh drawers treat that differently:
// RenderMeshLit skips such a sub-mesh, while RenderMeshPerVertexLit falls back to line drawing.
// The caller must have ruled out a null sub-mesh.
CTexture* BaseTexture(const CSubMesh* sub)
{
    const CTextureLayer* layer = sub->material.GetTextureLayer(0);
    return layer ? layer->texture : nullptr;
}

// Feeds the polygon counters. A skinned sub-mesh has its faces spread over several hardware
// meshes, so they are summed: ids 3 and 5 with 200 and 150 faces give 350. Other sub-meshes take
// the count of the index buffer of the given level, or 0 without one.
int Primitives(CSubMesh* sub, int level)
{
    if (auto* skinned =
            sub->parent && sub->parent->skinned ? dynamic_cast<CHWSkinnedSubMesh*>(sub) : nullptr)
    {
        // The faces of its hardware meshes.
        CMeshOwner* owner = sub->parent->owner;
        CSkinningSource* source = owner ? owner->GetSkinningSource() : nullptr;
        int faces = 0;
        for (int k = 0; source && k < skinned->hardwareMeshes.GetCount(); ++k)
        {
            const int id = skinned->hardwareMeshes[k];
            // Ids outside the source's range, and meshes that cannot be selected, count as
            // nothing. GetFaceCount refers to the selected mesh, so the selection must succeed
            // first; the loop leaves the last selected mesh current on the source.
            if (id >= 0 && id < source->GetHardwareMeshCount() && source->SelectHardwareMesh(id))
                faces += source->GetFaceCount();
        }
        return faces;
    }
    CIndexBuffer* ib = sub->GetLODIndexBuffer(level);
    return ib ? ib->GetPrimitiveCount() : 0;
}

// Guards the static_cast to CModel in AssignLight: an owner of another type must not reach that
// cast.
bool IsModelKind(int type)
{
    return type == WorldObj_SkeletalModel || type == WorldObj_KeyframeModel ||
           type == WorldObj_StaticModel;
}

CBBox MeshBox(const CMesh* mesh)
{
    CBBox box;
    mesh->GetWorldBBox(box);
    return box;
}

bool Disjoint(const CBBox& a, const CBBox& b)
{
    return a.Classify(b) == BBOX_DISJOINT;
}

// Lights of the settings' queue in its current group.
template <typename F> void ForEachGroupLight(CRenderQueue* queue, F f)
{
    // A null queue and a missing group both end here, so callers may pass the frame settings'
    // queue unchecked.
    const CollectorGroup* group = queue ? queue->GetGroup(queue->currentGroupIndex) : nullptr;
    if (!group)
        return;
    const int start = group->start[COLLECT_LIGHTS];
    // The group owns one contiguous run of the queue's light entries. With start 4 and count 3,
    // entries 4, 5 and 6 are visited; null entries are passed over.
    for (int i = start; i < start + group->count[COLLECT_LIGHTS]; ++i)
        if (auto* light = static_cast<CLight*>(queue->GetEntry(COLLECT_LIGHTS, i)))
            f(light);
}

// Visits the current group's meshes in the queue's sorted order. The group's range indexes the
// order table, not the mesh table, so each position goes through GetMeshOrder first.
// SetupLightsForDynamicLighting instead walks the mesh table directly, across groups.
template <typename F> void ForEachGroupMesh(CRenderQueue* queue, F f)
{
    const CollectorGroup* group = queue ? queue->GetGroup(queue->currentGroupIndex) : nullptr;
    if (!group)
        return;
    const int start = group->start[COLLECT_QUEUED_MESHES];
    // The second bound stops the walk at the end of the order table when the group's range reaches
    // beyond it.
    for (int i = start;
         i < start + group->count[COLLECT_QUEUED_MESHES] && i < queue->GetMeshOrderCount(); ++i)
        if (CMesh* mesh = queue->GetMesh(queue->GetMeshOrder(i)))
            f(mesh);
}
} // namespace

void CWorldFrameRenderer::CollectLights(CSector* sector, const CFrustum& frustum)
{
    // Only the sectors of the drawn worlds list lights.
    auto* drawn = dynamic_cast<CSectorRenderable*>(sector);
    // The queue filled here is the one that RenderLitPass later reads through the same frame
    // settings, so lights have to be collected before that pass runs.
    const FrameSettings& s = g_RenderDevice->GetFrameSettings();
    if (!drawn || !s.queue)
        return;
    // With fog of war culling a light must also touch the fog box, not just the frustum. Both
    // branches gather plain lights and portal lights, which RenderLitPass handles in separate
    // loops.
    if (s.fogOfWarCulling)
    {
        drawn->CollectLightsInFrustumAndBox(&frustum, s.fogOfWarBox, s.queue, true);
        drawn->CollectPortalLightsInFrustumAndBox(&frustum, s.fogOfWarBox, s.queue, true);
    }
    else
    {
        drawn->CollectLightsInFrustum(&frustum, s.queue, true);
        drawn->CollectPortalLightsInFrustum(&frustum, s.queue, true);
    }
}

// ---- The lit pass

void CWorldFrameRenderer::ResetLitStates()
{
    // Undoes what RenderMeshLit leaves behind: additive blending, depth writes off, GL_LEQUAL and
    // possibly a stencil test. Without this, later opaque drawing would blend and write no depth,
    // and a depth clear would have no effect, since GL applies the depth mask to clears too.
    CRenderDevice* device = g_RenderDevice;
    device->SetBlendEnable(false);
    device->SetDepthTestEnable(true);
    device->SetDepthMask(true);
    device->SetDepthFunc(GL_LESS);
    device->SetStencilTestEnable(false);
    device->SetActiveTextureUnit(0);
    device->BindShader(nullptr);
}

// Picks one of two lighting schemes. Without light maps, each light is added on top of the picture
// in its own additive round. With light maps, each model mesh is drawn once with several GL lights
// at the same time.
void CWorldFrameRenderer::RenderLitPass(CSector* sector, const CFrustum& frustum, bool shadows)
{
    CRenderDevice* device = g_RenderDevice;
    const FrameSettings& s = device->GetFrameSettings();
    CRenderQueue* queue = s.queue;
    if (!queue || !sector)
        return;
    // 1.
    g_GL.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
    if (Var(RV_R_LIGHTMAPPING) == 0)
    {
        // a.
        SetupLightsForDynamicLighting(frustum, s.fogOfWarBox, s.fogOfWarCulling, shadows);
        // b.
        const bool anyShadows = device->AnyShadowsOn();
        ForEachGroupLight(
            queue,
            [&](CLight* light)
            {
                if (anyShadows)
                {
                    // GL applies the stencil mask to clears as well, so all bits are opened first.
                    // The clear happens per light because the shadow marks of one light must not
                    // darken what the next one adds.
                    device->SetStencilMask(0xFFFFFFFFu);
                    g_GL.Clear(GL_STENCIL_BUFFER_BIT);
                }
                // Shadows go first: the fixed-function path of RenderMeshLit draws just where the
                // stencil still holds 0, so the marks must be in place before the light is added.
                if (shadows && light->castShadows)
                    RenderLightShadows(light, sector, frustum, s.fogOfWarBox, s.fogOfWarCulling);
                RenderLitByLight(light, sector, frustum, s.fogOfWarBox, s.fogOfWarCulling);
                // Drops what is still linked for this light, so that no per-frame link outlives
                // its round.
                light->ClearFrameLists();
            });
        // c.
        const CollectorGroup* group = queue->GetGroup(queue->currentGroupIndex);
        if (group)
        {
            const int start = group->start[COLLECT_PORTAL_LIGHTS];
            for (int i = start; i < start + group->count[COLLECT_PORTAL_LIGHTS]; ++i)
            {
                auto* record =
                    static_cast<CPortalLight*>(queue->GetEntry(COLLECT_PORTAL_LIGHTS, i));
                CLight* light = record ? record->light : nullptr;
                CPortal* portal = record ? record->portal : nullptr;
                // A portal light needs its light, its portal and a portal that lets light through.
                // The assignment step walks COLLECT_LIGHTS entries and links nothing on behalf of
                // these records.
                if (!light || !portal || !portal->passesLight)
                    continue;
                if (shadows)
                    RenderPortalLightShadows(record, sector, frustum, s.fogOfWarBox,
                                             s.fogOfWarCulling);
                RenderLitByLight(light, sector, frustum, s.fogOfWarBox, s.fogOfWarCulling);
                light->ClearFrameLists();
            }
        }
        return;
    }
    // 2.
    const color4& a = sector->GetAmbientColor();
    // The sector's ambient colour enters as GL's global ambient term. The material's ambient and
    // diffuse are white, so the products keep the light colours unchanged: ambient 0.2 times 1.0
    // stays 0.2.
    const float ambient[4] = {a.r, a.g, a.b, 1.0f};
    static const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    g_GL.Enable(GL_LIGHTING);
    g_GL.LightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    g_GL.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
    g_GL.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    ForEachGroupMesh(queue,
                     [&](CMesh* mesh)
                     {
                         // World meshes and transparent meshes are left out here.
                         if (!mesh->worldMesh && !mesh->transparent)
                             RenderMeshPerVertexLit(mesh);
                     });
    // RenderMeshPerVertexLit leaves its GL lights enabled; they have no effect once lighting as a
    // whole is off.
    g_GL.Disable(GL_LIGHTING);
}

// Offers one light to one mesh, which keeps its strongest lights up to a limit. Lit slots and
// shadow slots are separate contests with the same weight, so a mesh that finds no lit slot for
// this light can still cast a shadow from it.
void CWorldFrameRenderer::AssignLight(CLight* light, CMesh* mesh, const CBBox& lightBox,
                                      bool lightBoxPresent, bool shadows)
{
    CRenderDevice* device = g_RenderDevice;
    CMeshObject* owner = OwnerOf(mesh);
    const vector3 lightPosition = light->GetWorldPosition();
    const vector3 meshPosition = mesh->GetWorldPosition();
    // The weight falls from 1 at the light to 0 at its range.
    const float r = light->range;
    const float d2 = (meshPosition - lightPosition).len_squared();
    // Range 10 and distance 5 give 1 - 25/100 = 0.75. Distance is measured between positions, not
    // boxes, so a large mesh touched at its edge can get a negative weight: distance 15 gives
    // -1.25. Such a light still takes a free slot but loses to stronger ones. A range of 0 or less
    // weighs 0.
    const float weight = r > 0.0f ? 1.0f - d2 / (r * r) : 0.0f;
    const float eyeDistance = owner ? owner->eyeDistance : 0.0f;
    // eyeDistance is a squared distance, hence the comparison with a squared constant and, further
    // down, with the square of the cull setting.
    const bool lodFar = Var(RV_R_LIGHTSLOD) != 0 && eyeDistance > LIGHTS_LOD_DISTANCE_SQ;

    // Lit slots.
    if (mesh->lightList.frame != assignmentSerial)
    {
        mesh->lightList.count = 0;
        mesh->lightList.frame = assignmentSerial;
    }
    int allowed = device->GetMaxLightsPerModel();
    bool shadowsFromThis = shadows;
    const CBBox box = MeshBox(mesh);
    if (lightBoxPresent)
    {
        const int relation = box.Classify(lightBox);
        // Under fog of war, a mesh whose box is not classed as inside or equal to the near box
        // takes at most one light and no shadow from this one.
        if (relation != BBOX_INSIDE && relation != BBOX_EQUAL)
        {
            // The minimum, not a plain 1, keeps a device limit of 0 at 0. The same holds for the
            // tests against 1 at the distance limits.
            allowed = std::min(allowed, 1);
            shadowsFromThis = false;
        }
    }
    if (lodFar && allowed > 1)
        allowed = 1;
    if (mesh->lightList.count < allowed)
    {
        // The record is linked to the light before the mesh accepts it, so a refusal must hand it
        // back; otherwise the light would go on to draw a mesh that has no slot for it.
        if (MeshLightRecord* record = light->LinkLitMesh(mesh))
            if (!mesh->AddLight(light, weight, record))
                light->FreeLightRecord(record);
    }
    else if (allowed > 0)
    {
        const int weakest = mesh->FindWeakestLight();
        // The new light must be strictly stronger. With two slots holding 0.9 and 0.3, a weight of
        // 0.5 pushes out the 0.3, while another 0.3 changes nothing and the earlier light stays.
        if (weakest >= 0 && mesh->lightList.entries[weakest].influence < weight)
            if (MeshLightRecord* record = light->LinkLitMesh(mesh))
                mesh->ReplaceLight(weakest, light, weight, record);
    }

    // Shadow slots.
    if (!shadowsFromThis || !owner)
        return;
    // The type test comes first because the cast is valid for model kinds alone. Player characters
    // and everything else then have separate shadow settings.
    const bool player = IsModelKind(owner->type) && static_cast<CModel*>(owner)->playerResource;
    if (Var(player ? RV_R_CHARACTERSHADOWS : RV_R_NONCHARACTERSHADOWS) == 0)
        return;
    // Shadow slots serve stencil volumes, so a mesh in another shadow mode or without a built
    // volume gets none.
    if (mesh->shadowMode != SHADOW_VOLUME || !mesh->shadowVolume)
        return;
    if (IsModelKind(owner->type) &&
        (!owner->castShadows || !static_cast<CModel*>(owner)->shadowsEnabled))
        return;
    const int cull = Var(RV_R_SHADOWSCULLBYDIST);
    // A setting of 50 drops shadows where the squared eye distance exceeds 2500. Zero or a
    // negative setting turns this limit off.
    if (cull > 0 && eyeDistance > float(cull) * float(cull))
        return;
    // The shadow list carries its own stamp, because the early returns above can leave it
    // untouched while the lit list is already reset.
    if (mesh->shadowLightList.frame != assignmentSerial)
    {
        mesh->shadowLightList.count = 0;
        mesh->shadowLightList.frame = assignmentSerial;
    }
    int allowedShadows = device->GetMaxModelShadows();
    if (lodFar && allowedShadows > 1)
        allowedShadows = 1;
    if (mesh->shadowLightList.count < allowedShadows)
    {
        if (MeshLightRecord* record = light->LinkShadowMesh(mesh))
            if (!mesh->AddShadowLight(light, weight, record))
                light->FreeShadowRecord(record);
    }
    else if (allowedShadows > 0)
    {
        const int weakest = mesh->FindWeakestShadowLight();
        if (weakest >= 0 && mesh->shadowLightList.entries[weakest].influence < weight)
            if (MeshLightRecord* record = light->LinkShadowMesh(mesh))
                mesh->ReplaceShadowLight(weakest, light, weight, record);
    }
}

// Gives each light of the current group to the model meshes its box touches. The cost is lights
// times meshes, so the cheap flag and box tests come before AssignLight.
void CWorldFrameRenderer::SetupLightsForDynamicLighting(const CFrustum&, const CBBox& box,
                                                        bool useBox, bool shadows)
{
    CProfileSection section("SetupLightsForDynamicLighting");
    CRenderDevice* device = g_RenderDevice;
    CRenderQueue* queue = device->GetFrameSettings().queue;
    if (!queue)
        return;
    // A new assignment: slots of earlier ones start empty again.
    ++assignmentSerial;
    // Zero is skipped when the counter wraps, so a list stamped 0 is not mistaken for one of the
    // current assignment.
    if (assignmentSerial == 0)
        ++assignmentSerial;
    // 1.
    CBBox lightBox;
    float lowRange = 0.0f, highRange = 0.0f;
    const bool lightBoxPresent = Var(RV_FOGOFWAR) != 0 && FindFogOfWar(lowRange, highRange);
    if (lightBoxPresent)
    {
        // The low fog range is used as a half side: a range of 20 gives a cube 40 wide centred on
        // the eye.
        const vector3 half(lowRange, lowRange, lowRange);
        lightBox = CBBox(eye - half, eye + half);
    }
    // 2.
    const bool editor = InEditor();
    ForEachGroupLight(queue,
                      [&](CLight* light)
                      {
                          const CBBox reach = light->GetWorldBBox();
                          for (int m = 0; m < queue->GetMeshCount(); ++m)
                          {
                              CMesh* mesh = queue->GetMesh(m);
                              CMeshObject* owner = OwnerOf(mesh);
                              // World meshes take no slots here; a light reaches them through its
                              // linked lists, in RenderLitByLight. Transparent, disabled, hidden,
                              // selected and distance-culled meshes are dropped as well.
                              if (!mesh || mesh->worldMesh || mesh->transparent ||
                                  (owner && !owner->enabled) ||
                                  (editor && owner && owner->hiddenInEditor) || IsSelected(mesh) ||
                                  MeshCulledByDistance(mesh, false))
                                  continue;
                              const CBBox meshBox = MeshBox(mesh);
                              if (Disjoint(reach, meshBox) || (useBox && Disjoint(box, meshBox)))
                                  continue;
                              AssignLight(light, mesh, lightBox, lightBoxPresent, shadows);
                          }
                      });
}

// Adds one light to the picture from two sources: the light's linked lists, which stay as they
// are, and the records assigned for this frame, which are used up. A second call for the same
// light finds no assigned meshes until the next assignment.
void CWorldFrameRenderer::RenderLitByLight(CLight* light, CSector* sector, const CFrustum& frustum,
                                           const CBBox& box, bool useBox)
{
    CRenderDevice* device = g_RenderDevice;
    const bool editor = InEditor();
    // 1.
    {
        CProfileSection section("_Render_Lit_Static");
        // A light with dynamic linkage does not use its linked lists and relies on the assigned
        // records.
        if (light->linkage != LIGHT_LINK_DYNAMIC)
            for (int l = 0; l < light->GetLitListCount(); ++l)
            {
                LightLitList* list = light->GetLitList(l);
                // A light can hold one list per sector it reaches; just those of the sector being
                // drawn count here.
                if (!list || list->sector != sector)
                    continue;
                for (int i = 0; i < list->meshes.GetCount(); ++i)
                {
                    CMesh* mesh = list->meshes[i];
                    CMeshObject* owner = OwnerOf(mesh);
                    if (!mesh || mesh->transparent || (owner && !owner->enabled) ||
                        (editor && owner && owner->hiddenInEditor) || IsSelected(mesh))
                        continue;
                    const CBBox meshBox = MeshBox(mesh);
                    // The linked lists do not depend on the view, so visibility and the fog box
                    // are tested at drawing time.
                    if (!frustum.IsBoxVisible(meshBox) || (useBox && Disjoint(box, meshBox)))
                        continue;
                    if (mesh->worldMesh && owner && owner->type == WorldObj_StaticMesh &&
                        !static_cast<CStaticMesh*>(owner)->render)
                        continue;
                    RenderMeshLit(mesh, light);
                }
            }
    }
    // 2.
    {
        CProfileSection section("_Render_Lit_Dynamic");
        const MeshLightRecord* head = light->LitMeshes();
        // The records form a ring closed by a head that carries no mesh, so the walk ends on
        // coming back to the head.
        for (MeshLightRecord* r = head->next; r && r != head;)
        {
            // Read before the record is freed, since its link cannot be relied on afterwards.
            MeshLightRecord* next = r->next;
            if (r->mesh)
                RenderMeshLit(r->mesh, light);
            light->FreeLightRecord(r);
            r = next;
        }
    }
    // 3.
    ResetLitStates();
    (void)device;
}

void CWorldFrameRenderer::SetLightConstants(CLight* light, const matrix4& inverseModelView)
{
    CRenderDevice* device = g_RenderDevice;
    // Has to run before the range values are copied below, or the shader constants could carry
    // outdated ones.
    light->UpdateMaxRange();
    LightConstantValues v;
    v.position = light->GetWorldPosition();
    v.diffuse = vector3(light->diffuse.r, light->diffuse.g, light->diffuse.b);
    v.specular = vector3(light->specular.r, light->specular.g, light->specular.b);
    v.range = light->range;
    v.invRange = light->invRange;
    v.invRangeSq = light->invRangeSq;
    v.rangeSqOver16 = light->invAttenuation;
    v.invMaxRange = light->invMaxRange;
    v.shadowMapSize = device->GetShadowMapSize(light->precacheShadowMap != 0);
    // The matrix belongs to the mesh placed at the moment, so RenderMeshLit calls this again for
    // each mesh even when the light stays the same.
    device->SetLightConstants(v, inverseModelView);
}

// Adds one light to one mesh, with the shader's lit technique where there is a shader and with
// fixed-function additive blending otherwise. It expects the surface to be in the depth buffer
// already, and leaves render states changed for ResetLitStates to restore.
void CWorldFrameRenderer::RenderMeshLit(CMesh* mesh, CLight* light)
{
    CRenderDevice* device = g_RenderDevice;
    if (!mesh || !light)
        return;
    // 1.
    g_GL.Color4f(light->diffuse.r, light->diffuse.g, light->diffuse.b, 1.0f);
    // The secondary colour is an extension entry point and is null where the driver lacks it.
    if (g_GL.SecondaryColor3fEXT)
        g_GL.SecondaryColor3fEXT(light->specular.r, light->specular.g, light->specular.b);
    // 2.
    if (MeshCulledByDistance(mesh, true))
        return;
    const int level = Var(RV_R_LODS) != 0 ? -1 : 0;
    // 3.
    PlaceMesh(mesh, true);
    const bool worldShadows = Var(RV_R_WORLDSHADOWS) != 0;
    if (mesh->skinned && worldShadows && g_HasVertexProgram)
    {
        matrix4 world, transposed;
        mesh->GetWorldMatrix(world);
        world.GetTranspose(transposed);
        // The ARB program matrix 0 hands the transposed world matrix to vertex programs. The mode
        // must go back to GL_MODELVIEW, or later matrix calls would change the program matrix
        // instead.
        g_GL.MatrixMode(GL_MATRIX0_ARB);
        g_GL.LoadMatrixf(transposed.Data());
        g_GL.MatrixMode(GL_MODELVIEW);
    }
    // Comes after PlaceMesh, so that the inverse model-view matrix includes the mesh's own
    // transform.
    SetLightConstants(light, device->GetInverseModelViewMatrix());
    const bool lightShadows = light->castShadows && worldShadows;
    const bool anyShadows = device->AnyShadowsOn();
    const CMeshObject* owner = OwnerOf(mesh);
    const float eyeDistance = owner ? owner->eyeDistance : 0.0f;
    // 4.
    for (int i = 0; i < mesh->GetSubMeshCount(); ++i)
    {
        CSubMesh* sub = mesh->GetSubMesh(i);
        auto* skinnedSub = mesh->skinned ? dynamic_cast<CHWSkinnedSubMesh*>(sub) : nullptr;
        // In a skinned mesh a sub-mesh that is not hardware-skinned cannot be drawn and is
        // skipped.
        if (!sub || (mesh->skinned && !skinnedSub) || sub->material.finalRenderOnly || sub->unlit ||
            IsSelected(sub))
            continue;
        const int primitives = Primitives(sub, level);
        // This pass issues no occlusion queries; it uses earlier results and records the polygons
        // it saved.
        if (device->IsOccluded(sub->occlusionQuery))
        {
            device->AddCounter(FC_MESH_POLYS_OCC, primitives);
            continue;
        }
        CShader* shader = sub->material.GetShader();
        if (shader)
        {
            CShaderTechnique* technique = nullptr;
            const OcclusionQuery* q = sub->occlusionQuery;
            const int loddist = Var(RV_R_SHADERLODDIST);
            // Needs a query whose result has been read. With settings 100 and 20, fewer than 120
            // visible samples count as barely visible. Clamping at 0 keeps a negative sum from
            // becoming a huge unsigned threshold.
            const bool barelyVisible =
                device->IsOcclusionCullingOn() && q && q->resultRead &&
                q->lastResult < uint32_t(std::max(0, Var(RV_R_SHADERLODOCCLTHRESHOLD) +
                                                         Var(RV_R_OCCLUSIONTHRESHOLD)));
            // The simpler technique wins over the shadow map choices below. A setting of 30 means
            // a squared eye distance above 900.
            if (Var(RV_R_SHADERLOD) != 0 &&
                (eyeDistance > float(loddist) * float(loddist) || barelyVisible))
                technique = shader->FindTechnique(lightShadows ? "lit_shadowmap_lod" : "lit_lod");
            else if (lightShadows && Var(RV_R_SHADOWMAP4X) != 0 && device->IsFragmentProgramClass())
                technique = shader->litShadowMaps4xTechnique;
            else if (lightShadows)
                technique = shader->litShadowMapsTechnique;
            else
                technique = shader->litTechnique;
            // A shader without the technique asked for adds nothing for this light.
            if (!technique)
                continue;
            shader->SetTechnique(technique);
            if (!shader->Begin())
                continue;
            if (lightShadows)
                sub->material.AttachRenderTexture("Shadow Map", device->GetShadowMapTexture());
            const int passes = shader->GetNumPasses();
            if (skinnedSub)
            {
                // The skinned call draws by itself, so the pass loop below is skipped. Its face
                // count is multiplied by the passes: 500 faces in 2 passes add 1000, matching what
                // the loop adds for other meshes.
                const int faces = RenderHWSkinnedModel(skinnedSub, shader);
                device->AddCounter(FC_LIT_POLYS, faces * passes);
                device->AddCounter(FC_MESH_POLYS_REND, faces * passes);
            }
            for (int p = 0; !skinnedSub && p < passes; ++p)
            {
                shader->PreparePass(p);
                shader->BindPass(p);
                // Built anew for each pass, because each pass names its own vertex stream sources.
                StreamBinding binding;
                if (const CRenderPass* pass = technique->GetPass(p))
                    for (int e = 0; e < STREAM_BINDING_SIZE; ++e)
                        binding.entry[e] = pass->vertexAttribSource[e];
                DrawSubMesh(sub, level, binding.entry);
                shader->UnbindPass(p);
                device->AddCounter(FC_LIT_POLYS, primitives);
                device->AddCounter(FC_MESH_POLYS_REND, primitives);
            }
            shader->End();
            continue;
        }
        CTexture* base = BaseTexture(sub);
        if (!base)
            continue;
        device->SetActiveTextureUnit(0);
        device->BindTexture(base);
        device->SetTextureEnvMode(TEXENV_MODULATE);
        device->DisableHigherTextureUnits();
        device->SetColorMask(true, true, true, true);
        // The surface is already in the depth buffer, so nothing new is written, and the test must
        // accept equal depth; GL_LESS would reject the very surface being lit.
        device->SetDepthMask(false);
        device->SetDepthTestEnable(true);
        device->SetDepthFunc(GL_LEQUAL);
        device->SetBlendEnable(true);
        // Source and destination are summed unscaled: 0.3 on screen plus 0.4 from this light gives
        // 0.7.
        device->SetBlendFunc(GL_ONE, GL_ONE, GL_FUNC_ADD);
        device->SetCullMode(GL_CW);
        device->SetPolygonMode(GL_FILL);
        device->SetAlphaTestEnable(false);
        if (anyShadows)
        {
            device->SetStencilTwoSideEnable(false);
            // Draws where no shadow volume has left a mark. GL_KEEP leaves the stencil as it is,
            // so the light's remaining meshes see the same shadows.
            device->SetStencilFunc(GL_EQUAL, 0, 0xFFFFFFFFu);
            device->SetStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
            device->SetStencilTestEnable(true);
        }
        else
            device->SetStencilTestEnable(false);
        device->BindShader(nullptr);
        g_GL.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
        if (skinnedSub)
            RenderHWSkinnedModel(skinnedSub, nullptr);
        else
            DrawPositionsOnly(sub, level, true);
        device->AddCounter(FC_LIT_POLYS, primitives);
        device->AddCounter(FC_MESH_POLYS_REND, primitives);
    }
    UnplaceMesh(mesh);
}

// Draws a mesh with the sector's ambient and up to MAX_GL_LIGHTS lights at once. Unlike
// RenderMeshLit it writes depth, does not blend in its fixed-function path, and issues occlusion
// queries. GL_LIGHTING must already be on.
void CWorldFrameRenderer::RenderMeshPerVertexLit(CMesh* mesh)
{
    CRenderDevice* device = g_RenderDevice;
    const FrameSettings& s = device->GetFrameSettings();
    // 1.
    if (!mesh || MeshCulledByDistance(mesh, true))
        return;
    const int level = Var(RV_R_LODS) != 0 ? -1 : 0;
    // 2. Set under the view alone, so GL keeps the lights in eye space.
    const CBBox meshBox = MeshBox(mesh);
    int n = 0;
    ForEachGroupLight(
        s.queue,
        [&](CLight* light)
        {
            // Slots go to the first lights in queue order whose boxes touch the mesh, not to the
            // strongest; any beyond the limit are ignored.
            if (n >= MAX_GL_LIGHTS || Disjoint(light->GetWorldBBox(), meshBox))
                return;
            const GLenum id = GLenum(GL_LIGHT0 + n);
            const float diffuse[4] = {light->diffuse.r, light->diffuse.g, light->diffuse.b, 1.0f};
            const vector3 p = light->GetWorldPosition();
            // A fourth component of 1 makes it a positional light; 0 would make it directional.
            const float position[4] = {p.x, p.y, p.z, 1.0f};
            g_GL.Lightfv(id, GL_DIFFUSE, diffuse);
            g_GL.Lightfv(id, GL_POSITION, position);
            // With GL's default constant and quadratic factors the light fades as 1 / (1 + d *
            // invRange): for 0.1 and a distance of 10, that is one half.
            g_GL.Lightf(id, GL_LINEAR_ATTENUATION, light->invRange);
            g_GL.Enable(id);
            ++n;
        });
    // The previous mesh may have used more lights. After a mesh with 5 and one with 2, slots 2 to
    // 4 are still enabled and would light this one.
    for (int i = n; i < MAX_GL_LIGHTS; ++i)
        g_GL.Disable(GLenum(GL_LIGHT0 + i));
    // 3.
    PlaceMesh(mesh, true);
    for (int i = 0; i < mesh->GetSubMeshCount(); ++i)
    {
        CSubMesh* sub = mesh->GetSubMesh(i);
        auto* skinnedSub = mesh->skinned ? dynamic_cast<CHWSkinnedSubMesh*>(sub) : nullptr;
        if (!sub || (mesh->skinned && !skinnedSub))
            continue;
        const int primitives = Primitives(sub, level);
        if (device->IsOccluded(sub->occlusionQuery))
        {
            // Hidden sub-meshes are tested again from time to time: the proxy is drawn into the
            // query with colour and depth writes off, so a later result can show the sub-mesh as
            // visible again. Within the skip frames even this draw is saved.
            if (!device->IsWithinOccludedSkipFrames(sub->occlusionQuery))
            {
                // The proxy counts as drawn, not as ambient.
                if (s.occlusionQueries)
                    device->BeginOcclusionQuery(sub->occlusionQuery);
                device->SetColorMask(false, false, false, false);
                device->SetDepthMask(false);
                device->BindShader(nullptr);
                device->DisableAllTextureUnits();
                if (skinnedSub)
                {
                    int faces = 0;
                    if (CShader* shader = sub->material.GetShader())
                        DrawSkinnedWith(skinnedSub, shader, "todepthonly", faces);
                }
                else
                    DrawPositionsOnly(sub, level, false);
                // The masks must be reopened at once, or the next sub-mesh would draw nothing.
                device->SetColorMask(true, true, true, true);
                device->SetDepthMask(true);
                if (s.occlusionQueries)
                    device->EndOcclusionQuery(sub->occlusionQuery);
                device->AddCounter(FC_MESH_POLYS_VIS, primitives);
                device->AddCounter(FC_MESH_POLYS_REND, primitives);
            }
            continue;
        }
        if (IsSelected(sub))
        {
            int faces = 0;
            if (!skinnedSub)
                DrawSubMeshWireframe(sub);
            else if (CShader* shader = sub->material.GetShader())
                DrawSkinnedWith(skinnedSub, shader, "wireframe", faces);
            continue;
        }
        CShader* shader = sub->material.GetShader();
        CTexture* base = BaseTexture(sub);
        if (shader)
        {
            CShaderTechnique* technique = shader->FindTechnique("pervertexlit");
            // Without the technique the sub-mesh takes no per-vertex light.
            if (!technique)
                continue;
            shader->SetTechnique(technique);
            if (!shader->Begin())
                continue;
            // Begun after the last early exit of this branch, so that each started query reaches
            // the shared EndOcclusionQuery below.
            if (s.occlusionQueries)
                device->BeginOcclusionQuery(sub->occlusionQuery);
            const int passes = shader->GetNumPasses();
            if (skinnedSub)
                device->AddCounter(FC_MESH_POLYS_REND,
                                   RenderHWSkinnedModel(skinnedSub, shader) * passes);
            for (int p = 0; !skinnedSub && p < passes; ++p)
            {
                shader->PreparePass(p);
                shader->BindPass(p);
                StreamBinding binding;
                if (const CRenderPass* pass = technique->GetPass(p))
                    for (int e = 0; e < STREAM_BINDING_SIZE; ++e)
                        binding.entry[e] = pass->vertexAttribSource[e];
                DrawSubMesh(sub, level, binding.entry);
                shader->UnbindPass(p);
                device->AddCounter(FC_MESH_POLYS_REND, primitives);
            }
            shader->End();
        }
        else
        {
            device->SetActiveTextureUnit(0);
            device->BindTexture(base);
            device->SetTextureEnvMode(TEXENV_MODULATE);
            device->DisableHigherTextureUnits();
            device->SetColorMask(true, true, true, true);
            device->SetDepthMask(true);
            device->SetDepthTestEnable(true);
            device->SetDepthFunc(GL_LEQUAL);
            device->SetCullMode(GL_CW);
            device->SetBlendEnable(false);
            device->SetStencilTestEnable(false);
            device->BindShader(nullptr);
            // A sub-mesh with neither shader nor texture is drawn as lines, which makes it stand
            // out; the fill mode is restored after the draw.
            device->SetPolygonMode(base ? GL_FILL : GL_LINE);
            if (!base)
                g_GL.Color4f(0.0f, 0.8f, 0.0f, 1.0f);
            else
                g_GL.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
            if (s.occlusionQueries)
                device->BeginOcclusionQuery(sub->occlusionQuery);
            // GL lighting needs the normals.
            StreamBinding binding;
            binding.entry[SB_POSITION] = VS_POSITION;
            binding.entry[SB_NORMAL] = VS_NORMAL;
            // Texture coordinates are bound only when there is a texture to sample.
            if (base)
                binding.entry[SB_TEXTURE_UNIT0] = VS_TEXCOORD0;
            if (skinnedSub)
                RenderHWSkinnedModel(skinnedSub, nullptr);
            else
                DrawSubMesh(sub, level, binding.entry);
            device->SetPolygonMode(GL_FILL);
            device->AddCounter(FC_MESH_POLYS_REND, primitives);
        }
        if (s.occlusionQueries)
            device->EndOcclusionQuery(sub->occlusionQuery);
        // Occluded and selected sub-meshes have left the loop by now, so just those drawn normally
        // are queued for the final stage.
        if (s.finalStage && shader && shader->finalRenderTechnique)
            device->AddToFinalStage(sub);
        device->AddCounter(FC_MESH_POLYS_VIS, primitives);
    }
    UnplaceMesh(mesh);
}

// ---- The editor's light views

void CWorldFrameRenderer::RenderLightView(CLight* light, CCamera* cam)
{
    CRenderDevice* device = g_RenderDevice;
    if (!device || !light || !cam)
        return;
    // The camera is kept because RenderLightSectorView takes its frustum from it, and the eye
    // position also goes to the queue.
    camera = cam;
    eye = cam->GetEyePoint();
    device->SetCamera(cam);
    device->SetCameraMatrices(cam);
    device->GetFrameSettings().queue = &mainQueue;
    mainQueue.Reset();
    mainQueue.eyePosition = eye;
    // Cleared so that a portal remembered from an earlier view does not block the first step of
    // this walk.
    lastPortal = nullptr;
    if (light->homeSector)
        RenderLightSectorView(light, light->homeSector);
    // If no sector was walked, the queue has no group yet; one is opened so that the light has a
    // group to be collected into.
    if (mainQueue.GetNumGroups() == 0)
        mainQueue.BeginGroup(light->homeSector);
    mainQueue.Collect(light, false);
    // The light's marker belongs to the editor's overlays, which are not built.
}

// Walks a single chain of sectors from the given one. In each it draws the visible meshes with
// ambient, then adds the light. It does not branch: where two portals are in reach, the first
// usable one is followed.
void CWorldFrameRenderer::RenderLightSectorView(CLight* light, CSector* sector)
{
    CRenderDevice* device = g_RenderDevice;
    // Sectors entered on this walk: a ring of portals must not lead round for ever.
    std::vector<CSector*> visited;
    CSector* current = sector;
    while (current && std::find(visited.begin(), visited.end(), current) == visited.end())
    {
        visited.push_back(current);
        const CBBox reach = light->GetWorldBBox();
        // One group per sector keeps ForEachGroupMesh below to the meshes of the current sector.
        mainQueue.BeginGroup(current);
        const int flags =
            InEditor() ? QUERY_ENABLED_ONLY | QUERY_SKIP_HIDDEN_IN_EDITOR : QUERY_ENABLED_ONLY;
        current->CollectInBox(reach, &mainQueue, 0x1, flags);
        const CFrustum& frustum = camera->GetFrustum();
        const color4& a = current->GetAmbientColor();
        const float colour[4] = {a.r, a.g, a.b, a.a};
        std::vector<CMesh*> visible;
        ForEachGroupMesh(&mainQueue,
                         [&](CMesh* mesh)
                         {
                             if (!frustum.IsBoxVisible(MeshBox(mesh)))
                                 return;
                             if (IsSelected(mesh))
                             {
                                 g_GL.Color4f(0.0f, 0.0f, 1.0f, 1.0f);
                                 RenderMeshWireframe(mesh);
                                 return;
                             }
                             g_GL.Color4fv(colour);
                             // The ambient draw comes first so that the light has a surface to be
                             // added to. Selected meshes are drawn as wireframe and stay out of
                             // the lit list.
                             RenderMeshAmbient(mesh, colour, false);
                             visible.push_back(mesh);
                         });
        if (Var(RV_R_LIGHTING) != 0)
        {
            if (device->AnyShadowsOn())
            {
                device->SetStencilMask(0xFFFFFFFFu);
                g_GL.Clear(GL_STENCIL_BUFFER_BIT);
            }
            for (CMesh* mesh : visible)
            {
                CMeshObject* owner = OwnerOf(mesh);
                // Meshes whose owner is on the light's exclusion list keep their ambient look; a
                // mesh without an owner cannot be excluded.
                if (!owner || !light->IsExcluded(owner->GetID()))
                    RenderMeshLit(mesh, light);
            }
            ResetLitStates();
        }
        // A local light does not pass through portals, so its view ends with the first sector.
        if (light->localLight)
            break;
        // On through the first portal in the light's reach that was not just passed.
        CWorldObjectCollector portals;
        portals.BeginGroup(current);
        current->CollectPortalsInBox(reach, &portals);
        CSector* next = nullptr;
        for (int i = 0; i < portals.GetCount(COLLECT_PORTALS) && !next; ++i)
        {
            auto* portal = static_cast<CPortal*>(portals.GetEntry(COLLECT_PORTALS, i));
            // Keeps the walk from turning straight back. In a row A, B, C it leaves A by the first
            // portal, skips that portal in B, and takes the second one to C.
            if (!portal || portal == lastPortal)
                continue;
            // A portal joins two sectors; the far one is whichever is not the current sector.
            CSector* far =
                portal->GetSectorA() == current ? portal->GetSectorB() : portal->GetSectorA();
            if (!far)
                continue;
            lastPortal = portal;
            next = far;
        }
        // Null when no portal led on, which ends the loop; a sector already visited ends it too.
        current = next;
    }
}

// Shows the light's linked lists in place of a portal walk: whatever is linked is drawn, from each
// sector with a list, if the camera sees it.
void CWorldFrameRenderer::RenderLightLinkedView(CLight* light, CCamera* cam)
{
    CRenderDevice* device = g_RenderDevice;
    if (!device || !light || !cam)
        return;
    camera = cam;
    eye = cam->GetEyePoint();
    device->SetCamera(cam);
    device->SetCameraMatrices(cam);
    device->GetFrameSettings().queue = &mainQueue;
    mainQueue.Reset();
    mainQueue.eyePosition = eye;
    DrawLinkedLists(light);
    if (mainQueue.GetNumGroups() == 0)
        mainQueue.BeginGroup(light->homeSector);
    mainQueue.Collect(light, false);
    device->MarkOcclusionQueriesIssued();
}

// Works in two rounds: first the visible linked meshes of all lists with their base look, then the
// light on top of them.
void CWorldFrameRenderer::DrawLinkedLists(CLight* light)
{
    CRenderDevice* device = g_RenderDevice;
    const CFrustum& frustum = camera->GetFrustum();
    const bool lightmapping = Var(RV_R_LIGHTMAPPING) != 0;
    const bool tick = Var(RV_PAUSED) == 0;
    std::vector<CMesh*> visible;
    for (int l = 0; l < light->GetLitListCount(); ++l)
    {
        LightLitList* list = light->GetLitList(l);
        if (!list)
            continue;
        mainQueue.BeginGroup(list->sector);
        // Stays white under light maps or for a list without a sector; otherwise the sector's
        // ambient colour replaces it.
        float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        if (!lightmapping && list->sector)
        {
            const color4& a = list->sector->GetAmbientColor();
            colour[0] = a.r, colour[1] = a.g, colour[2] = a.b, colour[3] = a.a;
        }
        for (int i = 0; i < list->meshes.GetCount(); ++i)
        {
            CMesh* mesh = list->meshes[i];
            if (!mesh || !frustum.IsBoxVisible(MeshBox(mesh)))
                continue;
            CMeshObject* owner = OwnerOf(mesh);
            // Owners that are static meshes are also entered in the queue, under the group of
            // their list's sector.
            if (owner && owner->type == WorldObj_StaticMesh)
                mainQueue.Collect(owner, true);
            g_GL.Color4fv(colour);
            RenderMesh(mesh, colour, false, tick);
            // A selected mesh is still drawn by RenderMesh above but takes no light afterwards.
            if (!IsSelected(mesh))
                visible.push_back(mesh);
        }
    }
    if (Var(RV_R_LIGHTING) != 0)
    {
        if (device->AnyShadowsOn())
        {
            device->SetStencilMask(0xFFFFFFFFu);
            // No shadow volumes are drawn in this view, so the cleared stencil lets the light
            // through everywhere and old marks cannot cut holes in it.
            g_GL.Clear(GL_STENCIL_BUFFER_BIT);
        }
        for (CMesh* mesh : visible)
            RenderMeshLit(mesh, light);
        ResetLitStates();
    }
}
