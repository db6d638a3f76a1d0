/*
 * Builds static models from loaded resources and afterwards passes settings between the two.
 * CreateFromResource has to succeed first: it records the resource as its last step, and
 * UpdateMaterials and StoreMeshSettings do nothing until one is recorded. UpdateMaterials copies
 * from resource to model, StoreMeshSettings from model to resource, and both pair meshes and
 * sub-meshes by index. Reset gives the reference back and so ends that link.
 */
#include "world/Model.h"

#include "common/Messages.h"
#include "common/ResourceManager.h"
#include "gfx/Mesh.h"
#include "misc/ModelResource.h"
#include "misc/StaticModelResource.h"
#include "world/ObjectProperties.h"

#include <new>

namespace
{
const char* const CLONE_FAILED = "StaticModel: Couldn't clone material.\n";
} // namespace

// ---- CModel

void CModel::ReleaseResource()
{
    // Without a manager the pointer is just dropped.
    if (modelResource && g_ResourceManager)
        g_ResourceManager->Release(modelResource);
    // Cleared so that a second call cannot release the same reference again.
    modelResource = nullptr;
}

void CModel::Reset()
{
    ReleaseResource();
    CMeshObject::Reset();
    // The same values as the member initialisers in the header.
    lastMeshUpdateTime = 0.0f;
    shadowsEnabled = 1;
    playerResource = 0;
}

void CModel::Update(int frame, float dt)
{
    if (frame != lastUpdateFrame)
        CWorldObject::Update(frame, dt);
}

void CModel::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CMeshObject::GetProperties(list);
    // Has to follow the base call, which fills the list it removes from.
    RemoveDisplayProperties(list);
}

CMesh* CModel::CreateMesh()
{
    // When memory runs out, null is passed on, and CreateFromResource fails on a null mesh.
    return AdoptMesh(new (std::nothrow) CModelMesh);
}

// ---- CStaticModel

bool CStaticModel::CreateFromResource(CModelResource* resource)
{
    // A null resource or one of another kind ends here, before any mesh is made.
    auto* model = dynamic_cast<CStaticModelResource*>(resource);
    if (!model)
        return false;
    // Starts inside out so that the first corners replace both limits: a mesh from -1 to 2 on an
    // axis turns 1000000 and -1000000 into -1 and 2.
    CBBox box(vector3(1000000, 1000000, 1000000), vector3(-1000000, -1000000, -1000000));
    for (int i = 0; i < model->GetMeshCount(); ++i)
    {
        CMDLMesh* from = model->GetMesh(i);
        CMesh* mesh = CreateMesh();
        if (!mesh)
            return false;
        // The resource keeps its buffers and its shadow volume.
        mesh->sharesBuffers = 1;
        mesh->SetBuffers(from->vertexBuffer, from->indexBuffer);
        mesh->shadowVolume = from->shadowVolume;
        const vector3 lo(from->boundsMin[0], from->boundsMin[1], from->boundsMin[2]);
        const vector3 hi(from->boundsMax[0], from->boundsMax[1], from->boundsMax[2]);
        box.AddPoint(lo);
        box.AddPoint(hi);
        mesh->boundsMin = lo;
        mesh->boundsMax = hi;
        // Other modes are not passed on; the mesh then keeps the mode it was created with.
        if (from->shadowMode == SHADOW_NONE)
            mesh->SetShadowMode(SHADOW_NONE);
        mesh->transparent = from->transparent;
        mesh->SetTransparency(from->transparency);
        mesh->SetAlphaTest(from->alphaTest != 0);
        for (int j = 0; j < from->GetSubMeshCount(); ++j)
        {
            CMDLSubMesh* fromSub = from->GetSubMesh(j);
            CSubMesh* sub = mesh->CreateSubMesh();
            if (!sub)
                return false;
            // An index of -1 means no material, so the sub-mesh keeps its own.
            if (fromSub->materialIndex != -1)
            {
                CMaterial* material = model->EditMaterial(fromSub->materialIndex);
                if (!material || !material->CopyTo(&sub->material))
                {
                    OutputPrintf(OUT_BOTH, "%s", CLONE_FAILED);
                    return false;
                }
            }
            sub->sharesBuffers = 1;
            sub->indexBuffer = fromSub->indexBuffer;
            sub->activeIndexBuffer = fromSub->indexBuffer;
            sub->unlit = fromSub->unlit;
            sub->fullBright = fromSub->fullBright;
        }
    }
    boundsMin = box.min;
    boundsMax = box.max;
    // Set last, so a failed build leaves no reference here for Reset to release.
    modelResource = resource;
    return true;
}

void CStaticModel::UpdateMaterials()
{
    if (!modelResource)
        return;
    for (int i = 0; i < meshes.GetCount(); ++i)
    {
        CMDLMesh* from = modelResource->GetMesh(i);
        if (!from)
            continue;
        CMesh* mesh = meshes[i];
        for (int j = 0; j < mesh->GetSubMeshCount(); ++j)
        {
            CMDLSubMesh* fromSub = from->GetSubMesh(j);
            if (!fromSub || fromSub->materialIndex == -1)
                continue;
            // A failed copy is reported and the loop goes on, unlike in CreateFromResource, where
            // it ends the build.
            CMaterial* material = modelResource->EditMaterial(fromSub->materialIndex);
            if (!material || !material->CopyTo(&mesh->GetSubMesh(j)->material))
                OutputPrintf(OUT_BOTH, "%s", CLONE_FAILED);
        }
    }
}

// Writes into the shared resource, so models created from it later start with these settings.
void CStaticModel::StoreMeshSettings()
{
    if (!modelResource)
        return;
    for (int i = 0; i < meshes.GetCount(); ++i)
    {
        CMDLMesh* to = modelResource->GetMesh(i);
        if (!to)
            continue;
        CMesh* mesh = meshes[i];
        to->shadowMode = mesh->shadowMode;
        to->transparent = mesh->transparent;
        to->SetTransparency(mesh->transparency);
        // Bounded by both counts, since the two sides may differ in length.
        for (int j = 0; j < mesh->GetSubMeshCount() && j < to->GetSubMeshCount(); ++j)
        {
            to->GetSubMesh(j)->unlit = mesh->GetSubMesh(j)->unlit;
            to->GetSubMesh(j)->fullBright = mesh->GetSubMesh(j)->fullBright;
        }
    }
}

// ---- CKeyframeModel

bool CKeyframeModel::CreateFromResource(CModelResource* resource)
{
    // Held like the other kinds' so that Reset gives the reference back.
    modelResource = resource;
    return true;
}
