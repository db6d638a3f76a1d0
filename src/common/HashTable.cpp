/*
 * Finds named nodes through an array of bucket lists while an ordered list keeps their sequence.
 * Adding a node to a CHashList stores the table's address in it and links it into both. SetName
 * uses that address to move a linked node to another bucket, and Remove undoes both links.
 */
#include "common/HashTable.h"

CHashTable::CHashTable(int n) : count(n > 0 ? n : DEFAULT_BUCKETS)
{
    buckets = new CStrList[count];
}

// For "ab" the sum is 97 * 1 + 98 * 2 = 293, which is bucket 5 of 16; null and "" give 0.
unsigned CHashTable::Hash(const char* name)
{
    // Unsigned arithmetic: a long name must not overflow into a negative bucket.
    unsigned sum = 0;
    unsigned position = 1;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); p && *p;
         ++p, ++position)
        sum += *p * position;
    return sum;
}

int CHashTable::BucketOf(const char* name) const
{
    return static_cast<int>(Hash(name) % static_cast<unsigned>(count));
}

void CHashTable::Insert(CStrNode* link)
{
    if (!buckets || !link)
        return;
    buckets[BucketOf(link->name)].AddHead(link);
}

CStrNode* CHashTable::Find(const char* name) const
{
    if (!buckets || !name)
        return nullptr;
    return buckets[BucketOf(name)].Find(name);
}

void CHashTable::FreeTable()
{
    delete[] buckets;
    buckets = nullptr;
}

void CHashNode::SetName(const char* name)
{
    if (IsLinked() && table)
    {
        // The link leaves its bucket before the name changes, since Insert picks the bucket from
        // the new name.
        bucketLink.Remove();
        bucketLink.SetName(name);
        table->Insert(&bucketLink);
        return;
    }
    bucketLink.SetName(name);
}

void CHashNode::Remove()
{
    bucketLink.Remove();
    CNode::Remove();
    table = nullptr;
}

void CHashList::AddTail(CHashNode* node)
{
    node->table = &table;
    table.Insert(&node->bucketLink);
    CList::AddTail(node);
}

void CHashList::AddHead(CHashNode* node)
{
    node->table = &table;
    table.Insert(&node->bucketLink);
    CList::AddHead(node);
}
