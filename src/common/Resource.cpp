/*
 * Folds names into hash keys and copies names and paths into a resource's fixed fields, refusing
 * what does not fit. The default factory Build just forwards to Load.
 */
#include "common/Resource.h"

#include "common/ResourceFactory.h"

#include <cctype>
#include <cstring>

bool FoldResourceName(const char* name, char* key)
{
    for (int i = 0; i < CResource::NAME_SIZE; ++i)
    {
        char c = name[i];
        key[i] = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (c == '\0')
            return true;
    }
    // No terminator turned up in NAME_SIZE bytes, so the key is full and unterminated; emptying it
    // keeps it readable as a string.
    key[0] = '\0';
    return false;
}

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
    // The extra byte is the terminator: 63 characters fill the 64-byte field.
    std::memcpy(name, text, length + 1);
    char key[NAME_SIZE];
    FoldResourceName(name, key);
    CHashNode::SetName(key);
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
