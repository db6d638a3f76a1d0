// The render device as the factory and owner of geometry buffers: the three vertex pool
// managers, the list of index buffers, and their moves between buffer objects and
// system memory when gl_vb_use_vbo or gl_ib_use_vbo changes and around a mode change.
#include "common/Messages.h"
#include "common/VarSystem.h"
#include "gfx/IndexBuffer.h"
#include "gfx/RenderDevice.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexPool.h"

#include <new>

static const char* const DEVICE_SOURCE = "..\\gfx\\RenderDevice";

bool CRenderDevice::CreateVertexPoolManagers()
{
    static const int lines[3] = {396, 398, 400};
    int sizes[3] = {VarInt(RV_GL_VBSTATIC_MAXSIZE), VarInt(RV_GL_VBDYNAMIC_MAXSIZE),
                    VarInt(RV_GL_VBDYNAMIC_MAXSIZE)};
    for (int kind = 0; kind < VP_KIND_COUNT; ++kind)
    {
        if (poolManagers[kind])
            continue;
        poolManagers[kind] = new (std::nothrow) CVertexPoolManager(kind, sizes[kind]);
        if (!poolManagers[kind])
        {
            FatalError(FATAL_OUT_OF_MEMORY, DEVICE_SOURCE, lines[kind]);
            return false;
        }
    }
    return true;
}

void CRenderDevice::DeleteVertexPoolManagers()
{
    for (CVertexPoolManager*& manager : poolManagers)
    {
        delete manager;
        manager = nullptr;
    }
}

CVertexPoolManager* CRenderDevice::GetVertexPoolManager(int kind) const
{
    return kind >= 0 && kind < VP_KIND_COUNT ? poolManagers[kind] : nullptr;
}

CVertexBuffer* CRenderDevice::CreateVertexBuffer(int kind, uint32_t format, int count)
{
    CVertexBuffer* buffer = new (std::nothrow) CVertexBuffer;
    if (!buffer)
    {
        FatalError(FATAL_OUT_OF_MEMORY, DEVICE_SOURCE, 2228);
        return nullptr;
    }
    CVertexPoolManager* manager = GetVertexPoolManager(kind);
    // A buffer of no vertices, or of a format with no stream, has nothing to hold.
    CVertexBubble* bubble = manager && count > 0 && FormatFloatStride(format) > 0
                                ? manager->Allocate(format, count)
                                : nullptr;
    if (!bubble)
    {
        delete buffer;
        return nullptr;
    }
    buffer->SetBubble(bubble);
    return buffer;
}

void CRenderDevice::ReleaseVertexBuffer(CVertexBuffer* buffer)
{
    if (!buffer)
        return;
    if (CVertexBubble* bubble = buffer->GetBubble())
    {
        CVertexPoolManager* manager = GetVertexPoolManager(bubble->pool->GetKind());
        if (manager)
            manager->Free(bubble);
    }
    delete buffer;
}

CIndexBuffer* CRenderDevice::CreateIndexBuffer(int kind, int count)
{
    CIndexBuffer* buffer = new (std::nothrow) CIndexBuffer;
    if (!buffer)
    {
        FatalError(FATAL_OUT_OF_MEMORY, DEVICE_SOURCE, 2277);
        return nullptr;
    }
    if (count <= 0 || !buffer->Create(kind, count))
    {
        delete buffer;
        return nullptr;
    }
    buffer->ClearLock();
    indexBuffers.AddTail(buffer);
    return buffer;
}

void CRenderDevice::ReleaseIndexBuffer(CIndexBuffer* buffer)
{
    if (!buffer)
        return;
    buffer->Destroy();
    buffer->Remove();
    delete buffer;
}

// Each of these tries every manager or buffer, so that one failure does not leave the
// others behind.
bool CRenderDevice::MoveVertexPoolsToMemory()
{
    bool ok = true;
    for (CVertexPoolManager* manager : poolManagers)
        if (manager && !manager->MoveToMemory())
            ok = false;
    return ok;
}

bool CRenderDevice::MoveIndexBuffersToMemory()
{
    bool ok = true;
    for (CNode* node = indexBuffers.GetHead(); node; node = node->GetNext())
        if (!static_cast<CIndexBuffer*>(node)->MoveToMemory())
            ok = false;
    return ok;
}

bool CRenderDevice::MoveIndexBuffersToBufferObjects()
{
    bool ok = true;
    for (CNode* node = indexBuffers.GetHead(); node; node = node->GetNext())
        if (!static_cast<CIndexBuffer*>(node)->MoveToBufferObject())
            ok = false;
    return ok;
}

// UpdateSettings steps 2 and 3; the results are not acted on here, a buffer that could
// not move keeps its storage and still draws from it.
void CRenderDevice::ApplyBufferSettings()
{
    CVar* vb = vars[RV_GL_VB_USE_VBO];
    if (vb->modified)
    {
        MoveVertexPoolsToMemory();
        if (VarInt(RV_GL_VB_USE_VBO) != 0)
            for (CVertexPoolManager* manager : poolManagers)
                if (manager)
                    manager->MoveToBufferObject();
        vb->modified = false;
    }
    CVar* ib = vars[RV_GL_IB_USE_VBO];
    if (ib->modified)
    {
        MoveIndexBuffersToMemory();
        if (VarInt(RV_GL_IB_USE_VBO) != 0)
            MoveIndexBuffersToBufferObjects();
        ib->modified = false;
    }
}

// After a mode change every buffer returns to GPU memory; one that cannot asks the
// engine to exit, since its geometry would be gone.
bool CRenderDevice::RestoreBuffers()
{
    static const int lines[3] = {1885, 1890, 1895};
    bool ok = true;
    for (int kind = 0; kind < VP_KIND_COUNT; ++kind)
    {
        if (poolManagers[kind] && !poolManagers[kind]->MoveToBufferObject())
        {
            RequestEngineExit("Failed to validate vertex buffers\n", DEVICE_SOURCE, lines[kind]);
            ok = false;
        }
    }
    for (CNode* node = indexBuffers.GetHead(); node; node = node->GetNext())
    {
        if (!static_cast<CIndexBuffer*>(node)->MoveToBufferObject())
        {
            RequestEngineExit("Failed to validate index buffer\n", DEVICE_SOURCE, 1902);
            ok = false;
            break;
        }
    }
    return ok;
}

const vector4& CRenderDevice::GetEngineConstant(int index) const
{
    static const vector4 zero;
    return index >= 0 && index < ENGINE_CONSTANT_COUNT ? engineConstants[index] : zero;
}

void CRenderDevice::SetEngineConstant(int index, const vector4& value)
{
    if (index >= 0 && index < ENGINE_CONSTANT_COUNT)
        engineConstants[index] = value;
}
