// CUIObject: a screen element that is not a window: a rectangle in UI coordinates drawn
// with a material (its shader's passes, or else the texture of its "Base Texture" layer),
// with an optional text on top in its own font, colour, scales and alignment, clipped to
// the rectangle. It takes no input. Scripts make UI objects, hand them to the UI manager's
// object list, which ticks them every frame, and draw them themselves between the
// manager's BeginUIObjectsDraw and EndUIObjectsDraw.
//
// Ownership: the object owns its text, its font reference and its material (with the
// material's shader and textures). The manager's list only links it; whoever created it
// deletes it, and the destructor unlinks it. A shader that cannot be made here leaves the
// object without a shader, drawing its text only (its base texture layer goes with the
// shader's set-up). Main thread only.
#pragma once

#include "common/List.h"
#include "gfx/Material.h"
#include "shared/rect.h"
#include "ui/Coordinates.h"

#include <GL/gl.h>
#include <cstdint>

class CFont;

class CUIObject : public CNode
{
public:
    static constexpr int NAME_SIZE = 64;
    static constexpr float MIN_TEXT_SCALE = 0.001f;
    // Cells of any font stay far inside int at this scale.
    static constexpr float MAX_TEXT_SCALE = 1000.0f;
    static constexpr const char* BASE_TEXTURE = "Base Texture";

    CUIObject();
    CUIObject(const CUIObject&) = delete;
    CUIObject& operator=(const CUIObject&) = delete;

    // False for a null name (nothing changes). Names keep at most 63 characters.
    virtual bool Create(const char* name, const rect& r);
    virtual void Destroy();
    virtual void Tick(float frameTime);
    virtual void Draw();
    virtual ~CUIObject();

    const char* GetObjectName() const { return objectName; }

    // An owned copy; null removes the text.
    void SetText(const char* text);
    const char* GetText() const { return objText; }
    // Loads the font from the texture directory; false (and no font of its own) when it
    // does not load.
    bool SetFont(const char* name, int cellWidth, int cellHeight, int advance);
    CFont* GetFont() const { return objFont; }

    void SetTextScale(float s);
    void SetTextVertScale(float s);
    void SetTextHorzScale(float s);
    float GetTextScale() const { return textHorzScale; }
    float GetTextVertScale() const { return textVertScale; }

    bool SetShader(const char* name);
    // (The name is spelled as the scripts know it.)
    bool SetShaderActiveTechique(const char* name);
    bool SetBaseTexture(const char* name);
    CMaterial& GetMaterial() { return material; }

    void SetVertTextAlignment(int a) { vertTextAlignment = a; }
    int GetVertTextAlignment() const { return vertTextAlignment; }
    void SetHorzTextAlignment(int a) { horzTextAlignment = a; }
    int GetHorzTextAlignment() const { return horzTextAlignment; }
    void RightAlignCalcExtraSpace(bool on) { rightAlignExtraSpace = on; }
    void EnableBlending(bool on) { blendEnabled = on; }
    void SetBlendFunc(int source, int destination)
    {
        blendSrc = source;
        blendDst = destination;
    }

    // Each value is kept within ±UI_COORD_LIMIT.
    void SetObjectRect(const rect& r) { objRect = ClampUIRect(r); }
    const rect& GetObjectRect() const { return objRect; }
    void SetObjectPosition(const point& p) { objRect.pos = ClampUIPoint(p); }
    point GetObjectPosition() const { return objRect.pos; }
    void SetObjectSize(const point& s) { objRect.size = ClampUIPoint(s); }
    point GetObjectSize() const { return objRect.size; }

    // Where the text's first glyph cell starts (its top-left), by the alignments and the
    // glyph metrics of the object's font or the UI font.
    point TextOrigin() const;

    // Fields, in the order of the object's record.
    char objectName[NAME_SIZE] = {};
    float frameTime = 0.0f;
    float time = 0.0f;
    CMaterial material;
    CFont* objFont = nullptr;
    rect objRect;
    char* objText = nullptr;
    float objTextColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float baseColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float textHorzScale = 1.0f;
    float textVertScale = 1.0f;
    int vertTextAlignment = 0;
    int horzTextAlignment = 0;
    uint8_t rightAlignExtraSpace = 0;
    uint8_t blendEnabled = 1;
    int blendSrc = GL_SRC_ALPHA;
    int blendDst = GL_ONE_MINUS_SRC_ALPHA;

private:
    void ReleaseFont();
    void ReleaseOwned();
    void DrawQuads();
};
