/*
 * Checks a doubly linked list whose nodes are linked in place by address, so the tests mostly put
 * nodes on the stack and compare pointers. Two helpers walk the list from opposite ends yet return
 * the same head-to-tail order, so one expected vector checks both the next and the prev links. The
 * plain list is tested through its ends, through insertion and removal called on the nodes
 * themselves, and through search by stored pointer. The string list adds names, which each node
 * copies and which the list can search.
 */
#include "common/List.h"

#include <gtest/gtest.h>

#include <vector>

// The loop relies on GetNext giving null after the last real node, so the tail sentinel never
// enters the result.
static std::vector<CNode*> Forward(const CList& list)
{
    std::vector<CNode*> order;
    for (CNode* n = list.GetHead(); n; n = n->GetNext())
        order.push_back(n);
    return order;
}

// Puts each node in front of those already gathered: for c, a, b it visits b, a, c and still
// returns c, a, b. A wrong prev link therefore shows up as a difference from the expected order
// even when Forward passes.
static std::vector<CNode*> Backward(const CList& list)
{
    std::vector<CNode*> order;
    for (CNode* n = list.GetTail(); n; n = n->GetPrev())
        order.insert(order.begin(), n);
    return order;
}

TEST(List, EmptyList)
{
    CList list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(nullptr, list.GetHead());
    EXPECT_EQ(nullptr, list.GetTail());
    // Taking from an empty list gives null, not a sentinel.
    EXPECT_EQ(nullptr, list.RemHead());
    EXPECT_EQ(nullptr, list.RemTail());
    EXPECT_EQ(0, list.GetCount());
    EXPECT_EQ(nullptr, list.FindNodeByPtr(nullptr));
}

TEST(List, OrderAndEnds)
{
    CList list;
    CNode a, b, c;
    list.AddTail(&a);
    list.AddTail(&b);
    list.AddHead(&c);
    // a, then a b, then c a b, as the last call adds at the head.
    std::vector<CNode*> expected = {&c, &a, &b};
    EXPECT_EQ(expected, Forward(list));
    EXPECT_EQ(expected, Backward(list));
    EXPECT_EQ(3, list.GetCount());
    // The getters give null beyond either end, although a sentinel stands after the last node.
    EXPECT_EQ(nullptr, c.GetPrev());
    EXPECT_EQ(nullptr, b.GetNext());
    EXPECT_EQ(&a, c.GetNext());
    EXPECT_EQ(&a, b.GetPrev());

    EXPECT_EQ(&b, list.RemTail());
    EXPECT_FALSE(b.IsLinked());
    // The raw fields are read because GetNext gives null for a linked last node too; only the
    // fields show that removal cleared the links.
    EXPECT_EQ(nullptr, b.next);
    EXPECT_EQ(nullptr, b.prev);
    expected = {&c, &a};
    EXPECT_EQ(expected, Forward(list));

    EXPECT_EQ(&c, list.RemHead());
    EXPECT_EQ(&a, list.RemHead());
    EXPECT_TRUE(list.IsEmpty());
    // The emptied list is as good as a new one.
    list.AddHead(&b);
    EXPECT_EQ(&b, list.GetHead());
    EXPECT_EQ(&b, list.GetTail());
}

TEST(List, RemoveAndInsertWithoutTheList)
{
    CList list;
    CNode a, b, c, d;
    list.AddTail(&a);
    list.AddTail(&c);
    // No list is passed: the node takes its place from its neighbour alone. The order goes from a,
    // c to a, b, c and then to a, b, c, d.
    b.InsertAfter(&a);
    d.InsertBefore(list.TailSentinel()); // before the tail sentinel: appends
    std::vector<CNode*> expected = {&a, &b, &c, &d};
    EXPECT_EQ(expected, Forward(list));

    CNode first;
    // Inserting before the first node makes a new head without any call on the list.
    first.InsertBefore(&a);
    EXPECT_EQ(&first, list.GetHead());
    EXPECT_EQ(nullptr, first.GetPrev());

    b.Remove();
    EXPECT_FALSE(b.IsLinked());
    expected = {&first, &a, &c, &d};
    EXPECT_EQ(expected, Forward(list));
    EXPECT_EQ(expected, Backward(list));

    // Removing an unlinked node changes nothing.
    b.Remove();
    EXPECT_FALSE(b.IsLinked());
    EXPECT_EQ(expected, Forward(list));

    // Both end nodes leave by their own calls, and the list's head and tail follow to a and c.
    d.Remove();
    first.Remove();
    EXPECT_EQ(&c, list.GetTail());
    EXPECT_EQ(&a, list.GetHead());
}

TEST(List, FindNodeByPtr)
{
    CList list;
    CNode a, b, c;
    int x = 0, y = 0;
    a.SetPtr(&x);
    b.SetPtr(&y);
    c.SetPtr(&y);
    list.AddTail(&a);
    list.AddTail(&b);
    list.AddTail(&c);
    EXPECT_EQ(&a, list.FindNodeByPtr(&x));
    EXPECT_EQ(&b, list.FindNodeByPtr(&y)); // the first of two
    EXPECT_EQ(nullptr, list.FindNodeByPtr(&list));
    EXPECT_EQ(&y, c.GetPtr());
}

TEST(StrList, NamesAndFind)
{
    CStrList list;
    // Stands first in the list, so every search by name has to pass a node without one.
    CStrNode nameless;
    CStrNode alpha("alpha");
    CStrNode beta("beta", &list);
    CStrNode alpha2("alpha");
    list.AddTail(&nameless);
    list.AddTail(&alpha);
    list.AddTail(&beta);
    list.AddTail(&alpha2);

    EXPECT_EQ(&alpha, list.Find("alpha"));
    EXPECT_EQ(&beta, list.Find("beta"));
    EXPECT_EQ(&list, beta.GetPtr());
    EXPECT_EQ(nullptr, list.Find("Alpha")); // case-sensitive
    EXPECT_EQ(nullptr, list.Find("alph"));
    EXPECT_EQ(nullptr, list.Find(nullptr));

    alpha.SetName("gamma");
    EXPECT_STREQ("gamma", alpha.GetName());
    // With the first "alpha" renamed, the search goes on to the later node of the same name.
    EXPECT_EQ(&alpha2, list.Find("alpha"));
    alpha2.ClearName();
    EXPECT_EQ(nullptr, alpha2.GetName());
    EXPECT_EQ(nullptr, list.Find("alpha"));
    list.Init();
}

TEST(StrList, NameIsACopy)
{
    char text[] = "name";
    CStrNode node(text);
    text[0] = 'g';
    EXPECT_STREQ("name", node.GetName());
    // The argument points at the text the node already holds, so that text must stay readable
    // until SetName has taken it.
    node.SetName(node.GetName()); // renaming to its own name keeps it
    EXPECT_STREQ("name", node.GetName());
}

TEST(StrList, AddNameTailAndFreeAll)
{
    CStrList list;
    list.AddNameTail("one");
    list.AddNameTail("two");
    // Here the list makes the nodes itself and returns the new one, unlike the stack nodes of the
    // other tests.
    CStrNode* three = list.AddNameTail("three");
    EXPECT_EQ(3, list.GetCount());
    EXPECT_EQ(three, list.GetTail());
    EXPECT_EQ(three, list.Find("three"));
    list.FreeAll(); // the sanitizer's leak check sees whether the nodes were freed
    EXPECT_TRUE(list.IsEmpty());
}
