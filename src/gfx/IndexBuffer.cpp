/*
 * Holds a list of 16-bit indices in one of two homes, a GL buffer object or a heap array, and
 * draws from whichever is in use. A nonzero bufferObject selects the GL path throughout; otherwise
 * memory is used. Create picks the home, Lock exposes the indices through the shared pointer
 * locked, SetData fills them through it, and Unlock ends the access. Unlock has to come before
 * Draw, because GL refuses to draw from a buffer that is still mapped. MoveToMemory and
 * MoveToBufferObject carry the contents between the homes without changing kind or counts.
 */
#include "gfx/IndexBuffer.h"

#include "common/Messages.h"
#include "common/VarSystem.h"
#include "gfx/GLDispatch.h"
#include "gfx/GLExtensions.h"

#include <cstdlib>
#include <cstring>
#include <new>

static const char* const INDEX_SOURCE = "..\\gfx\\IndexBuffer";

// Indexed directly by IndexKind, so the order here must follow the enum.
static const GLenum s_primitives[IK_COUNT] = {
    GL_TRIANGLES, GL_TRIANGLE_FAN, GL_TRIANGLE_STRIP, GL_LINES, GL_LINE_STRIP, GL_POINTS, GL_QUADS,
};

// Indexed by LockMode in the order read, write, read-write; Lock checks the range before using it.
static const GLenum s_access[] = {GL_READ_ONLY_ARB, GL_WRITE_ONLY_ARB, GL_READ_WRITE_ARB};

CIndexBuffer::~CIndexBuffer()
{
    Destroy();
    Remove();
}

GLenum CIndexBuffer::Primitive(int kind)
{
    return kind >= 0 && kind < IK_COUNT ? s_primitives[kind] : GL_TRIANGLES;
}

// Leftover indices that do not complete a primitive are dropped: 7 indices give 2 triangles, 5
// strip triangles or 6 strip lines. An unknown kind gives 0.
int CIndexBuffer::PrimitiveCount(int kind, int indexCount)
{
    int count = 0;
    switch (kind)
    {
    case IK_TRIANGLES:
        count = indexCount / 3;
        break;
    case IK_TRIANGLE_FAN:
    case IK_TRIANGLE_STRIP:
        count = indexCount - 2;
        break;
    case IK_LINES:
        count = indexCount / 2;
        break;
    case IK_LINE_STRIP:
        count = indexCount - 1;
        break;
    case IK_POINTS:
        count = indexCount;
        break;
    case IK_QUADS:
        count = indexCount / 4;
        break;
    }
    // Too few indices for one strip or fan primitive form none.
    return count < 0 ? 0 : count;
}

// The variable is read again on each call, so the answer can change between Create and a later
// move. A missing variable, or text that atof reads as 0, selects memory.
bool CIndexBuffer::UseBufferObjects()
{
    if (!g_HasVertexBufferObject || !g_GL.GenBuffersARB)
        return false;
    const CVar* var = g_VarSystem ? g_VarSystem->FindVar("gl_ib_use_vbo") : nullptr;
    return var && std::atof(var->value) != 0.0;
}

bool CIndexBuffer::Create(int newKind, int count)
{
    if (newKind < 0 || newKind >= IK_COUNT || count < 0)
        return false;
    // Arguments are checked before this, so a refused call leaves the old contents alone.
    Destroy();
    kind = newKind;
    indexCount = count;
    primitiveCount = PrimitiveCount(kind, count);
    if (UseBufferObjects())
    {
        g_GL.GenBuffersARB(1, &bufferObject);
        g_GL.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, bufferObject);
        // Two bytes an index, so 300 indices reserve 600 bytes. The null pointer leaves the
        // contents undefined until a lock fills them.
        g_GL.BufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, GLsizeiptrARB(count) * 2, nullptr,
                           GL_STATIC_DRAW_ARB);
    }
    else
    {
        memory = new (std::nothrow) uint16_t[count > 0 ? count : 1];
        if (!memory)
        {
            FatalError(FATAL_OUT_OF_MEMORY, INDEX_SOURCE, 94);
            return false;
        }
    }
    lockMode = LOCK_READ_WRITE;
    created = true;
    return true;
}

void CIndexBuffer::ClearLock()
{
    created = false;
    lockedFlag = false;
    locked = nullptr;
}

bool CIndexBuffer::Lock(int mode)
{
    if (mode < LOCK_READ || mode > LOCK_READ_WRITE)
        return false;
    if (bufferObject)
    {
        g_GL.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, bufferObject);
        locked =
            static_cast<uint16_t*>(g_GL.MapBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, s_access[mode]));
        if (!locked)
            return false;
    }
    else
    {
        if (!memory)
            return false;
        locked = memory;
    }
    lockMode = mode;
    lockedFlag = true;
    return true;
}

// Unmaps only after a successful Lock, so a repeated call does nothing more. Pointers taken from
// GetData are invalid afterwards.
void CIndexBuffer::Unlock()
{
    if (bufferObject && lockedFlag)
    {
        g_GL.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, bufferObject);
        g_GL.UnmapBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB);
    }
    locked = nullptr;
    lockedFlag = false;
}

// Copies the full indexCount entries, so source must hold at least that many and the lock must
// allow writing.
void CIndexBuffer::SetData(const uint16_t* source)
{
    if (locked && source)
        std::memcpy(locked, source, size_t(indexCount) * 2);
}

void CIndexBuffer::Draw(int first, int count) const
{
    if (count == -1)
        count = indexCount;
    if (first < 0 || first >= indexCount || count <= 0)
        return;
    // Subtracting avoids the overflow that first + count could hit. With 300 indices, first 290
    // and count 30 draw 10.
    if (count > indexCount - first)
        count = indexCount - first;
    GLenum primitive = Primitive(kind);
    if (bufferObject)
    {
        // With a buffer bound, the last argument is a byte offset and not an address: first 6
        // becomes 12.
        g_GL.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, bufferObject);
        g_GL.DrawElements(primitive, count, GL_UNSIGNED_SHORT,
                          reinterpret_cast<const void*>(uintptr_t(first) * 2));
    }
    else if (memory)
        g_GL.DrawElements(primitive, count, GL_UNSIGNED_SHORT, memory + first);
}

// The buffer object is deleted only once the copy is complete, so a failure leaves it in use.
bool CIndexBuffer::MoveToMemory()
{
    if (!bufferObject)
        return true;
    uint16_t* copy = new (std::nothrow) uint16_t[indexCount > 0 ? indexCount : 1];
    if (!copy)
        return false;
    // An empty buffer has nothing to map (and a mapping of no bytes may fail).
    if (indexCount > 0)
    {
        g_GL.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, bufferObject);
        void* mapped = g_GL.MapBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, GL_READ_ONLY_ARB);
        if (!mapped)
        {
            delete[] copy;
            return false;
        }
        std::memcpy(copy, mapped, size_t(indexCount) * 2);
        g_GL.UnmapBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB);
    }
    g_GL.DeleteBuffersARB(1, &bufferObject);
    bufferObject = 0;
    memory = copy;
    return true;
}

bool CIndexBuffer::MoveToBufferObject()
{
    if (!UseBufferObjects())
        return true;
    if (!memory)
        return false;
    g_GL.GenBuffersARB(1, &bufferObject);
    g_GL.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, bufferObject);
    g_GL.BufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, GLsizeiptrARB(indexCount) * 2, memory,
                       GL_STATIC_DRAW_ARB);
    // BufferDataARB has already copied the indices, so the array can go.
    delete[] memory;
    memory = nullptr;
    return true;
}

// Works on a buffer that was never created, since null and zero members are skipped.
void CIndexBuffer::Destroy()
{
    delete[] memory;
    memory = nullptr;
    if (bufferObject && g_GL.DeleteBuffersARB)
        g_GL.DeleteBuffersARB(1, &bufferObject);
    bufferObject = 0;
    locked = nullptr;
    lockedFlag = false;
}
