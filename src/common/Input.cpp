#include "common/Input.h"

CInput* g_Input = nullptr;
