// CEditorEntity: the entity kind of the editor's worlds. It runs no game logic; the
// editor's scripts keep its properties, and it is drawn as a simple gizmo whose kind,
// size and sprite the draw settings choose, with a tag and an event label above it.
// Its world creates it (CWorldEditor::CreateEntity) and owns it.
#pragma once

#include "world/Entity.h"

struct GLUquadric;
class CResource;

class CEditorEntity : public CEntity
{
public:
    static constexpr int LABEL_SIZE = 48;

    CEditorEntity();
    ~CEditorEntity() override;

    // The entity's, then the quadric and the sprite texture are given up.
    void Reset() override;
    // An editor entity takes no values from a property list.
    void SetProperties(CObjectProperties*, bool) override {}
    // Re-places the entity with the box of its new type.
    void SetEdDrawType(int drawType) override;
    // The sprite is loaded only while the type is the sprite's.
    void SetEdDrawResourceName(const char* text) override;
    // Unless the entity draws its client model the box becomes (-s, -s, -s)..(s, s, s).
    void SetEdDrawSize(float size) override;

    // By the draw type (box, sphere, sphere with direction, sprite, the box of a client
    // model), then the tag and event labels when the renderer's font binds.
    void DrawGizmo(bool selected, bool picking) override;

    void SetTagName(const char* text);
    void SetEventName(const char* text);

    // The fields, in the order of the data model.
    CResource* spriteTexture = nullptr;
    GLUquadric* quadric = nullptr;
    char tagName[LABEL_SIZE] = {};
    char eventName[LABEL_SIZE] = {};

private:
    void ReleaseSprite();
    void DrawBox();
    void DrawSphere(bool withDirection);
    void DrawSprite(bool selected);
    void DrawLabels();
};

// Editor draw types.
enum
{
    EdEntDraw_Box = 0,
    EdEntDraw_Sphere = 1,
    EdEntDraw_SphereAndDir = 2,
    EdEntDraw_Sprite = 3,
    EdEntDraw_ClientModel = 4,
};
