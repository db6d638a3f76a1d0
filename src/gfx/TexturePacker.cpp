#include "gfx/TexturePacker.h"

#include <new>

namespace
{
constexpr int FIRST_CAPACITY = 8;

struct Node
{
    Node* child[2] = {nullptr, nullptr};
    Node* parent = nullptr;
    bool leaf = true;
    uint32_t x = 0, y = 0, width = 0, height = 0; // the free space while a leaf
    // The widest and the tallest free space of the leaves below that have area (exact
    // fits leave many without): a rectangle of area that is wider or taller fits nowhere
    // in the subtree, which the walk then passes by. Placement is the same as a full
    // walk's; only subtrees where nothing fits are skipped.
    uint32_t maxWidth = 0, maxHeight = 0;
};

uint32_t Max(uint32_t a, uint32_t b)
{
    return a > b ? a : b;
}

void SetLeafLimits(Node* n)
{
    const bool area = n->width > 0 && n->height > 0;
    n->maxWidth = area ? n->width : 0;
    n->maxHeight = area ? n->height : 0;
}

// Every node of a tree, for deleting them all at once.
struct Tree
{
    dynarray<Node*> nodes{2.0f};
    // The walk's stack, kept across insertions.
    dynarray<Node*> stack{2.0f};
    ~Tree()
    {
        for (int i = 0; i < nodes.GetCount(); ++i)
            delete nodes[i];
    }
    Node* Make()
    {
        Node* n = new (std::nothrow) Node;
        if (n && !nodes.Push(n))
        {
            delete n;
            return nullptr;
        }
        return n;
    }
};

int32_t Area(const CTexturePacker::Rect* r)
{
    return int32_t(r->width * r->height);
}

int Partition(const CTexturePacker::Rect** a, int lo, int hi)
{
    const CTexturePacker::Rect* pivot = a[lo];
    int j = lo;
    for (int i = lo + 1; i <= hi; ++i)
        if (Area(pivot) - Area(a[i]) < 0)
        {
            ++j;
            const CTexturePacker::Rect* t = a[i];
            a[i] = a[j];
            a[j] = t;
        }
    const CTexturePacker::Rect* t = a[lo];
    a[lo] = a[j];
    a[j] = t;
    return j;
}

void Sort(const CTexturePacker::Rect** a, int lo, int hi)
{
    while (lo < hi)
    {
        int p = Partition(a, lo, hi);
        Sort(a, lo, p - 1);
        lo = p + 1;
    }
}

// Places the rectangle in the first leaf, depth first, that holds it.
bool Insert(Tree& tree, Node* root, CTexturePacker::Rect* rect)
{
    const bool hasArea = rect->width > 0 && rect->height > 0;
    dynarray<Node*>& stack = tree.stack;
    stack.Clear();
    if (!stack.Push(root))
        return false;
    while (stack.GetCount() > 0)
    {
        Node* n = stack[stack.GetCount() - 1];
        stack.count--;
        if (hasArea && (rect->width > n->maxWidth || rect->height > n->maxHeight))
            continue;
        if (!n->leaf)
        {
            // The first child is tried first, so it goes on top.
            if (!stack.Push(n->child[1]) || !stack.Push(n->child[0]))
                return false;
            continue;
        }
        if (rect->width > n->width || rect->height > n->height)
            continue;
        Node* below = tree.Make();
        Node* right = tree.Make();
        if (!below || !right)
            return false;
        rect->x = n->x;
        rect->y = n->y;
        below->x = n->x;
        below->y = n->y + rect->height;
        below->width = rect->width;
        below->height = n->height - rect->height;
        right->x = n->x + rect->width;
        right->y = n->y;
        right->width = n->width - rect->width;
        right->height = n->height;
        SetLeafLimits(below);
        SetLeafLimits(right);
        below->parent = right->parent = n;
        n->child[0] = below;
        n->child[1] = right;
        n->leaf = false;
        for (Node* p = n; p; p = p->parent)
        {
            p->maxWidth = Max(p->child[0]->maxWidth, p->child[1]->maxWidth);
            p->maxHeight = Max(p->child[0]->maxHeight, p->child[1]->maxHeight);
        }
        return true;
    }
    return false;
}
} // namespace

CTexturePacker::~CTexturePacker()
{
    Clear();
    delete[] rects;
}

bool CTexturePacker::Append(Rect* rect)
{
    if (count == capacity)
    {
        const int grown = capacity == 0 ? FIRST_CAPACITY : capacity * 2;
        Rect** bigger = new (std::nothrow) Rect*[grown];
        if (!bigger)
            return false;
        for (int i = 0; i < count; ++i)
            bigger[i] = rects[i];
        delete[] rects;
        rects = bigger;
        capacity = grown;
    }
    rects[count++] = rect;
    return true;
}

bool CTexturePacker::AddRect(uint32_t width, uint32_t height)
{
    Rect* rect = new (std::nothrow) Rect;
    if (!rect)
        return false;
    rect->width = width;
    rect->height = height;
    if (!Append(rect))
    {
        delete rect;
        return false;
    }
    return true;
}

void CTexturePacker::Clear()
{
    for (int i = 0; i < count; ++i)
        delete rects[i];
    count = 0;
}

bool CTexturePacker::Pack(uint32_t& width, uint32_t& height)
{
    const Rect** sorted = count > 0 ? new (std::nothrow) const Rect*[count] : nullptr;
    if (count > 0 && !sorted)
        return false;
    for (int i = 0; i < count; ++i)
        sorted[i] = rects[i];
    Sort(sorted, 0, count - 1);

    Tree tree;
    Node* root = tree.Make();
    if (!root)
    {
        delete[] sorted;
        return false;
    }
    root->width = width;
    root->height = height;
    SetLeafLimits(root);
    width = height = 0;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i)
    {
        Rect* rect = const_cast<Rect*>(sorted[i]);
        ok = Insert(tree, root, rect);
        if (ok)
        {
            if (rect->x + rect->width > width)
                width = rect->x + rect->width;
            if (rect->y + rect->height > height)
                height = rect->y + rect->height;
        }
    }
    delete[] sorted;
    return ok;
}
