#include "gfx/VertexPool.h"

#include "common/Messages.h"
#include "common/VarSystem.h"
#include "gfx/GLDispatch.h"
#include "gfx/GLExtensions.h"
#include "gfx/IndexBuffer.h"
#include "gfx/RenderDevice.h"

#include <cstdlib>
#include <cstring>
#include <new>

static const char* const POOL_SOURCE = "..\\gfx\\VertexPool";
static const char* const MANAGER_SOURCE = "..\\gfx\\VertexPoolManager";

static const GLenum s_access[] = {GL_READ_ONLY_ARB, GL_WRITE_ONLY_ARB, GL_READ_WRITE_ARB};

static CVertexBubble* AsBubble(CNode* node)
{
    return static_cast<CVertexBubble*>(node);
}

CVertexPool::CVertexPool(CVertexPoolManager* owner, int usage, uint32_t vertexFormat,
                         int vertexCapacity)
    : manager(owner), kind(usage), format(vertexFormat), capacity(vertexCapacity)
{
    for (int& offset : offsets)
        offset = -1;
}

CVertexPool::~CVertexPool()
{
    Destroy();
    Remove();
}

void CVertexPool::NoteFreeList()
{
    if (manager && order)
        manager->SetOpen(this, !freeList.IsEmpty());
}

bool CVertexPool::UseBufferObjects()
{
    if (!g_HasVertexBufferObject || !g_GL.GenBuffersARB)
        return false;
    const CVar* var = g_VarSystem ? g_VarSystem->FindVar("gl_vb_use_vbo") : nullptr;
    return var && std::atof(var->value) != 0.0;
}

GLenum CVertexPool::Usage(int kind)
{
    if (kind == VP_DYNAMIC)
        return GL_DYNAMIC_DRAW_ARB;
    if (kind == VP_STREAM)
        return GL_STREAM_DRAW_ARB;
    return GL_STATIC_DRAW_ARB;
}

bool CVertexPool::Create()
{
    floatStride = FormatFloatStride(format);
    byteStride = floatStride * 4;
    if (UseBufferObjects())
    {
        g_GL.GenBuffersARB(1, &bufferObject);
        g_GL.BindBufferARB(GL_ARRAY_BUFFER_ARB, bufferObject);
        g_GL.BufferDataARB(GL_ARRAY_BUFFER_ARB, GLsizeiptrARB(capacity) * byteStride, nullptr,
                           Usage(kind));
    }
    else
    {
        memory = new (std::nothrow) float[size_t(capacity) * floatStride + 1];
        if (!memory)
        {
            FatalError(FATAL_OUT_OF_MEMORY, POOL_SOURCE, 60);
            return false;
        }
    }
    CVertexBubble* all = new (std::nothrow) CVertexBubble(this, 0, capacity);
    if (!all)
    {
        FatalError(FATAL_OUT_OF_MEMORY, POOL_SOURCE, 66);
        return false;
    }
    freeList.AddTail(all);
    ComputeStreamOffsets(format, offsets);
    return true;
}

CVertexBubble* CVertexPool::Allocate(int count)
{
    // 1. Best fit; among equal surpluses the later block wins, an exact fit ends the walk.
    CVertexBubble* best = nullptr;
    int bestSurplus = MAX_SURPLUS;
    for (CNode* node = freeList.GetHead(); node; node = node->GetNext())
    {
        CVertexBubble* bubble = AsBubble(node);
        if (bubble->count < count)
            continue;
        int surplus = bubble->count - count;
        if (surplus <= bestSurplus)
        {
            best = bubble;
            bestSurplus = surplus;
            if (surplus == 0)
                break;
        }
    }
    // 2.
    if (!best)
        return nullptr;
    // 3.
    CVertexBubble* taken = best;
    if (bestSurplus == 0)
    {
        best->Remove();
        NoteFreeList();
    }
    else
    {
        taken = new (std::nothrow) CVertexBubble(this, best->first, count);
        if (!taken)
        {
            FatalError(FATAL_OUT_OF_MEMORY, POOL_SOURCE, 110);
            return nullptr;
        }
        best->first += count;
        best->count -= count;
    }
    // 4.
    usedList.AddTail(taken);
    return taken;
}

void CVertexPool::Free(CVertexBubble* bubble)
{
    if (!bubble)
        return;
    // 1-2. Sorted insertion.
    bubble->Remove();
    CNode* after = nullptr;
    for (CNode* node = freeList.GetHead(); node; node = node->GetNext())
    {
        if (AsBubble(node)->first > bubble->first)
        {
            after = node;
            break;
        }
    }
    if (after)
        bubble->InsertBefore(after);
    else
        freeList.AddTail(bubble);
    NoteFreeList();
    // 3. The next free block.
    if (CNode* next = bubble->GetNext())
    {
        CVertexBubble* right = AsBubble(next);
        if (right->first == bubble->first + bubble->count)
        {
            bubble->count += right->count;
            right->Remove();
            delete right;
        }
    }
    // 4. The previous one.
    if (CNode* prev = bubble->GetPrev())
    {
        CVertexBubble* left = AsBubble(prev);
        if (left->first + left->count == bubble->first)
        {
            bubble->first = left->first;
            bubble->count += left->count;
            left->Remove();
            delete left;
        }
    }
}

bool CVertexPool::Lock(CVertexBubble* bubble, int mode)
{
    if (!bubble || mode < LOCK_READ || mode > LOCK_READ_WRITE)
        return false;
    size_t offset = size_t(bubble->first) * floatStride;
    if (bufferObject)
    {
        g_GL.BindBufferARB(GL_ARRAY_BUFFER_ARB, bufferObject);
        void* mapped = g_GL.MapBufferARB(GL_ARRAY_BUFFER_ARB, s_access[mode]);
        if (!mapped)
            return false;
        locked = static_cast<float*>(mapped) + offset;
    }
    else
    {
        if (!memory)
            return false;
        locked = memory + offset;
    }
    return true;
}

void CVertexPool::Unlock(CVertexBubble*)
{
    if (bufferObject && locked)
    {
        g_GL.BindBufferARB(GL_ARRAY_BUFFER_ARB, bufferObject);
        g_GL.UnmapBufferARB(GL_ARRAY_BUFFER_ARB);
    }
    locked = nullptr;
}

bool CVertexPool::MoveToMemory()
{
    if (!bufferObject)
        return true;
    float* copy = new (std::nothrow) float[size_t(capacity) * floatStride + 1];
    if (!copy)
        return false;
    if (capacity > 0 && byteStride > 0)
    {
        g_GL.BindBufferARB(GL_ARRAY_BUFFER_ARB, bufferObject);
        void* mapped = g_GL.MapBufferARB(GL_ARRAY_BUFFER_ARB, GL_READ_ONLY_ARB);
        if (!mapped)
        {
            delete[] copy;
            return false;
        }
        std::memcpy(copy, mapped, size_t(capacity) * byteStride);
        g_GL.UnmapBufferARB(GL_ARRAY_BUFFER_ARB);
    }
    g_GL.DeleteBuffersARB(1, &bufferObject);
    bufferObject = 0;
    memory = copy;
    return true;
}

bool CVertexPool::MoveToBufferObject()
{
    if (!UseBufferObjects() || !memory)
        return true;
    g_GL.GenBuffersARB(1, &bufferObject);
    g_GL.BindBufferARB(GL_ARRAY_BUFFER_ARB, bufferObject);
    g_GL.BufferDataARB(GL_ARRAY_BUFFER_ARB, GLsizeiptrARB(capacity) * byteStride, memory,
                       Usage(kind));
    delete[] memory;
    memory = nullptr;
    return true;
}

void CVertexPool::Destroy()
{
    delete[] memory;
    memory = nullptr;
    format = 0;
    capacity = 0;
    byteStride = 0;
    floatStride = 0;
    for (CList* list : {&freeList, &usedList})
        while (CNode* node = list->RemHead())
            delete AsBubble(node);
    if (bufferObject && g_GL.DeleteBuffersARB)
        g_GL.DeleteBuffersARB(1, &bufferObject);
    bufferObject = 0;
    locked = nullptr;
    NoteFreeList();
}

// The draw of a block: array pointers at the block's storage, by the stream binding.
void CVertexPool::Draw(const CVertexBubble* bubble, const CIndexBuffer* indices,
                       const StreamBinding* binding, int firstIndex, int indexCount)
{
    if (!bubble || floatStride == 0)
        return;
    // 1.
    int units = g_RenderDevice ? g_RenderDevice->GetTextureUnitCount() : 1;
    if (units > MAX_BOUND_TEXTURE_UNITS)
        units = MAX_BOUND_TEXTURE_UNITS;

    // 2. Indices count from the block's first vertex; a draw without them starts the
    // arrays at the pool's first vertex and draws the block's range.
    size_t byteOffset = indices ? size_t(bubble->first) * byteStride : 0;
    const char* base;
    if (bufferObject)
    {
        g_GL.BindBufferARB(GL_ARRAY_BUFFER_ARB, bufferObject);
        base = reinterpret_cast<const char*>(byteOffset);
    }
    else
    {
        if (!memory)
            return;
        base = reinterpret_cast<const char*>(memory) + byteOffset;
    }

    // 3-4.
    if (!binding)
    {
        if (format & StreamBit(VS_POSITION))
        {
            g_GL.VertexPointer(3, GL_FLOAT, byteStride, base + 4 * GetOffset(VS_POSITION));
            g_GL.EnableClientState(GL_VERTEX_ARRAY);
        }
        else
            g_GL.DisableClientState(GL_VERTEX_ARRAY);
    }
    else
        BindStreams(base, binding, units);

    // 5.
    if (indices)
        indices->Draw(firstIndex, indexCount);
    else
        g_GL.DrawArrays(GL_TRIANGLES, bubble->first, bubble->count);

    // 6.
    if (!binding)
        g_GL.DisableClientState(GL_VERTEX_ARRAY);
    else
        UnbindStreams(binding, units);
}

void CVertexPool::BindStreams(const char* base, const StreamBinding* binding, int units)
{
    const int32_t* e = binding->entry;
    auto usable = [this](int32_t stream) { return FormatHasStream(format, stream); };
    auto at = [&](int32_t stream) { return base + 4 * GetOffset(stream); };

    if (e[SB_WEIGHTS])
    {
        if (g_HasVertexProgram && g_GL.VertexAttribPointerARB)
        {
            if (usable(e[SB_WEIGHTS]))
            {
                g_GL.VertexAttribPointerARB(1, 4, GL_FLOAT, GL_FALSE, byteStride,
                                            at(e[SB_WEIGHTS]));
                g_GL.EnableVertexAttribArrayARB(1);
            }
            else
                g_GL.DisableVertexAttribArrayARB(1);
        }
        else if (g_HasVertexBlend && g_GL.WeightPointerARB)
        {
            if (usable(e[SB_WEIGHTS]))
            {
                g_GL.WeightPointerARB(4, GL_FLOAT, byteStride, at(e[SB_WEIGHTS]));
                g_GL.EnableClientState(GL_WEIGHT_ARRAY_ARB);
            }
            else
                g_GL.DisableClientState(GL_WEIGHT_ARRAY_ARB);
        }
    }
    if (e[SB_NORMAL] && usable(e[SB_NORMAL]))
    {
        g_GL.NormalPointer(GL_FLOAT, byteStride, at(e[SB_NORMAL]));
        g_GL.EnableClientState(GL_NORMAL_ARRAY);
    }
    else
        g_GL.DisableClientState(GL_NORMAL_ARRAY);
    if (e[SB_COLOR])
    {
        if (usable(e[SB_COLOR]))
        {
            g_GL.ColorPointer(4, GL_FLOAT, byteStride, at(e[SB_COLOR]));
            g_GL.EnableClientState(GL_COLOR_ARRAY);
        }
        else
            g_GL.DisableClientState(GL_COLOR_ARRAY);
    }
    if (e[SB_SECONDARY_COLOR] && g_HasSecondaryColor && g_GL.SecondaryColorPointerEXT)
    {
        if (usable(e[SB_SECONDARY_COLOR]))
        {
            g_GL.SecondaryColorPointerEXT(3, GL_FLOAT, byteStride, at(e[SB_SECONDARY_COLOR]));
            g_GL.EnableClientState(GL_SECONDARY_COLOR_ARRAY_EXT);
        }
        else
            g_GL.DisableClientState(GL_SECONDARY_COLOR_ARRAY_EXT);
    }
    for (int unit = 0; unit < units; ++unit)
    {
        int32_t stream = e[SB_TEXTURE_UNIT0 + unit];
        if (!stream)
            continue;
        if (stream >= STREAM_TEXGEN_OBJECT_LINEAR && stream <= STREAM_TEXGEN_SPHERE_MAP)
        {
            static const GLenum modes[] = {GL_OBJECT_LINEAR, GL_EYE_LINEAR, GL_SPHERE_MAP};
            if (g_RenderDevice)
            {
                g_RenderDevice->SetActiveTextureUnit(unit);
                g_RenderDevice->SetTexGenMode(modes[stream - STREAM_TEXGEN_OBJECT_LINEAR]);
            }
        }
        else if (usable(stream))
        {
            if (g_GL.ClientActiveTextureARB)
                g_GL.ClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
            int components = stream == VS_TANGENT || stream == VS_BINORMAL ? 3 : 2;
            g_GL.TexCoordPointer(components, GL_FLOAT, byteStride, at(stream));
            g_GL.EnableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    }
    if (g_HasVertexProgram && g_GL.VertexAttribPointerARB)
    {
        for (int slot : {SB_ATTRIB6, SB_ATTRIB7})
        {
            if (!e[slot])
                continue;
            GLuint attribute = slot == SB_ATTRIB6 ? 6 : 7;
            if (usable(e[slot]))
            {
                g_GL.VertexAttribPointerARB(attribute, 4, GL_FLOAT, GL_FALSE, byteStride,
                                            at(e[slot]));
                g_GL.EnableVertexAttribArrayARB(attribute);
            }
            else
                g_GL.DisableVertexAttribArrayARB(attribute);
        }
    }
    if (e[SB_POSITION] && usable(e[SB_POSITION]))
    {
        g_GL.VertexPointer(3, GL_FLOAT, byteStride, at(e[SB_POSITION]));
        g_GL.EnableClientState(GL_VERTEX_ARRAY);
    }
    else
        g_GL.DisableClientState(GL_VERTEX_ARRAY);
}

void CVertexPool::UnbindStreams(const StreamBinding* binding, int units)
{
    const int32_t* e = binding->entry;
    if (e[SB_POSITION])
        g_GL.DisableClientState(GL_VERTEX_ARRAY);
    if (e[SB_WEIGHTS])
    {
        if (g_HasVertexProgram && g_GL.DisableVertexAttribArrayARB)
            g_GL.DisableVertexAttribArrayARB(1);
        else if (g_HasVertexBlend)
            g_GL.DisableClientState(GL_WEIGHT_ARRAY_ARB);
    }
    if (e[SB_NORMAL])
        g_GL.DisableClientState(GL_NORMAL_ARRAY);
    if (e[SB_COLOR])
        g_GL.DisableClientState(GL_COLOR_ARRAY);
    if (e[SB_SECONDARY_COLOR] && g_HasSecondaryColor)
        g_GL.DisableClientState(GL_SECONDARY_COLOR_ARRAY_EXT);
    for (int unit = 0; unit < units; ++unit)
    {
        if (!e[SB_TEXTURE_UNIT0 + unit])
            continue;
        if (g_GL.ClientActiveTextureARB)
            g_GL.ClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
        g_GL.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    if (g_HasVertexProgram && g_GL.DisableVertexAttribArrayARB)
    {
        if (e[SB_ATTRIB6])
            g_GL.DisableVertexAttribArrayARB(6);
        if (e[SB_ATTRIB7])
            g_GL.DisableVertexAttribArrayARB(7);
    }
}

CVertexBubble* CVertexPoolManager::Allocate(uint32_t format, int count)
{
    // 1. A pool without a free block has nothing to give.
    for (auto it = openPools.lower_bound({format, 0});
         it != openPools.end() && it->first.first == format;)
    {
        CVertexPool* pool = (it++)->second;
        if (CVertexBubble* bubble = pool->Allocate(count))
            return bubble;
    }
    // 2. A new pool that cannot serve the request it was made for (its one free block
    // too large for the best fit) is not kept.
    int capacity = count > defaultSize ? count : defaultSize;
    CVertexPool* pool = new (std::nothrow) CVertexPool(this, kind, format, capacity);
    if (!pool)
    {
        FatalError(FATAL_OUT_OF_MEMORY, MANAGER_SOURCE, 41);
        return nullptr;
    }
    if (!pool->Create())
    {
        delete pool;
        return nullptr;
    }
    pools.AddTail(pool);
    pool->order = ++nextOrder;
    pool->NoteFreeList();
    CVertexBubble* bubble = pool->Allocate(count);
    if (!bubble)
        delete pool;
    return bubble;
}

CVertexPoolManager::~CVertexPoolManager()
{
    // A pool left behind no longer reports to this manager.
    for (CNode* node = pools.GetHead(); node; node = node->GetNext())
        static_cast<CVertexPool*>(node)->order = 0;
}

void CVertexPoolManager::SetOpen(CVertexPool* pool, bool open)
{
    if (open)
    {
        if (pool->listedFormat != pool->format)
            openPools.erase({pool->listedFormat, pool->order});
        pool->listedFormat = pool->format;
        openPools.emplace(std::make_pair(pool->format, pool->order), pool);
    }
    else
        openPools.erase({pool->listedFormat, pool->order});
}

void CVertexPoolManager::Free(CVertexBubble* bubble)
{
    if (!bubble || !bubble->pool)
        return;
    CVertexPool* pool = bubble->pool;
    pool->Free(bubble);
    if (pool->GetUsedList().IsEmpty())
        delete pool;
}

bool CVertexPoolManager::MoveToMemory()
{
    for (CNode* node = pools.GetHead(); node; node = node->GetNext())
        if (!static_cast<CVertexPool*>(node)->MoveToMemory())
            return false;
    return true;
}

bool CVertexPoolManager::MoveToBufferObject()
{
    for (CNode* node = pools.GetHead(); node; node = node->GetNext())
        if (!static_cast<CVertexPool*>(node)->MoveToBufferObject())
            return false;
    return true;
}
