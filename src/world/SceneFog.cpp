#include "world/SceneFog.h"

#include "common/StoreBuffer.h"
#include "common/VarSystem.h"
#include "gfx/IndexBuffer.h"
#include "gfx/Material.h"
#include "gfx/Mesh.h"
#include "gfx/RenderDevice.h"
#include "gfx/Shader.h"
#include "world/FXDraw.h"
#include "world/ObjectProperties.h"

#include <GL/gl.h>
#include <algorithm>

namespace
{
const char* const VOLFOG = "Volumetric Fog";
const char* const LAYERED = "Layered Fog";

bool Take(const CObjectProperties* list, const char* category, const char* name, bool all)
{
    return list->IsValid(category, name) && (all || list->IsModified(category, name));
}

CVar* FindVar(const char* name)
{
    return g_VarSystem ? g_VarSystem->FindVar(name) : nullptr;
}

// The material's shader with the technique active and every constant found; null at
// the first failure.
CShader* PrepareShader(CMaterial& material, const char* shaderName, const char* technique)
{
    if (!material.SetShader(shaderName))
        return nullptr;
    CShader* shader = material.GetShader();
    return shader && shader->SetActiveTechnique(technique) ? shader : nullptr;
}

void SetValue(CShaderConstant* constant, float x, float y, float z, float w)
{
    if (!constant)
        return;
    constant->value[0] = x;
    constant->value[1] = y;
    constant->value[2] = z;
    constant->value[3] = w;
}
} // namespace

// ---- CSceneVolFog

CSceneVolFog::CSceneVolFog()
{
    global = 1;
    UpdateRangeScale();
}

void CSceneVolFog::UpdateRangeScale()
{
    rangeScale = FogInverse(std::abs(highRange - lowRange));
    if (highRange < lowRange)
        rangeScale = -rangeScale;
}

void CSceneVolFog::SetLowRange(float value)
{
    lowRange = value;
    UpdateRangeScale();
}

void CSceneVolFog::SetHighRange(float value)
{
    highRange = value;
    UpdateRangeScale();
}

bool CSceneVolFog::Load(CStoreBuffer* buffer)
{
    if (!CVolumetricFog::Load(buffer) || !buffer->ReadFloat(lowRange) ||
        !buffer->ReadFloat(highRange))
        return false;
    UpdateRangeScale();
    return true;
}

bool CSceneVolFog::Save(CStoreBuffer* buffer)
{
    return CVolumetricFog::Save(buffer) && buffer->WriteFloat(lowRange) &&
           buffer->WriteFloat(highRange);
}

void CSceneVolFog::Reset()
{
    paramsConstant = nullptr;
    colorConstant = nullptr;
    CVolumetricFog::Reset();
}

void CSceneVolFog::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CVolumetricFog::GetProperties(list);
    list->AddF(VOLFOG, "LowRange", lowRange, PROPERTY_ARCHIVE);
    list->AddF(VOLFOG, "HighRange", highRange, PROPERTY_ARCHIVE);
}

void CSceneVolFog::SetProperties(CObjectProperties* list, bool all)
{
    if (!list)
        return;
    CVolumetricFog::SetProperties(list, all);
    if (Take(list, VOLFOG, "LowRange", all))
        SetLowRange(list->GetValF(VOLFOG, "LowRange"));
    if (Take(list, VOLFOG, "HighRange", all))
        SetHighRange(list->GetValF(VOLFOG, "HighRange"));
}

void CSceneVolFog::UpdateShaderConstants()
{
    SetValue(paramsConstant, highRange, rangeScale, 0.0f, 1.0f);
    SetValue(colorConstant, fogColor.r, fogColor.g, fogColor.b, fogDensity);
}

vector3 CSceneVolFog::EyePoint()
{
    vector3 eye;
    CFXSceneView* view = GetFXSceneView();
    if (!view || !view->GetEyePoint(eye))
        eye = vector3();
    return eye;
}

// ---- CLayeredFog

CLayeredFog::CLayeredFog()
{
    kind = VOLFOG_LAYERED;
    lowRange = -2.0f;
    highRange = 15.0f;
    UpdateRangeScale();
}

void CLayeredFog::Reset()
{
    cameraDensityConstant = nullptr;
    CSceneVolFog::Reset();
}

void CLayeredFog::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    list->AddF(LAYERED, "LowRange", lowRange, PROPERTY_ARCHIVE);
    list->AddF(LAYERED, "HighRange", highRange, PROPERTY_ARCHIVE);
    list->AddColor(LAYERED, "FogColor", fogColor, PROPERTY_ARCHIVE);
    list->AddF(LAYERED, "FogDensity", fogDensity, PROPERTY_ARCHIVE);
    list->AddAbstract(LAYERED, "Material", PROPERTY_ARCHIVE);
}

void CLayeredFog::SetProperties(CObjectProperties* list, bool all)
{
    if (!list)
        return;
    if (Take(list, LAYERED, "LowRange", all))
        SetLowRange(list->GetValF(LAYERED, "LowRange"));
    if (Take(list, LAYERED, "HighRange", all))
        SetHighRange(list->GetValF(LAYERED, "HighRange"));
    if (Take(list, LAYERED, "FogColor", all))
        fogColor = list->GetValColor(LAYERED, "FogColor");
    if (Take(list, LAYERED, "FogDensity", all))
        SetFogDensity(list->GetValF(LAYERED, "FogDensity"));
}

bool CLayeredFog::LoadMaterial()
{
    paramsConstant = colorConstant = cameraDensityConstant = nullptr;
    if (!CVolumetricFog::LoadMaterial())
        return false;
    CShader* shader = PrepareShader(material, "LayeredFog", "fog");
    if (!shader)
        return false;
    paramsConstant = shader->FindConstant("FogParams");
    colorConstant = shader->FindConstant("FogColorAndDensity");
    cameraDensityConstant = shader->FindConstant("CameraDensity");
    if (!paramsConstant || !colorConstant || !cameraDensityConstant)
    {
        paramsConstant = colorConstant = cameraDensityConstant = nullptr;
        return false;
    }
    cullByDistance = FindVar("r_cullbydist");
    return true;
}

float CLayeredFog::CameraDensity(float eyeHeight) const
{
    return std::clamp((highRange - eyeHeight) * rangeScale, 0.0f, 1.0f);
}

void CLayeredFog::UpdateShaderConstants()
{
    CSceneVolFog::UpdateShaderConstants();
    const float d = CameraDensity(EyePoint().y);
    SetValue(cameraDensityConstant, d, d, d, d);
}

CBBox CLayeredFog::GetLayerBox() const
{
    return CBBox(vector3(-LAYER_EXTENT, -LAYER_EXTENT, -LAYER_EXTENT),
                 vector3(LAYER_EXTENT, highRange, LAYER_EXTENT));
}

bool CLayeredFog::FogsMesh(const FXQueuedMesh& entry) const
{
    if (!entry.mesh || fxdraw::CulledByDistance(entry, cullByDistance))
        return false;
    CBBox box;
    entry.mesh->GetWorldBBox(box);
    return GetLayerBox().Classify(box) != BBOX_DISJOINT && !entry.mesh->skinned;
}

void CLayeredFog::Render()
{
    drawnPolygons = 0;
    CShader* shader = material.GetShader();
    if (!shader || !paramsConstant)
        return;
    UpdateShaderConstants();
    shader->SetActiveTechnique("fog");
    if (!shader->Begin())
        return;
    CFXSceneView* view = GetFXSceneView();
    const int count = view ? view->GetQueuedMeshCount() : 0;
    // A technique of one pass is bound once for every mesh: the same draws, without
    // binding the same state 2,000 times.
    const bool single = shader->GetNumPasses() == 1;
    const StreamBinding binding = fxdraw::PassBinding(shader, 0);
    if (single)
    {
        shader->PreparePass(0);
        shader->BindPass(0);
    }
    for (int i = 0; i < count; ++i)
    {
        const FXQueuedMesh entry = view->GetQueuedMesh(i);
        if (!FogsMesh(entry))
            continue;
        // The texture matrix gives the shader the vertices' world coordinates.
        float m[16];
        fxdraw::MeshMatrix(entry, m);
        glPushMatrix();
        glMultMatrixf(m);
        if (g_RenderDevice)
        {
            g_RenderDevice->SetActiveTextureUnit(0);
            g_RenderDevice->SetTextureMatrix(m);
        }
        glColor4f(1.0f, 1.0f, 1.0f, entry.mesh->transparency);
        CVertexBuffer* vertices = entry.mesh->activeVertexBuffer;
        CIndexBuffer* indices = entry.mesh->activeIndexBuffer;
        if (single)
            drawnPolygons += fxdraw::Draw(vertices, indices, binding);
        else
            fxdraw::ForEachPass(shader,
                                [&](int pass) {
                                    drawnPolygons += fxdraw::Draw(
                                        vertices, indices, fxdraw::PassBinding(shader, pass));
                                });
        glPopMatrix();
    }
    if (single)
        shader->UnbindPass(0);
    if (g_RenderDevice)
    {
        g_RenderDevice->SetActiveTextureUnit(0);
        g_RenderDevice->SetTextureMatrix(nullptr);
    }
    shader->End();
}

// ---- CFogOfWar

CFogOfWar::CFogOfWar()
{
    kind = VOLFOG_FOG_OF_WAR;
    lowRange = 200.0f;
    highRange = 300.0f;
    fogColor = color4(0.0f, 0.06f, 0.0f, 1.0f);
    fogDensity = 1.0f;
    UpdateRangeScale();
}

bool CFogOfWar::LoadMaterial()
{
    paramsConstant = colorConstant = nullptr;
    if (!CVolumetricFog::LoadMaterial())
        return false;
    CShader* shader = PrepareShader(material, "FogOfWar", "fog");
    if (!shader)
        return false;
    paramsConstant = shader->FindConstant("FogParams");
    colorConstant = shader->FindConstant("FogColorAndDensity");
    if (!paramsConstant || !colorConstant)
    {
        paramsConstant = colorConstant = nullptr;
        return false;
    }
    occlusionThreshold = FindVar("r_occlusionthreshold");
    cullByDistance = FindVar("r_cullbydist");
    return true;
}

void CFogOfWar::UpdateShaderConstants()
{
    CSceneVolFog::UpdateShaderConstants();
    lowRangeSq = lowRange * lowRange;
    highRangeSq = highRange * highRange;
    const float difference = highRangeSq - lowRangeSq;
    inverseRangeSq = FogInverse(std::abs(difference));
    if (difference < 0.0f)
        inverseRangeSq = -inverseRangeSq;
    SetValue(paramsConstant, highRangeSq, lowRangeSq, inverseRangeSq, 1.0f);
}

CBBox CFogOfWar::GetClearBox()
{
    const vector3 p = GetWorldPosition();
    const float r = CLEAR_FRACTION * lowRange;
    return CBBox(p - vector3(r, r, r), p + vector3(r, r, r));
}

CFogOfWar::MeshUse CFogOfWar::ClassifyMesh(const FXQueuedMesh& entry, const CBBox& clearBox) const
{
    CMesh* mesh = entry.mesh;
    if (!mesh || mesh->transparent || !mesh->worldMesh ||
        fxdraw::CulledByDistance(entry, cullByDistance))
        return MESH_SKIPPED;
    CBBox box;
    mesh->GetWorldBBox(box);
    if (clearBox.Classify(box) == BBOX_CONTAINS)
        return MESH_SKIPPED;
    if (mesh->alphaTest)
        return mesh->skinned ? MESH_SKIPPED : MESH_DEFERRED;
    return MESH_DRAWN;
}

bool CFogOfWar::OcclusionCulling() const
{
    const CVar* test = FindVar("r_occlusiontest");
    CFXSceneView* view = GetFXSceneView();
    return test && test->floatValue != 0.0f && view && view->OcclusionCullsSkyAndFog();
}

void CFogOfWar::DrawMesh(CShader* shader, const FXQueuedMesh& entry, bool culling, bool textured)
{
    const float threshold = occlusionThreshold ? occlusionThreshold->floatValue : 0.0f;
    glPushMatrix();
    fxdraw::MultiplyMeshMatrix(entry);
    if (CFXSceneView* view = GetFXSceneView())
        view->SetEyePositionFromModelView();
    glColor4f(1.0f, 1.0f, 1.0f, textured ? entry.mesh->transparency : 1.0f);
    for (int s = 0; s < entry.mesh->GetSubMeshCount(); ++s)
    {
        CSubMesh* sub = entry.mesh->GetSubMesh(s);
        // A sub-mesh never queried counts as seen.
        if (culling && sub->occlusionQuery && float(sub->occlusionQuery->lastResult) < threshold)
            continue;
        if (textured)
            material.AttachRenderTexture("Base Texture", sub->material.layers[0].texture);
        fxdraw::ForEachPass(shader,
                            [&](int pass)
                            {
                                drawnPolygons +=
                                    fxdraw::Draw(sub->GetVertexBuffer(), sub->GetLODIndexBuffer(0),
                                                 fxdraw::PassBinding(shader, pass));
                            });
    }
    glPopMatrix();
}

void CFogOfWar::Render()
{
    // 1.
    drawnPolygons = 0;
    deferredMeshes.Clear();
    CShader* shader = material.GetShader();
    if (!shader || !paramsConstant)
        return;
    bool culling = OcclusionCulling();

    // 2.
    const CBBox clearBox = GetClearBox();

    // 3.
    UpdateShaderConstants();
    if (!shader->SetActiveTechnique("fog") || !shader->Begin())
        return;

    // 4.
    CFXSceneView* view = GetFXSceneView();
    int first = 0, count = 0;
    if (view)
        view->GetCurrentGroupRange(first, count);
    for (int i = first; i < first + count; ++i)
    {
        const FXQueuedMesh entry = view->GetQueuedMesh(i);
        switch (ClassifyMesh(entry, clearBox))
        {
        case MESH_DRAWN:
            DrawMesh(shader, entry, culling, false);
            break;
        case MESH_DEFERRED:
            deferredMeshes.Push(i);
            break;
        default:
            break;
        }
    }

    // 5. Alpha-tested meshes keep their holes through their own texture.
    shader->End();
    if (deferredMeshes.GetCount() == 0)
        return;
    culling = OcclusionCulling();
    if (!shader->SetActiveTechnique("fogA") || !shader->Begin())
        return;
    for (int k = 0; k < deferredMeshes.GetCount(); ++k)
        DrawMesh(shader, view->GetQueuedMesh(deferredMeshes[k]), culling, true);
    shader->End();
}
