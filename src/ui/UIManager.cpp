#include "ui/UIManager.h"

CUIManager* g_UIManager = nullptr;
