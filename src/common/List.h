// CNode, CList, CStrNode, CStrList: the engine's intrusive doubly linked lists.
//
// A CList is a two-sentinel list whose sentinels overlap the list itself: seen as a
// node, the list is the head sentinel (next = head, prev = tail = null), and the node
// that starts at its `tail` field is the tail sentinel (next = tail = null,
// prev = tailpred). So a real node is one whose next and prev are both non-null, a
// node unlinks itself in constant time without knowing its list, and linking never
// allocates. The build turns off strict aliasing for this punning.
//
// Ownership: no list owns the nodes it links; whoever created a node frees it.
#pragma once

#include <cstddef>

class CNode
{
public:
    CNode* next = nullptr;
    CNode* prev = nullptr;
    void* ptr = nullptr;

    CNode* GetNext() const { return next && next->next ? next : nullptr; }
    CNode* GetPrev() const { return prev && prev->prev ? prev : nullptr; }
    void* GetPtr() const { return ptr; }
    void SetPtr(void* p) { ptr = p; }
    bool IsLinked() const { return next != nullptr; }

    void InsertAfter(CNode* other)
    {
        prev = other;
        next = other->next;
        other->next->prev = this;
        other->next = this;
    }
    void InsertBefore(CNode* other)
    {
        next = other;
        prev = other->prev;
        other->prev->next = this;
        other->prev = this;
    }
    void Remove()
    {
        if (!next)
            return;
        prev->next = next;
        next->prev = prev;
        next = nullptr;
        prev = nullptr;
    }
};

class CList
{
public:
    CNode* head;
    CNode* tail;
    CNode* tailpred;

    CList() { Init(); }
    CList(const CList&) = delete;
    CList& operator=(const CList&) = delete;

    // Empties the list without touching the nodes it held.
    void Init()
    {
        head = TailSentinel();
        tail = nullptr;
        tailpred = HeadSentinel();
    }

    CNode* HeadSentinel() { return reinterpret_cast<CNode*>(this); }
    CNode* TailSentinel() { return reinterpret_cast<CNode*>(&tail); }

    bool IsEmpty() const { return head->next == nullptr; }
    CNode* GetHead() const { return IsEmpty() ? nullptr : head; }
    CNode* GetTail() const { return tailpred->prev ? tailpred : nullptr; }

    void AddHead(CNode* node)
    {
        node->prev = HeadSentinel();
        node->next = head;
        head->prev = node;
        head = node;
    }
    void AddTail(CNode* node)
    {
        node->prev = tailpred;
        node->next = TailSentinel();
        tailpred->next = node;
        tailpred = node;
    }
    CNode* RemHead()
    {
        CNode* node = GetHead();
        if (node)
            node->Remove();
        return node;
    }
    CNode* RemTail()
    {
        CNode* node = GetTail();
        if (node)
            node->Remove();
        return node;
    }
    CNode* FindNodeByPtr(void* p) const
    {
        for (CNode* n = head; n->next; n = n->next)
            if (n->ptr == p)
                return n;
        return nullptr;
    }
    // Walks the list: it keeps no count.
    int GetCount() const
    {
        int count = 0;
        for (CNode* n = head; n->next; n = n->next)
            ++count;
        return count;
    }
};

// A node with an owned, zero-terminated name (or none).
class CStrNode : public CNode
{
public:
    char* name = nullptr;

    CStrNode() = default;
    explicit CStrNode(const char* text);
    CStrNode(const char* text, void* p);
    CStrNode(const CStrNode&) = delete;
    CStrNode& operator=(const CStrNode&) = delete;
    ~CStrNode() { ClearName(); }

    void SetName(const char* text);
    const char* GetName() const { return name; }
    void ClearName();
};

class CStrList : public CList
{
public:
    // First node from the head whose name equals the text exactly; nameless nodes skipped.
    CStrNode* Find(const char* text) const;
    // Appends a new node holding a copy of the name; the caller frees it (FreeAll does).
    CStrNode* AddNameTail(const char* text);
    // Unlinks and deletes every node; only for lists whose nodes were made with new.
    void FreeAll();
};
