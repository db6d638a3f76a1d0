#include "editor/EditorEntity.h"

#include "common/BoundObjects.h"
#include "common/ResourceManager.h"
#include "world/World.h"

#include <GL/glu.h>
#include <cstdio>

CEditorEntity::CEditorEntity()
{
    poolKind = ENTITY_POOL_EDITOR;
}

CEditorEntity::~CEditorEntity()
{
    ForgetBoundObject(this, sizeof(CEditorEntity));
    if (quadric)
        gluDeleteQuadric(quadric);
    ReleaseSprite();
}

void CEditorEntity::ReleaseSprite()
{
    if (spriteTexture && g_ResourceManager)
        g_ResourceManager->ReleaseTexture(spriteTexture);
    spriteTexture = nullptr;
}

void CEditorEntity::Reset()
{
    CEntity::Reset();
    if (quadric)
        gluDeleteQuadric(quadric);
    quadric = nullptr;
    ReleaseSprite();
}

void CEditorEntity::SetEdDrawType(int drawType)
{
    edDrawType = drawType;
    if (drawType == EdEntDraw_ClientModel)
    {
        if (linked && world)
            world->UnlinkObject(this);
        ComputeAttachedBounds();
    }
    else
    {
        SetEdDrawSize(edDrawSize);
        if (world)
            world->UnlinkObject(this);
    }
    if (world)
        world->LinkObject(this, false);
}

void CEditorEntity::SetEdDrawResourceName(const char* text)
{
    CEntity::SetEdDrawResourceName(text);
    ReleaseSprite();
    if (text && edDrawType == EdEntDraw_Sprite && g_ResourceManager)
        spriteTexture = g_ResourceManager->LoadTexture2D(nullptr, text, true);
}

void CEditorEntity::SetEdDrawSize(float size)
{
    edDrawSize = size;
    if (edDrawType == EdEntDraw_ClientModel)
        return;
    boundsMin = vector3(-size, -size, -size);
    boundsMax = vector3(size, size, size);
}

void CEditorEntity::SetTagName(const char* text)
{
    std::snprintf(tagName, sizeof(tagName), "%s", text ? text : "");
}

void CEditorEntity::SetEventName(const char* text)
{
    std::snprintf(eventName, sizeof(eventName), "%s", text ? text : "");
}
