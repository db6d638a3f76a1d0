// The Editor package's material functions: the sheets of the current material (the
// selection's, else the edited material), its texture layers and its shader, the curve
// choosers of layers, transparency and shader constants, and the draw window's view of
// the material. Texture layers are named by their description, compared without regard
// to case. Shaders are only inspected; their constants change in memory.
#pragma once

#include "bindings/Binding.h"

class CDrawWindow;
class CObjectProperties;
class CStrList;

// The UI package names the same type; a file that includes both headers would define it
// twice, and none needs to.
TNH_BIND_TYPE(CDrawWindow, "CDrawWindow");

bool lEd_GetMatProperties(CObjectProperties* props);
bool lEd_SetMatProperties(CObjectProperties* props);
bool lEd_GetMatTexList(CStrList* list);
bool lEd_GetMatTexProperties(const char* desc, CObjectProperties* props);
bool lEd_SetMatTexProperties(const char* desc, CObjectProperties* props);
bool lEd_SetMatTexture2d(const char* desc, const char* textureName);
bool lEd_MatReloadTexture(const char* desc);
bool lEd_IsMatTexChangeable(const char* desc);
const char* lEd_GetMatShaderName();
bool lEd_GetMatShaderTechniqueList(CStrList* list);
const char* lEd_GetMatShaderDefaultTechniqueName();
bool lEd_GetMatShaderProperties(CObjectProperties* props);
bool lEd_SetMatShaderProperties(CObjectProperties* props);
bool lEd_GetMatTechniqueProperties(const char* technique, CObjectProperties* props);
bool lEd_SetMatShader(const char* shaderName);
bool lEd_MatReloadShader();
bool lEd_MatEditTexTranslateIpol(const char* desc);
bool lEd_MatEditTexRotateIpol(const char* desc);
bool lEd_MatEditTexScaleIpol(const char* desc);
bool lEd_MatEditTransparencyIpol();
bool lEd_MatEditShaderIpolConst(const char* constantName);
bool lEd_IsSomePropertyChangeable(CObjectProperties* props);
bool lEd_IsSomePropertyModified(CObjectProperties* props);
bool lEd_SetMatForDrawWnd(CDrawWindow* window);
bool lEd_SetMatTexForDrawWnd(const char* desc, CDrawWindow* window);
bool lEd_ObjHasMaterial();
void lEd_EditSkyMat();
void lEd_EditLayeredFogMat();

// The texts of a texture kind, "Unknown" for a kind without one.
const char* TextureKindText(int kind);
