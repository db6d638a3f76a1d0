// Shadows of one light inside the lit pass, between the light's stencil clear and its
// contribution: stencil shadow volumes of the casters in view, the dynamic cube shadow
// map "rt" of the shadow-map casters (or the light's own precached map), the portal
// light's stencil volume, and the precached cube map the device draws for a light whose
// map is flagged.
#include "world/FrameRenderer.h"
#include "world/FrameRendererShared.h"

#include "common/Camera.h"
#include "common/Profiler.h"
#include "common/Subsystem.h"
#include "gfx/GLDispatch.h"
#include "gfx/IndexBuffer.h"
#include "gfx/Material.h"
#include "gfx/Mesh.h"
#include "gfx/MeshHooks.h"
#include "gfx/RenderDevice.h"
#include "gfx/RenderTarget.h"
#include "gfx/Shader.h"
#include "gfx/ShadowVolume.h"
#include "gfx/SkinnedShadowVolume.h"
#include "gfx/Texture.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexPool.h"
#include "shared/frustum.h"
#include "shared/segment.h"
#include "world/ConnectorObject.h"
#include "world/Light.h"
#include "world/MeshObject.h"
#include "world/PortalLight.h"
#include "world/Sector.h"

#include <GL/glu.h>
#include <cmath>

using namespace frame_renderer;

namespace
{
// Bits 0, 1 and 2 of the index choose the maximum of x, y and z: corner 5 is max x, min y, max z.
void Corners(const CBBox& box, vector3 out[8])
{
    for (int i = 0; i < 8; ++i)
        out[i] = vector3((i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                         (i & 4) ? box.max.z : box.min.z);
}

CBBox MeshBox(const CMesh* mesh)
{
    CBBox box;
    mesh->GetWorldBBox(box);
    return box;
}

// A corner pushed away from the light by r along the line from the light through it.
vector3 PushedAway(const vector3& corner, const vector3& light, float r)
{
    const vector3 d = corner - light;
    const float len = d.len();
    // A corner at the light has no direction to be pushed in, and dividing by its zero length must
    // be avoided, so it stays put. Otherwise, with the light at the origin, (3, 4, 0) pushed by 10
    // becomes (9, 12, 0).
    if (len <= 0.0f)
        return corner;
    return corner + d * (r / len);
}

// RenderPortalLightShadows heeds an owner's castShadows flag for these kinds only.
bool IsModelKind(int type)
{
    return type == WorldObj_SkeletalModel || type == WorldObj_KeyframeModel ||
           type == WorldObj_StaticModel;
}

// Look direction and up vector of each cube face, in the face order.
const float kFaceDirections[6][2][3] = {
    {{1, 0, 0}, {0, -1, 0}},  {{-1, 0, 0}, {0, -1, 0}}, {{0, 1, 0}, {0, 0, 1}},
    {{0, -1, 0}, {0, 0, -1}}, {{0, 0, 1}, {0, -1, 0}},  {{0, 0, -1}, {0, -1, 0}},
};

// Whether one corner of the box lies on or in front of the plane through the light with
// the face's look direction as normal.
bool BoxInFaceHalfSpace(const CBBox& box, const vector3& light, int face)
{
    const vector3 n(kFaceDirections[face][0][0], kFaceDirections[face][0][1],
                    kFaceDirections[face][0][2]);
    vector3 corners[8];
    Corners(box, corners);
    // A coarse test that keeps more than the face's view holds. With the light at x = 10 and a box
    // from x = 2 to 8, positive X drops the box and negative X keeps it; a box to one side that
    // spans the light's y and z is kept for five faces.
    for (const vector3& c : corners)
        if (DotProduct(n, c - light) >= 0.0f)
            return true;
    return false;
}

// Replaces the modelview matrix with the view from p through one face. RenderMeshToShadowMap reads
// this matrix back, so nothing else may be multiplied in before it.
void LookAlongFace(const vector3& p, int face)
{
    const float* dir = kFaceDirections[face][0];
    const float* up = kFaceDirections[face][1];
    g_GL.MatrixMode(GL_MODELVIEW);
    g_GL.LoadIdentity();
    gluLookAt(p.x, p.y, p.z, p.x + dir[0], p.y + dir[1], p.z + dir[2], up[0], up[1], up[2]);
}

void ClearTarget(CRenderTarget* target)
{
    float c[4];
    target->GetClearColor(c);
    g_GL.ClearColor(c[0], c[1], c[2], c[3]);
    GLbitfield bits = GL_COLOR_BUFFER_BIT;
    if (target->HasDepth())
        bits |= GL_DEPTH_BUFFER_BIT;
    if (target->HasStencil())
        bits |= GL_STENCIL_BUFFER_BIT;
    // glClear obeys the write masks, so a mask left off by earlier drawing would leave old depth
    // or colour in the target.
    g_RenderDevice->SetDepthMask(true);
    g_RenderDevice->SetColorMask(true, true, true, true);
    g_GL.Clear(bits);
}

// The current target and the one to restore, both as they were before a shadow map.
void RestoreTargets(CRenderTarget* current, CRenderTarget* restore)
{
    CRenderDevice* device = g_RenderDevice;
    // When the two differ, the target to restore is set first with the flag on, and the current
    // one is bound last with it off. When they are the same, one call does both.
    if (current != restore)
        device->SetRenderTarget(restore, true);
    device->SetRenderTarget(current, current == restore);
}

void SetCubeProjection(int size)
{
    g_GL.Viewport(0, 0, size, size);
    g_GL.MatrixMode(GL_PROJECTION);
    g_GL.LoadIdentity();
    // Six square views of 90 degrees meet edge to edge and cover all directions around the light.
    // Geometry nearer than 0.1 or farther than 3000 is clipped away.
    gluPerspective(90.0, 1.0, 0.1, 3000.0);
    g_GL.MatrixMode(GL_MODELVIEW);
}
} // namespace

// ---- Caster tests

bool CWorldFrameRenderer::IsShadowVolumeVisible(const CMesh* mesh, const CLight* light,
                                                const CFrustum& frustum)
{
    const CBBox box = MeshBox(mesh);
    const vector3 lp = const_cast<CLight*>(light)->GetWorldPosition();
    vector3 points[16];
    Corners(box, points);
    for (int i = 0; i < 8; ++i)
        points[8 + i] = PushedAway(points[i], lp, light->range);
    return frustum.ArePointsVisible(points, 16);
}

// Judges the sweep by the paths of the eight corners: each runs from the corner to its pushed
// position, and one that touches the box is enough.
bool CWorldFrameRenderer::ShadowVolumeMeetsBox(const CMesh* mesh, const CLight* light,
                                               const CBBox& box)
{
    const vector3 lp = const_cast<CLight*>(light)->GetWorldPosition();
    vector3 corners[8];
    Corners(MeshBox(mesh), corners);
    for (const vector3& c : corners)
        if (IntersectSegmentBox(box, CSegment(c, PushedAway(c, lp, light->range))))
            return true;
    return false;
}

// A mesh without an owner may cast. An owned one needs an enabled owner, and the hidden flag
// counts only inside the editor.
bool CWorldFrameRenderer::CasterUsable(const CMesh* mesh) const
{
    const CMeshObject* owner = OwnerOf(mesh);
    return mesh && (!owner || (owner->enabled && !(InEditor() && owner->hiddenInEditor)));
}

// Decides whether a caster matters to this view, cheapest tests first. A caster whose own box is
// in view passes the frustum part at once; the swept volume is examined only for those outside.
bool CWorldFrameRenderer::CastsIntoView(const CMesh* mesh, const CLight* light,
                                        const CFrustum& frustum, const CBBox& box,
                                        bool useBox) const
{
    if (!CasterUsable(mesh))
        return false;
    const CBBox meshBox = MeshBox(mesh);
    if (!frustum.IsBoxVisible(meshBox))
    {
        const bool originInView =
            frustum.IsPointInside(const_cast<CLight*>(light)->GetWorldPosition());
        // A frustum is convex, so a ray that starts inside it and has left it does not come back.
        // With the light in view and the caster outside, the shadow behind the caster cannot reach
        // the view.
        if (originInView || !IsShadowVolumeVisible(mesh, light, frustum))
            return false;
    }
    // The region test rejects a caster only when both its box and its shadow miss the region.
    if (useBox && meshBox.Classify(box) == BBOX_DISJOINT && !ShadowVolumeMeetsBox(mesh, light, box))
        return false;
    return true;
}

// ---- One light

void CWorldFrameRenderer::RenderLightShadows(CLight* light, CSector* sector,
                                             const CFrustum& frustum, const CBBox& box, bool useBox)
{
    CRenderDevice* device = g_RenderDevice;
    if (!device || !light)
        return;
    // 1.
    LightLitList* list = nullptr;
    int mapCasters = 0;
    // A dynamically linked light skips the lit lists, so its shadows can come only from the
    // records in step 3. For others the first list of this sector is used.
    if (light->linkage != LIGHT_LINK_DYNAMIC)
        for (int l = 0; l < light->GetLitListCount() && !list; ++l)
            if (LightLitList* candidate = light->GetLitList(l))
                if (candidate->sector == sector)
                    list = candidate;
    if (list)
        for (int i = 0; i < list->meshes.GetCount(); ++i)
        {
            CMesh* mesh = list->meshes[i];
            if (!mesh)
                continue;
            if (mesh->shadowMode == SHADOW_VOLUME && mesh->shadowVolume &&
                CastsIntoView(mesh, light, frustum, box, useBox))
                RenderShadowVolume(mesh, light);
            else if (mesh->shadowMode == SHADOW_MAP)
                ++mapCasters;
        }
    // 2.
    if (mapCasters > 0)
    {
        if (light->precacheShadowMap)
            light->UpdateShadowMap();
        else
            RenderDynamicShadowMap(light, *list, frustum, box, useBox);
    }
    // 3.
    CProfileSection section("RenderDynShadowsFromLight");
    const MeshLightRecord* head = light->ShadowMeshes();
    // The records form a ring closed by the head, which carries no mesh, so reaching the head
    // again ends the walk.
    for (MeshLightRecord* r = head->next; r && r != head;)
    {
        // The successor is read before the record is freed. Every record is released here, with or
        // without a mesh, so each serves a single call.
        MeshLightRecord* next = r->next;
        if (r->mesh)
            RenderShadowVolume(r->mesh, light);
        light->FreeShadowRecord(r);
        r = next;
    }
}

// Redraws the shared cube map for one light, face by face. It is made for the current view, so
// casters whose shadow cannot reach that view are left out.
void CWorldFrameRenderer::RenderDynamicShadowMap(CLight* light, const LightLitList& list,
                                                 const CFrustum& frustum, const CBBox& box,
                                                 bool useBox)
{
    CRenderDevice* device = g_RenderDevice;
    CRenderTexture* rt = device->GetShadowMapTexture();
    CRenderTarget* target = rt ? rt->GetRenderTarget() : nullptr;
    // Renderer classes without "rt" leave their shadow-map casters out.
    if (!target)
        return;
    // Both targets are noted before the switch, since afterwards the device would report the
    // shadow map's.
    CRenderTarget* previous = device->GetRenderTarget();
    CRenderTarget* previousRestore = device->GetRenderTargetToRestore();
    device->SetRenderTexture(rt);
    // The switch may not take effect; drawing on would then put the casters into whatever target
    // is bound.
    if (device->GetRenderTarget() != target)
    {
        RestoreTargets(previous, previousRestore);
        return;
    }
    g_GL.Viewport(0, 0, target->width, target->height);
    g_GL.MatrixMode(GL_PROJECTION);
    g_GL.LoadIdentity();
    gluPerspective(90.0, 1.0, 0.1, 3000.0);
    const vector3 lp = light->GetWorldPosition();
    for (int face = CUBE_FACE_POSITIVE_X; face <= CUBE_FACE_NEGATIVE_Z; ++face)
    {
        // A face that cannot be attached ends the loop but not the method, so the face marker and
        // the targets are still restored.
        if (!target->SetCubeFace(face))
            break;
        ClearTarget(target);
        // Holds the face being drawn while the map is in progress and goes back to -1 afterwards.
        shadowMapFace = face;
        LookAlongFace(lp, face);
        for (int i = 0; i < list.meshes.GetCount(); ++i)
        {
            CMesh* mesh = list.meshes[i];
            // The tests run from cheapest to dearest, and the face test spares most of the view
            // tests for casters behind the face.
            if (!mesh || mesh->shadowMode != SHADOW_MAP ||
                !BoxInFaceHalfSpace(MeshBox(mesh), lp, face) ||
                !CastsIntoView(mesh, light, frustum, box, useBox))
                continue;
            RenderMeshToShadowMap(mesh, light);
        }
        g_GL.Flush();
    }
    shadowMapFace = -1;
    RestoreTargets(previous, previousRestore);
}

// ---- Stencil shadow volumes

void CWorldFrameRenderer::RenderShadowVolume(CMesh* mesh, CLight* light)
{
    CRenderDevice* device = g_RenderDevice;
    if (!device || !mesh || !light || !mesh->shadowVolume)
        return;
    // 1.
    if (mesh->worldMesh ? Var(RV_R_WORLDSHADOWS) == 0
                        : Var(RV_R_CHARACTERSHADOWS) == 0 && Var(RV_R_NONCHARACTERSHADOWS) == 0)
        return;
    CShadowVolume* volume = mesh->shadowVolume;
    // 2. The volume skins its own copy of the vertices with the owner's current pose.
    if (mesh->skinned)
        if (auto* skinned = dynamic_cast<CShadowVolumeSkinnedCPU*>(volume))
            skinned->SetSkeleton(mesh->owner ? mesh->owner->GetSkeleton() : nullptr);
    // 3.
    {
        CProfileSection section("_Render_ShadowVol_Tick");
        volume->Update(GetEngineFrameCount(), device->GetEngineConstant(EC_TIME).y);
    }
    // 4.
    CShader* shader = device->GetShadowVolumeShader();
    if (!shader)
        return;
    const bool visible = Var(RV_R_RENDERSHADOWVOLS) != 0;
    // Four techniques cover two choices: skinned or not, and the normal volume or the one used
    // when RV_R_RENDERSHADOWVOLS asks to see it.
    CShaderTechnique* technique = shader->FindTechnique(
        visible ? (mesh->skinned ? "HWSkinnedModelShadowVolumeRender" : "ShadowVolumeRender")
                : (mesh->skinned ? "HWSkinnedModelShadowVolume" : "ShadowVolume"));
    if (!technique || !shader->SetTechnique(technique) || !shader->Begin())
        return;
    // 5. Half a unit away from the eye keeps the volume off the surfaces it shades.
    g_GL.MatrixMode(GL_MODELVIEW);
    g_GL.PushMatrix();
    if (CCamera* cam = device->GetCamera())
    {
        const vector3 d = cam->GetDirection() * 0.5f;
        // Applied before the mesh's matrix, so the shift is half a unit along the camera's
        // direction in world space, whatever the mesh's own rotation or scale.
        g_GL.Translatef(d.x, d.y, d.z);
    }
    // Pushes a second matrix on top of the one above, hence the two pops at the end.
    PlaceMesh(mesh, true);
    // Needs the matrix with the mesh already in it, since its inverse carries the light into the
    // mesh's space.
    SetLightConstants(light, device->GetInverseModelViewMatrix());
    // 6.
    {
        CProfileSection section("_Render_ShadowVol_Update");
        volume->SetLight(light);
    }
    // 7.
    {
        CProfileSection section("_Render_ShadowVol_Render");
        const int passes = shader->GetNumPasses();
        for (int p = 0; p < passes; ++p)
        {
            shader->PreparePass(p);
            shader->BindPass(p);
            StreamBinding binding;
            // The entries come from the technique chosen above, pass by pass; a missing pass
            // leaves the binding as constructed.
            if (const CRenderPass* pass = technique->GetPass(p))
                for (int e = 0; e < STREAM_BINDING_SIZE; ++e)
                    binding.entry[e] = pass->vertexAttribSource[e];
            // What Render returns is added for each pass, while the visible count below takes each
            // index buffer once.
            device->AddCounter(FC_SHADOW_POLYS, volume->Render(&binding));
            shader->UnbindPass(p);
        }
        shader->End();
    }
    // 8.
    for (int i = 0; i < volume->GetIndexBufferCount(); ++i)
        if (CIndexBuffer* ib = volume->GetIndexBuffer(i))
            device->AddCounter(FC_SHADOW_POLYS_VIS, ib->GetPrimitiveCount());
    g_GL.MatrixMode(GL_MODELVIEW);
    g_GL.PopMatrix();
    g_GL.PopMatrix();
    // Leaves filling on for the draws that follow, whatever mode the technique's passes used.
    device->SetPolygonMode(GL_FILL);
}

// ---- Shadow maps

void CWorldFrameRenderer::SetShadowMapLightConstants(CLight* light, const matrix4& faceView,
                                                     const matrix4& inverseModelView)
{
    CRenderDevice* device = g_RenderDevice;
    SetLightConstants(light, inverseModelView);
    // The eye is the light's face here, not the camera the device's view matrix holds.
    const vector3 p = light->GetWorldPosition();
    // The view was built at the light, so the light lands on the eye-space origin, up to rounding.
    // The inverse then takes it into mesh space: light at (5, 2, 0) and a mesh merely moved by (1,
    // 0, 0) give (4, 2, 0).
    const vector3 eyeSpace = faceView.TransformPoint(p);
    const vector3 object = inverseModelView.TransformPoint(eyeSpace);
    device->SetEngineConstant(EC_LIGHT_POS_EYE_SPACE,
                              vector4(eyeSpace.x, eyeSpace.y, eyeSpace.z, 1.0f));
    device->SetEngineConstant(EC_LIGHT_POS_OBJ_SPACE, vector4(object.x, object.y, object.z, 1.0f));
    // Drawing into a map takes the bias of that table, not the lit geometry's.
    const float bias = CRenderDevice::GetShadowMapRenderBias(
        device->GetShadowMapSize(light->precacheShadowMap != 0));
    // Read back so that w survives; only the three bias components are replaced.
    const vector4 params = device->GetEngineConstant(EC_SHADOW_MAP_PARAMS);
    device->SetEngineConstant(EC_SHADOW_MAP_PARAMS, vector4(bias, bias, bias, params.w));
}

// Draws one caster into the face being rendered, through the shared shadow-map shader.
// LookAlongFace must have set the view. Index level 0 is used whatever the detail setting.
void CWorldFrameRenderer::RenderMeshToShadowMap(CMesh* mesh, CLight* light)
{
    CRenderDevice* device = g_RenderDevice;
    CShader* shader = device ? device->GetShadowMapShader() : nullptr;
    CMaterialDirect* direct = device ? device->GetDirectMaterial() : nullptr;
    if (!mesh || !light || !shader || !direct)
        return;
    // 1.
    float gl[16];
    // Has to be read before PlaceMesh, while the matrix still holds the face's view alone. It is
    // transposed because OpenGL returns it column by column.
    g_GL.GetFloatv(GL_MODELVIEW_MATRIX, gl);
    matrix4 faceView;
    matrix4(gl).GetTranspose(faceView);
    // 2.
    const bool alpha = mesh->alphaTest != 0;
    CTexture* lookup = device->GetDepthToColorTexture();
    direct->SetNumLayers(alpha ? 2 : 1);
    direct->SetLayerTexture(alpha ? 1 : 0, lookup);
    const char* name = alpha ? "shadowmapA" : "shadowmap";
    // 3.
    PlaceMesh(mesh, true);
    SetShadowMapLightConstants(light, faceView, device->GetInverseModelViewMatrix());
    // 4.
    for (int i = 0; i < mesh->GetSubMeshCount(); ++i)
    {
        CSubMesh* sub = mesh->GetSubMesh(i);
        if (!sub)
            continue;
        if (alpha)
        {
            const CTextureLayer* layer = sub->material.GetTextureLayer(0);
            CTexture* base = layer ? layer->texture : nullptr;
            // Without a texture there is nothing to test alpha against, so this sub-mesh is left
            // out of the map.
            if (!base)
                continue;
            direct->SetLayerTexture(0, base);
        }
        // The shader is given the direct material in place of the sub-mesh's own, so the layers
        // set above are the ones it works with. This comes before Begin.
        shader->material = direct;
        CShaderTechnique* technique = shader->FindTechnique(name);
        // The same technique serves every sub-mesh, so a failure ends the loop; the matrix is
        // still popped below.
        if (!technique || !shader->SetTechnique(technique) || !shader->Begin())
            break;
        CIndexBuffer* ib = sub->GetLODIndexBuffer(0);
        const int primitives = ib ? ib->GetPrimitiveCount() : 0;
        for (int p = 0; p < shader->GetNumPasses(); ++p)
        {
            shader->PreparePass(p);
            shader->BindPass(p);
            StreamBinding binding;
            if (const CRenderPass* pass = technique->GetPass(p))
                for (int e = 0; e < STREAM_BINDING_SIZE; ++e)
                    binding.entry[e] = pass->vertexAttribSource[e];
            DrawSubMesh(sub, 0, binding.entry);
            shader->UnbindPass(p);
        }
        shader->End();
        // Counted once per sub-mesh and face, not per pass: a caster drawn into three faces adds
        // its primitives three times.
        device->AddCounter(FC_SHADOW_MAP_POLYS_REND, primitives);
        device->AddCounter(FC_SHADOW_MAP_POLYS_VIS, primitives);
    }
    // 5.
    g_GL.MatrixMode(GL_MODELVIEW);
    // Takes back the push made in PlaceMesh, so the next caster starts from the bare face view.
    g_GL.PopMatrix();
}

// Fills the light's own cube map by drawing each face into one flat target and copying it across.
// No view is passed in, so casters are not culled against a camera, only by usability and face.
void CWorldFrameRenderer::RenderShadowCubeMap(CLight* light)
{
    CRenderDevice* device = g_RenderDevice;
    if (!device || !light)
        return;
    // 1. The lit list of the light's home sector, else its last list.
    const int lists = light->GetLitListCount();
    if (lists <= 0)
        return;
    LightLitList* list = nullptr;
    for (int l = 0; l < lists && !list; ++l)
        if (LightLitList* candidate = light->GetLitList(l))
            if (candidate->sector && candidate->sector == light->homeSector)
                list = candidate;
    if (!list)
        list = light->GetLitList(lists - 1);
    CRenderTarget* target = device->GetStaticShadowMapTarget();
    CTexture* cube = light->GetShadowMap();
    if (!list || !target || !cube)
        return;
    const vector3 lp = light->GetWorldPosition();
    // 2.
    CRenderTarget* previous = device->GetRenderTarget();
    CRenderTarget* previousRestore = device->GetRenderTargetToRestore();
    device->SetRenderTarget(target, true);
    if (device->GetRenderTarget() != target)
    {
        RestoreTargets(previous, previousRestore);
        return;
    }
    // The target's width sets both the viewport and the copied square, so the two agree.
    const int size = target->width;
    SetCubeProjection(size);
    // 3.
    for (int face = CUBE_FACE_POSITIVE_X; face <= CUBE_FACE_NEGATIVE_Z; ++face)
    {
        // The same target serves all six faces, so the previous face must be cleared away first.
        ClearTarget(target);
        shadowMapFace = face;
        LookAlongFace(lp, face);
        for (int i = 0; i < list->meshes.GetCount(); ++i)
        {
            CMesh* mesh = list->meshes[i];
            if (!mesh || mesh->shadowMode != SHADOW_MAP || !CasterUsable(mesh) ||
                !BoxInFaceHalfSpace(MeshBox(mesh), lp, face))
                continue;
            RenderMeshToShadowMap(mesh, light);
        }
        g_GL.Flush();
        device->SetActiveTextureUnit(0);
        // The copy writes to the cube map bound on the active unit and reads from the current
        // target, so it happens while the static target is still set.
        device->BindTexture(cube);
        device->DisableHigherTextureUnits();
        // OpenGL numbers the faces consecutively from positive X, so face 3 is negative Y, as in
        // kFaceDirections. Only mip level 0 is written.
        g_GL.CopyTexSubImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), 0, 0, 0, 0, 0, size,
                               size);
    }
    shadowMapFace = -1;
    // 4.
    RestoreTargets(previous, previousRestore);
}

// ---- Portal lights

void CWorldFrameRenderer::DrawPortalVolume(int count, const vector3* points,
                                           const vector3& lightPosition, float range)
{
    if (count < 3 || !points)
        return;
    // 1. The sides, extruded to infinity away from the light.
    g_GL.Begin(GL_QUADS);
    for (int i = 0; i < count; ++i)
    {
        // The first edge joins the last point to the first, which closes the ring: four points
        // give four quads.
        const vector3& a = points[i == 0 ? count - 1 : i - 1];
        const vector3& b = points[i];
        const vector3 da = a - lightPosition;
        const vector3 db = b - lightPosition;
        g_GL.Vertex4f(a.x, a.y, a.z, 1.0f);
        g_GL.Vertex4f(b.x, b.y, b.z, 1.0f);
        // A w of 0 makes the vertex a direction, a point infinitely far along the line from the
        // light through the corner.
        g_GL.Vertex4f(db.x, db.y, db.z, 0.0f);
        g_GL.Vertex4f(da.x, da.y, da.z, 0.0f);
    }
    g_GL.End();
    // 2. The polygon, reversed.
    g_GL.Begin(GL_TRIANGLE_FAN);
    // Reversed order makes this cap face the opposite way to the far one, as the two ends of a
    // closed volume must.
    for (int i = count - 1; i >= 0; --i)
        g_GL.Vertex3f(points[i].x, points[i].y, points[i].z);
    g_GL.End();
    // 3. The far cap.
    g_GL.Begin(GL_TRIANGLE_FAN);
    for (int i = 0; i < count; ++i)
    {
        vector3 d = points[i] - lightPosition;
        const float len = d.len();
        // A point practically at the light has no usable direction, so straight up is used instead
        // of dividing by almost zero.
        d = len < 0.001f ? vector3(0.0f, 1.0f, 0.0f) : d * (1.0f / len);
        // With a range of 20 the cap lies 200 units beyond each portal point.
        const vector3 far = points[i] + d * (10.0f * range);
        g_GL.Vertex3f(far.x, far.y, far.z);
    }
    g_GL.End();
}

void CWorldFrameRenderer::RenderPortalLightVolume(int count, const vector3* points, CLight* light)
{
    CRenderDevice* device = g_RenderDevice;
    CShader* shader = device ? device->GetPortalVolumeShader() : nullptr;
    // Without the shader the light passes wherever the shadows leave it.
    if (!shader || !light || !shader->Begin())
        return;
    const vector3 lp = light->GetWorldPosition();
    for (int p = 0; p < shader->GetNumPasses(); ++p)
    {
        shader->PreparePass(p);
        shader->BindPass(p);
        DrawPortalVolume(count, points, lp, light->range);
        shader->UnbindPass(p);
    }
    shader->End();
}

// Prepares the stencil for one portal light: clears it, draws the portal's volume, then adds the
// shadow volumes of casters from all of the light's lit lists, not just one sector's.
void CWorldFrameRenderer::RenderPortalLightShadows(CPortalLight* record, CSector* sector,
                                                   const CFrustum& frustum, const CBBox&, bool)
{
    CRenderDevice* device = g_RenderDevice;
    CLight* light = record ? record->light : nullptr;
    if (!device || !light)
        return;
    // 1.
    device->SetStencilMask(0xFFFFFFFFu);
    g_GL.ClearStencil(1);
    g_GL.Clear(GL_STENCIL_BUFFER_BIT);
    // The clear value persists, and ClearTarget does not set one, so it goes back to 0 at once to
    // keep later stencil clears from writing 1.
    g_GL.ClearStencil(0);
    // 2.
    RenderPortalLightVolume(record->numClippedVertices, record->clippedVertices, light);
    // 3.
    for (int l = 0; l < light->GetLitListCount(); ++l)
    {
        LightLitList* list = light->GetLitList(l);
        if (!list)
            continue;
        const bool cameraSectorList = list->sector == cameraSector;
        for (int i = 0; i < list->meshes.GetCount(); ++i)
        {
            CMesh* mesh = list->meshes[i];
            // Any mode other than none will do as long as a volume exists, so a shadow-map caster
            // that has one casts by stencil here.
            if (!CasterUsable(mesh) || mesh->shadowMode == SHADOW_NONE || !mesh->shadowVolume)
                continue;
            const CMeshObject* owner = OwnerOf(mesh);
            // The owner's flag is consulted for model kinds only; other owners' meshes are judged
            // by their shadow mode alone.
            if (owner && IsModelKind(owner->type) && !owner->castShadows)
                continue;
            const CBBox meshBox = MeshBox(mesh);
            // In the camera's sector it is enough that either the caster or its shadow is in view.
            // In other sectors the caster must lie within the portal record's frustum and its
            // shadow must also reach the view, so one that is itself on screen but outside the
            // portal's frustum is dropped.
            const bool seen = cameraSectorList ? frustum.IsBoxVisible(meshBox) ||
                                                     IsShadowVolumeVisible(mesh, light, frustum)
                                               : record->frustum.IsBoxVisible(meshBox) &&
                                                     IsShadowVolumeVisible(mesh, light, frustum);
            if (seen)
                RenderShadowVolume(mesh, light);
        }
    }
    (void)sector;
}
