// The audio device's side of the resource manager: the factory that makes CSound and
// CMusic objects for the sound and music lists, and describes them for the listings.
// The device installs one factory for each list at initialisation and removes it at
// shutdown.
#pragma once

#include "common/ResourceFactory.h"

class CAudioResourceFactory : public CResourceFactory
{
public:
    explicit CAudioResourceFactory(bool makesMusic) : music(makesMusic) {}

    CResource* Create(const ResourceRequest& request) override;
    void Describe(const CResource* resource, ResourceInfo* info) const override;

private:
    bool music;
};
