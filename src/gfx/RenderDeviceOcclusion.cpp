// Occlusion rules and the engine constants the passes write.
//
// An object takes part in occlusion culling through its OcclusionQuery record. A scene
// issues queries while it draws (BeginOcclusionQuery, EndOcclusionQuery around the
// object), RenderWorld marks the frame as one with queries, and the read-back after the
// scene (QueryOcclusionTestResults) reads only the queries issued in that frame, so the
// results steer the following frames without a stall inside the scene. A record whose
// object was seen recently is not queried again until r_occlusiontestnthframes frames
// have passed; an occluded one is queried every frame. A record with no result read yet
// (new, or its GL query dropped by a video mode change) counts as visible: testing the
// made-up result of 1 against the sample threshold would draw every new object as a
// depth-only proxy in its first frames.
#include "gfx/RenderDevice.h"

#include "common/Profiler.h"
#include "gfx/GLDispatch.h"

#include <algorithm>

void CRenderDevice::BeginOcclusionQuery(OcclusionQuery* q)
{
    if (!q || !q->query || VarInt(RV_R_OCCLUSIONTEST) == 0 || !g_GL.BeginQueryARB)
        return;
    const int frameNow = GetFrameNumber();
    if (q->lastResult != 0 && frameNow - VarInt(RV_R_OCCLUSIONTESTNTHFRAMES) < q->lastVisibleFrame)
        return;
    g_GL.BeginQueryARB(GL_SAMPLES_PASSED_ARB, q->query);
    q->lastQueryFrame = frameNow;
    q->begun = true;
}

void CRenderDevice::EndOcclusionQuery(OcclusionQuery* q)
{
    if (!q || !q->query || VarInt(RV_R_OCCLUSIONTEST) == 0 || !g_GL.EndQueryARB)
        return;
    if (q->lastResult != 0 &&
        GetFrameNumber() - VarInt(RV_R_OCCLUSIONTESTNTHFRAMES) < q->lastVisibleFrame)
        return;
    g_GL.EndQueryARB(GL_SAMPLES_PASSED_ARB);
}

// A query its owner issues by a rule of its own in each frame it draws (the advanced
// water measures how much of itself shows): no skip frames, and read back with the
// frame's others like any begun query.
bool CRenderDevice::BeginOwnOcclusionQuery(OcclusionQuery* q)
{
    if (!q || !q->query || !g_GL.BeginQueryARB || !g_GL.EndQueryARB)
        return false;
    g_GL.BeginQueryARB(GL_SAMPLES_PASSED_ARB, q->query);
    q->lastQueryFrame = GetFrameNumber();
    q->begun = true;
    return true;
}

void CRenderDevice::EndOwnOcclusionQuery(OcclusionQuery* q)
{
    if (q && q->begun && g_GL.EndQueryARB)
        g_GL.EndQueryARB(GL_SAMPLES_PASSED_ARB);
}

void CRenderDevice::ReadOcclusionQuery(OcclusionQuery* q)
{
    if (!q || !q->query || !q->begun || q->lastQueryFrame != occlusionIssueFrame ||
        !g_GL.GetQueryObjectuivARB)
        return;
    q->begun = false;
    GLuint samples = 0;
    g_GL.GetQueryObjectuivARB(q->query, GL_QUERY_RESULT_ARB, &samples);
    q->previousResult = q->lastResult;
    q->lastResult = samples;
    q->resultRead = true;
    if (samples != 0)
        q->lastVisibleFrame = occlusionIssueFrame;
    ++occlusionResultsRead;
}

void CRenderDevice::QueryOcclusionTestResults()
{
    if (g_Profiler)
        g_Profiler->Begin("QueryOcclusionTestResults");
    if (VarInt(RV_R_OCCLUSIONTEST) != 0 && occlusionIssued)
        for (OcclusionQuery* q : occlusionQueries)
            ReadOcclusionQuery(q);
    occlusionIssued = false;
    if (g_Profiler)
        g_Profiler->End("QueryOcclusionTestResults");
}

void CRenderDevice::MarkOcclusionQueriesIssued()
{
    occlusionIssued = true;
    occlusionIssueFrame = GetFrameNumber();
    occlusionResultsRead = 0;
}

bool CRenderDevice::IsOcclusionCullingOn() const
{
    return VarInt(RV_R_OCCLUSIONTEST) != 0 && frame.occlusionCulling;
}

bool CRenderDevice::IsOccluded(const OcclusionQuery* q) const
{
    return q && q->resultRead && IsOcclusionCullingOn() &&
           q->lastResult < uint32_t(std::max(VarInt(RV_R_OCCLUSIONTHRESHOLD), 0));
}

bool CRenderDevice::IsWithinOccludedSkipFrames(const OcclusionQuery* q) const
{
    const int skip = VarInt(RV_R_OCCLUDEDSKIPFRAMES);
    return q && skip != 0 && GetFrameNumber() - q->lastQueryFrame <= skip;
}

bool CRenderDevice::IsOcclusionSkipped(const OcclusionQuery* q) const
{
    return q && IsOcclusionCullingOn() && frame.occlusionQueries && q->lastResult == 0 &&
           IsWithinOccludedSkipFrames(q);
}

// ---- Engine constants

void CRenderDevice::SetEyePositionFromMatrix(const matrix4& m)
{
    const vector3 t = m.GetTranslation();
    engineConstants[EC_EYE_POS_OBJ_SPACE] = vector4(t.x, t.y, t.z, 1.0f);
}

matrix4 CRenderDevice::GetInverseModelViewMatrix() const
{
    matrix4 columnMajor;
    g_GL.GetFloatv(GL_MODELVIEW_MATRIX, columnMajor.Data());
    matrix4 modelView, inverse;
    columnMajor.GetTranspose(modelView);
    modelView.GetRigidInverse(inverse);
    return inverse;
}

void CRenderDevice::SetLightConstants(const LightConstantValues& light,
                                      const matrix4& inverseModelView)
{
    const vector3& p = light.position;
    const float bias = GetLitShadowMapBias(light.shadowMapSize);
    // The inverse model-view matrix takes eye space to the mesh's space, so the light
    // goes there from its eye-space position.
    const vector3 eye = viewMatrix.TransformPoint(p);
    const vector3 object = inverseModelView.TransformPoint(eye);
    engineConstants[EC_LIGHT_DIFF_COLOR] =
        vector4(light.diffuse.x, light.diffuse.y, light.diffuse.z, 1.0f);
    engineConstants[EC_LIGHT_SPEC_COLOR] =
        vector4(light.specular.x, light.specular.y, light.specular.z, 1.0f);
    engineConstants[EC_LIGHT_POS_OBJ_SPACE] = vector4(object.x, object.y, object.z, 1.0f);
    engineConstants[EC_LIGHT_POS_WORLD_SPACE] = vector4(p.x, p.y, p.z, 1.0f);
    engineConstants[EC_LIGHT_POS_EYE_SPACE] = vector4(eye.x, eye.y, eye.z, 1.0f);
    engineConstants[EC_LIGHT_RANGE_AND_ATT] =
        vector4(light.invRange, light.range, light.invRangeSq, light.rangeSqOver16);
    engineConstants[EC_LIGHT_SHADOW_PARAMS] = vector4(1.5f * light.range, 0.0f, 0.501f, 9999.0f);
    engineConstants[EC_SHADOW_MAP_PARAMS] = vector4(bias, bias, bias, light.invMaxRange);
}

int CRenderDevice::GetShadowMapSize(bool precached) const
{
    return VarInt(precached ? RV_R_STATICSHADOWMAPSIZE : RV_R_DYNAMICSHADOWMAPSIZE);
}

namespace
{
struct BiasStep
{
    int upToSize;
    float bias;
};

float BiasFor(const BiasStep* steps, int count, float beyond, int size)
{
    for (int i = 0; i < count; ++i)
        if (size <= steps[i].upToSize)
            return steps[i].bias;
    return beyond;
}

// The smallest step differs between the two uses (64 and 65), as does the 256 bias.
const BiasStep LIT_BIAS[] = {{64, 0.04f}, {128, 0.02f}, {256, 0.025f}, {512, 0.01f}};
const BiasStep SHADOW_MAP_BIAS[] = {{65, 0.04f}, {128, 0.02f}, {256, 0.015f}, {512, 0.01f}};
constexpr float LARGE_MAP_BIAS = 0.005f;
} // namespace

float CRenderDevice::GetLitShadowMapBias(int size)
{
    return BiasFor(LIT_BIAS, 4, LARGE_MAP_BIAS, size);
}

float CRenderDevice::GetShadowMapRenderBias(int size)
{
    return BiasFor(SHADOW_MAP_BIAS, 4, LARGE_MAP_BIAS, size);
}
