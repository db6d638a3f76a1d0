// CHashTable, CHashNode, CHashList: named objects kept in insertion order and found by
// name (commands, resources, language packs, profiler sections, techniques).
//
// A CHashNode is linked twice: its own CNode fields link it into the ordered list, and
// its embedded CStrNode (`bucketLink`, named by the key, ptr back at the node) links it
// into one bucket of a CHashTable. The table has a fixed bucket count and never
// rehashes; names compare case-sensitively and a bucket may hold several nodes of one
// name, Find returning the newest. Like every list, neither container owns its nodes.
#pragma once

#include "common/List.h"

class CHashTable
{
public:
    static constexpr int DEFAULT_BUCKETS = 16;

    explicit CHashTable(int n = DEFAULT_BUCKETS);
    CHashTable(const CHashTable&) = delete;
    CHashTable& operator=(const CHashTable&) = delete;
    ~CHashTable() { FreeTable(); }

    // Sum of each byte (0..255) times its position counted from 1.
    static unsigned Hash(const char* name);
    int BucketOf(const char* name) const;

    // Adds the link at the head of its name's bucket.
    void Insert(CStrNode* link);
    // The newest bucket link of that name, or null; its ptr is the CHashNode.
    CStrNode* Find(const char* name) const;
    // Frees the bucket array; the nodes are not touched.
    void FreeTable();

    int count = 0;
    CStrList* buckets = nullptr;
};

class CHashNode : public CNode
{
public:
    CHashNode() { bucketLink.ptr = this; }
    CHashNode(const CHashNode&) = delete;
    CHashNode& operator=(const CHashNode&) = delete;

    // Renames; a node in its ordered list moves to the bucket of the new name.
    void SetName(const char* name);
    const char* GetName() const { return bucketLink.name; }
    void ClearName() { bucketLink.ClearName(); }
    // Unlinks the node from its bucket and its ordered list.
    void Remove();

    CStrNode bucketLink;
    CHashTable* table = nullptr;
};

class CHashList : public CList
{
public:
    CHashList() = default;
    explicit CHashList(int buckets) : table(buckets) {}

    // The node must be named first.
    void AddTail(CHashNode* node);
    void AddHead(CHashNode* node);
    void FreeTable() { table.FreeTable(); }

    CHashTable table;
};
