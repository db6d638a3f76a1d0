// The ambient pass and the mesh drawing every mesh pass shares: placing a mesh, its
// sub-meshes through their shaders or the fixed function, the depth-only proxies of
// occluded sub-meshes, the editor's wire frames and the vertex vector lines.
#include "world/FrameRenderer.h"
#include "world/FrameRendererShared.h"

#include "gfx/GLDispatch.h"
#include "gfx/GLExtensions.h"
#include "gfx/IndexBuffer.h"
#include "gfx/Mesh.h"
#include "gfx/RenderDevice.h"
#include "gfx/Shader.h"
#include "gfx/SkinnedShadowVolume.h"
#include "gfx/Texture.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexPool.h"
#include "world/Billboard.h"
#include "world/MeshObject.h"
#include "world/Sector.h"
#include "world/SkeletalModel.h"
#include "misc/SkeletalModelResource.h"

#include <cstring>

using namespace frame_renderer;

namespace
{
// RenderMesh hands this component of the EC_TIME constant to CMaterial::Tick, so materials advance
// with the engine's clock constant.
float FrameTime()
{
    return g_RenderDevice->GetEngineConstant(EC_TIME).y;
}

// Null covers both a material without layer 0 and a layer without a texture; RenderMesh treats the
// two alike.
CTexture* BaseTexture(const CSubMesh* sub)
{
    const CTextureLayer* layer = sub->material.GetTextureLayer(0);
    return layer ? layer->texture : nullptr;
}

// The pass's vertex attribute sources are its stream binding, entry for entry.
StreamBinding BindingOfPass(const CShader* shader, int pass)
{
    StreamBinding b;
    // The technique is read from the shader's current one, so SetTechnique has to come first.
    // Without a shader, a technique or that pass, the binding keeps what its constructor gave it.
    const CShaderTechnique* t = shader ? shader->currentTechnique : nullptr;
    const CRenderPass* p = t ? t->GetPass(pass) : nullptr;
    if (p)
        for (int i = 0; i < STREAM_BINDING_SIZE; ++i)
            b.entry[i] = p->vertexAttribSource[i];
    return b;
}

// Serves the draws that bind no shader pass of their own: they read positions, and the first
// texture coordinate only when a texture may be applied.
StreamBinding PositionsBinding(bool textured)
{
    StreamBinding b;
    b.entry[SB_POSITION] = VS_POSITION;
    if (textured)
        b.entry[SB_TEXTURE_UNIT0] = VS_TEXCOORD0;
    return b;
}

// A sub-mesh without an index buffer at this level counts as 0, so the counters can be fed without
// a check.
int Primitives(CSubMesh* sub, int level)
{
    CIndexBuffer* ib = sub->GetLODIndexBuffer(level);
    return ib ? ib->GetPrimitiveCount() : 0;
}

// Whether a skeletal model's resource asks for clockwise front faces.
bool ClockwiseFront(const CMesh* mesh)
{
    // PlaceMesh and UnplaceMesh both ask this, so the answer must stay the same between them;
    // otherwise the front-face setting would carry over to the next mesh. Owners of other kinds,
    // and models without a resource, count as counter-clockwise.
    auto* model = dynamic_cast<CSkeletalModel*>(CWorldFrameRenderer::OwnerOf(mesh));
    const CSkeletalModelResource* resource = model ? model->GetSkeletalResource() : nullptr;
    return resource && !resource->frontFaceCCW;
}
} // namespace

bool CWorldFrameRenderer::IsSelected(const CMesh* mesh) const
{
    // Id 0 stands for no selection. Without that test, every mesh whose editor id is 0 would match
    // while nothing is picked.
    const int id = g_RenderDevice->GetSelectedPickId();
    return id != 0 && mesh->GetEditorId() == id;
}

bool CWorldFrameRenderer::IsSelected(const CSubMesh* sub) const
{
    // The same rule as for a mesh, applied to the sub-mesh's own editor id, so one part can be
    // highlighted while the rest of its mesh is drawn normally.
    const int id = g_RenderDevice->GetSelectedPickId();
    return id != 0 && sub->GetEditorId() == id;
}

// The distance settings belong to the owning object, so a mesh without an owner is not culled
// here.
bool CWorldFrameRenderer::MeshCulledByDistance(const CMesh* mesh, bool scaled) const
{
    const CMeshObject* owner = OwnerOf(mesh);
    return owner && g_RenderDevice->IsCulledByDistance(owner->cullByDistance, owner->cullDistance,
                                                       owner->eyeDistance, scaled);
}

// Pushes the modelview matrix and multiplies the mesh's world matrix into it. Each call needs one
// matching pop, which UnplaceMesh does together with undoing the front-face change.
void CWorldFrameRenderer::PlaceMesh(CMesh* mesh, bool eyeConstant)
{
    // The owner's world matrix holds its rotation already (the object's local matrix
    // ends with it), so the mesh is placed by that matrix alone.
    matrix4 world, transposed;
    mesh->GetWorldMatrix(world);
    // OpenGL reads matrices column by column, hence the transposed copy.
    world.GetTranspose(transposed);
    g_GL.MatrixMode(GL_MODELVIEW);
    g_GL.PushMatrix();
    g_GL.MultMatrixf(transposed.Data());
    // This has to follow the multiplication: the inverse of the combined matrix is what takes the
    // eye into the mesh's own space, where shaders compare it with untransformed vertices.
    if (eyeConstant)
        g_RenderDevice->SetEyePositionFromMatrix(g_RenderDevice->GetInverseModelViewMatrix());
    if (ClockwiseFront(mesh))
        g_GL.FrontFace(GL_CW);
}

// Undoes PlaceMesh for the same mesh. The matrix mode is set again because drawing in between may
// have selected another stack, and the pop would then hit the wrong one.
void CWorldFrameRenderer::UnplaceMesh(CMesh* mesh)
{
    if (ClockwiseFront(mesh))
        g_GL.FrontFace(GL_CCW);
    g_GL.MatrixMode(GL_MODELVIEW);
    g_GL.PopMatrix();
}

// Draws the hardware meshes listed by one skinned sub-mesh out of the parent mesh's shared buffers
// and returns their face count. Each hardware mesh is counted once, however many passes the shader
// has, so callers multiply by the passes where they want drawn polygons. A missing source, vertex
// bubble or index buffer gives 0.
int CWorldFrameRenderer::RenderHWSkinnedModel(CHWSkinnedSubMesh* sub, CShader* shader)
{
    CMesh* mesh = sub ? sub->parent : nullptr;
    CMeshOwner* owner = mesh ? mesh->owner : nullptr;
    CSkinningSource* source = owner ? owner->GetSkinningSource() : nullptr;
    CalSkeleton* skeleton = owner ? owner->GetSkeleton() : nullptr;
    CVertexBuffer* vb = mesh ? mesh->activeVertexBuffer : nullptr;
    CIndexBuffer* ib = mesh ? mesh->activeIndexBuffer : nullptr;
    CVertexBubble* bubble = vb ? vb->GetBubble() : nullptr;
    if (!source || !bubble || !ib)
        return 0;
    const int count = source->GetHardwareMeshCount();
    int faces = 0;
    for (int k = 0; k < sub->hardwareMeshes.GetCount(); ++k)
    {
        const int id = sub->hardwareMeshes[k];
        // Selecting the hardware mesh makes it current in the source; the start index, face count
        // and bone queries below all refer to that selection. Ids outside the source's range are
        // skipped.
        if (id < 0 || id >= count || !source->SelectHardwareMesh(id))
            continue;
        const int start = source->GetStartIndex();
        const int n = source->GetFaceCount();
        // Without a shader no bone transforms are sent, so the vertices are drawn as the buffer
        // holds them. The count is in indices: 40 faces ask for 120.
        if (!shader)
        {
            const StreamBinding b = PositionsBinding(true);
            bubble->pool->Draw(bubble, ib, &b, start, 3 * n);
            faces += n;
            continue;
        }
        const int passes = shader->GetNumPasses();
        for (int p = 0; p < passes; ++p)
        {
            shader->PreparePass(p);
            shader->BindPass(p);
            // Local parameters belong to the vertex program bound at the time, so the bones are
            // sent after BindPass and again for each pass.
            if (g_HasVertexProgram && g_GL.ProgramLocalParameter4fvARB)
                for (int j = 0; j < source->GetBoneCount(); ++j)
                {
                    float r[9], t[3];
                    source->GetBoneTransform(j, skeleton, r, t);
                    for (int row = 0; row < 3; ++row)
                    {
                        // Each bone fills three consecutive parameters from 9 on, one per row of a
                        // 3x4 matrix: three rotation values, then that row's translation. Bone 0
                        // takes 9 to 11 and bone 2 takes 15 to 17. The vertex program must use the
                        // same layout.
                        const float v[4] = {r[row * 3], r[row * 3 + 1], r[row * 3 + 2], t[row]};
                        g_GL.ProgramLocalParameter4fvARB(GL_VERTEX_PROGRAM_ARB,
                                                         GLuint(9 + 3 * j + row), v);
                    }
                }
            const StreamBinding binding = BindingOfPass(shader, p);
            bubble->pool->Draw(bubble, ib, &binding, start, 3 * n);
            shader->UnbindPass(p);
        }
        faces += n;
    }
    return faces;
}

// Draws a skinned sub-mesh through a named technique and reports the faces. The result is false
// only when the technique exists but cannot begin; in that case faces is 0 and nothing was drawn.
bool CWorldFrameRenderer::DrawSkinnedWith(CHWSkinnedSubMesh* sub, CShader* shader,
                                          const char* technique, int& faces)
{
    // Each call starts the count afresh, so a caller gets the faces of this sub-mesh only.
    faces = 0;
    CShaderTechnique* t = shader->FindTechnique(technique);
    if (t)
    {
        shader->SetTechnique(t);
        if (!shader->Begin())
            return false;
    }
    faces = RenderHWSkinnedModel(sub, shader);
    // End is paired with the Begin above and runs only when that Begin was made.
    if (t)
        shader->End();
    return true;
}

// The common end of the rigid draws: finds the sub-mesh's vertex bubble and the index buffer of
// the level, and lets the bubble's pool draw them. If either is missing, nothing is drawn.
void CWorldFrameRenderer::DrawSubMesh(CSubMesh* sub, int level, const int32_t* entries)
{
    CVertexBuffer* vb = sub->GetVertexBuffer();
    CIndexBuffer* ib = sub->GetLODIndexBuffer(level);
    CVertexBubble* bubble = vb ? vb->GetBubble() : nullptr;
    if (!bubble || !ib)
        return;
    StreamBinding binding;
    // The copy takes a full binding's worth of entries, so the caller's array must hold
    // STREAM_BINDING_SIZE of them. A null pointer goes on to the pool as no binding at all.
    if (entries)
        std::memcpy(binding.entry, entries, sizeof(binding.entry));
    bubble->pool->Draw(bubble, ib, entries ? &binding : nullptr, 0, -1);
}

void CWorldFrameRenderer::DrawPositionsOnly(CSubMesh* sub, int level, bool textured)
{
    const StreamBinding b = PositionsBinding(textured);
    DrawSubMesh(sub, level, b.entry);
}

// Tests a sub-mesh last found occluded by drawing its own geometry against the depth buffer, with
// colour and depth writes off. The query learns whether it would show, while the picture stays
// unchanged. The mesh must already be placed, since only positions are sent here.
void CWorldFrameRenderer::DrawOcclusionProxy(CSubMesh* sub, int level)
{
    CRenderDevice* device = g_RenderDevice;
    const FrameSettings& s = device->GetFrameSettings();
    if (s.occlusionQueries)
        device->BeginOcclusionQuery(sub->occlusionQuery);
    // Less-or-equal lets geometry at exactly the stored depth pass, so a surface already in the
    // depth buffer does not hide itself.
    device->SetDepthFunc(GL_LEQUAL);
    device->SetPolygonMode(GL_FILL);
    device->SetColorMask(false, false, false, false);
    device->SetStencilTestEnable(false);
    device->SetAlphaTestEnable(false);
    device->SetBlendEnable(false);
    device->SetDepthTestEnable(true);
    device->SetDepthMask(false);
    device->SetPolygonOffsetEnable(false);
    device->BindShader(nullptr);
    device->DisableAllTextureUnits();
    device->SetCullMode(GL_CW);
    DrawPositionsOnly(sub, level, false);
    // Both masks go back on, as the sub-meshes and clears that follow would otherwise write
    // nothing.
    device->SetColorMask(true, true, true, true);
    device->SetDepthMask(true);
    if (s.occlusionQueries)
        device->EndOcclusionQuery(sub->occlusionQuery);
    const int n = Primitives(sub, level);
    device->AddCounter(FC_MESH_POLYS_VIS, n);
    device->AddCounter(FC_MESH_POLYS_REND, n);
    device->AddCounter(FC_AMB_FOR_OCCL_POLYS, n);
}

// Highlights one sub-mesh in the current colour, which the caller sets and restores. The mesh must
// be placed already; level 0 is used whatever the detail setting.
void CWorldFrameRenderer::DrawSubMeshWireframe(CSubMesh* sub)
{
    CRenderDevice* device = g_RenderDevice;
    CShader* wire = device->GetWireframeShader();
    if (wire && wire->Begin())
    {
        wire->PreparePass(0);
        wire->BindPass(0);
        DrawSubMesh(sub, 0, nullptr);
        wire->UnbindPass(0);
        wire->End();
        return;
    }
    // Without the built-in shader: lines with the fixed function.
    device->BindShader(nullptr);
    device->DisableAllTextureUnits();
    device->SetPolygonMode(GL_LINE);
    DrawSubMesh(sub, 0, nullptr);
    // Polygon mode is lasting state, so filling is restored for the next draw.
    device->SetPolygonMode(GL_FILL);
}

// Works out the sector's ambient colour, draws the opaque meshes of the queue's current group with
// it, then the group's billboards. The render set decides which of the two parts run, but the pass
// is counted either way.
void CWorldFrameRenderer::RenderAmbientPass(CSector* sector)
{
    CRenderDevice* device = g_RenderDevice;
    const FrameSettings& s = device->GetFrameSettings();
    CRenderQueue* queue = s.queue;
    if (!queue || !sector)
        return;
    // 1.
    float colour[4];
    const color4& ambient = sector->GetAmbientColor();
    colour[0] = ambient.r, colour[1] = ambient.g, colour[2] = ambient.b, colour[3] = ambient.a;
    float rgb[3];
    // An interpolated ambient colour replaces red, green and blue only; alpha stays the sector's.
    if (device->GetAmbientColorIpolValue(rgb))
        colour[0] = rgb[0], colour[1] = rgb[1], colour[2] = rgb[2];
    // With lighting off, the override wins over both earlier sources and replaces alpha too, so it
    // has to come last.
    if (s.lightingMode == LIGHTING_NONE)
        std::memcpy(colour, s.ambientOverride, sizeof(colour));
    g_GL.Color3f(colour[0], colour[1], colour[2]);
    const bool lightmapping = Var(RV_R_LIGHTMAPPING) != 0;
    const float scale = sector->GetModelsAmbientScale();
    // 3.
    const CollectorGroup* group = queue->GetGroup(queue->currentGroupIndex);
    if (group && Draws(s.renderSet, RENDERSET_OPAQUE))
    {
        const int start = group->start[COLLECT_QUEUED_MESHES];
        const int count = group->count[COLLECT_QUEUED_MESHES];
        // The group is a window into the mesh order: start 10 and count 5 cover entries 10 to 14.
        // The second bound stops the walk if the order is shorter than the window claims.
        for (int i = start; i < start + count && i < queue->GetMeshOrderCount(); ++i)
        {
            CMesh* mesh = queue->GetMesh(queue->GetMeshOrder(i));
            if (!mesh || mesh->transparent)
                continue;
            // The selected mesh is drawn as blue lines in place of its surfaces. This comes before
            // the lightmapping test below, so a selected model shows even when models are left
            // out. The pass colour is then put back.
            if (IsSelected(mesh))
            {
                g_GL.Color4f(0.0f, 0.0f, 1.0f, 1.0f);
                RenderMeshWireframe(mesh);
                g_GL.Color4fv(colour);
                continue;
            }
            float meshColour[4] = {colour[0], colour[1], colour[2], colour[3]};
            // Meshes that are not world meshes are left out while lightmapping. Otherwise their
            // colour is scaled by the sector's factor: ambient 0.4 with scale 1.5 gives 0.6. The
            // override colour of the unlit mode is used unscaled.
            if (!mesh->worldMesh)
            {
                if (lightmapping)
                    continue;
                if (s.lightingMode != LIGHTING_NONE)
                    for (int c = 0; c < 3; ++c)
                        meshColour[c] *= scale;
            }
            RenderMeshAmbient(mesh, meshColour, false);
        }
    }
    // 4.
    if (group && Draws(s.renderSet, RENDERSET_BILLBOARDS))
        RenderBillboards(false, queue->currentGroupIndex);
    // 5.
    device->GetCounters().ambientPasses++;
}

// Adds the two ambient choices to RenderMesh: under lightmapping the mesh is drawn white, ignoring
// the colour passed in, and materials advance only when the frame asks for it and the game is not
// paused.
void CWorldFrameRenderer::RenderMeshAmbient(CMesh* mesh, const float colour[4], bool transparent)
{
    const FrameSettings& s = g_RenderDevice->GetFrameSettings();
    static const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const bool lightmapping = Var(RV_R_LIGHTMAPPING) != 0;
    const bool tick = s.tickMaterials && Var(RV_PAUSED) == 0;
    RenderMesh(mesh, lightmapping ? white : colour, transparent, tick);
}

// Draws one mesh sub-mesh by sub-mesh. Each takes the first path that fits: skipped or tested as
// occluded, drawn as a selection, left to the final stage, or drawn through its ambient technique
// or the plain path. Paths that change the colour put it back for the next sub-mesh.
void CWorldFrameRenderer::RenderMesh(CMesh* mesh, const float colour[4], bool transparent,
                                     bool tick)
{
    CRenderDevice* device = g_RenderDevice;
    const FrameSettings& s = device->GetFrameSettings();
    if (!mesh)
        return;
    // 1.
    if (MeshCulledByDistance(mesh, true))
        return;
    // 2.
    const float opacity = transparent ? mesh->transparency : 1.0f;
    const int level = Var(RV_R_LODS) != 0 ? -1 : 0;
    // 3.
    PlaceMesh(mesh, true);
    g_GL.Color4f(colour[0], colour[1], colour[2], colour[3]);
    // 4.
    for (int i = 0; i < mesh->GetSubMeshCount(); ++i)
    {
        CSubMesh* sub = mesh->GetSubMesh(i);
        auto* skinnedSub = mesh->skinned ? dynamic_cast<CHWSkinnedSubMesh*>(sub) : nullptr;
        // A skinned mesh can only draw sub-meshes of the skinned type, so any other kind inside it
        // is passed over.
        if (!sub || (mesh->skinned && !skinnedSub))
            continue;
        // a.
        if (device->IsOccluded(sub->occlusionQuery))
        {
            if (device->IsWithinOccludedSkipFrames(sub->occlusionQuery))
                continue;
            if (!skinnedSub)
            {
                DrawOcclusionProxy(sub, level);
                continue;
            }
            // A skinned sub-mesh cannot use the proxy, which sends no bone transforms and would
            // test the wrong shape. Its own shader's depth-only technique is used. The query is
            // opened and closed even without a shader, which keeps the pair balanced.
            if (s.occlusionQueries)
                device->BeginOcclusionQuery(sub->occlusionQuery);
            int faces = 0;
            if (CShader* shader = sub->material.GetShader())
                DrawSkinnedWith(skinnedSub, shader, "todepthonly", faces);
            if (s.occlusionQueries)
                device->EndOcclusionQuery(sub->occlusionQuery);
            device->AddCounter(FC_MESH_POLYS_VIS, faces);
            device->AddCounter(FC_MESH_POLYS_REND, faces);
            device->AddCounter(FC_AMB_FOR_OCCL_POLYS, faces);
            continue;
        }
        // b.
        if (IsSelected(sub))
        {
            g_GL.Color3f(0.3f, 0.9f, 1.0f);
            if (skinnedSub)
            {
                int faces = 0;
                CShader* shader = sub->material.GetShader();
                if (!shader || !DrawSkinnedWith(skinnedSub, shader, "wireframe", faces))
                    continue;
            }
            else
                DrawSubMeshWireframe(sub);
            g_GL.Color4f(colour[0], colour[1], colour[2], colour[3]);
            continue;
        }
        // c.
        CMaterial& material = sub->material;
        // Occluded and selected sub-meshes have left the loop by now, so their materials do not
        // advance in this call.
        if (tick)
            material.Tick(FrameTime());
        CShader* shader = material.GetShader();
        // Such a material takes no part in this pass: it is queued when there is a final stage and
        // a technique for it, and otherwise not drawn here.
        if (material.finalRenderOnly)
        {
            if (s.finalStage && shader && shader->finalRenderTechnique)
                device->AddToFinalStage(sub);
            continue;
        }
        float alpha = opacity;
        // The material's own transparency replaces the mesh's instead of multiplying it: mesh 0.5
        // with material 0.2 draws at 0.2.
        if (material.transparency)
            alpha = material.GetTransparency();
        // Both flags are needed to ignore the ambient colour; alpha still applies.
        const bool white = sub->unlit && sub->fullBright;
        const float r = white ? 1.0f : colour[0];
        const float g = white ? 1.0f : colour[1];
        const float b = white ? 1.0f : colour[2];
        CTexture* base = BaseTexture(sub);
        int primitives = Primitives(sub, level);
        if (shader && shader->ambientTechnique)
        {
            shader->SetTechnique(shader->ambientTechnique);
            if (!shader->Begin())
                continue;
            // The query opens only after Begin has succeeded, because the failure path above
            // leaves the loop body without reaching the shared EndOcclusionQuery.
            if (s.occlusionQueries)
                device->BeginOcclusionQuery(sub->occlusionQuery);
            g_GL.Color4f(r, g, b, alpha);
            const int passes = shader->GetNumPasses();
            if (skinnedSub)
            {
                // This call runs all the passes itself, so it stands outside the pass loop and the
                // polygons are multiplied: 500 faces in 2 passes add 1000 as rendered, but 500 as
                // visible further down.
                primitives = RenderHWSkinnedModel(skinnedSub, shader);
                device->AddCounter(FC_MESH_POLYS_REND, primitives * passes);
                device->AddCounter(FC_AMB_POLYS, primitives * passes);
            }
            else
                for (int p = 0; p < passes; ++p)
                {
                    shader->PreparePass(p);
                    shader->BindPass(p);
                    const StreamBinding binding = BindingOfPass(shader, p);
                    DrawSubMesh(sub, level, binding.entry);
                    shader->UnbindPass(p);
                    device->AddCounter(FC_MESH_POLYS_REND, primitives);
                    device->AddCounter(FC_AMB_POLYS, primitives);
                }
            if (white)
                g_GL.Color4f(colour[0], colour[1], colour[2], colour[3]);
            shader->End();
            // A sub-mesh drawn here may also be drawn again in the final stage if its shader has a
            // technique for that.
            if (s.finalStage && shader->finalRenderTechnique)
                device->AddToFinalStage(sub);
        }
        else
        {
            // No shader pass will set any state for this sub-mesh, so all that the fixed function
            // depends on is set here instead of being inherited from the previous draw.
            if (!shader)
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
                device->SetPolygonMode(GL_FILL);
                device->SetStencilTestEnable(false);
                device->SetAlphaTestEnable(false);
                device->SetPolygonOffsetEnable(false);
                device->SetBlendEnable(transparent);
                if (transparent)
                    device->SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD);
                device->BindShader(nullptr);
                // A sub-mesh with neither shader nor texture shows as green lines, which makes a
                // missing material visible.
                if (!base)
                {
                    device->SetPolygonMode(GL_LINE);
                    g_GL.Color4f(0.0f, 0.8f, 0.0f, alpha);
                }
                else
                    g_GL.Color4f(r, g, b, alpha);
            }
            else
                g_GL.Color4f(r, g, b, alpha);
            if (s.occlusionQueries)
                device->BeginOcclusionQuery(sub->occlusionQuery);
            if (skinnedSub)
                primitives = RenderHWSkinnedModel(skinnedSub, nullptr);
            else
                DrawPositionsOnly(sub, level, base != nullptr);
            device->AddCounter(FC_MESH_POLYS_REND, primitives);
            device->AddCounter(FC_AMB_POLYS, primitives);
            // Repeats the condition under which line mode was chosen above, so that only that case
            // switches back to filling.
            if (!shader && !base)
                device->SetPolygonMode(GL_FILL);
            g_GL.Color4f(colour[0], colour[1], colour[2], colour[3]);
        }
        // Closes the query opened in either branch; each path that reaches this point has opened
        // one.
        if (s.occlusionQueries)
            device->EndOcclusionQuery(sub->occlusionQuery);
        device->AddCounter(FC_MESH_POLYS_VIS, primitives);
    }
    // 5.
    const bool normals = Var(RV_R_RENDERNORMALS) != 0;
    const bool tangents = Var(RV_R_RENDERTANGENTS) != 0;
    const bool binormals = Var(RV_R_RENDERBINORMALS) != 0;
    if (normals || tangents || binormals)
    {
        // Runs before UnplaceMesh, because the lines are given in the mesh's own space. They
        // change the current colour, so it is set again.
        RenderMeshNormals(mesh, normals, tangents, binormals);
        g_GL.Color4f(colour[0], colour[1], colour[2], colour[3]);
    }
    UnplaceMesh(mesh);
}

// Draws a whole mesh as lines in the current colour. A rigid mesh goes out in one draw from its
// active buffers, not per sub-mesh, and without occlusion tests.
void CWorldFrameRenderer::RenderMeshWireframe(CMesh* mesh)
{
    CRenderDevice* device = g_RenderDevice;
    if (!mesh)
        return;
    PlaceMesh(mesh, false);
    if (mesh->skinned)
    {
        // Each sub-mesh through its shader's wire frame; the first without a shader, or
        // with the technique and unable to begin it, ends the drawing.
        int faces = 0;
        for (int i = 0; i < mesh->GetSubMeshCount(); ++i)
        {
            auto* sub = dynamic_cast<CHWSkinnedSubMesh*>(mesh->GetSubMesh(i));
            CShader* shader = sub ? sub->material.GetShader() : nullptr;
            if (!shader || !DrawSkinnedWith(sub, shader, "wireframe", faces))
                break;
        }
        device->AddCounter(FC_MESH_POLYS_VIS, faces);
        device->AddCounter(FC_MESH_POLYS_REND, faces);
        device->SetPolygonMode(GL_FILL);
        UnplaceMesh(mesh);
        return;
    }
    CShader* wire = device->GetWireframeShader();
    CIndexBuffer* ib = mesh->activeIndexBuffer;
    CVertexBuffer* vb = mesh->activeVertexBuffer;
    CVertexBubble* bubble = vb ? vb->GetBubble() : nullptr;
    if (bubble && ib)
    {
        // A wire shader that is missing or refuses to begin leads to the fixed function; the flag
        // keeps UnbindPass and End from running in that case.
        const bool begun = wire && wire->Begin();
        if (begun)
        {
            wire->PreparePass(0);
            wire->BindPass(0);
        }
        else
        {
            device->BindShader(nullptr);
            device->DisableAllTextureUnits();
            device->SetPolygonMode(GL_LINE);
        }
        bubble->pool->Draw(bubble, ib, nullptr, 0, -1);
        if (begun)
        {
            wire->UnbindPass(0);
            wire->End();
        }
        device->AddCounter(FC_MESH_POLYS_VIS, ib->GetPrimitiveCount());
        device->AddCounter(FC_MESH_POLYS_REND, ib->GetPrimitiveCount());
    }
    device->SetPolygonMode(GL_FILL);
    UnplaceMesh(mesh);
}

// Draws a line from each vertex along its normal (red), tangent (green) and binormal (blue). The
// vectors are not rescaled, so a unit normal gives a line one unit long in mesh space.
void CWorldFrameRenderer::RenderMeshNormals(CMesh* mesh, bool normals, bool tangents,
                                            bool binormals)
{
    CRenderDevice* device = g_RenderDevice;
    CVertexBuffer* vb = mesh ? mesh->activeVertexBuffer : nullptr;
    if (!vb)
        return;
    device->BindShader(nullptr);
    device->SetPolygonMode(GL_LINE);
    device->SetBlendEnable(false);
    device->DisableAllTextureUnits();
    if (!vb->Lock(LOCK_READ))
        return;
    // A vector type is dropped when the buffer lacks its stream, so the loop does not read data
    // that is not there.
    normals = normals && vb->HasStream(VS_NORMAL);
    tangents = tangents && vb->HasStream(VS_TANGENT);
    binormals = binormals && vb->HasStream(VS_BINORMAL);
    g_GL.Begin(GL_LINES);
    for (int i = 0; i < vb->GetVertexCount(); ++i)
    {
        const vector3 p = vb->GetPosition(i);
        auto line = [&](const vector3& d, float r, float g, float b)
        {
            g_GL.Color3f(r, g, b);
            g_GL.Vertex3f(p.x, p.y, p.z);
            g_GL.Vertex3f(p.x + d.x, p.y + d.y, p.z + d.z);
        };
        if (normals)
            line(vb->GetNormal(i), 1.0f, 0.0f, 0.0f);
        if (tangents)
            line(vb->GetTangent(i), 0.0f, 1.0f, 0.0f);
        if (binormals)
            line(vb->GetBinormal(i), 0.0f, 0.0f, 1.0f);
    }
    g_GL.End();
    vb->Unlock();
    device->SetPolygonMode(GL_FILL);
}
