// The UI package: the lUI_ functions over the UI manager and the script host, the value
// types point and rect, the window classes from CWindow down and the UI constants, for
// the game and editor kinds. The lUI_ functions do nothing (or give false) without the
// UI manager; window arguments are taken by pointer and nil does nothing.
#pragma once

#include "bindings/Binding.h"
#include "shared/color4.h"
#include "shared/rect.h"
#include "ui/Window.h"

TNH_BIND_TYPE(point, "point");
TNH_BIND_TYPE(rect, "rect");
TNH_BIND_TYPE(color4, "color4");
TNH_BIND_TYPE(CWindow, "CWindow");

bool lUI_EnableTexturedUIStyle();
void lUI_DisableTexturedUIStyle();
void lUI_AddWindow(CWindow* window);
void lUI_RemoveWindow(CWindow* window);
void lUI_RemoveAllWindows();
void lUI_SetWindowInFront(CWindow* window);
void lUI_RegisterUICmd(CWindow* window, int eventId, int commandId);
void lUI_UnRegisterUICmd(CWindow* window, int eventId);
void lUI_RegisterUICmdHandler(const char* name);
void lUI_UnRegisterUICmdHandler();
void lUI_UnFocusWindow();
