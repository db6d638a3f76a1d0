// CDrawWindow: shows one object in a rectangle, a texture (opaque or transparent) or, for
// the editor's material view, a material (drawn by the manager's DrawMaterialObject).
// It owns one reference to a texture it loaded by name; a texture or material handed in
// by the engine (SetObjectTexture, SetObjectMaterial) is only pointed at.
#pragma once

#include "ui/Window.h"

class CMaterial;

enum
{
    DrawObjType_None = 0,
    DrawObjType_Plane = 1,
    DrawObjType_Box = 2,
    DrawObjType_Sphere = 3,
    DrawObjType_Model = 4,
};

enum
{
    DrawObjMethod_Wireframe = 0,
    DrawObjMethod_Color = 1,
    DrawObjMethod_Texture = 2,
    DrawObjMethod_TextureTransparent = 3,
    DrawObjMethod_Material = 4,
};

class CDrawWindow : public CWindow
{
public:
    CDrawWindow();
    ~CDrawWindow() override;

    bool OnInput(const UIInputEvent& event) override;
    void Draw(float frameTime) override;
    void Destroy() override;

    void SetDrawObjectType(int type) { drawObjectType = type; }
    int GetDrawObjectType() const { return drawObjectType; }
    void SetDrawObjectMethod(int method) { drawObjectMethod = method; }
    int GetDrawObjectMethod() const { return drawObjectMethod; }
    bool SetObjectTextureByName(const char* name);
    void SetMaterialActiveTechnique(const char*) {}
    void SetDrawWindowBackground(bool on) { drawWindowBackground = on; }
    bool GetDrawWindowBackground() const { return drawWindowBackground != 0; }
    void SetObjectTexture(CTexture* texture);
    CTexture* GetObjectTexture() const { return objectTexture; }
    void SetObjectMaterial(CMaterial* material) { objectMaterial = material; }
    CMaterial* GetObjectMaterial() const { return objectMaterial; }
    // The rectangle the object is drawn in: inset by 5 with a border.
    rect GetObjectRect() const;

    int mouseOver = 0;
    CMaterial* objectMaterial = nullptr;
    CTexture* objectTexture = nullptr;
    char activeTechnique[64] = {};
    int drawObjectType = DrawObjType_None;
    int drawObjectMethod = DrawObjMethod_Texture;
    uint8_t drawWindowBackground = 1;

private:
    void ReleaseObjectTexture();
    // Whether objectTexture holds a reference of ours (loaded by name).
    bool ownsObjectTexture = false;
};
