/*
 * Keeps each string node's name as its own heap copy, null for a nameless node, and builds
 * exact-match search, appending and bulk deletion of string lists on such nodes.
 */
#include "common/List.h"

#include <cstring>

static char* CopyText(const char* text)
{
    if (!text)
        return nullptr;
    size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

CStrNode::CStrNode(const char* text) : name(CopyText(text)) {}

CStrNode::CStrNode(const char* text, void* p) : name(CopyText(text))
{
    ptr = p;
}

void CStrNode::SetName(const char* text)
{
    // Copied before the old name is freed, so a node can be given its own name, or part of it, as
    // the new text.
    char* copy = CopyText(text);
    ClearName();
    name = copy;
}

void CStrNode::ClearName()
{
    delete[] name;
    name = nullptr;
}

CStrNode* CStrList::Find(const char* text) const
{
    if (!text)
        return nullptr;
    for (CNode* n = head; n->next; n = n->next)
    {
        CStrNode* s = static_cast<CStrNode*>(n);
        if (s->name && std::strcmp(s->name, text) == 0)
            return s;
    }
    return nullptr;
}

CStrNode* CStrList::AddNameTail(const char* text)
{
    CStrNode* node = new CStrNode(text);
    AddTail(node);
    return node;
}

void CStrList::FreeAll()
{
    while (CNode* n = RemHead())
        delete static_cast<CStrNode*>(n);
}
