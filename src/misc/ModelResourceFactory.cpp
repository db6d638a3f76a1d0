// The factories of the three model lists.
#include "common/ResourceFactory.h"
#include "common/ResourceManager.h"
#include "misc/ModelResource.h"
#include "misc/SkeletalModelResource.h"
#include "misc/StaticModelResource.h"

#include <new>

namespace
{
class CModelFactory : public CResourceFactory
{
public:
    CResource* Create(const ResourceRequest& request) override
    {
        switch (request.operation)
        {
        case RQ_SKELETAL_MODEL:
            return new (std::nothrow) CSkeletalModelResource;
        case RQ_KEYFRAME_MODEL:
            return new (std::nothrow) CKeyframeModelResource;
        case RQ_STATIC_MODEL:
        case RQ_IMPORT_STATIC_MODEL:
        {
            auto* model = new (std::nothrow) CStaticModelResource;
            if (model)
                model->movingOption = request.option;
            return model;
        }
        default:
            return nullptr;
        }
    }
    bool Build(CResource* resource, const ResourceRequest& request) override
    {
        if (request.operation == RQ_IMPORT_STATIC_MODEL)
            return static_cast<CStaticModelResource*>(resource)->ImportVXM();
        return resource->Load();
    }
    void Describe(const CResource* resource, ResourceInfo* info) const override
    {
        auto* model = const_cast<CModelResource*>(static_cast<const CModelResource*>(resource));
        info->memory = model->IsLoaded() ? model->GetMemorySize() : 0;
    }
};

CModelFactory s_factory;
const int s_lists[] = {RES_SKELETAL_MODELS, RES_KEYFRAME_MODELS, RES_STATIC_MODELS};
} // namespace

void InstallModelResourceFactories(CResourceManager* manager)
{
    if (!manager)
        return;
    for (int list : s_lists)
        manager->SetFactory(list, &s_factory);
}

void RemoveModelResourceFactories(CResourceManager* manager)
{
    if (!manager)
        return;
    for (int list : s_lists)
        if (manager->GetFactory(list) == &s_factory)
            manager->SetFactory(list, nullptr);
}
