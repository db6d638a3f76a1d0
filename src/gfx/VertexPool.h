// Vertex pools: large arrays of one vertex format, each in one GL buffer object or one
// block of system memory, from which blocks of consecutive vertices (bubbles) are handed
// to vertex buffers. The render device owns three managers, one per usage kind (static,
// dynamic, stream); a manager makes a pool when no pool of the format has room and
// destroys a pool as soon as its last used block is freed.
//
// Invariants of a pool: its free and used blocks tile 0 .. capacity-1 without overlap;
// the free list is sorted by first vertex and, after every free, no two free blocks
// touch; exactly one of memory block and buffer object exists. Blocks are found by a
// best-fit walk of the free list, so fragmentation stays low. All pools share one storage
// mode (gl_vb_use_vbo with GL_ARB_vertex_buffer_object), and a pool keeps one mapping:
// only one of its blocks is locked at a time. Main thread only.
#pragma once

#include "common/List.h"
#include "gfx/VertexFormat.h"

#include <GL/gl.h>
#include <cstdint>
#include <map>
#include <utility>

class CIndexBuffer;
class CVertexPool;
class CVertexPoolManager;

// Usage kinds: the first argument of CRenderDevice::CreateVertexBuffer.
enum VertexPoolKind
{
    VP_STATIC = 0,
    VP_DYNAMIC = 1,
    VP_STREAM = 2,
    VP_KIND_COUNT
};

// A block of consecutive vertices of a pool; on exactly one of its pool's two lists.
class CVertexBubble : public CNode
{
public:
    CVertexBubble(CVertexPool* owner, int firstVertex, int vertexCount)
        : pool(owner), first(firstVertex), count(vertexCount)
    {
    }
    virtual ~CVertexBubble() = default;

    CVertexPool* pool;
    int first;
    int count;
};

class CVertexPool : public CNode
{
public:
    // A free block whose surplus exceeds this many vertices is never chosen.
    static constexpr int MAX_SURPLUS = 1000000;

    CVertexPool(CVertexPoolManager* manager, int kind, uint32_t format, int capacity);
    virtual ~CVertexPool();
    CVertexPool(const CVertexPool&) = delete;
    CVertexPool& operator=(const CVertexPool&) = delete;

    bool Create();
    CVertexBubble* Allocate(int count);
    void Free(CVertexBubble* bubble);
    // False, and nothing locked, when the buffer object cannot be mapped.
    bool Lock(CVertexBubble* bubble, int mode);
    void Unlock(CVertexBubble* bubble);
    float* GetLockedAddress() const { return locked; }

    // Binds the arrays of the block that the binding names (only positions without one)
    // and draws through the index buffer (a triangle list of the block without one).
    void Draw(const CVertexBubble* bubble, const CIndexBuffer* indices,
              const StreamBinding* binding, int firstIndex, int indexCount);

    bool MoveToMemory();
    bool MoveToBufferObject();
    void Destroy();

    CVertexPoolManager* GetManager() const { return manager; }
    int GetKind() const { return kind; }
    uint32_t GetFormat() const { return format; }
    int GetCapacity() const { return capacity; }
    int GetByteStride() const { return byteStride; }
    int GetFloatStride() const { return floatStride; }
    int GetOffset(int stream) const { return offsets[stream - 1]; }
    GLuint GetBufferObject() const { return bufferObject; }
    const float* GetMemory() const { return memory; }
    CList& GetFreeList() { return freeList; }
    CList& GetUsedList() { return usedList; }

    // Whether pools go to buffer objects.
    static bool UseBufferObjects();
    static GLenum Usage(int kind);

private:
    void BindStreams(const char* base, const StreamBinding* binding, int units);
    void UnbindStreams(const StreamBinding* binding, int units);

    friend class CVertexPoolManager;
    // Tells the manager whether the free list holds a block.
    void NoteFreeList();

    CVertexPoolManager* manager;
    // The place in the manager's pool list (0: in none); the format it is known by there.
    uint64_t order = 0;
    uint32_t listedFormat = 0;
    int kind;
    uint32_t format;
    int capacity;
    int byteStride = 0;
    int floatStride = 0;
    int offsets[VERTEX_STREAM_COUNT];
    float* memory = nullptr;
    GLuint bufferObject = 0;
    CList freeList;
    CList usedList;
    float* locked = nullptr;
};

class CVertexPoolManager
{
public:
    CVertexPoolManager(int kind, int defaultSize) : kind(kind), defaultSize(defaultSize) {}
    // Deletes only the manager: every buffer is released by its owner before the device
    // shuts down, and a pool goes with its last block.
    virtual ~CVertexPoolManager();
    CVertexPoolManager(const CVertexPoolManager&) = delete;
    CVertexPoolManager& operator=(const CVertexPoolManager&) = delete;

    CVertexBubble* Allocate(uint32_t format, int count);
    void Free(CVertexBubble* bubble);
    bool MoveToMemory();
    bool MoveToBufferObject();

    int GetKind() const { return kind; }
    int GetDefaultSize() const { return defaultSize; }
    CList& GetPools() { return pools; }

private:
    friend class CVertexPool;
    // The pool's entry among the open pools: added while its free list holds a block.
    void SetOpen(CVertexPool* pool, bool open);

    int kind;
    int defaultSize;
    CList pools;
    // The pools with a free block by format and place in the pool list, so an allocation
    // visits only pools that may serve it, in the order of the list: a full pool (every
    // pool when the default size is 0) would only be walked past.
    std::map<std::pair<uint32_t, uint64_t>, CVertexPool*> openPools;
    uint64_t nextOrder = 0;
};
