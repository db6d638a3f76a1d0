#include "editor/Editor.h"

CEditor* g_Editor = nullptr;
