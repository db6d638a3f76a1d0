// The UI package: the lUI_ functions over the UI manager and the script host, the value
// types point and rect, the window classes from CWindow down and the UI constants, for
// the game and editor kinds. The lUI_ functions do nothing (or give false) without the
// UI manager; window arguments are taken by pointer and nil does nothing.
#pragma once

#include "bindings/Binding.h"
#include "bindings/PropertyListWnd.h"
#include "shared/color4.h"
#include "shared/rect.h"
#include "ui/Button.h"
#include "ui/DrawWindow.h"
#include "ui/DropDownList.h"
#include "ui/EditField.h"
#include "ui/FrameWindow.h"
#include "ui/ListBox.h"
#include "ui/OptionList.h"
#include "ui/Panel.h"
#include "ui/Slider.h"
#include "ui/StaticText.h"
#include "ui/TabPanel.h"
#include "ui/UIControlsBind.h"
#include "ui/UIObject.h"
#include "ui/Window.h"

TNH_BIND_TYPE(point, "point");
TNH_BIND_TYPE(rect, "rect");
TNH_BIND_TYPE(color4, "color4");
TNH_BIND_TYPE(CWindow, "CWindow");
TNH_BIND_TYPE(CButton, "CButton");
TNH_BIND_TYPE(CCheckBox, "CCheckBox");
TNH_BIND_TYPE(CFrameWindow, "CFrameWindow");
TNH_BIND_TYPE(CEditField, "CEditField");
TNH_BIND_TYPE(CListBox, "CListBox");
TNH_BIND_TYPE(COptionList, "COptionList");
TNH_BIND_TYPE(CUIDropDownList, "CUIDropDownList");
TNH_BIND_TYPE(CPanel, "CPanel");
TNH_BIND_TYPE(CSlideable, "CSlideable");
TNH_BIND_TYPE(CSlider, "CSlider");
TNH_BIND_TYPE(CStaticBitmap, "CStaticBitmap");
TNH_BIND_TYPE(CStaticText, "CStaticText");
TNH_BIND_TYPE(CTabPanel, "CTabPanel");
TNH_BIND_TYPE(CDialogWindow, "CDialogWindow");
TNH_BIND_TYPE(CDrawWindow, "CDrawWindow");
TNH_BIND_TYPE(CUIControlsBindItem, "CUIControlsBindItem");
TNH_BIND_TYPE(CUIControlsBind, "CUIControlsBind");
TNH_BIND_TYPE(CUIObject, "CUIObject");
// Named, not bound: scripts only pass a window's scroll bar on.
TNH_BIND_TYPE(CScrollBar, "CScrollBar");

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
void lUI_AddUIObject(CUIObject* object);
void lUI_RemoveUIObject(CUIObject* object);
void lUI_RemoveAllUIObjects();
void lUI_BeginUIObjectsDraw();
void lUI_EndUIObjectsDraw();
void lUI_DrawUIObject(CUIObject* object);
