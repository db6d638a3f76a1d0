// The Cg runtime the renderer's Cg programs are written against. No Cg compiler exists on
// these machines, so this layer is the runtime's shape without a compiler: creating a
// context fails, and with no context no program can be made. Every other call accepts
// the null handles it can receive and does nothing, so a caller that skips its own
// checks still never crashes. The profile and matrix values are the ones the renderer
// stores in its program records.
#pragma once

namespace platform
{
namespace cg
{
using Context = void*;
using Program = void*;
using Parameter = void*;

enum Profile
{
    CG_PROFILE_VP20 = 6146,
    CG_PROFILE_FP20 = 6147,
    CG_PROFILE_VP30 = 6148,
    CG_PROFILE_FP30 = 6149,
    CG_PROFILE_ARBVP1 = 6150,
    CG_PROFILE_FP40 = 6151,
    CG_PROFILE_ARBFP1 = 7000,
    CG_PROFILE_VP40 = 7001,
};

enum StateMatrix
{
    CG_GL_MODELVIEW_MATRIX = 4,
    CG_GL_PROJECTION_MATRIX = 5,
    CG_GL_TEXTURE_MATRIX = 6,
    CG_GL_MODELVIEW_PROJECTION_MATRIX = 7,
};

enum MatrixTransform
{
    CG_GL_MATRIX_IDENTITY = 0,
    CG_GL_MATRIX_TRANSPOSE = 1,
    CG_GL_MATRIX_INVERSE = 2,
    CG_GL_MATRIX_INVERSE_TRANSPOSE = 3,
};

// Error codes of GetError: none, or no context to work in.
enum
{
    CG_NO_ERROR = 0,
    CG_INVALID_CONTEXT_HANDLE_ERROR = 1,
};

// Null: there is no runtime to create a context in.
Context CreateContext();
void DestroyContext(Context context);

// Null (and the invalid-context error) without a context; the path is never opened.
Program CreateProgramFromFile(Context context, const char* path, int profile,
                              const char* const* arguments);
int GetError();
const char* GetErrorString(int error);
bool IsProgramCompiled(Program program);
void CompileProgram(Program program);
void DestroyProgram(Program program);
Parameter GetNamedParameter(Program program, const char* name);

void GLLoadProgram(Program program);
void GLBindProgram(Program program);
void GLEnableProfile(int profile);
void GLDisableProfile(int profile);
void GLSetParameter4f(Parameter parameter, float x, float y, float z, float w);
void GLSetStateMatrixParameter(Parameter parameter, int matrix, int transform);
} // namespace cg
} // namespace platform
