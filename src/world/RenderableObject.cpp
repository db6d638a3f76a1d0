#include "world/RenderableObject.h"

#include "common/StoreBuffer.h"
#include "gfx/RenderDevice.h"
#include "gfx/Shader.h"
#include "world/ObjectProperties.h"

#include <algorithm>

namespace
{
const char* const DISPLAY = "Display";

bool ReadFlag(CStoreBuffer* buffer, uint8_t& flag)
{
    uint8_t value = 0;
    if (!buffer->ReadByte(value))
        return false;
    flag = value ? 1 : 0;
    return true;
}

bool Take(const CObjectProperties* list, const char* name, bool all)
{
    return list->IsValid(DISPLAY, name) && (all || list->IsModified(DISPLAY, name));
}
} // namespace

// ---- CRenderableObject

bool CRenderableObject::Load(CStoreBuffer* buffer)
{
    // The record order differs from the field order; both sides keep the record's.
    return CWorldObject::Load(buffer) && ReadFlag(buffer, transparent) && ReadFlag(buffer, unlit) &&
           ReadFlag(buffer, castShadows) && ReadFlag(buffer, fullBright) &&
           buffer->ReadFloat(transparency);
}

bool CRenderableObject::Save(CStoreBuffer* buffer)
{
    return CWorldObject::Save(buffer) && buffer->WriteByte(transparent ? 1 : 0) &&
           buffer->WriteByte(unlit ? 1 : 0) && buffer->WriteByte(castShadows ? 1 : 0) &&
           buffer->WriteByte(fullBright ? 1 : 0) && buffer->WriteFloat(transparency);
}

void CRenderableObject::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CWorldObject::GetProperties(list);
    list->AddB(DISPLAY, "bCastShadows", castShadows != 0, PROPERTY_ARCHIVE);
    list->AddB(DISPLAY, "bUnlit", unlit != 0, PROPERTY_ARCHIVE);
    list->AddB(DISPLAY, "bFullBright", fullBright != 0, PROPERTY_ARCHIVE);
    list->AddB(DISPLAY, "bTransparent", transparent != 0, PROPERTY_ARCHIVE);
    list->AddF(DISPLAY, "Transparency", transparency, PROPERTY_ARCHIVE);
}

void CRenderableObject::SetProperties(CObjectProperties* list, bool all)
{
    if (!list)
        return;
    CWorldObject::SetProperties(list, all);
    if (Take(list, "bCastShadows", all))
        castShadows = list->GetValB(DISPLAY, "bCastShadows") ? 1 : 0;
    if (Take(list, "bUnlit", all))
        unlit = list->GetValB(DISPLAY, "bUnlit") ? 1 : 0;
    if (Take(list, "bFullBright", all))
        fullBright = list->GetValB(DISPLAY, "bFullBright") ? 1 : 0;
    if (Take(list, "bTransparent", all))
        transparent = list->GetValB(DISPLAY, "bTransparent") ? 1 : 0;
    if (Take(list, "Transparency", all))
        transparency = std::clamp(list->GetValF(DISPLAY, "Transparency"), 0.0f, 1.0f);
}

// ---- CVisualFXObject

CVisualFXObject::~CVisualFXObject()
{
    ReleaseOcclusionQuery();
}

bool CVisualFXObject::Load(CStoreBuffer* buffer)
{
    return CRenderableObject::Load(buffer) && material.Load(buffer);
}

bool CVisualFXObject::Save(CStoreBuffer* buffer)
{
    return CRenderableObject::Save(buffer) && material.Save(buffer);
}

void CVisualFXObject::ReleaseOcclusionQuery()
{
    if (occlusionTested && occlusionQuery && g_RenderDevice)
        g_RenderDevice->ReleaseOcclusionQuery(occlusionQuery);
    occlusionQuery = nullptr;
}

void CVisualFXObject::Reset()
{
    material.Release();
    ReleaseOcclusionQuery();
    CRenderableObject::Reset();
}

void CVisualFXObject::ResetTime(bool forgetNodes)
{
    CRenderableObject::ResetTime(forgetNodes);
    material.ResetTime(forgetNodes);
}

bool CVisualFXObject::SetMatFinalRenderTechnique(const char* technique)
{
    CShader* shader = material.GetShader();
    return shader && shader->SetFinalRenderTechnique(technique);
}

void CVisualFXObject::SetMatTransIpolPaused(bool paused)
{
    material.transparencyPaused = paused ? 1 : 0;
}

void CVisualFXObject::SetMatTransIpolEnabled(bool enabled)
{
    material.transparency = enabled ? 1 : 0;
}

bool CVisualFXObject::LoadMaterial()
{
    // A second load keeps the record it already has.
    if (occlusionTested && !occlusionQuery && g_RenderDevice)
        occlusionQuery = g_RenderDevice->CreateOcclusionQuery();
    return true;
}
