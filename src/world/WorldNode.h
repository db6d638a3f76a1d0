// The nodes of the sectors' spatial trees and the links that tie objects to them.
//
// An object keeps one node link per tree it lies in (CWorldObject's node-link array
// owns them); a tree node holds the links of the objects it wholly contains in a
// sentinel list and counts them, and a tree node also counts the links of its whole
// subtree so that a rebuild decides a collapse without walking it. Nodes belong to a
// tree's fixed pool (COctree, CQuadTree); they are never allocated while the tree works.
#pragma once

#include "common/List.h"
#include "shared/bbox.h"

#include <cstdint>

class CWorldNode;
class CWorldNodeManager;
class CWorldObject;

// Ties an object to one node of a sector tree: the node's list links, the node that
// holds the link (null when free) and the owning object.
class CWorldNodeLink : public CNode
{
public:
    CWorldNodeLink() = default;
    CWorldNodeLink(const CWorldNodeLink&) = delete;
    CWorldNodeLink& operator=(const CWorldNodeLink&) = delete;
    // A link deleted while a node still holds it leaves the node first, so a tree
    // never walks a freed link.
    ~CWorldNodeLink();

    CWorldNode* node = nullptr;
    CWorldObject* object = nullptr;
};

class CWorldNode
{
public:
    CWorldNode() = default;
    CWorldNode(const CWorldNode&) = delete;
    CWorldNode& operator=(const CWorldNode&) = delete;
    virtual ~CWorldNode() = default;

    // Appends the link and counts it.
    virtual void AddObject(CWorldNodeLink* link);
    virtual void RemoveObject(CWorldNodeLink* link);
    // Removes the node's links one by one through RemoveObject.
    virtual void RemoveAllObjects();

    CWorldNodeLink* FirstLink() const { return static_cast<CWorldNodeLink*>(objects.GetHead()); }
    static CWorldNodeLink* NextLink(CWorldNodeLink* link)
    {
        return static_cast<CWorldNodeLink*>(link->GetNext());
    }

    CBBox bounds;
    // 32-bit although a node counts little: a sector with more than 32,767 objects
    // must not wrap the subtree count that decides collapses.
    int32_t ownCount = 0;
    int32_t subtreeCount = 0;
    // Counts every change of the node's links, so that what was learnt of them can tell
    // it is out of date.
    uint32_t changes = 0;
    CList objects;
    CWorldNodeManager* tree = nullptr;
};

// A node with a parent and 0 or childCount children (all set or all null). While the
// node waits in its tree's free list the parent field links to the next free node.
class CTreeNode : public CWorldNode
{
public:
    void AddObject(CWorldNodeLink* link) override;
    void RemoveObject(CWorldNodeLink* link) override;
    // Also empties every child; the children stay allocated.
    void RemoveAllObjects() override;

    virtual CTreeNode* GetChild(int index) const = 0;
    virtual void SetChild(int index, CTreeNode* node) = 0;
    bool HasChildren() const { return GetChild(0) != nullptr; }

    CTreeNode* parent = nullptr;
    int32_t childCount = 0;
};

class COctNode : public CTreeNode
{
public:
    static constexpr int NUM_CHILDREN = 8;

    COctNode() { childCount = NUM_CHILDREN; }
    CTreeNode* GetChild(int index) const override { return children[index]; }
    void SetChild(int index, CTreeNode* node) override { children[index] = node; }

    CTreeNode* children[NUM_CHILDREN] = {};
};

class CQuadNode : public CTreeNode
{
public:
    static constexpr int NUM_CHILDREN = 4;

    CQuadNode() { childCount = NUM_CHILDREN; }
    CTreeNode* GetChild(int index) const override { return children[index]; }
    void SetChild(int index, CTreeNode* node) override { children[index] = node; }

    CTreeNode* children[NUM_CHILDREN] = {};
};
