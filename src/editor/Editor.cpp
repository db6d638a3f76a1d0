#include "editor/Editor.h"

CEditor* g_Editor = nullptr;

bool CanBindKey(int code)
{
    return !(code >= 1 && code <= 5) && code != 27 && code != 96;
}
