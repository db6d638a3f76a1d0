/*
 * Keeps a light map's RGB pixels in memory and builds a GL texture from them on demand. The
 * factory at the end serves the resource manager: its Create makes an empty map with the requested
 * filters, and its Build then gives the map black pixels of the requested size. Fill and ReadData
 * change those pixels in memory only, so a Load must follow before the change shows in the
 * texture. The texture state (glName, loaded, textureMemory) is dropped and rebuilt independently
 * of the pixels.
 */
#include "gfx/LightMap.h"

#include "common/ResourceManager.h"
#include "common/StoreBuffer.h"
#include "gfx/GLDispatch.h"
#include "gfx/GLExtensions.h"
#include "gfx/RenderDevice.h"

#include <cstring>
#include <new>

namespace
{
constexpr int BYTES_PER_TEXEL = 3;
}

CLightMap::CLightMap()
{
    textureKind = TK_LightMap;
    pixelKind = PIXEL_RGB;
}

// CImage::Unload is called by its qualified name because this class's own Unload releases only the
// texture.
CLightMap::~CLightMap()
{
    ReleaseTexture();
    CImage::Unload();
}

bool CLightMap::Create(int w, int h)
{
    // The texture goes before the size is checked, so a refused size still leaves the map without
    // one, while the old pixels stay.
    ReleaseTexture();
    if (w <= 0 || h <= 0 || w > MAX_DIMENSION || h > MAX_DIMENSION)
        return false;
    // Widened to size_t before multiplying; 128 x 128 texels take 49152 bytes.
    const size_t n = size_t(w) * size_t(h) * BYTES_PER_TEXEL;
    uint8_t* pixels = new (std::nothrow) uint8_t[n];
    if (!pixels)
        return false;
    std::memset(pixels, 0, n);
    SetData(pixels, w, h, PIXEL_RGB);
    mipLevels = 1;
    normalMap = 0;
    compressible = 1;
    noDownsize = 1;
    return true;
}

void CLightMap::Fill(const color4& color)
{
    if (!data)
        return;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            SetPixel(x, y, color);
}

bool CLightMap::ReadData(CStoreBuffer& buffer)
{
    // The byte count assumes three bytes a texel, so another pixel kind is refused.
    if (!data || pixelKind != PIXEL_RGB)
        return false;
    return buffer.ReadData(data, width * height * BYTES_PER_TEXEL);
}

bool CLightMap::WriteData(CStoreBuffer& buffer) const
{
    if (!data || pixelKind != PIXEL_RGB)
        return false;
    return buffer.WriteData(data, width * height * BYTES_PER_TEXEL);
}

void CLightMap::ReleaseTexture()
{
    if (glName)
        DeleteName();
    loaded = 0;
    textureMemory = 0;
}

bool CLightMap::Load()
{
    ReleaseTexture();
    if (!data)
        return false;
    if (g_RenderDevice)
        g_RenderDevice->SetActiveTextureUnit(0);
    // Without a texture the pixels stay: they are the only copy the lump can write.
    if (!GenerateName())
        return false;
    Bind();
    SetSamplingParameters(false);
    // Cleared before the upload and again on failure, so a failed Load reports no texture memory.
    textureMemory = 0;
    if (!UploadImage(GL_TEXTURE_2D))
    {
        Unbind();
        DeleteName();
        textureMemory = 0;
        return false;
    }
    loaded = 1;
    Unbind();
    return true;
}

namespace
{
class CLightMapFactory : public CResourceFactory
{
public:
    CResource* Create(const ResourceRequest& request) override
    {
        CLightMap* map = new (std::nothrow) CLightMap;
        if (!map)
            return nullptr;
        // A filter of 0 in the request keeps the map's own default. ApplyFilter below makes no
        // such exception and stores what it is given.
        map->minFilter =
            GLenum(request.filter.minFilter ? request.filter.minFilter : int(map->minFilter));
        map->magFilter =
            GLenum(request.filter.magFilter ? request.filter.magFilter : int(map->magFilter));
        map->anisotropic = request.filter.anisotropic ? 1 : 0;
        map->anisotropy = request.filter.anisotropy;
        map->forceLinear = request.filter.forcedLinear ? 1 : 0;
        // The world deletes its light maps; a release never does.
        map->unloadWhenUnreferenced = 0;
        return map;
    }

    bool Build(CResource* resource, const ResourceRequest& request) override
    {
        // The cast relies on the resource having come from this factory's Create.
        return static_cast<CLightMap*>(resource)->Create(request.width, request.height);
    }

    void Describe(const CResource* resource, ResourceInfo* info) const override
    {
        const CLightMap* map = static_cast<const CLightMap*>(resource);
        info->textureKind = map->textureKind;
        info->width = map->width;
        info->height = map->height;
        info->pixels = map->pixelKind;
        info->forcedLinear = map->forceLinear != 0;
        info->memory = map->textureMemory;
    }

    void ApplyFilter(CResource* resource, const TextureFilterSettings& filter) override
    {
        CLightMap* map = static_cast<CLightMap*>(resource);
        // A map with fixed filters ignores the change entirely, anisotropy included.
        if (map->fixedFilters)
            return;
        map->minFilter = GLenum(filter.minFilter);
        map->magFilter = GLenum(filter.magFilter);
        map->anisotropic = filter.anisotropic ? 1 : 0;
        map->anisotropy = filter.anisotropy;
        map->ApplyTexParameters(false);
    }

    float MaxAnisotropy() const override { return g_MaxAnisotropy; }

    void Unbind() override
    {
        if (g_RenderDevice)
            g_RenderDevice->DisableAllTextureUnits();
    }
};

CLightMapFactory s_lightMapFactory;
} // namespace

CResourceFactory* LightMapFactory()
{
    // Points to a static object, so the caller must not delete it.
    return &s_lightMapFactory;
}
