// CLightMap: the light-map texture of one static mesh, an uncompressed RGB image (3
// bytes a texel, rows of width texels, no padding) that stays in memory after it is
// uploaded: the map file's light-map lump is written from these pixels and the light
// mapper reads and rewrites them. The world creates light maps through the resource
// manager (CreateLightMap, list RES_LIGHTMAPS) and deletes them through it
// (DeleteLightMap); they carry no reference count and are never unloaded when
// unreferenced. Unload, which the manager calls around a video mode change, drops only
// the GL texture, so the reload that follows uploads the same pixels again.
#pragma once

#include "gfx/Texture.h"

class CStoreBuffer;
class CResourceFactory;

class CLightMap : public CTexture2d
{
public:
    CLightMap();
    ~CLightMap() override;

    // Black pixels of that size (the GL texture goes first); false for a size outside
    // 1 to MAX_DIMENSION or when memory is short.
    bool Create(int w, int h);
    // Every texel the colour; nothing without pixels.
    void Fill(const color4& color);
    // Exactly width x height x 3 bytes; false without pixels or when fewer remain.
    bool ReadData(CStoreBuffer& buffer);
    bool WriteData(CStoreBuffer& buffer) const;
    // Uploads the pixels and keeps them; false (pixels kept) when GL gives no texture or
    // the image cannot be uploaded.
    bool Load() override;
    void Unload() override { ReleaseTexture(); }
    // Deletes the GL texture only.
    void ReleaseTexture();

    // Names the map in its world; 0 until the world assigns one (from 1).
    int32_t lightMapId = 0;
};

// The loader of the list RES_LIGHTMAPS (RQ_LIGHTMAP with the request's filter).
CResourceFactory* LightMapFactory();
