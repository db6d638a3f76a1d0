// CPathNode: the path finder's node of one path-marker entity, which owns it. The
// server world fills the links when it places markers; a search writes parent, g, h
// and f, and the node's CNode links put it on the finder's open or closed list (a
// node is in a list while they are set).
#pragma once

#include "common/List.h"
#include "shared/dynarray.h"

class CWorldObject;

class CPathNode : public CNode
{
public:
    explicit CPathNode(CWorldObject* owner = nullptr) : marker(owner) {}
    CPathNode(const CPathNode&) = delete;
    CPathNode& operator=(const CPathNode&) = delete;
    ~CPathNode() = default;

    // Appends the neighbour; false when memory runs out.
    bool AddLink(CPathNode* node) { return links.Push(node); }
    // Takes the first link to the node out, keeping the order of the others.
    void RemoveLink(CPathNode* node)
    {
        for (int i = 0; i < links.count; ++i)
        {
            if (links[i] != node)
                continue;
            for (int j = i + 1; j < links.count; ++j)
                links[j - 1] = links[j];
            --links.count;
            return;
        }
    }

    CWorldObject* marker = nullptr;
    CPathNode* parent = nullptr;
    float g = 0.0f;
    float h = 0.0f;
    float f = 0.0f;
    dynarray<CPathNode*> links{1.0f};
};
