#include "audio/AudioResources.h"

#include "audio/Music.h"

#include <new>

CResource* CAudioResourceFactory::Create(const ResourceRequest& request)
{
    if (music)
        return request.operation == RQ_MUSIC ? new (std::nothrow) CMusic : nullptr;
    return request.operation == RQ_SOUND ? new (std::nothrow) CSound : nullptr;
}

void CAudioResourceFactory::Describe(const CResource* resource, ResourceInfo* info) const
{
    const CSound* sound = static_cast<const CSound*>(resource);
    info->frequency = sound->GetSampleRate();
    info->bytesPerSample = sound->GetBytesPerSample();
    info->channels = sound->GetChannels();
    info->dataSize = sound->GetSize();
    // Music ids start at 1; 0 is a music that no caller has been given an id for.
    if (music)
    {
        int id = static_cast<const CMusic*>(resource)->id;
        info->musicId = id > 0 ? id : -1;
    }
}
