/*
 * Draws box and sphere fog volumes with a multi-step shader and keeps their settings in records
 * and property lists. LoadMaterial must succeed before Render draws anything: it finds the shader
 * constant and, for the sphere, makes the quadric. SetSize and SetRadius derive the bounds and the
 * inverse size together, and Render hands that inverse to the shader with the density. The shared
 * Render leaves two things to the shapes: RenderSelected, which draws the surface, and
 * IsPointInside, which picks the technique of the last step. Reset drops the constant and the
 * quadric, so a new LoadMaterial is needed afterwards.
 */
#include "world/VolumetricFog.h"

#include "common/StoreBuffer.h"
#include "gfx/Material.h"
#include "gfx/Mesh.h"
#include "gfx/RenderDevice.h"
#include "gfx/Shader.h"
#include "world/FXDraw.h"
#include "world/ObjectProperties.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <algorithm>

namespace
{
const char* const VOLFOG = "Volumetric Fog";
const char* const SHADER_NAME = "VolFogSimple";

// A value is taken only when the list holds the property; then either the caller wants all of them
// or this one was changed. Names must match those given in GetProperties.
bool Take(const CObjectProperties* list, const char* name, bool all)
{
    return list->IsValid(VOLFOG, name) && (all || list->IsModified(VOLFOG, name));
}

// The shader's passes around draw(), when it begins; false when it cannot.
template <class Draw> bool RunTechnique(CShader* shader, const char* technique, Draw draw)
{
    // The technique is chosen before Begin, and End is called only after a Begin that succeeded.
    shader->SetActiveTechnique(technique);
    if (!shader->Begin())
        return false;
    fxdraw::ForEachPass(shader, draw);
    shader->End();
    return true;
}
} // namespace

// The comparison also sends negative denominators to 0. An edge of 100 gives 0.01, an edge of 0
// gives 0.
float FogInverse(float denominator)
{
    return denominator > FOG_MIN_DENOMINATOR ? 1.0f / denominator : 0.0f;
}

// ---- CVolumetricFog

CVolumetricFog::CVolumetricFog()
{
    type = WorldObj_VolumetricFog;
    unlit = 1;
    fullBright = 1;
}

// Load and SetProperties both come through here, so a stored density of 1.7 arrives as 1 and one
// of -0.2 as 0.
void CVolumetricFog::SetFogDensity(float density)
{
    fogDensity = std::clamp(density, 0.0f, 1.0f);
}

bool CVolumetricFog::Load(CStoreBuffer* buffer)
{
    // The density is read into a local so that it passes the clamp. The colour goes straight into
    // the member and may be partly replaced when a read fails.
    float density = 0.0f;
    if (!CVisualFXObject::Load(buffer) || !buffer->ReadFloat(fogColor.r) ||
        !buffer->ReadFloat(fogColor.g) || !buffer->ReadFloat(fogColor.b) ||
        !buffer->ReadFloat(fogColor.a) || !buffer->ReadFloat(density))
        return false;
    SetFogDensity(density);
    return true;
}

bool CVolumetricFog::Save(CStoreBuffer* buffer)
{
    return CVisualFXObject::Save(buffer) && buffer->WriteFloat(fogColor.r) &&
           buffer->WriteFloat(fogColor.g) && buffer->WriteFloat(fogColor.b) &&
           buffer->WriteFloat(fogColor.a) && buffer->WriteFloat(fogDensity);
}

void CVolumetricFog::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CVisualFXObject::GetProperties(list);
    list->AddColor(VOLFOG, "FogColor", fogColor, PROPERTY_ARCHIVE);
    list->AddF(VOLFOG, "FogDensity", fogDensity, PROPERTY_ARCHIVE);
}

void CVolumetricFog::SetProperties(CObjectProperties* list, bool all)
{
    if (!list)
        return;
    CVisualFXObject::SetProperties(list, all);
    if (Take(list, "FogColor", all))
        fogColor = list->GetValColor(VOLFOG, "FogColor");
    if (Take(list, "FogDensity", all))
        SetFogDensity(list->GetValF(VOLFOG, "FogDensity"));
}

// ---- CVolumetricFogSimple

bool CVolumetricFogSimple::Load(CStoreBuffer* buffer)
{
    // The stored inverse size is taken as it is, not recomputed.
    return CVolumetricFog::Load(buffer) && buffer->ReadFloat(inverseSize);
}

// Load does not derive the inverse again, so the value written here is the one the shader gets
// until the size or radius is next set.
bool CVolumetricFogSimple::Save(CStoreBuffer* buffer)
{
    return CVolumetricFog::Save(buffer) && buffer->WriteFloat(inverseSize);
}

void CVolumetricFogSimple::Reset()
{
    // The constant goes with the material's shader.
    paramsConstant = nullptr;
    CVolumetricFog::Reset();
}

bool CVolumetricFogSimple::LoadMaterial()
{
    // Cleared first, so that any failure below leaves a null constant and Render draws nothing,
    // instead of using a pointer from an earlier shader.
    paramsConstant = nullptr;
    if (!CVolumetricFog::LoadMaterial() || !material.SetShader(SHADER_NAME) ||
        !material.LoadTextures())
        return false;
    CShader* shader = material.GetShader();
    paramsConstant = shader ? shader->FindConstant("FogParams") : nullptr;
    // A shader without "FogParams" counts as a failed load, since size and density could not reach
    // it.
    return paramsConstant != nullptr;
}

const char* CVolumetricFogSimple::FogTechnique(bool eyeInside)
{
    return eyeInside ? "volfog_in" : "volfog_out";
}

void CVolumetricFogSimple::Render()
{
    // RenderSelected adds to this count at each pass, so it must start from 0 here. With one pass
    // in each of the two surface steps, a cube ends at 12.
    drawnPolygons = 0;
    CShader* shader = material.GetShader();
    if (!shader || !paramsConstant)
        return;
    CFXSceneView* view = GetFXSceneView();

    // 1.
    paramsConstant->value[0] = inverseSize;
    // One inverse serves all three axes and the density rides in the fourth component. A cube of
    // 100 x 50 x 100 sends 0.01 three times, a sphere of radius 60 sends 1 / 3600.
    paramsConstant->value[1] = inverseSize;
    paramsConstant->value[2] = inverseSize;
    paramsConstant->value[3] = fogDensity;
    if (view)
        view->SetEyePositionFromModelView();

    // 2. The depths of what reaches into the volume; these draws are not counted.
    const CBBox volume = GetWorldBBox();
    const bool begun = RunTechnique(shader, "objdist",
                                    [&](int pass)
                                    {
                                        // Without a view the count is 0: the pass still runs but
                                        // draws no mesh.
                                        const int count = view ? view->GetQueuedMeshCount() : 0;
                                        const StreamBinding binding =
                                            fxdraw::PassBinding(shader, pass);
                                        for (int i = 0; i < count; ++i)
                                        {
                                            const FXQueuedMesh entry = view->GetQueuedMesh(i);
                                            if (!entry.mesh)
                                                continue;
                                            CBBox box;
                                            entry.mesh->GetWorldBBox(box);
                                            // Only boxes are compared, for the sphere too, so a
                                            // mesh near a corner of the sphere's box is drawn
                                            // although it may miss the sphere itself.
                                            if (volume.Classify(box) == BBOX_DISJOINT)
                                                continue;
                                            glPushMatrix();
                                            fxdraw::Rotate(entry.mesh->GetWorldRotation());
                                            if (entry.owner)
                                                fxdraw::Rotate(entry.owner->spareRotation);
                                            fxdraw::Draw(entry.mesh->activeVertexBuffer,
                                                         entry.mesh->activeIndexBuffer, binding);
                                            glPopMatrix();
                                        }
                                    });
    // The later steps build on these distances, so no fog is drawn when they cannot be made.
    if (!begun)
        return;

    // 3.
    if (!RunTechnique(shader, "volfogdist", [&](int) { RenderSelected(); }))
        return;

    // 4.
    if (g_RenderDevice)
        g_RenderDevice->DisableAllTextureUnits();

    // 5.
    vector3 eye;
    // Without a usable eye point a default one is tested instead. The eye must be in world space,
    // because both IsPointInside methods compare it with the volume's world placement.
    if (!view || !view->GetEyePoint(eye))
        eye = vector3();
    RunTechnique(shader, FogTechnique(IsPointInside(eye)), [&](int) { RenderSelected(); });
}

// ---- CVolumetricFogCube

CVolumetricFogCube::CVolumetricFogCube()
{
    kind = VOLFOG_CUBE;
    SetSize(DEFAULT_SIZE);
}

// The bounds are the only store of the size, and GetSize reads it back from them. For (100, 50,
// 100) they run from (-50, -25, -50) to (50, 25, 50), and the largest edge gives the inverse 0.01.
// Changing the bounds directly would leave the inverse behind.
void CVolumetricFogCube::SetSize(const vector3& size)
{
    boundsMin = size * -0.5f;
    boundsMax = size * 0.5f;
    inverseSize = FogInverse(std::max({size.x, size.y, size.z}));
}

void CVolumetricFogCube::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CVolumetricFogSimple::GetProperties(list);
    list->AddVec3(VOLFOG, "FogCubeSize", GetSize(), PROPERTY_ARCHIVE);
}

void CVolumetricFogCube::SetProperties(CObjectProperties* list, bool all)
{
    if (!list)
        return;
    CVolumetricFogSimple::SetProperties(list, all);
    if (Take(list, "FogCubeSize", all))
        SetSize(list->GetValVec3(VOLFOG, "FogCubeSize"));
}

// Tests against the same world box that Render uses to choose the meshes.
bool CVolumetricFogCube::IsPointInside(const vector3& point)
{
    return GetWorldBBox().ContainsPoint(point);
}

void CVolumetricFogCube::RenderSelected()
{
    // The faces as corner indices of CBBox's order, each a closed quad.
    static const int FACES[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 3, 7, 6},
                                    {1, 5, 4, 2}, {0, 6, 5, 1}, {3, 2, 4, 7}};
    // The local corners are placed by the matrix calls below. The face table relies on the order
    // of CBBox's corners: each corner belongs to three faces, and a change of that order would
    // tear the box.
    const CBBox box = GetLocalBounds();
    const vector3 p = GetWorldPosition();
    glPushMatrix();
    glTranslatef(p.x, p.y, p.z);
    fxdraw::Rotate(rotation);
    glColor4f(fogColor.r, fogColor.g, fogColor.b, fogColor.a);
    glBegin(GL_QUADS);
    for (const auto& face : FACES)
        for (int corner : face)
            glVertex3f(box.corners[corner].x, box.corners[corner].y, box.corners[corner].z);
    glEnd();
    glPopMatrix();
    drawnPolygons += 6;
}

// ---- CVolumetricFogSphere

CVolumetricFogSphere::CVolumetricFogSphere()
{
    kind = VOLFOG_SPHERE;
    SetRadius(DEFAULT_RADIUS);
}

// Frees the quadric directly, so an object destroyed without a Reset does not leak it.
CVolumetricFogSphere::~CVolumetricFogSphere()
{
    DeleteQuadric();
}

void CVolumetricFogSphere::DeleteQuadric()
{
    if (quadric)
        gluDeleteQuadric(quadric);
    // Cleared so that the destructor after a Reset does not delete the quadric twice, and
    // LoadMaterial knows to make a new one.
    quadric = nullptr;
}

// Radius, bounds and inverse change together here. The inverse is of the squared radius: 60 gives
// 1 / 3600, about 0.00028, and a radius of 0.0005 squares to less than FOG_MIN_DENOMINATOR and
// gives 0.
void CVolumetricFogSphere::SetRadius(float radius)
{
    fogSphereRadius = radius;
    boundsMin = vector3(-radius, -radius, -radius);
    boundsMax = vector3(radius, radius, radius);
    inverseSize = FogInverse(radius * radius);
}

// The radius is read past SetRadius, so bounds and inverse stay as the earlier parts of the record
// left them; the three agree only if they were saved in agreement.
bool CVolumetricFogSphere::Load(CStoreBuffer* buffer)
{
    return CVolumetricFogSimple::Load(buffer) && buffer->ReadFloat(fogSphereRadius);
}

bool CVolumetricFogSphere::Save(CStoreBuffer* buffer)
{
    return CVolumetricFogSimple::Save(buffer) && buffer->WriteFloat(fogSphereRadius);
}

void CVolumetricFogSphere::Reset()
{
    DeleteQuadric();
    CVolumetricFogSimple::Reset();
}

void CVolumetricFogSphere::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CVolumetricFogSimple::GetProperties(list);
    list->AddF(VOLFOG, "FogSphereRadius", fogSphereRadius, PROPERTY_ARCHIVE);
}

void CVolumetricFogSphere::SetProperties(CObjectProperties* list, bool all)
{
    if (!list)
        return;
    CVolumetricFogSimple::SetProperties(list, all);
    if (Take(list, "FogSphereRadius", all))
        SetRadius(list->GetValF(VOLFOG, "FogSphereRadius"));
}

bool CVolumetricFogSphere::LoadMaterial()
{
    if (!CVolumetricFogSimple::LoadMaterial())
        return false;
    // A repeated load keeps the quadric it has. gluNewQuadric returns null when memory runs out,
    // and the load then fails.
    if (!quadric)
        quadric = gluNewQuadric();
    return quadric != nullptr;
}

// Compares squares and so needs no root. With radius 60, an offset of (30, 40, 0) gives 2500 <
// 3600 and is inside; (36, 48, 0) gives exactly 3600 and is outside, as is every point at radius
// 0.
bool CVolumetricFogSphere::IsPointInside(const vector3& point)
{
    const vector3 d = point - GetWorldPosition();
    return d.x * d.x + d.y * d.y + d.z * d.z < fogSphereRadius * fogSphereRadius;
}

void CVolumetricFogSphere::RenderSelected()
{
    if (!quadric)
        return;
    const vector3 p = GetWorldPosition();
    glPushMatrix();
    glColor4f(fogColor.r, fogColor.g, fogColor.b, fogColor.a);
    glTranslatef(p.x, p.y, p.z);
    // The attribute stack does not hold the matrices, so the matrix push is needed as well. The
    // colour is set before this push and therefore stays current after the pop.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    gluSphere(quadric, fogSphereRadius, SLICES, STACKS);
    glPopAttrib();
    glPopMatrix();
    // Two triangles for each cell of the grid, 18 * 12 * 2 = 432, whereas the cube counts its
    // faces as one each.
    drawnPolygons += SLICES * STACKS * 2;
}
