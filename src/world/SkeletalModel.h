// CSkeletalModel: the animated model over a skeletal model resource (.cmdl). It owns a
// Cal3D model instance with a mixer of our own (world/SkeletalMixer.h). Its meshes are
// either skinned on the processor, each mesh into one dynamic vertex buffer of format 650
// that all its sub-meshes write into one after another, again whenever the model's time
// has moved on (UpdateMeshes), or drawn as hardware-skinned meshes over the resource's
// shared buffers. Animations are started, blended and stopped by core animation id; -1
// means no animation everywhere and is refused (false, null, or -1 for durations).
#pragma once

#include "shared/dynarray.h"
#include "world/Model.h"

#include <vector>

class CalAnimationAction;
class CBoneTransController;
class CalAnimationCycle;
class CalBone;
class CalHardwareModel;
class CalModel;
class CSkeletalMixer;
class CSkeletalModelResource;
class CHWSkinnedMesh;

struct AnimSpeedScale
{
    int32_t id = -1;
    float factor = 1.0f;
};

class CSkeletalModel : public CModel
{
public:
    CSkeletalModel();
    ~CSkeletalModel() override;

    void Reset() override;
    void Update(int frame, float dt) override;
    void ResetTime(bool forgetNodes) override;
    void LightmappingChanged() override;
    // The resource must be a skeletal model resource.
    bool CreateFromResource(CModelResource* resource) override;
    void UpdateMeshes() override;
    void UpdateMaterials() override;
    void StoreMeshSettings() override;

    // CMeshOwner: what the skinned shadow volumes read.
    CSkinningSource* GetSkinningSource() override;
    CalSkeleton* GetSkeleton() override;

    bool AnimNewCycle(int id, float weight, float delay);
    bool AnimBlendCycle(int id, float weight, float delay);
    bool AnimClearCycle(int id, float delay);
    bool ExecuteAction(int id, float weight, float fadeIn, float fadeOut, bool autoLock);
    // rotation as (x, y, z, w); boneId -1 turns no bone.
    bool AnimAction(int id, float weight, float fadeIn, float fadeOut, bool autoLock, int boneId,
                    const quaternion& rotation);
    bool AnimActionClear(int id, float delay);
    bool AnimActionRemove(int id);
    bool AnimActionRestart(int id, float delay);
    // A running action of the animation fading out after a clear.
    bool AnimActionInClear(int id);
    bool AnimActionIsPlaying(int id) { return FindAction(id) != nullptr; }
    bool AnimCycleIsPlaying(int id) { return FindCycle(id) != nullptr; }
    CalAnimationAction* FindAction(int id);
    CalAnimationCycle* FindCycle(int id);
    float AnimGetCurDuration();
    float AnimGetCurTime();
    float AnimGetDuration(int id);
    // Taken by the next start of the animation; a running one keeps its speed.
    void AnimScaleSpeed(int id, float factor);
    AnimSpeedScale* FindSpeedScale(int id);

    CSkeletalModelResource* GetSkeletalResource() const;
    CalModel* GetInstance() const { return instance; }
    CSkeletalMixer* GetMixer() const { return mixer; }
    int GetCurrentCycle() const { return currentCycle; }
    // How many times the processor meshes were skinned (UpdateMeshes and the build).
    int GetSkinCount() const { return skinCount; }
    // The bone of the model's own skeleton that a bone name of the resource names.
    CalBone* FindBone(const char* name);
    // The bone controllers bound to this model (CBoneTransController::SetBone adds, its
    // Detach and destructor remove).
    void AddBoneController(CBoneTransController* controller);
    void RemoveBoneController(CBoneTransController* controller);
    int GetBoneControllerCount() const { return int(boneControllers.size()); }
    // Every bound controller leaves the model (CBoneTransController::LeaveModel): when
    // the model is reset, deleted or leaves its world, nothing hangs on it any more.
    void ReleaseBoneControllers();

    CalModel* instance = nullptr;
    CalHardwareModel* hardwareModel = nullptr;
    int32_t currentCycle = -1;
    dynarray<AnimSpeedScale*> speedScales{1.0f};

protected:
    float IntersectMesh(CMesh* mesh, const matrix4& world, const CSegment& segment) override;

private:
    bool CreateProcessorMeshes(CSkeletalModelResource* resource);
    bool CreateHardwareMeshes(CSkeletalModelResource* resource);
    void ApplyMeshSettings(CSkeletalModelResource* resource);
    void SkinMeshes();
    void DeleteInstance();
    void FreeSpeedScales();
    void ApplySpeedScale(int id, CalAnimationAction* action, CalAnimationCycle* cycle);

    CSkeletalMixer* mixer = nullptr;
    int skinCount = 0;
    std::vector<CBoneTransController*> boneControllers;
};
