// The frame as the device runs it: begin and end, the render effects of each stage, the
// ambient colour curve, the entry points of the frame renderer's passes, the camera and
// its mirror, the rules the passes share (lighting mode, light limits, distance culling)
// and picking.
#include "gfx/RenderDevice.h"

#include "common/Camera.h"
#include "common/Ipol.h"
#include "common/Messages.h"
#include "gfx/FrameRenderer.h"
#include "gfx/GLDispatch.h"
#include "gfx/Mesh.h"
#include "gfx/RenderEffect.h"
#include "gfx/RenderTarget.h"
#include "gfx/Viewport.h"
#include "gfx/WindowSwap.h"
#include "shared/mathlib.h"

#include <GL/glu.h>
#include <SDL/SDL.h>
#include <algorithm>

const char* const g_FrameCounterLabels[FRAME_COUNTER_COUNT] = {
#define TNH_FRAME_COUNTER_LABEL(id, label) label,
    TNH_FRAME_COUNTERS(TNH_FRAME_COUNTER_LABEL)
#undef TNH_FRAME_COUNTER_LABEL
};

static CRenderDevice::ConsoleOpenHook s_consoleOpen = nullptr;

void CRenderDevice::SetConsoleOpenHook(ConsoleOpenHook hook)
{
    s_consoleOpen = hook;
}

bool CRenderDevice::BeginFrame(int pickId)
{
    // 1.
    if (picking)
        return false;
    // 2.
    finalStageList.clear();
    selectedPickId = pickId;
    counters.Clear();
    // 3.
    SetDefaultRenderState();
    DisableAllTextureUnits();
    SetActiveTextureUnit(0);
    SetTexGenMode(0);
    // 4.
    if (!currentViewport)
        return false;
    const CViewport& v = *currentViewport;
    const GLint bottom = height - v.pixelY - v.pixelHeight;
    g_GL.Viewport(v.pixelX, bottom, v.pixelWidth, v.pixelHeight);
    g_GL.Scissor(v.pixelX, bottom, v.pixelWidth, v.pixelHeight);
    g_GL.Enable(GL_SCISSOR_TEST);
    // 5.
    if (v.clear)
    {
        g_GL.ClearColor(v.clearColor[0], v.clearColor[1], v.clearColor[2], v.clearColor[3]);
        SetStencilMask(0xFFFFFFFFu);
        GLbitfield mask = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
        if (currentTarget)
        {
            mask = GL_COLOR_BUFFER_BIT;
            if (currentTarget->HasDepth())
                mask |= GL_DEPTH_BUFFER_BIT;
            if (currentTarget->HasStencil())
                mask |= GL_STENCIL_BUFFER_BIT;
        }
        g_GL.Clear(mask);
    }
    // 6.
    if (g_GL.GetError() != GL_NO_ERROR)
        return false;
    vector4 time = engineConstants[EC_TIME];
    time.x = totalTime;
    time.y = lastStep;
    engineConstants[EC_TIME] = time;
    return true;
}

void CRenderDevice::EndFrame()
{
    RenderEffects(RE_STAGE_FRAME);
    SwapWindowBuffers();
    currentCamera = nullptr;
}

void CRenderDevice::RenderEffects(int stage)
{
    if (s_consoleOpen && s_consoleOpen())
        return;
    // By index, so that the loop survives the list growing while an effect draws.
    for (size_t i = 0; i < renderEffects.size(); ++i)
    {
        CRenderEffect* effect = renderEffects[i];
        if (!effect->enabled || effect->stage != stage)
            continue;
        effect->Update(lastStep);
        counters.Add(FC_MESH_POLYS_REND, effect->drawnCount);
    }
}

void CRenderDevice::AddToFinalStage(CSubMesh* subMesh)
{
    finalStageList.push_back(subMesh);
}

namespace
{
// The one device that holds an ambient curve; curves go through the hook to reach it.
CRenderDevice* s_ambientHolder = nullptr;

void ForgetAmbientCurve(const CIpol* curve)
{
    if (s_ambientHolder && s_ambientHolder->GetAmbientColorIpol() == curve)
        s_ambientHolder->SetAmbientColorIpol(nullptr);
}
} // namespace

bool CRenderDevice::SetAmbientColorIpol(CIpol* curve)
{
    if (curve && curve->owned)
    {
        OutputPrintfCategory(OUT_BOTH, MSG_RENDERDEVICE,
                             "ambient colour curve: the curve belongs to another slot "
                             "already, refused\n");
        return false;
    }
    ambientIpol = curve;
    if (curve)
    {
        s_ambientHolder = this;
        SetCurveGoneHook(ForgetAmbientCurve);
    }
    return true;
}

void CRenderDevice::ForgetAmbientHolder()
{
    if (s_ambientHolder == this)
        s_ambientHolder = nullptr;
}

void CRenderDevice::EnableAmbientColorIpol(bool on)
{
    ambientIpolEnabled = on;
    ambientIpolTime = 0.0f;
}

void CRenderDevice::AdvanceAmbientColorIpol(float seconds)
{
    if (!IsAmbientColorIpolActive())
        return;
    ambientIpolTime += seconds;
    ambientIpol->Evaluate(ambientIpolTime);
}

bool CRenderDevice::GetAmbientColorIpolValue(float rgb[3]) const
{
    if (!IsAmbientColorIpolActive())
        return false;
    for (int i = 0; i < 3; ++i)
        rgb[i] = ambientIpol->value[i];
    return true;
}

// ---- Entry points of the passes

void CRenderDevice::RenderWorld(CWorld* world)
{
    if (frameRenderer)
        frameRenderer->RenderWorld(world);
}

void CRenderDevice::RenderScene(CCamera* camera)
{
    if (frameRenderer)
        frameRenderer->RenderScene(camera);
}

void CRenderDevice::RenderQueueInBox(const CBBox& box)
{
    if (frameRenderer)
        frameRenderer->RenderQueueInBox(box);
}

void CRenderDevice::RenderLitPassInBox(CSector* sector, const CFrustum& frustum, const CBBox& box,
                                       bool shadows)
{
    if (frameRenderer)
        frameRenderer->RenderLitPassInBox(sector, frustum, box, shadows);
}

void CRenderDevice::RenderShadowCubeMap(CLight* light)
{
    if (frameRenderer)
        frameRenderer->RenderShadowCubeMap(light);
}

void CRenderDevice::RenderLightView(CLight* light, CCamera* camera)
{
    if (frameRenderer)
        frameRenderer->RenderLightView(light, camera);
}

void CRenderDevice::RenderLightLinkedView(CLight* light, CCamera* camera)
{
    if (frameRenderer)
        frameRenderer->RenderLightLinkedView(light, camera);
}

void CRenderDevice::RenderWorldForPicking(CWorld* world)
{
    if (frameRenderer)
        frameRenderer->RenderWorldForPicking(world);
}

void CRenderDevice::RenderPSysGizmosForPicking(CParticleSystem* system)
{
    if (frameRenderer)
        frameRenderer->RenderPSysGizmosForPicking(system);
}

void CRenderDevice::RenderObjectGizmosForPicking(CPath* path)
{
    if (frameRenderer)
        frameRenderer->RenderObjectGizmosForPicking(path);
}

// ---- Cameras

void CRenderDevice::SetCameraMatrices(CCamera* camera)
{
    if (!camera)
        return;
    SetProjectionMatrix(camera->GetProjectionMatrix());
    SetWorldMatrix(g_IdentityMatrix);
    SetViewMatrix(camera->GetViewMatrix());
}

void CRenderDevice::SetupMirrorCamera(CCamera* source, CCamera* target, float h)
{
    if (!source || !target)
        return;
    // 1.
    vector3 eye = source->GetEyePoint();
    eye.y = 2.0f * h - eye.y;
    target->SetPosition(eye);
    // 2. Each angle is wrapped once by the conversion and once more here.
    float a = 0.0f, b = 0.0f, c = 0.0f;
    source->GetOrientation().ToYawPitchRoll(a, b, c, true, true);
    WrapAngle360(a);
    WrapAngle360(b);
    WrapAngle360(c);
    float x = 360.0f - b, y = a, z = c + 180.0f;
    WrapAngle360(x);
    WrapAngle360(y);
    WrapAngle360(z);
    constexpr float DEG_TO_RAD = 0.017453292f;
    quaternion q;
    q.SetRotateXYZ(x * DEG_TO_RAD, y * DEG_TO_RAD, z * DEG_TO_RAD);
    target->SetOrientation(q);
}

// ---- Rules the passes share

bool CRenderDevice::AnyShadowsOn() const
{
    return VarInt(RV_R_WORLDSHADOWS) != 0 || VarInt(RV_R_CHARACTERSHADOWS) != 0 ||
           VarInt(RV_R_NONCHARACTERSHADOWS) != 0;
}

int CRenderDevice::ComputeLightingMode() const
{
    if (VarInt(RV_R_LIGHTING) == 0)
        return LIGHTING_AMBIENT;
    return AnyShadowsOn() ? LIGHTING_SHADOWS : LIGHTING_LIGHTS;
}

int CRenderDevice::GetMaxLightsPerModel() const
{
    return std::clamp(VarInt(RV_R_MAXLIGHTSPERMODEL), 0, MeshLightList::MAX_ENTRIES);
}

int CRenderDevice::GetMaxModelShadows() const
{
    return std::clamp(VarInt(RV_R_MAXMODELSHADOWS), 0, MeshLightList::MAX_ENTRIES);
}

bool CRenderDevice::IsCulledByDistance(bool cullByDistance, float cullDistance,
                                       float squaredDistance, bool scaled) const
{
    if (!cullByDistance || !frame.distanceCulling || VarInt(RV_R_CULLBYDIST) == 0)
        return false;
    const float d = std::max(cullDistance, 0.0f);
    float limit = d * d;
    if (scaled)
        limit *= frame.cullDistanceScale * frame.cullDistanceScale;
    return squaredDistance > limit;
}

// ---- Picking

void CRenderDevice::BeginPicking(int x, int y)
{
    if (picking)
        return;
    g_GL.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    GLint viewport[4] = {};
    g_GL.GetIntegerv(GL_VIEWPORT, viewport);
    g_GL.SelectBuffer(PICK_BUFFER_SIZE, pickBuffer);
    g_GL.RenderMode(GL_SELECT);
    g_GL.InitNames();
    g_GL.PushName(0);
    g_GL.MatrixMode(GL_PROJECTION);
    g_GL.LoadIdentity();
    gluPickMatrix(GLdouble(x), GLdouble(viewport[3] - y), PICK_REGION, PICK_REGION, viewport);
    g_GL.MatrixMode(GL_MODELVIEW);
    picking = true;
}

int CRenderDevice::EndPicking()
{
    if (!picking)
        return 0;
    picking = false;
    // A buffer that overflowed gives -1; no hit of it can be trusted.
    const GLint hits = g_GL.RenderMode(GL_RENDER);
    return hits > 0 ? hits : 0;
}
