#include "script/ScriptCall.h"

#include <cstring>

void CopyScriptText(char* out, const char* text)
{
    size_t length = text ? strnlen(text, SCRIPT_TEXT_MAX) : 0;
    if (length)
        std::memcpy(out, text, length);
    out[length] = 0;
}

CScriptArg::CScriptArg() : type(SCRIPTARG_NONE)
{
    std::memset(&value, 0, sizeof(value));
}

CScriptArg::CScriptArg(int v) : CScriptArg()
{
    type = SCRIPTARG_INT;
    value.i = v;
}

CScriptArg::CScriptArg(float v) : CScriptArg()
{
    type = SCRIPTARG_FLOAT;
    value.f = v;
}

CScriptArg::CScriptArg(const char* v) : CScriptArg()
{
    type = SCRIPTARG_TEXT;
    CopyScriptText(value.text, v);
}

CScriptArg::CScriptArg(bool v) : CScriptArg()
{
    type = SCRIPTARG_BOOL;
    value.b = v;
}

CScriptArg::CScriptArg(void* v) : CScriptArg()
{
    type = SCRIPTARG_POINTER;
    value.p = v;
}

CScriptArg::CScriptArg(const CScriptArg& other) : CScriptArg()
{
    *this = other;
}

CScriptArg& CScriptArg::operator=(const CScriptArg& other)
{
    if (this == &other)
        return *this;
    type = other.type;
    std::memset(&value, 0, sizeof(value));
    switch (type)
    {
    case SCRIPTARG_INT:
        value.i = other.value.i;
        break;
    case SCRIPTARG_FLOAT:
        value.f = other.value.f;
        break;
    case SCRIPTARG_TEXT:
        CopyScriptText(value.text, other.value.text);
        break;
    case SCRIPTARG_BOOL:
        value.b = other.value.b;
        break;
    case SCRIPTARG_POINTER:
        value.p = other.value.p;
        break;
    default:
        break;
    }
    return *this;
}

CScriptCall::CScriptCall() : argCount(0), expectedType(SCRIPTARG_NONE), resultType(SCRIPTARG_NONE)
{
    name[0] = 0;
    std::memset(&result, 0, sizeof(result));
}

CScriptCall::CScriptCall(const char* function, int expected) : CScriptCall()
{
    SetName(function);
    expectedType = expected;
}

void CScriptCall::SetName(const char* function)
{
    size_t length = function ? strnlen(function, NAME_SIZE - 1) : 0;
    if (length)
        std::memcpy(name, function, length);
    name[length] = 0;
}

bool CScriptCall::AddArg(const CScriptArg& arg)
{
    if (argCount >= MAX_ARGS)
        return false;
    args[argCount++] = arg;
    return true;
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
