// CScriptArg and CScriptCall: the plain record through which engine code calls a global
// script function by name (CScriptSubsystem::CallFunction). The caller builds one on its
// stack for each call: the name, up to MAX_ARGS typed arguments and the type of result
// it expects, and reads the typed result back from the same record.
#pragma once

#include <cstring>

// Cell types of arguments and results.
enum
{
    SCRIPTARG_NONE = 0,
    SCRIPTARG_INT = 1,
    SCRIPTARG_FLOAT = 2,
    SCRIPTARG_TEXT = 3,
    SCRIPTARG_BOOL = 4,
    SCRIPTARG_POINTER = 5, // passed to the script as light user data
};

// The 64-byte value of a cell or a result: one of the typed values, or a text of at
// most SCRIPT_TEXT_MAX characters with its terminating zero.
constexpr int SCRIPT_VALUE_SIZE = 64;
constexpr int SCRIPT_TEXT_MAX = SCRIPT_VALUE_SIZE - 1;

union ScriptValue
{
    int i;
    float f;
    bool b;
    void* p;
    char text[SCRIPT_VALUE_SIZE];
};

// Copies at most SCRIPT_TEXT_MAX characters of text (an empty text for null).
void CopyScriptText(char* out, const char* text);

// A record is built on the stack for every call, so a cell clears only the pointer-wide
// start of its value (which reads as 0, 0.0, false, null and "" alike) and copies only
// the bytes of its type; the rest of the 64 bytes is never read. The cells' and the
// record's set-up is inline: a call by name should cost little more than the call.
class CScriptArg
{
public:
    CScriptArg() : type(SCRIPTARG_NONE) { value.p = nullptr; }
    CScriptArg(int v) : type(SCRIPTARG_INT)
    {
        value.p = nullptr;
        value.i = v;
    }
    CScriptArg(float v) : type(SCRIPTARG_FLOAT)
    {
        value.p = nullptr;
        value.f = v;
    }
    CScriptArg(const char* v) : type(SCRIPTARG_TEXT) { CopyScriptText(value.text, v); }
    CScriptArg(bool v) : type(SCRIPTARG_BOOL)
    {
        value.p = nullptr;
        value.b = v;
    }
    CScriptArg(void* v) : type(SCRIPTARG_POINTER) { value.p = v; }
    // Copying a cell copies its type and the value of that type.
    CScriptArg(const CScriptArg& other) : type(SCRIPTARG_NONE) { *this = other; }
    CScriptArg& operator=(const CScriptArg& other)
    {
        if (this == &other)
            return *this;
        type = other.type;
        if (type == SCRIPTARG_TEXT)
            CopyScriptText(value.text, other.value.text);
        else if (type >= SCRIPTARG_INT && type <= SCRIPTARG_POINTER)
            std::memcpy(&value, &other.value, sizeof(value.p));
        else
            value.p = nullptr;
        return *this;
    }

    int type;
    ScriptValue value;
};

class CScriptCall
{
public:
    static constexpr int MAX_ARGS = 10;
    static constexpr int NAME_SIZE = 64;

    CScriptCall() : argCount(0), expectedType(SCRIPTARG_NONE), resultType(SCRIPTARG_NONE)
    {
        name[0] = 0;
        result.p = nullptr;
    }
    // Name (at most NAME_SIZE - 1 characters) and the expected result type.
    CScriptCall(const char* function, int expected) : CScriptCall()
    {
        SetName(function);
        expectedType = expected;
    }

    // Copied byte by byte: names are short, and a call's set-up should cost little.
    void SetName(const char* function)
    {
        int length = 0;
        if (function)
            while (length < NAME_SIZE - 1 && function[length])
            {
                name[length] = function[length];
                ++length;
            }
        name[length] = 0;
    }
    // Appends an argument; false when all MAX_ARGS cells are used.
    bool AddArg(const CScriptArg& arg)
    {
        if (argCount >= MAX_ARGS)
            return false;
        args[argCount++] = arg;
        return true;
    }
    // Stores a result of the given cell type; a text keeps at most SCRIPT_TEXT_MAX characters.
    void SetResultInt(int value);
    void SetResultFloat(float value);
    void SetResultText(const char* text);
    void SetResultBool(bool value);
    void SetResultPointer(void* value);

    char name[NAME_SIZE];
    int argCount;
    CScriptArg args[MAX_ARGS];
    int expectedType;
    int resultType; // 0 until a result of the expected type was stored
    ScriptValue result;
};
