#include "common/Resource.h"

#include "common/ResourceFactory.h"

#include <cstring>

CResource::CResource()
{
    ptr = this;
    CHashNode::SetName("");
}

CResource::~CResource()
{
    if (IsLinked() || bucketLink.IsLinked())
        CHashNode::Remove();
}

bool CResource::SetName(const char* text)
{
    if (!text)
        text = "";
    size_t length = std::strlen(text);
    if (length >= sizeof(name))
        return false;
    std::memcpy(name, text, length + 1);
    CHashNode::SetName(name);
    return true;
}

bool CResource::SetPath(const char* text)
{
    if (!text)
        text = "";
    size_t length = std::strlen(text);
    if (length >= sizeof(path))
        return false;
    std::memcpy(path, text, length + 1);
    return true;
}

bool CResourceFactory::Build(CResource* resource, const ResourceRequest&)
{
    return resource->Load();
}
