#include "common/HashTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct Named : public CHashNode
{
    explicit Named(const char* name) { SetName(name); }
};
} // namespace

TEST(HashTable, PositionalByteSum)
{
    EXPECT_EQ(293u, CHashTable::Hash("ab"));
    EXPECT_EQ(0u, CHashTable::Hash(""));
    CHashTable table;
    EXPECT_EQ(16, table.count);
    EXPECT_EQ(5, table.BucketOf("ab"));
    EXPECT_EQ(98 * 1 + 97 * 2, static_cast<int>(CHashTable::Hash("ba")));
    // High bytes count as 0..255, never negative.
    EXPECT_EQ(255u * 1 + 255u * 2, CHashTable::Hash("\xff\xff"));
}

TEST(HashTable, LongNamesStayInRange)
{
    // The sum overflows 32 bits; the bucket must still be a valid one.
    std::string longName(200000, '\xff');
    CHashList list;
    Named node(longName.c_str());
    list.AddTail(&node);
    int bucket = list.table.BucketOf(longName.c_str());
    EXPECT_GE(bucket, 0);
    EXPECT_LT(bucket, 16);
    CStrNode* link = list.table.Find(longName.c_str());
    ASSERT_NE(nullptr, link);
    EXPECT_EQ(&node, link->GetPtr());
    node.Remove();
}

TEST(HashTable, InsertAndFindNewestFirst)
{
    CHashTable table;
    CStrNode first("dup");
    CStrNode second("dup");
    CStrNode other("other");
    table.Insert(&first);
    table.Insert(&other);
    table.Insert(&second);
    EXPECT_EQ(&second, table.Find("dup"));
    EXPECT_EQ(&other, table.Find("other"));
    EXPECT_EQ(nullptr, table.Find("Dup"));
    EXPECT_EQ(nullptr, table.Find("missing"));
    second.Remove();
    EXPECT_EQ(&first, table.Find("dup"));
    first.Remove();
    other.Remove();
}

TEST(HashList, OrderAndLookup)
{
    CHashList list;
    Named a("alpha"), b("beta"), c("gamma");
    list.AddTail(&a);
    list.AddTail(&b);
    list.AddHead(&c);

    std::vector<std::string> order;
    for (CNode* n = list.GetHead(); n; n = n->GetNext())
        order.push_back(static_cast<CHashNode*>(n)->GetName());
    EXPECT_EQ((std::vector<std::string>{"gamma", "alpha", "beta"}), order);

    for (Named* node : {&a, &b, &c})
    {
        CStrNode* link = list.table.Find(node->GetName());
        ASSERT_NE(nullptr, link);
        EXPECT_EQ(node, link->GetPtr());
        EXPECT_EQ(&list.table, node->table);
    }

    int payload = 7;
    b.SetPtr(&payload);
    EXPECT_EQ(&payload, static_cast<CHashNode*>(list.table.Find("beta")->GetPtr())->GetPtr());

    b.Remove();
    EXPECT_EQ(nullptr, list.table.Find("beta"));
    EXPECT_EQ(nullptr, b.table);
    EXPECT_FALSE(b.IsLinked());
    EXPECT_FALSE(b.bucketLink.IsLinked());
    EXPECT_EQ(2, list.GetCount());
    b.Remove(); // twice is harmless
    a.Remove();
    c.Remove();
    EXPECT_TRUE(list.IsEmpty());
}

TEST(HashList, RenameMovesToTheNewBucket)
{
    CHashList list;
    Named node("ab");
    list.AddTail(&node);
    EXPECT_NE(nullptr, list.table.Find("ab"));
    node.SetName("abc"); // 293 + 99 * 3 = 590, bucket 14
    EXPECT_EQ(nullptr, list.table.Find("ab"));
    ASSERT_NE(nullptr, list.table.Find("abc"));
    EXPECT_EQ(&node, list.table.Find("abc")->GetPtr());
    EXPECT_TRUE(list.table.buckets[5].IsEmpty());
    EXPECT_FALSE(list.table.buckets[14].IsEmpty());
    node.Remove();

    // A node outside its ordered list only changes its name.
    Named loose("loose");
    loose.SetName("renamed");
    EXPECT_STREQ("renamed", loose.GetName());
    EXPECT_FALSE(loose.bucketLink.IsLinked());
    loose.ClearName();
    EXPECT_EQ(nullptr, loose.GetName());
}

TEST(HashList, FreeTableLeavesNodesAlone)
{
    CHashList list;
    Named a("a");
    list.AddTail(&a);
    a.Remove();
    list.FreeTable();
    EXPECT_EQ(nullptr, list.table.buckets);
    EXPECT_EQ(nullptr, list.table.Find("a"));
    EXPECT_STREQ("a", a.GetName());
}
