#include "script/ScriptCall.h"

#include <cstring>

void CopyScriptText(char* out, const char* text)
{
    size_t length = text ? strnlen(text, SCRIPT_TEXT_MAX) : 0;
    if (length)
        std::memcpy(out, text, length);
    out[length] = 0;
}

void CScriptCall::SetResultInt(int v)
{
    resultType = SCRIPTARG_INT;
    result.i = v;
}

void CScriptCall::SetResultFloat(float v)
{
    resultType = SCRIPTARG_FLOAT;
    result.f = v;
}

void CScriptCall::SetResultText(const char* text)
{
    resultType = SCRIPTARG_TEXT;
    CopyScriptText(result.text, text);
}

void CScriptCall::SetResultBool(bool v)
{
    resultType = SCRIPTARG_BOOL;
    result.b = v;
}

void CScriptCall::SetResultPointer(void* v)
{
    resultType = SCRIPTARG_POINTER;
    result.p = v;
}
