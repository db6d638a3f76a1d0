/*
 * Keeps one animated instance of a skeletal model resource and the meshes that show it.
 * CreateFromResource builds the Cal3D instance with its mixer and then takes one of two paths: own
 * buffers rewritten by the processor, or the resource's shared buffers skinned on the card; a
 * non-null hardwareModel marks the second. Update moves the skeleton, and UpdateMeshes afterwards
 * rewrites the vertices where needed. Bone controllers hold pointers into the instance, so they
 * are unbound before it goes and bound again by name after a rebuild. The animation calls check
 * their id and hand over to the mixer.
 */
#include "world/SkeletalModel.h"

#include "common/Messages.h"
#include "common/VarSystem.h"
#include "gfx/IndexBuffer.h"
#include "gfx/Mesh.h"
#include "gfx/RenderDevice.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexPool.h"
#include "misc/SkeletalModelResource.h"
#include "world/SkeletalMixer.h"
#include "world/SkeletalSkinning.h"
#include "world/TransController.h"

#include <cal3d/cal3d.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace
{
const char* const CLONE_FAILED = "SkeletalModel: Couldn't clone material.\n";
constexpr float QUARTER_TURN = 1.5707964f;
// Largest vertex count 16-bit indices address.
constexpr int MAX_MESH_VERTICES = 65536;

// Read at each build: it decides between the two mesh paths, so a change takes effect only through
// a rebuild such as LightmappingChanged. Without a variable system light mapping counts as off.
bool LightmappingOn()
{
    return g_VarSystem && g_VarSystem->GetFloat("r_lightmapping") != 0.0f;
}

// The quarter turn of Cal3D's Z-up frame into the engine's Y-up one: (x, y, z) becomes
// (x, z, -y).
vector3 Turned(const float* p)
{
    // The point (1, 2, 3) becomes (1, 3, -2). The vertices in the buffers stay in Cal3D's frame;
    // the processor build uses this for the bounds alone.
    return vector3(p[0], p[2], -p[1]);
}

// The layout the skinning writer fills.
bool HasSkinnedLayout(const CVertexBuffer* vb)
{
    // The writer is given only a float pointer and can't see the buffer's layout, so a buffer with
    // another stride or order has to be refused before it is filled.
    return vb->GetFloatStride() == SKINNED_VERTEX_FLOATS && vb->GetOffset(VS_POSITION) == 0 &&
           vb->GetOffset(VS_NORMAL) == 3 && vb->GetOffset(VS_TANGENT) == 6 &&
           vb->GetOffset(VS_TEXCOORD0) == 9;
}

vector3 Transform(const matrix4& m, const vector3& p)
{
    return m.TransformPoint(p);
}
} // namespace

CSkeletalModel::CSkeletalModel()
{
    type = WorldObj_SkeletalModel;
    cullInFogOfWar = 1;
    spareRotation.SetRotateX(-QUARTER_TURN);
}

CSkeletalModel::~CSkeletalModel()
{
    ReleaseBoneControllers();
    DeleteInstance();
    FreeSpeedScales();
}

CSkeletalModelResource* CSkeletalModel::GetSkeletalResource() const
{
    return static_cast<CSkeletalModelResource*>(modelResource);
}

// May be called without an instance. The hardware model is borrowed from the resource, so only the
// pointer is dropped; that also takes the object off the hardware path until the next build.
void CSkeletalModel::DeleteInstance()
{
    // The bones go with the instance; CreateFromResource finds them again by name.
    for (CBoneTransController* controller : boneControllers)
        controller->bone = nullptr;
    // The instance owns its mixer.
    delete instance;
    instance = nullptr;
    mixer = nullptr;
    hardwareModel = nullptr;
}

void CSkeletalModel::FreeSpeedScales()
{
    for (int i = 0; i < speedScales.GetCount(); ++i)
        delete speedScales[i];
    speedScales.Free();
}

void CSkeletalModel::Reset()
{
    ReleaseBoneControllers();
    DeleteInstance();
    currentCycle = -1;
    FreeSpeedScales();
    skinCount = 0;
    CModel::Reset();
}

void CSkeletalModel::Update(int frame, float dt)
{
    // The frame test keeps the animation from advancing twice when the object is reached again in
    // a frame already recorded.
    if (frame == lastUpdateFrame || !enabled)
        return;
    CModel::Update(frame, dt);
    if (instance)
        instance->update(dt);
}

void CSkeletalModel::ResetTime(bool forgetNodes)
{
    CMeshObject::ResetTime(forgetNodes);
    if (mixer)
        mixer->restart();
    // The cycle is gone with the restart. A stale number here would make AnimNewCycle answer true
    // for that cycle without starting it.
    currentCycle = -1;
}

void CSkeletalModel::LightmappingChanged()
{
    // Light mapping rules out the hardware path, so instance and meshes are built anew. The
    // controllers stay listed and CreateFromResource binds them to the new bones.
    CModelResource* resource = modelResource;
    DeleteInstance();
    DeleteMeshes();
    if (!resource || !CreateFromResource(resource))
        OutputPrintf(OUT_BOTH, "Failed to create skeletal model\n");
}

// The order matters: the mixer replaces the default one before the first update, and the instance
// has its meshes, tangents and material set before either mesh path reads them. A failure after
// DeleteInstance can leave a partly built instance, which the next DeleteInstance frees.
bool CSkeletalModel::CreateFromResource(CModelResource* resource)
{
    auto* skeletal = dynamic_cast<CSkeletalModelResource*>(resource);
    if (!skeletal || !skeletal->GetCoreModel())
        return false;
    const bool lightmapping = LightmappingOn();
    CalCoreModel* core = skeletal->GetCoreModel();
    // Cal3D stops the program for an instance of a model without a skeleton.
    if (!core->getCoreSkeleton())
    {
        OutputPrintf(OUT_BOTH, "SkeletalModel: '%s' has no skeleton.\n", skeletal->GetName());
        return false;
    }
    DeleteInstance();
    instance = new (std::nothrow) CalModel(core);
    if (!instance)
        return false;
    mixer = new (std::nothrow) CSkeletalMixer(instance);
    if (!mixer)
        return false;
    // This Cal3D leaves the replaced default mixer to the caller.
    CalAbstractMixer* replaced = instance->getAbstractMixer();
    instance->setAbstractMixer(mixer);
    if (replaced != mixer)
        delete replaced;
    for (int i = 0; i < core->getCoreMeshCount(); ++i)
        if (!instance->attachMesh(i))
            return false;
    // The meshes are skinned here (processor) or on the card, never inside Cal3D's update.
    instance->disableInternalData();
    // The skinned layout carries a tangent for texture map 0, so Cal3D has to supply one for each
    // sub-mesh; a single refusal fails the build.
    for (CalMesh* mesh : instance->getVectorMesh())
        for (CalSubmesh* sub : mesh->getVectorSubmesh())
            if (!sub->enableTangents(0, true))
                return false;
    instance->setMaterialSet(0);

    // The hardware path needs three things at once: light mapping off, the resource's hardware
    // flag and a hardware model. Otherwise the processor does the skinning.
    const bool ok = !lightmapping && skeletal->hardware && skeletal->GetHardwareModel()
                        ? CreateHardwareMeshes(skeletal)
                        : CreateProcessorMeshes(skeletal);
    // FindBone looks up the name through modelResource, so this has to be set before the
    // controllers are bound. A bone name the model lacks leaves the controller with null, and
    // Apply then does nothing.
    modelResource = resource;
    for (CBoneTransController* controller : boneControllers)
        controller->bone = FindBone(controller->boneName);
    if (ok)
        ApplyMeshSettings(skeletal);
    // Skinned shadow volumes are built over the hardware model's buffers.
    if (hardwareModel && meshes.GetCount() > 0)
        skeletal->CreateShadowVolumes(meshes.items, meshes.GetCount());
    return ok;
}

// Makes one mesh per Cal3D mesh, its sub-meshes laid one after another in a shared vertex and
// index buffer. SkinMeshes later walks the same order and must arrive at the same offsets.
bool CSkeletalModel::CreateProcessorMeshes(CSkeletalModelResource* resource)
{
    if (!g_RenderDevice)
        return false;
    instance->setLodLevel(1.0f);
    // A first pose for the skeleton.
    instance->update(0.1f);
    CalCoreModel* core = resource->GetCoreModel();
    CBBox objectBox;
    objectBox.Reset();
    std::vector<CalIndex> faces;
    std::vector<float> skinned;
    for (CalMesh* calMesh : instance->getVectorMesh())
    {
        CMesh* mesh = CreateMesh();
        if (!mesh)
            return false;
        int vertices = 0, faceCount = 0;
        for (CalSubmesh* sub : calMesh->getVectorSubmesh())
        {
            vertices += sub->getVertexCount();
            faceCount += sub->getFaceCount();
        }
        if (vertices > MAX_MESH_VERTICES)
        {
            OutputPrintf(OUT_BOTH, "SkeletalModel: a mesh of %d vertices is more than %d.\n",
                         vertices, MAX_MESH_VERTICES);
            return false;
        }
        CVertexBuffer* vb =
            g_RenderDevice->CreateVertexBuffer(VP_STREAM, VF_TANGENT_SPACE, vertices);
        CIndexBuffer* ib = g_RenderDevice->CreateIndexBuffer(IK_TRIANGLES, 3 * faceCount);
        if (!vb || !ib || !HasSkinnedLayout(vb))
        {
            g_RenderDevice->ReleaseVertexBuffer(vb);
            g_RenderDevice->ReleaseIndexBuffer(ib);
            return false;
        }
        mesh->SetBuffers(vb, ib);
        if (!vb->Lock(LOCK_WRITE))
            return false;
        if (!ib->Lock(LOCK_WRITE))
        {
            vb->Unlock();
            return false;
        }
        CBBox box;
        box.Reset();
        // Failures inside the loop leave by break and not by return, because both buffers are
        // locked and must be unlocked first.
        bool ok = true;
        int first = 0, firstIndex = 0;
        for (CalSubmesh* sub : calMesh->getVectorSubmesh())
        {
            CSubMesh* subMesh = mesh->CreateSubMesh();
            if (!subMesh)
            {
                ok = false;
                break;
            }
            const int count = sub->getVertexCount();
            float* out = vb->GetData() + size_t(first) * SKINNED_VERTEX_FLOATS;
            WriteSkinnedVertices(instance, sub, out);
            for (int v = 0; v < count; ++v)
                box.AddPoint(Turned(out + v * SKINNED_VERTEX_FLOATS));
            const int materialId = sub->getCoreMaterialId();
            CalCoreMaterial* coreMaterial =
                materialId >= 0 ? core->getCoreMaterial(materialId) : nullptr;
            // A material without maps is not copied: the sub-mesh keeps the one it was made with.
            // UpdateMaterials applies the same test.
            if (coreMaterial && coreMaterial->getMapCount() > 0)
            {
                CMaterial* material = resource->EditMaterial(materialId);
                if (!material || !material->CopyTo(&subMesh->material))
                {
                    OutputPrintf(OUT_BOTH, "%s", CLONE_FAILED);
                    ok = false;
                    break;
                }
            }
            const int n = sub->getFaceCount();
            faces.resize(size_t(n) * 3);
            if (n > 0)
                sub->getFaces(faces.data());
            std::vector<uint16_t> indices(size_t(n) * 3);
            // Face indices count from 0 in each sub-mesh and have to count from the start of the
            // shared buffer: after a sub-mesh of 100 vertices, index 5 becomes 105. The sum stays
            // below the vertex total, at most 65536, so it fits in 16 bits.
            for (size_t k = 0; k < indices.size(); ++k)
                indices[k] = uint16_t(int(faces[k]) + first);
            std::copy(indices.begin(), indices.end(), ib->GetData() + firstIndex);
            if (n > 0 && !subMesh->SetIndices(indices.data(), int(indices.size())))
            {
                ok = false;
                break;
            }
            first += count;
            firstIndex += 3 * n;
        }
        ib->Unlock();
        vb->Unlock();
        if (!ok)
            return false;
        // A mesh without vertices has a box that no point has entered, so it is kept out of the
        // object's bounds.
        if (vertices > 0)
        {
            mesh->boundsMin = box.min;
            mesh->boundsMax = box.max;
            objectBox.AddBox(box);
        }
    }
    if (meshes.GetCount() > 0)
    {
        boundsMin = objectBox.min;
        boundsMax = objectBox.max;
    }
    ++skinCount;
    return true;
}

// The meshes share the resource's two buffers and differ by where their part starts and by their
// lists of hardware meshes. A Cal3D sub-mesh may be split into several hardware meshes, so a scan
// of the whole list collects the ones that belong to it.
bool CSkeletalModel::CreateHardwareMeshes(CSkeletalModelResource* resource)
{
    hardwareModel = resource->GetHardwareModel();
    // Read once: the list does not change while the resource is loaded.
    const std::vector<CalHardwareModel::CalHardwareMesh> list =
        hardwareModel->getVectorHardwareMesh();
    CalCoreModel* core = resource->GetCoreModel();
    int indexSum = 0, vertexSum = 0;
    for (int i = 0; i < core->getCoreMeshCount(); ++i)
    {
        auto* mesh = static_cast<CHWSkinnedMesh*>(AdoptMesh(new (std::nothrow) CHWSkinnedMesh));
        if (!mesh)
            return false;
        mesh->SetBuffers(resource->vertexBuffer, resource->indexBuffer);
        mesh->firstIndex = indexSum;
        mesh->firstVertex = vertexSum;
        CalCoreMesh* coreMesh = core->getCoreMesh(i);
        for (int j = 0; j < coreMesh->getCoreSubmeshCount(); ++j)
        {
            auto* sub = static_cast<CHWSkinnedSubMesh*>(mesh->CreateSubMesh());
            if (!sub)
                return false;
            for (size_t h = 0; h < list.size(); ++h)
            {
                if (list[h].meshId != i || list[h].submeshId != j)
                    continue;
                if (!sub->hardwareMeshes.Push(int32_t(h)))
                    return false;
                // Running sums over the meshes: hardware meshes of 100 and 50 faces put the next
                // mesh at index 450. This holds only while the buffers keep the hardware meshes in
                // the same mesh and sub-mesh order.
                indexSum += list[h].faceCount * 3;
                vertexSum += list[h].vertexCount;
            }
            // Set 0 matches the setMaterialSet(0) of the instance, so both paths choose the same
            // material for a sub-mesh.
            const int thread = coreMesh->getCoreSubmesh(j)->getCoreMaterialThreadId();
            const int materialId = core->getCoreMaterialId(thread, 0);
            if (materialId >= 0 && materialId < resource->GetNumMaterials())
            {
                CMaterial* material = resource->EditMaterial(materialId);
                if (!material || !material->CopyTo(&sub->material))
                {
                    OutputPrintf(OUT_BOTH, "%s", CLONE_FAILED);
                    return false;
                }
            }
        }
        mesh->boundsMin = resource->bounds.min;
        mesh->boundsMax = resource->bounds.max;
    }
    boundsMin = resource->bounds.min;
    boundsMax = resource->bounds.max;
    return true;
}

// Meshes and sub-meshes are matched by index; one without an entry in the resource keeps what it
// was made with. StoreMeshSettings copies the same fields back, so a field added here belongs
// there too.
void CSkeletalModel::ApplyMeshSettings(CSkeletalModelResource* resource)
{
    for (int i = 0; i < meshes.GetCount(); ++i)
    {
        CModelMeshProperties* settings = resource->GetMeshProperties(i);
        if (!settings)
            continue;
        CMesh* mesh = meshes[i];
        mesh->SetShadowMode(settings->shadowMode);
        mesh->SetAlphaTest(settings->alphaTest != 0);
        mesh->transparent = settings->transparent;
        mesh->SetTransparency(settings->transparency);
        for (int j = 0; j < mesh->GetSubMeshCount(); ++j)
        {
            if (CModelSubMeshProperties* sub = settings->GetSubMesh(j))
            {
                mesh->GetSubMesh(j)->unlit = sub->unlit;
                mesh->GetSubMesh(j)->fullBright = sub->fullBright;
            }
        }
    }
}

// Writes into the resource, so later builds from it start with this model's settings, while models
// already built keep theirs.
void CSkeletalModel::StoreMeshSettings()
{
    CSkeletalModelResource* resource = GetSkeletalResource();
    if (!resource)
        return;
    for (int i = 0; i < meshes.GetCount(); ++i)
    {
        CModelMeshProperties* settings = resource->GetMeshProperties(i);
        if (!settings)
            continue;
        CMesh* mesh = meshes[i];
        settings->shadowMode = mesh->shadowMode;
        settings->alphaTest = mesh->alphaTest;
        settings->transparent = mesh->transparent;
        settings->transparency = mesh->transparency;
        for (int j = 0; j < mesh->GetSubMeshCount(); ++j)
        {
            if (CModelSubMeshProperties* sub = settings->GetSubMesh(j))
            {
                sub->unlit = mesh->GetSubMesh(j)->unlit;
                sub->fullBright = mesh->GetSubMesh(j)->fullBright;
            }
        }
    }
}

// Copies the resource's materials over the sub-meshes' own copies, so changes made to those are
// lost. A failed copy is reported and the rest go on. The material has to be picked as in the
// build: by thread and set 0 for hardware meshes, by the Cal3D sub-mesh otherwise.
void CSkeletalModel::UpdateMaterials()
{
    CSkeletalModelResource* resource = GetSkeletalResource();
    if (!resource || !instance)
        return;
    CalCoreModel* core = resource->GetCoreModel();
    if (hardwareModel)
    {
        for (int i = 0; i < core->getCoreMeshCount() && i < meshes.GetCount(); ++i)
        {
            CalCoreMesh* coreMesh = core->getCoreMesh(i);
            for (int j = 0; j < coreMesh->getCoreSubmeshCount() && j < meshes[i]->GetSubMeshCount();
                 ++j)
            {
                const int thread = coreMesh->getCoreSubmesh(j)->getCoreMaterialThreadId();
                const int materialId = core->getCoreMaterialId(thread, 0);
                // As at the build: only sub-meshes whose material the resource has.
                if (materialId < 0 || materialId >= resource->GetNumMaterials())
                    continue;
                CMaterial* material = resource->EditMaterial(materialId);
                if (!material || !material->CopyTo(&meshes[i]->GetSubMesh(j)->material))
                    OutputPrintf(OUT_BOTH, "%s", CLONE_FAILED);
            }
        }
        return;
    }
    std::vector<CalMesh*>& calMeshes = instance->getVectorMesh();
    for (size_t i = 0; i < calMeshes.size() && int(i) < meshes.GetCount(); ++i)
    {
        std::vector<CalSubmesh*>& subs = calMeshes[i]->getVectorSubmesh();
        for (size_t j = 0; j < subs.size() && int(j) < meshes[int(i)]->GetSubMeshCount(); ++j)
        {
            const int materialId = subs[j]->getCoreMaterialId();
            CalCoreMaterial* coreMaterial =
                materialId >= 0 ? core->getCoreMaterial(materialId) : nullptr;
            if (!coreMaterial || coreMaterial->getMapCount() == 0)
                continue;
            CMaterial* material = resource->EditMaterial(materialId);
            if (!material || !material->CopyTo(&meshes[int(i)]->GetSubMesh(int(j))->material))
                OutputPrintf(OUT_BOTH, "Model: Couldn't clone material.\n");
        }
    }
}

void CSkeletalModel::UpdateMeshes()
{
    // Skins once for a value of the accumulated time, however often the meshes are asked for while
    // it stands. On the hardware path only the time is noted.
    if (accumulatedTime == lastMeshUpdateTime)
        return;
    lastMeshUpdateTime = accumulatedTime;
    if (!hardwareModel)
        SkinMeshes();
}

// Writes the skeleton's present pose into the vertex buffers; the indices stay as built. A buffer
// that can't be locked keeps its old pose.
void CSkeletalModel::SkinMeshes()
{
    if (!instance)
        return;
    std::vector<CalMesh*>& calMeshes = instance->getVectorMesh();
    for (size_t i = 0; i < calMeshes.size() && int(i) < meshes.GetCount(); ++i)
    {
        CVertexBuffer* vb = meshes[int(i)]->vertexBuffer;
        if (!vb || !vb->Lock(LOCK_WRITE))
            continue;
        float* out = vb->GetData();
        const int capacity = vb->GetVertexCount();
        int first = 0;
        for (CalSubmesh* sub : calMeshes[i]->getVectorSubmesh())
        {
            // With room for 300 vertices and sub-meshes of 200 and 150, the first is written and
            // the second, which would end at 350, stops the loop.
            if (first + sub->getVertexCount() > capacity)
                break;
            WriteSkinnedVertices(instance, sub, out + size_t(first) * SKINNED_VERTEX_FLOATS);
            first += sub->getVertexCount();
        }
        vb->Unlock();
    }
    ++skinCount;
}

CSkinningSource* CSkeletalModel::GetSkinningSource()
{
    CSkeletalModelResource* resource = GetSkeletalResource();
    return hardwareModel && resource ? resource->GetSkinningSource() : nullptr;
}

CalSkeleton* CSkeletalModel::GetSkeleton()
{
    return instance ? instance->getSkeleton() : nullptr;
}

// Answers the nearest hit's position along the segment, or -1 for none. Meshes skinned by the
// processor go to the base class, which gets the matrix with the turn included; the hardware
// branch has only unposed vertices to read.
float CSkeletalModel::IntersectMesh(CMesh* mesh, const matrix4& world, const CSegment& segment)
{
    // The vertices are in Cal3D's frame; the quarter turn brings them into the object's.
    matrix4 turn;
    spareRotation.ToMatrix4(turn);
    const matrix4 m = world * turn;
    if (!mesh->skinned || !hardwareModel)
        return CMeshObject::IntersectMesh(mesh, m, segment);
    // Hardware meshes: each hardware mesh's faces, in the bind pose.
    CVertexBuffer* vb = mesh->activeVertexBuffer;
    CIndexBuffer* ib = mesh->activeIndexBuffer;
    if (!vb || !ib || !vb->Lock(LOCK_READ))
        return -1.0f;
    if (!ib->Lock(LOCK_READ))
    {
        vb->Unlock();
        return -1.0f;
    }
    const std::vector<CalHardwareModel::CalHardwareMesh>& list =
        hardwareModel->getVectorHardwareMesh();
    float best = -1.0f;
    for (int s = 0; s < mesh->GetSubMeshCount(); ++s)
    {
        auto* sub = static_cast<CHWSkinnedSubMesh*>(mesh->GetSubMesh(s));
        for (int k = 0; k < sub->hardwareMeshes.GetCount(); ++k)
        {
            const int h = sub->hardwareMeshes[k];
            if (h < 0 || h >= int(list.size()))
                continue;
            // startIndex counts indices and faceCount triangles: start 300 with 10 faces runs to
            // 330, the last triangle beginning at 327. A range past the buffer's end is cut off.
            const int start = list[size_t(h)].startIndex;
            const int end = start + 3 * list[size_t(h)].faceCount;
            for (int i = start; i + 2 < end + 0 && i + 2 < ib->GetIndexCount(); i += 3)
            {
                const int a = ib->GetIndex(i), b = ib->GetIndex(i + 1), c = ib->GetIndex(i + 2);
                if (a >= vb->GetVertexCount() || b >= vb->GetVertexCount() ||
                    c >= vb->GetVertexCount())
                    continue;
                const vector3 p0 = Transform(m, vb->GetPosition(a));
                const vector3 p1 = Transform(m, vb->GetPosition(b));
                const vector3 p2 = Transform(m, vb->GetPosition(c));
                float t = 0.0f;
                if (IntersectSegmentTriangle(CTriangle(p0, p1 - p0, p2 - p0), segment, t) &&
                    (best < 0.0f || t < best))
                    best = t;
            }
        }
    }
    ib->Unlock();
    vb->Unlock();
    return best;
}

// ---- Bones

CalBone* CSkeletalModel::FindBone(const char* boneName)
{
    // The resource gives the number and the instance the bone; the two agree because the
    // instance's skeleton is made from the resource's core model. The pointer is good only until
    // DeleteInstance.
    CSkeletalModelResource* resource = GetSkeletalResource();
    if (!boneName || !resource || !instance || !instance->getSkeleton())
        return nullptr;
    const int id = resource->GetBoneId(boneName);
    std::vector<CalBone*>& bones = instance->getSkeleton()->getVectorBone();
    return id >= 0 && id < int(bones.size()) ? bones[size_t(id)] : nullptr;
}

void CSkeletalModel::AddBoneController(CBoneTransController* controller)
{
    if (std::find(boneControllers.begin(), boneControllers.end(), controller) ==
        boneControllers.end())
        boneControllers.push_back(controller);
}

void CSkeletalModel::RemoveBoneController(CBoneTransController* controller)
{
    boneControllers.erase(std::remove(boneControllers.begin(), boneControllers.end(), controller),
                          boneControllers.end());
}

// Each entry is popped before LeaveModel runs and no iterator is held, so the list may change
// during that call. A controller that names another model as its own is only dropped from the
// list.
void CSkeletalModel::ReleaseBoneControllers()
{
    while (!boneControllers.empty())
    {
        CBoneTransController* controller = boneControllers.back();
        boneControllers.pop_back();
        if (controller->model == this)
            controller->LeaveModel();
    }
}

// The bone is looked up before anything changes, so a failed call leaves the old binding in force.
// The name is kept for CreateFromResource, which uses it to find the bone in a rebuilt instance.
bool CBoneTransController::SetBone(CSkeletalModel* skeletal, const char* name)
{
    if (!skeletal || !name)
        return false;
    CalBone* found = skeletal->FindBone(name);
    if (!found)
        return false;
    if (model != skeletal)
    {
        // Must run while model still names the old one; otherwise the old model would keep a
        // pointer to this controller.
        if (model)
            model->RemoveBoneController(this);
        skeletal->AddBoneController(this);
    }
    model = skeletal;
    std::strncpy(boneName, name, BONE_NAME_SIZE - 1);
    boneName[BONE_NAME_SIZE - 1] = '\0';
    bone = found;
    return true;
}

// Reads the pose last worked out by the instance's update, so the model has to be updated first.
// translation and rotation stay in Cal3D's frame; the matrix is in the engine's.
void CBoneTransController::Apply()
{
    // Without a bound bone the matrix stays the identity.
    if (!model || !bone)
        return;
    const CalVector& t = bone->getTranslationAbsolute();
    const CalQuaternion& q = bone->getRotationAbsolute();
    translation = vector3(t.x, t.y, t.z);
    // w comes first in the engine's constructor but last in Cal3D's; compare AnimAction.
    rotation = quaternion(q.w, q.x, q.y, q.z).Inverse();
    matrix4 turnBack;
    turnBack.RotateX(-QUARTER_TURN);
    matrix4 move;
    move.SetTranslation(translation);
    matrix4 r;
    rotation.ToMatrix4(r);
    matrix4 turn;
    turn.RotateX(QUARTER_TURN);
    // Applied from the right: into Cal3D's frame, the bone's rotation and position, then back to
    // the engine's frame. A bone at (0, 0, 5) without rotation thus gives a plain move by (0, 5,
    // 0).
    matrix = turnBack * move * r * turn;
}

// ---- Animations

CalAnimationAction* CSkeletalModel::FindAction(int id)
{
    CSkeletalModelResource* resource = GetSkeletalResource();
    if (id == -1 || !mixer || !resource)
        return nullptr;
    CalCoreModel* core = resource->GetCoreModel();
    if (id < 0 || id >= core->getCoreAnimationCount())
        return nullptr;
    CalCoreAnimation* animation = core->getCoreAnimation(id);
    for (CalAnimationAction* action : mixer->GetActions())
        if (action->getCoreAnimation() == animation)
            return action;
    return nullptr;
}

CalAnimationCycle* CSkeletalModel::FindCycle(int id)
{
    CSkeletalModelResource* resource = GetSkeletalResource();
    if (id == -1 || !mixer || !resource)
        return nullptr;
    CalCoreModel* core = resource->GetCoreModel();
    if (id < 0 || id >= core->getCoreAnimationCount())
        return nullptr;
    CalCoreAnimation* animation = core->getCoreAnimation(id);
    for (CalAnimationCycle* cycle : mixer->GetCycles())
        if (cycle->getCoreAnimation() == animation)
            return cycle;
    return nullptr;
}

AnimSpeedScale* CSkeletalModel::FindSpeedScale(int id)
{
    for (int i = 0; i < speedScales.GetCount(); ++i)
        if (speedScales[i]->id == id)
            return speedScales[i];
    return nullptr;
}

// The factor is remembered by animation id and applied when a cycle or action is next started; one
// already running keeps its speed. The list owns its entries, hence the delete when the push
// fails.
void CSkeletalModel::AnimScaleSpeed(int id, float factor)
{
    if (id == -1)
        return;
    if (AnimSpeedScale* entry = FindSpeedScale(id))
    {
        entry->factor = factor;
        return;
    }
    auto* entry = new (std::nothrow) AnimSpeedScale;
    if (!entry)
        return;
    entry->id = id;
    entry->factor = factor;
    if (!speedScales.Push(entry))
        delete entry;
}

void CSkeletalModel::ApplySpeedScale(int id, CalAnimationAction* action, CalAnimationCycle* cycle)
{
    const AnimSpeedScale* entry = FindSpeedScale(id);
    if (!entry)
        return;
    if (action)
        action->setTimeFactor(entry->factor);
    if (cycle)
        cycle->setTimeFactor(entry->factor);
}

// Asking for the cycle that is already current succeeds and leaves its weight alone. Otherwise the
// old cycle fades out and the new one in over the same delay, which makes a cross-fade.
bool CSkeletalModel::AnimNewCycle(int id, float weight, float delay)
{
    if (id == -1 || !mixer)
        return false;
    if (id == currentCycle)
        return true;
    if (currentCycle != -1 && !mixer->clearCycle(currentCycle, delay))
        return false;
    if (!AnimBlendCycle(id, weight, delay))
        return false;
    currentCycle = id;
    return true;
}

// Adds to the blend without touching currentCycle, so AnimNewCycle won't clear a cycle started
// only this way.
bool CSkeletalModel::AnimBlendCycle(int id, float weight, float delay)
{
    if (id == -1 || !mixer || !mixer->blendCycle(id, weight, delay))
        return false;
    ApplySpeedScale(id, nullptr, FindCycle(id));
    return true;
}

// currentCycle is forgotten before the checks and whichever id is given, so AnimNewCycle can
// afterwards start the same cycle again.
bool CSkeletalModel::AnimClearCycle(int id, float delay)
{
    currentCycle = -1;
    if (id == -1 || !mixer)
        return false;
    return mixer->clearCycle(id, delay);
}

// The mixer takes the weight after the two fades, this method before them. Failure is silent here,
// where AnimAction reports it.
bool CSkeletalModel::ExecuteAction(int id, float weight, float fadeIn, float fadeOut, bool autoLock)
{
    if (id == -1 || !mixer || !mixer->executeAction(id, fadeIn, fadeOut, weight, autoLock))
        return false;
    // New actions go to the front of the list: the first found is the one just started.
    ApplySpeedScale(id, FindAction(id), nullptr);
    return true;
}

bool CSkeletalModel::AnimAction(int id, float weight, float fadeIn, float fadeOut, bool autoLock,
                                int boneId, const quaternion& rotation)
{
    if (id == -1)
    {
        OutputPrintf(OUT_BOTH, "CSkeletalModel::AnimAction: id == -1\n");
        return false;
    }
    // The components are passed on as they are, without the quarter turn, so the caller gives the
    // rotation in Cal3D's bone frame.
    const CalQuaternion q(rotation.x, rotation.y, rotation.z, rotation.w);
    if (!mixer || !mixer->executeAction(id, fadeIn, fadeOut, weight, autoLock, boneId, q))
    {
        OutputPrintf(OUT_BOTH, "CSkeletalModel::AnimAction: executeAction failed\n");
        return false;
    }
    ApplySpeedScale(id, FindAction(id), nullptr);
    return true;
}

bool CSkeletalModel::AnimActionClear(int id, float delay)
{
    return id != -1 && mixer && mixer->clearAction(id, delay);
}

// Uses Cal3D's own removal: the action goes at once, without the fade that AnimActionClear gives.
bool CSkeletalModel::AnimActionRemove(int id)
{
    return id != -1 && mixer && mixer->removeAction(id);
}

bool CSkeletalModel::AnimActionRestart(int id, float delay)
{
    return id != -1 && mixer && mixer->restartAction(id, delay);
}

bool CSkeletalModel::AnimActionInClear(int id)
{
    return id != -1 && mixer && mixer->isActionClearing(id);
}

// The common period of the synchronised cycles, averaged by weight: 0 while none is synchronised,
// -1 without a mixer.
float CSkeletalModel::AnimGetCurDuration()
{
    return mixer ? mixer->getAnimationDuration() : -1.0f;
}

float CSkeletalModel::AnimGetCurTime()
{
    return mixer ? mixer->getAnimationTime() : -1.0f;
}

// Read from the core model, so it needs no instance and takes no account of speed factors.
float CSkeletalModel::AnimGetDuration(int id)
{
    CSkeletalModelResource* resource = GetSkeletalResource();
    if (id == -1 || !resource || !resource->GetCoreModel())
        return -1.0f;
    CalCoreModel* core = resource->GetCoreModel();
    if (id < 0 || id >= core->getCoreAnimationCount())
        return -1.0f;
    return core->getCoreAnimation(id)->getDuration();
}
