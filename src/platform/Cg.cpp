/*
 * Answers the renderer's Cg calls with no runtime behind them. A program creation records an error
 * in one shared variable, which GetError hands out, and the handles returned are all null, so the
 * calls that take them have empty bodies.
 */
#include "platform/Cg.h"

namespace platform
{
namespace cg
{
namespace
{
int g_lastError = CG_NO_ERROR;
}

Context CreateContext()
{
    return nullptr;
}

void DestroyContext(Context) {}

Program CreateProgramFromFile(Context, const char*, int, const char* const*)
{
    g_lastError = CG_INVALID_CONTEXT_HANDLE_ERROR;
    return nullptr;
}

// Reading clears the error: after a failed creation the first call returns 1, the next 0.
int GetError()
{
    int error = g_lastError;
    g_lastError = CG_NO_ERROR;
    return error;
}

const char* GetErrorString(int error)
{
    return error == CG_NO_ERROR ? "CG ERROR : No error has occurred."
                                : "CG ERROR : Invalid context handle.";
}

bool IsProgramCompiled(Program program)
{
    return program != nullptr;
}

void CompileProgram(Program) {}
void DestroyProgram(Program) {}

Parameter GetNamedParameter(Program, const char*)
{
    return nullptr;
}

void GLLoadProgram(Program) {}
void GLBindProgram(Program) {}
void GLEnableProfile(int) {}
void GLDisableProfile(int) {}
void GLSetParameter4f(Parameter, float, float, float, float) {}
void GLSetStateMatrixParameter(Parameter, int, int) {}
} // namespace cg
} // namespace platform
