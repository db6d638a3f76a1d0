// CScriptArg and CScriptCall: the plain record through which engine code calls a global
// script function by name (CScriptSubsystem::CallFunction). The caller builds one on its
// stack for each call: the name, up to MAX_ARGS typed arguments and the type of result
// it expects, and reads the typed result back from the same record.
#pragma once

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

class CScriptArg
{
public:
    CScriptArg();
    CScriptArg(int value);
    CScriptArg(float value);
    CScriptArg(const char* value);
    CScriptArg(bool value);
    CScriptArg(void* value);
    // Copying a cell copies its type and the value of that type.
    CScriptArg(const CScriptArg& other);
    CScriptArg& operator=(const CScriptArg& other);

    int type;
    ScriptValue value;
};

class CScriptCall
{
public:
    static constexpr int MAX_ARGS = 10;
    static constexpr int NAME_SIZE = 64;

    CScriptCall();
    // Name (at most NAME_SIZE - 1 characters) and the expected result type.
    CScriptCall(const char* function, int expected);

    void SetName(const char* function);
    // Appends an argument; false when all MAX_ARGS cells are used.
    bool AddArg(const CScriptArg& arg);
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
