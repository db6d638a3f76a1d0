// GPU programs: the vertex and fragment programs a render pass runs in place of the
// fixed-function pipeline, in every technology the shader scripts may choose per card
// (ARB assembly, ATI fragment shader files, Cg by profile, GLSL, register combiners).
//
// Each program is a resource (CResource) loaded from `gfxprogsdir` through the resource
// manager and shared by name; the renderer's program factories (GPUProgramFactory.h)
// make the class of the requested kind. A render pass holds its two programs in a
// CGPUProgramObject, which owns one reference to each and binds them as a unit.
//
// One program per stage is current at a time; the render device keeps the current ones
// in its state cache and switches them by the binding protocol of BindVertexProgram and
// BindFragmentProgram (a switch between programs of one kind code never disables the
// stage). A program that is unloaded or destroyed while current is taken out of the
// cache first, so the cache never names a GL object that is gone. Main thread only,
// with the GL context current.
#pragma once

#include "common/Resource.h"

#include <GL/gl.h>
#include <cstdint>
#include <string>

class CVertexProgram : public CResource
{
public:
    // The loader kind of the concrete class (VPRType_...); the device compares the kinds
    // of the old and new current program.
    int32_t kind = 0;
    // ARB program name, GLSL shader object, or 0; Cg keeps its own handle.
    GLuint handle = 0;

    // Passes the current GL matrices to the program (Cg vertex programs only).
    virtual void BindStateMatrices() {}
    // Each kind uses either the index or the name (see the concrete classes).
    virtual void SetConstant(const float value[4], int index, const char* name) = 0;
    virtual void Bind() = 0;
    virtual void Enable() = 0;
    virtual void Disable() = 0;

protected:
    // Takes the program out of the device's cache when it is the current one.
    void LeaveCache();
};

class CFragmentProgram : public CResource
{
public:
    int32_t kind = 0;
    // ARB program name, ATI fragment shader, GLSL shader object or display list.
    GLuint handle = 0;

    virtual void BindStateMatrices() {}
    virtual void SetConstant(const float value[4], int index, const char* name) = 0;
    virtual void Bind() = 0;
    virtual void Enable() = 0;
    virtual void Disable() = 0;

protected:
    void LeaveCache();
};

// ---- ARB assembly programs (kind 0 of both stages)

class CVertexProgramARB : public CVertexProgram
{
public:
    CVertexProgramARB();
    ~CVertexProgramARB() override;
    bool Load() override;
    void Unload() override;
    // Program local parameter `index`.
    void SetConstant(const float value[4], int index, const char* name) override;
    void Bind() override;
    void Enable() override;
    void Disable() override;
};

class CFragmentProgramARB : public CFragmentProgram
{
public:
    CFragmentProgramARB();
    ~CFragmentProgramARB() override;
    bool Load() override;
    void Unload() override;
    void SetConstant(const float value[4], int index, const char* name) override;
    void Bind() override;
    void Enable() override;
    void Disable() override;
};

// ---- GLSL shaders (vertex kind 5, fragment kind 6), linked into a program object

class CVertexProgramGL2 : public CVertexProgram
{
public:
    CVertexProgramGL2();
    ~CVertexProgramGL2() override;
    bool Load() override;
    void Unload() override;
    // The named uniform of the program object, as one vec4.
    void SetConstant(const float value[4], int index, const char* name) override;
    // The program object is bound instead.
    void Bind() override {}
    void Enable() override {}
    void Disable() override {}

    // The program object this shader was linked into; 0 before, and again once the
    // shader is unloaded (its GL context may be gone with it).
    GLuint programObject = 0;
};

class CFragmentProgramGL2 : public CFragmentProgram
{
public:
    CFragmentProgramGL2();
    ~CFragmentProgramGL2() override;
    bool Load() override;
    void Unload() override;
    void SetConstant(const float value[4], int index, const char* name) override;
    void Bind() override {}
    void Enable() override {}
    void Disable() override {}

    GLuint programObject = 0;
};

// ---- Register combiners (fragment kind 7), compiled into a display list

class CRegisterCombiners : public CFragmentProgram
{
public:
    CRegisterCombiners();
    ~CRegisterCombiners() override;
    bool Load() override;
    void Unload() override;
    // Constant colour 0 for index 0, constant colour 1 for any other.
    void SetConstant(const float value[4], int index, const char* name) override;
    void Bind() override;
    void Enable() override;
    void Disable() override;
};

// ---- ATI fragment shaders (fragment kind 1), from the engine's ".fsh" text form

class CFragmentProgramATI : public CFragmentProgram
{
public:
    CFragmentProgramATI();
    ~CFragmentProgramATI() override;
    bool Load() override;
    void Unload() override;
    // Fragment shader constant GL_CON_0_ATI + index.
    void SetConstant(const float value[4], int index, const char* name) override;
    void Bind() override;
    void Enable() override;
    void Disable() override;
};

// ---- Cg programs (vertex kinds 1 to 4, fragment kinds 2 to 5), one profile per class

class CVertexProgramCg : public CVertexProgram
{
public:
    CVertexProgramCg(int kind, int profile);
    ~CVertexProgramCg() override;
    bool Load() override;
    void Unload() override;
    // The named parameter, when the program has it.
    void SetConstant(const float value[4], int index, const char* name) override;
    void Bind() override;
    void Enable() override;
    void Disable() override;
    void BindStateMatrices() override;

    void* cgProgram = nullptr;
    int32_t profile = 0;
    // Compiled with "-posinv" (kinds 1 to 3, as the resource manager passes it).
    uint8_t positionInvariant = 0;
};

class CFragmentProgramCg : public CFragmentProgram
{
public:
    CFragmentProgramCg(int kind, int profile);
    ~CFragmentProgramCg() override;
    bool Load() override;
    void Unload() override;
    void SetConstant(const float value[4], int index, const char* name) override;
    void Bind() override;
    void Enable() override;
    void Disable() override;

    void* cgProgram = nullptr;
    int32_t profile = 0;
};

// The Cg classes of the kind table, each fixing its kind code and profile.
struct CVertexProgramCgARB : CVertexProgramCg
{
    CVertexProgramCgARB();
};
struct CVertexProgramCgNV20 : CVertexProgramCg
{
    CVertexProgramCgNV20();
};
struct CVertexProgramCgNV30 : CVertexProgramCg
{
    CVertexProgramCgNV30();
};
struct CVertexProgramCgNV40 : CVertexProgramCg
{
    CVertexProgramCgNV40();
};
struct CFragmentProgramCgARB : CFragmentProgramCg
{
    CFragmentProgramCgARB();
};
struct CFragmentProgramCgNV20 : CFragmentProgramCg
{
    CFragmentProgramCgNV20();
};
struct CFragmentProgramCgNV30 : CFragmentProgramCg
{
    CFragmentProgramCgNV30();
};
struct CFragmentProgramCgNV40 : CFragmentProgramCg
{
    CFragmentProgramCgNV40();
};

// ---- Program objects: a pass's two programs, bound as a unit

class CGPUProgramObject
{
public:
    enum
    {
        KIND_STANDARD = 0,
        KIND_GLSL = 1,
    };

    virtual ~CGPUProgramObject();
    virtual bool Link() = 0;
    virtual void Bind() = 0;
    virtual void Unbind() = 0;
    // Gives both programs back to the resource manager and clears them.
    virtual void Release();

    int32_t kind = KIND_STANDARD;
    // One reference each, taken by whoever sets them.
    CVertexProgram* vertexProgram = nullptr;
    CFragmentProgram* fragmentProgram = nullptr;
    uint8_t linked = 0;
};

// Separate programs: binding makes each the current program of its stage.
class CGPUProgramObjectStandardGL : public CGPUProgramObject
{
public:
    CGPUProgramObjectStandardGL();
    ~CGPUProgramObjectStandardGL() override;
    bool Link() override { return true; }
    void Bind() override;
    void Unbind() override;
};

// GLSL shaders linked into one GL program object.
class CGPUProgramObjectGL2 : public CGPUProgramObject
{
public:
    CGPUProgramObjectGL2();
    ~CGPUProgramObjectGL2() override;
    bool Link() override;
    // Links again first when a shader was reloaded since (a new GL context after a video
    // mode change has none of the old program objects).
    void Bind() override;
    void Unbind() override;
    void Release() override;

    GLuint programObject = 0;

private:
    bool LinkCurrent() const;
};

// The file a pass asks for by program name and kind: a name without '.' gets the
// kind's extension. Vertex kinds are VPRType_..., fragment kinds FPRType_....
std::string VertexProgramFileName(const char* name, int kind);
std::string FragmentProgramFileName(const char* name, int kind);
