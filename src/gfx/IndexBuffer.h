// CIndexBuffer: 16-bit indices with a primitive kind, kept in a GL element buffer
// object or in system memory as gl_ib_use_vbo and GL_ARB_vertex_buffer_object decide.
// Created and released only through the render device, which links every index buffer
// into its list so that a video mode change (or a change of gl_ib_use_vbo) can move
// them all to memory and back. Main thread only.
#pragma once

#include "common/List.h"

#include <GL/gl.h>
#include <cstdint>

// Primitive kinds and the GL primitive each draws.
enum IndexKind
{
    IK_TRIANGLES = 0,
    IK_TRIANGLE_FAN = 1,
    IK_TRIANGLE_STRIP = 2,
    IK_LINES = 3,
    IK_LINE_STRIP = 4,
    IK_POINTS = 5,
    IK_QUADS = 6,
    IK_COUNT
};

// Lock modes, shared with vertex buffers.
enum LockMode
{
    LOCK_READ = 0,
    LOCK_WRITE = 1,
    LOCK_READ_WRITE = 2,
};

class CIndexBuffer : public CNode
{
public:
    CIndexBuffer() = default;
    virtual ~CIndexBuffer();
    CIndexBuffer(const CIndexBuffer&) = delete;
    CIndexBuffer& operator=(const CIndexBuffer&) = delete;

    // The GL primitive of a kind (GL_TRIANGLES for an unknown one) and the primitives
    // that a count of indices of that kind forms.
    static GLenum Primitive(int kind);
    static int PrimitiveCount(int kind, int indexCount);

    // False for an unknown kind or a negative count; otherwise the storage is made
    // (buffer object or memory) and the lock mode becomes read-write.
    bool Create(int kind, int indexCount);
    void ClearLock();
    // False, and nothing locked, when a buffer object cannot be mapped.
    bool Lock(int mode);
    void Unlock();
    uint16_t* GetData() const { return locked; }
    uint16_t GetIndex(int i) const { return locked[i]; }
    void SetData(const uint16_t* source);

    // Draws `count` indices from `first` (-1: all); a range past the end is cut at it.
    void Draw(int first, int count) const;

    bool MoveToMemory();
    bool MoveToBufferObject();
    void Destroy();

    int GetKind() const { return kind; }
    int GetIndexCount() const { return indexCount; }
    int GetPrimitiveCount() const { return primitiveCount; }
    int GetLockMode() const { return lockMode; }
    bool IsLocked() const { return lockedFlag; }
    GLuint GetBufferObject() const { return bufferObject; }
    const uint16_t* GetMemory() const { return memory; }

    // Whether new and restored index buffers go to buffer objects.
    static bool UseBufferObjects();

private:
    int lockMode = LOCK_READ_WRITE;
    int kind = IK_TRIANGLES;
    int indexCount = 0;
    int primitiveCount = 0;
    uint16_t* memory = nullptr;
    uint16_t* locked = nullptr;
    bool created = false;
    bool lockedFlag = false;
    GLuint bufferObject = 0;
};
