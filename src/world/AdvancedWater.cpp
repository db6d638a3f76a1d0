#include "world/AdvancedWater.h"

#include "common/Camera.h"
#include "common/StoreBuffer.h"
#include "common/VarSystem.h"
#include "gfx/GLDispatch.h"
#include "gfx/IndexBuffer.h"
#include "gfx/Material.h"
#include "gfx/RenderDevice.h"
#include "gfx/RenderPass.h"
#include "gfx/RenderTarget.h"
#include "gfx/Shader.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexPool.h"
#include "gfx/Viewport.h"
#include "shared/bbox.h"
#include "world/FXSceneView.h"
#include "world/ObjectProperties.h"
#include "world/RenderQueue.h"

#include <GL/glext.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
const char* const FLUID = "Fluid Effect";
constexpr float DEG_TO_RAD = 0.017453292f;
// Pending GL errors are cleared before the passes; a context that keeps reporting one
// must not hold the frame.
constexpr int MAX_ERRORS_CLEARED = 32;

bool Take(const CObjectProperties* list, const char* name, bool all)
{
    return list->IsValid(FLUID, name) && (all || list->IsModified(FLUID, name));
}

// Taken over only when above zero; the old value stays otherwise.
void TakePositive(const CObjectProperties* list, const char* name, bool all, float& field)
{
    if (!Take(list, name, all))
        return;
    const float value = list->GetValF(FLUID, name);
    if (value > 0.0f)
        field = value;
}

int VarValue(const CVar* var, int fallback)
{
    return var && var->value ? std::atoi(var->value) : fallback;
}

bool ReadColor(CStoreBuffer* buffer, color4& c)
{
    return buffer->ReadFloat(c.r) && buffer->ReadFloat(c.g) && buffer->ReadFloat(c.b) &&
           buffer->ReadFloat(c.a);
}

bool WriteColor(CStoreBuffer* buffer, const color4& c)
{
    return buffer->WriteFloat(c.r) && buffer->WriteFloat(c.g) && buffer->WriteFloat(c.b) &&
           buffer->WriteFloat(c.a);
}

// GL's column-major arrays and the engine's row-major matrices.
matrix4 FromColumns(const float* f)
{
    matrix4 m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.m[r][c] = f[c * 4 + r];
    return m;
}

void ToColumns(const matrix4& m, float* f)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            f[c * 4 + r] = m.m[r][c];
}

// Back on the window the whole window is the GL viewport; the view being drawn may be a
// part of it, so the device's current viewport is set again.
void ReturnToScreen(CRenderDevice* device)
{
    device->SetRenderTexture(nullptr);
    if (CViewport* view = device->GetViewport())
    {
        device->SetViewport(nullptr);
        device->SetViewport(view);
    }
}

matrix4 CurrentMatrix(GLenum which)
{
    float f[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (g_GL.GetFloatv)
        g_GL.GetFloatv(which, f);
    return FromColumns(f);
}
} // namespace

CAdvancedWater::CAdvancedWater()
{
    kind = FLUID_ADVANCED_WATER;
    vertexPoolKind = VP_STATIC;
    vertexFormat = DEFAULT_FORMAT;
    fluidDepth = 25.0f;
    tileCountX = 3;
    tileCountY = 3;
    UpdateBounds();
}

CAdvancedWater2::CAdvancedWater2()
{
    kind = FLUID_ADVANCED_WATER2;
    secondShader = 1;
}

bool CAdvancedWater::Load(CStoreBuffer* buffer)
{
    return CAdvancedFluidEffect::Load(buffer) && ReadColor(buffer, refrBaseRenderColor) &&
           ReadColor(buffer, reflBaseRenderColor) && buffer->ReadFloat(refrCullDistScale) &&
           buffer->ReadFloat(reflCullDistScale) && buffer->ReadFloat(reflCollectObjsBBoxScale) &&
           buffer->ReadFloat(reflCollectObjsBBoxHeight);
}

bool CAdvancedWater::Save(CStoreBuffer* buffer)
{
    return CAdvancedFluidEffect::Save(buffer) && WriteColor(buffer, refrBaseRenderColor) &&
           WriteColor(buffer, reflBaseRenderColor) && buffer->WriteFloat(refrCullDistScale) &&
           buffer->WriteFloat(reflCullDistScale) && buffer->WriteFloat(reflCollectObjsBBoxScale) &&
           buffer->WriteFloat(reflCollectObjsBBoxHeight);
}

void CAdvancedWater::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CAdvancedFluidEffect::GetProperties(list);
    list->AddColor(FLUID, "RefrBaseRenderColor", refrBaseRenderColor, PROPERTY_ARCHIVE);
    list->AddColor(FLUID, "ReflBaseRenderColor", reflBaseRenderColor, PROPERTY_ARCHIVE);
    list->AddF(FLUID, "RefrCullDistScale", refrCullDistScale, PROPERTY_ARCHIVE);
    list->AddF(FLUID, "ReflCullDistScale", reflCullDistScale, PROPERTY_ARCHIVE);
    list->AddF(FLUID, "ReflCollectObjsBBoxScale", reflCollectObjsBBoxScale, PROPERTY_ARCHIVE);
    list->AddF(FLUID, "ReflCollectObjsBBoxHeight", reflCollectObjsBBoxHeight, PROPERTY_ARCHIVE);
    list->AddF(FLUID, "UpdateFreqDecreaseMinDist", updateFreqDecreaseMinDist, PROPERTY_ARCHIVE);
    list->AddF(FLUID, "UpdateFreqDecreaseStepSize", updateFreqDecreaseStepSize, PROPERTY_ARCHIVE);
    list->AddF(FLUID, "UpdateIgnoreMinDist", updateIgnoreMinDist, PROPERTY_ARCHIVE);
    list->AddF(FLUID, "UpdateVisFragThresholdPct", updateVisFragThresholdPct, PROPERTY_ARCHIVE);
}

void CAdvancedWater::SetProperties(CObjectProperties* list, bool all)
{
    if (!list)
        return;
    CAdvancedFluidEffect::SetProperties(list, all);
    if (Take(list, "RefrBaseRenderColor", all))
        refrBaseRenderColor = list->GetValColor(FLUID, "RefrBaseRenderColor");
    if (Take(list, "ReflBaseRenderColor", all))
        reflBaseRenderColor = list->GetValColor(FLUID, "ReflBaseRenderColor");
    TakePositive(list, "RefrCullDistScale", all, refrCullDistScale);
    TakePositive(list, "ReflCullDistScale", all, reflCullDistScale);
    TakePositive(list, "ReflCollectObjsBBoxScale", all, reflCollectObjsBBoxScale);
    TakePositive(list, "ReflCollectObjsBBoxHeight", all, reflCollectObjsBBoxHeight);
    TakePositive(list, "UpdateFreqDecreaseMinDist", all, updateFreqDecreaseMinDist);
    TakePositive(list, "UpdateFreqDecreaseStepSize", all, updateFreqDecreaseStepSize);
    TakePositive(list, "UpdateIgnoreMinDist", all, updateIgnoreMinDist);
    if (Take(list, "UpdateVisFragThresholdPct", all))
        updateVisFragThresholdPct =
            std::clamp(list->GetValF(FLUID, "UpdateVisFragThresholdPct"), 0.0f, 1.0f);
}

bool CAdvancedWater::LoadMaterial()
{
    if (!CAdvancedFluidEffect::LoadMaterial())
        return false;
    if (!material.SetShader(secondShader ? "AdvancedWater2" : "AdvancedWater") ||
        !material.LoadTextures())
        return false;
    refractionTexture = material.GetLayerTexture(REFRACTION_LAYER);
    reflectionTexture = material.GetLayerTexture(REFLECTION_LAYER);
    if (!refractionTexture || !reflectionTexture)
        return false;
    if (g_VarSystem)
    {
        waterDetails = g_VarSystem->FindVar("r_waterdetails");
        updateFrequency = g_VarSystem->FindVar("r_rt_updatefreq");
        occlusionTest = g_VarSystem->FindVar("r_occlusiontest");
    }
    return true;
}

// ---- The update schedule

float CAdvancedWater::EyeDistance(const vector3& eye)
{
    const vector3 at = GetWorldPosition();
    float distance = (eye - at).len();
    CBBox box = GetWorldBBox();
    box.UpdateCorners();
    for (const vector3& corner : box.corners)
        distance = std::min(distance, (eye - corner).len());
    return std::min(distance, std::fabs(eye.y - at.y));
}

int CAdvancedWater::EffectiveFrequency(int freq, float distance, bool occlusionTested,
                                       float visibleFraction) const
{
    if (updateIgnoreMinDist < distance)
        freq = -1;
    if (occlusionTested && updateVisFragThresholdPct > visibleFraction)
        freq = -1;
    return freq;
}

void CAdvancedWater::Schedule(int detail, int freq, int frame)
{
    const int last = lastUpdateFrameOfTextures;
    // Far or hidden water keeps what it rendered once.
    const bool keep = freq == -1 && last != -1;
    if (detail <= 0)
    {
        refractionUpdated = reflectionUpdated = 0;
        return;
    }
    if (detail == 1)
    {
        if (freq > 1)
        {
            if (last == -1 || frame >= last + freq)
            {
                lastUpdateFrameOfTextures = frame;
                refractionUpdated = 1;
                UpdateRefraction();
            }
            else
                refractionUpdated = 0;
        }
        else if (!keep)
        {
            lastUpdateFrameOfTextures = frame;
            refractionUpdated = 1;
            UpdateRefraction();
        }
        return;
    }
    if (freq <= 1 || last == -1)
    {
        if (keep)
            return;
        UpdateRefraction();
        UpdateReflection();
        lastUpdateFrameOfTextures = frame;
        refractionUpdated = reflectionUpdated = 1;
        return;
    }
    const int half = int(std::ceil(freq * 0.5f));
    if (frame < last + half)
    {
        refractionUpdated = reflectionUpdated = 0;
        return;
    }
    if (alternation == 0)
    {
        refractionUpdated = 1;
        reflectionUpdated = 0;
        alternation = 1;
        UpdateRefraction();
    }
    else
    {
        reflectionUpdated = 1;
        refractionUpdated = 0;
        alternation = 0;
        UpdateReflection();
    }
    lastUpdateFrameOfTextures = frame;
}

void CAdvancedWater::Render()
{
    CRenderDevice* device = g_RenderDevice;
    if (!device)
        return;
    const int detail = VarValue(waterDetails, 2);
    int freq = VarValue(updateFrequency, 1);
    // The frame's eye point, else the camera given, else the water's own position.
    CCamera* camera = EyeCamera();
    vector3 eye = camera ? camera->GetEyePoint() : GetWorldPosition();
    vector3 viewEye;
    if (CFXSceneView* view = GetFXSceneView(); view && view->GetEyePoint(viewEye))
        eye = viewEye;
    const bool tested = VarValue(occlusionTest, 1) != 0;
    float fraction = 1.0f;
    const int64_t pixels = int64_t(device->GetWidth()) * device->GetHeight();
    if (tested && occlusionQuery && pixels > 0)
        fraction = float(double(occlusionQuery->lastResult) / double(pixels));
    freq = EffectiveFrequency(freq, EyeDistance(eye), tested, fraction);
    if (g_GL.GetError)
        for (int i = 0; i < MAX_ERRORS_CLEARED && g_GL.GetError() != GL_NO_ERROR; ++i)
        {
        }
    drawnPolygons = 0;
    Schedule(detail, freq, lastUpdateFrame);
    DrawSurface();
}

// ---- The passes

CCamera* CAdvancedWater::EyeCamera() const
{
    if (sceneCamera)
        return sceneCamera;
    return g_RenderDevice ? g_RenderDevice->GetCamera() : nullptr;
}

void CAdvancedWater::UpdateRefraction()
{
    CRenderDevice* device = g_RenderDevice;
    auto* target = dynamic_cast<CRenderTexture*>(refractionTexture);
    // Without a render texture there is nothing to render into: the screen must not get
    // the scene a second time.
    if (!device || !target)
        return;
    ++refractionPasses;
    device->SetRenderTexture(target);
    // Only what lies below the surface (and a little above it).
    const double plane[4] = {0.0, -1.0, 0.0, double(GetWorldPosition().y) + 0.1};
    g_GL.ClipPlane(GL_CLIP_PLANE0, plane);
    g_GL.Enable(GL_CLIP_PLANE0);
    const FrameSettings saved = device->GetFrameSettings();
    FrameSettings s = saved;
    s.lightingMode = LIGHTING_NONE;
    s.renderSet = 7;
    s.occlusionQueries = false;
    s.occlusionCulling = true;
    s.reflectionsEnabled = s.finalStage = false;
    s.distanceCulling = true;
    s.tickMaterials = false;
    s.cullDistanceScale = refrCullDistScale;
    std::memcpy(s.ambientOverride, &refrBaseRenderColor.r, sizeof(s.ambientOverride));
    device->SetFrameSettings(s);
    device->RenderQueueInBox(GetWorldBBox());
    device->SetFrameSettings(saved);
    g_GL.Disable(GL_CLIP_PLANE0);
    ReturnToScreen(device);
}

void CAdvancedWater::UpdateReflection()
{
    CRenderDevice* device = g_RenderDevice;
    CCamera* source = EyeCamera();
    if (!source)
        return;
    CCamera mirrored("mirrored");
    mirrored.fov = source->fov;
    mirrored.aspect = source->aspect;
    mirrored.nearDist = source->nearDist;
    mirrored.farDist = source->farDist;
    mirrored.UpdateProjection();
    MirrorCamera(source, &mirrored);
    // Kept for the surface's texture matrix even when no texture can be rendered.
    mirroredView = mirrored.GetViewMatrix();
    auto* target = dynamic_cast<CRenderTexture*>(reflectionTexture);
    if (!device || !target)
        return;
    ++reflectionPasses;
    CRenderQueue queue;
    queue.cullByDistanceEnabled = 0;
    device->SetRenderTexture(target);

    // The box the mirrored scene collects its objects in: the local bounds widened, up to
    // a fixed height above the surface, placed at the water (the scene's boxes are in
    // world space).
    const vector3 at = GetWorldPosition();
    CBBox collect;
    collect.min = boundsMin * reflCollectObjsBBoxScale + at;
    collect.max = vector3(boundsMax.x * reflCollectObjsBBoxScale,
                          reflCollectObjsBBoxHeight + fluidDepth + boundsMin.y,
                          boundsMax.z * reflCollectObjsBBoxScale) +
                  at;

    matrix4 viewColumns;
    mirroredView.GetTranspose(viewColumns);
    g_GL.MatrixMode(GL_MODELVIEW);
    g_GL.PushMatrix();
    g_GL.LoadMatrixf(viewColumns.Data());
    // Only what lies above the surface (and a little below it), in the mirrored view.
    const double plane[4] = {0.0, 1.0, 0.0, 0.5 - double(at.y)};
    g_GL.ClipPlane(GL_CLIP_PLANE0, plane);
    g_GL.Enable(GL_CLIP_PLANE0);

    const FrameSettings saved = device->GetFrameSettings();
    FrameSettings s = saved;
    s.queue = &queue;
    s.lightingMode = LIGHTING_NONE;
    s.renderSet = 7;
    s.occlusionQueries = s.occlusionCulling = false;
    s.reflectionsEnabled = s.finalStage = false;
    s.distanceCulling = true;
    s.tickMaterials = false;
    s.cullDistanceScale = reflCullDistScale;
    std::memcpy(s.ambientOverride, &reflBaseRenderColor.r, sizeof(s.ambientOverride));
    s.globalObjects = true;
    s.fogOfWarPass = false;
    s.mirrored = true;
    s.measureDistances = false;
    s.fogOfWarBox = collect;
    device->SetFrameSettings(s);
    // The device's camera is the mirrored one only while its scene is drawn.
    CCamera* savedCamera = device->GetCamera();
    device->SetCamera(&mirrored);
    device->RenderScene(&mirrored);
    device->SetCamera(savedCamera);
    device->SetFrameSettings(saved);

    g_GL.Disable(GL_CLIP_PLANE0);
    g_GL.MatrixMode(GL_MODELVIEW);
    g_GL.PopMatrix();
    ReturnToScreen(device);
}

void CAdvancedWater::MirrorCamera(CCamera* source, CCamera* target)
{
    if (!source || !target)
        return;
    const vector3 eye = source->GetEyePoint();
    const float surface = GetWorldPosition().y;
    target->SetPosition(vector3(eye.x, 2.0f * surface - eye.y, eye.z));
    float yaw = 0.0f, pitch = 0.0f, roll = 0.0f;
    source->GetOrientation().ToYawPitchRoll(yaw, pitch, roll, true, true);
    float x = 360.0f - pitch;
    if (x == 360.0f)
        x = 0.0f;
    quaternion q;
    q.SetRotateXYZ(x * DEG_TO_RAD, yaw * DEG_TO_RAD, (roll + 180.0f) * DEG_TO_RAD);
    target->SetOrientation(q);
}

// ---- The surface

const char* CAdvancedWater::TechniqueName(int detail)
{
    return detail <= 0 ? "water_low" : detail == 1 ? "water_medium" : "water_high";
}

matrix4 CAdvancedWater::ProjectiveTextureMatrix(const matrix4& projection, const matrix4& view)
{
    const matrix4 bias(0.5f, 0, 0, 0.5f, 0, 0.5f, 0, 0.5f, 0, 0, 1, 0, 0, 0, 0, 1);
    return bias * projection * view;
}

void CAdvancedWater::DrawSurface()
{
    CRenderDevice* device = g_RenderDevice;
    if (!device || !vertexBuffer || !indexBuffer)
        return;
    const int detail = VarValue(waterDetails, 2);
    g_GL.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
    if (device->GetRenderTarget())
        device->SetRenderTarget(nullptr, true);
    const bool query =
        VarValue(occlusionTest, 1) != 0 && device->BeginOwnOcclusionQuery(occlusionQuery);
    PushTransform();

    if (refractionUpdated)
    {
        refractionModelView = CurrentMatrix(GL_MODELVIEW_MATRIX);
        refractionProjection = CurrentMatrix(GL_PROJECTION_MATRIX);
        refractionUpdated = 0;
    }
    const matrix4 refraction = ProjectiveTextureMatrix(refractionProjection, refractionModelView);
    if (reflectionUpdated)
    {
        reflectionProjection = CurrentMatrix(GL_PROJECTION_MATRIX);
        // The eye in the surface's own space, for the shader's view vector.
        if (CFXSceneView* view = GetFXSceneView())
            view->SetEyePositionFromModelView();
        else
        {
            matrix4 inverse;
            CurrentMatrix(GL_MODELVIEW_MATRIX).GetRigidInverse(inverse);
            const vector3 eye = inverse.GetTranslation();
            device->SetEngineConstant(EC_EYE_POS_OBJ_SPACE, vector4(eye.x, eye.y, eye.z, 1.0f));
        }
        reflectionUpdated = 0;
    }
    matrix4 placement;
    rotation.ToMatrix4(placement);
    placement.SetTranslation(GetWorldPosition());
    const matrix4 reflection =
        ProjectiveTextureMatrix(reflectionProjection, mirroredView * placement);
    float refractionColumns[16], reflectionColumns[16];
    ToColumns(refraction, refractionColumns);
    ToColumns(reflection, reflectionColumns);

    device->DisableAllTextureUnits();
    CShader* shader = material.GetShader();
    if (shader && shader->SetActiveTechnique(TechniqueName(detail)) && shader->Begin())
    {
        const int passes = shader->GetNumPasses();
        for (int i = 0; i < passes; ++i)
        {
            shader->PreparePass(i);
            shader->BindPass(i);
            // Binding a pass resets the texture matrices of its stages: the projective
            // ones go in after it.
            device->SetActiveTextureUnit(0);
            device->SetTextureMatrix(refractionColumns);
            if (device->GetTextureUnitCount() > 1)
            {
                device->SetActiveTextureUnit(1);
                device->SetTextureMatrix(reflectionColumns);
                device->SetActiveTextureUnit(0);
            }
            g_GL.Color4f(1.0f, 1.0f, 1.0f, transparency);
            const CRenderPass* pass = shader->currentTechnique->GetPass(i);
            if (pass)
                CFluidEffect::DrawSurface(PassBinding(pass));
            shader->UnbindPass(i);
        }
        shader->End();
        // The projective matrices are the surface's own: whatever draws next on these
        // units expects the identity, as a pass leaves it.
        if (device->GetTextureUnitCount() > 1)
        {
            device->SetActiveTextureUnit(1);
            device->SetTextureMatrix(nullptr);
        }
        device->SetActiveTextureUnit(0);
        device->SetTextureMatrix(nullptr);
    }
    if (query)
        device->EndOwnOcclusionQuery(occlusionQuery);
    g_GL.PopMatrix();
}
