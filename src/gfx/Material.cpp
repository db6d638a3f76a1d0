// Materials: layers, their textures and curves, the shader, the clock, copies.
#include "gfx/Material.h"

#include "common/Messages.h"
#include "common/Profiler.h"
#include "common/ResourceManager.h"
#include "gfx/LookupTextures.h"
#include "gfx/RenderDevice.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"
#include "gfx/TextureAnim.h"

#include <cstring>
#include <new>
#include <string>
#include <strings.h>

namespace
{
// Refuses text that doesn't fit instead of cutting it, and leaves dest untouched when it does so.
// With 64-byte fields, 63 characters plus the terminator fit and 64 are refused; null is refused
// too.
bool StoreText(char* dest, const char* text)
{
    if (!text || std::strlen(text) >= size_t(MATERIAL_NAME_SIZE))
        return false;
    std::memcpy(dest, text, std::strlen(text) + 1);
    return true;
}

// Layer calls that take an index go through this check, so a bad index becomes a false or null
// result rather than an access outside the layers array.
bool ValidIndex(int i)
{
    return i >= 0 && i < MAX_MATERIAL_LAYERS;
}

// Textures the layer holds a reference to; variable layers, light maps and the kind-0
// layers of direct materials get theirs from outside and never give them back here.
bool HoldsReference(const CTextureLayer& layer)
{
    return layer.kind != 0 && layer.kind != TK_Variable && layer.kind != TK_LightMap;
}

// Takes pointer and flag by reference and resets both, so a second call on the same slot does
// nothing. A shared curve is merely dropped, because someone else deletes it.
void FreeCurve(CIpol*& ipol, uint8_t& shared)
{
    if (ipol && !shared)
        delete ipol;
    ipol = nullptr;
    shared = 0;
}

// Returns a deep copy that the caller owns. Null comes back both for a null source and for a
// failed copy, so a caller that cares must compare with the source pointer, as CopyTo does.
CIpol* CopyCurve(const CIpol* from)
{
    if (!from)
        return nullptr;
    CIpol* copy = new (std::nothrow) CIpol;
    if (copy && !from->CopyTo(copy))
    {
        delete copy;
        return nullptr;
    }
    // The copy goes straight into a layer slot without passing through the Claim in ReplaceCurve,
    // so it is marked as owned here.
    if (copy)
        copy->owned = 1;
    return copy;
}

// Layer parameters come from files: a NaN or a value past the int range must not reach
// an integer conversion (undefined), so they saturate and NaN counts as 0.
int ParamInt(float value)
{
    // NaN is the one value that doesn't equal itself.
    if (!(value == value))
        return 0;
    // As a float this limit rounds to 2147483648, so the test catches everything the cast couldn't
    // hold; the largest float below it, 2147483520, still converts.
    if (value >= 2147483647.0f)
        return 2147483647;
    // The result is written as a subtraction because 2147483648 doesn't fit an int, so negating it
    // wouldn't give an int constant.
    if (value <= -2147483648.0f)
        return -2147483647 - 1;
    // The cast drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
    return int(value);
}

void ReleaseTextureRef(CTexture* texture)
{
    if (texture && g_ResourceManager)
        g_ResourceManager->ReleaseTexture(texture);
}

// "sky_negz.tga" names the cube map "sky.tga": any face's file names the whole map.
std::string CubeMapBaseName(const char* name)
{
    std::string text = name;
    size_t dot = text.rfind('.');
    std::string stem = dot == std::string::npos ? text : text.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : text.substr(dot);
    static const char* const kFaces[] = {"_posx", "_negx", "_posy", "_negy", "_posz", "_negz"};
    for (const char* face : kFaces)
        if (stem.size() >= 5 && stem.compare(stem.size() - 5, 5, face) == 0)
            return stem.substr(0, stem.size() - 5) + extension;
    return text;
}
} // namespace

// Transparency is a single number, read from value[0] by GetTransparency, so its curve needs one
// component.
CMaterial::CMaterial()
{
    transparencyIpol.numComponents = 1;
}

// Release leaves the transparency curve alone because it also serves reloads and copies, so the
// curve is cleared separately here.
CMaterial::~CMaterial()
{
    Release();
    transparencyIpol.Clear();
}

// Null sets an empty name. A name of 64 characters or more returns false and keeps the old one.
bool CMaterial::SetName(const char* text)
{
    return StoreText(name, text ? text : "");
}

// ---- Layers

CTextureLayer* CMaterial::GetTextureLayer(int i)
{
    return ValidIndex(i) ? &layers[i] : nullptr;
}

const CTextureLayer* CMaterial::GetTextureLayer(int i) const
{
    return ValidIndex(i) ? &layers[i] : nullptr;
}

int CMaterial::FindEnabledLayer(const char* description) const
{
    if (!description)
        return -1;
    for (int i = 0; i < MAX_MATERIAL_LAYERS; ++i)
        if (layers[i].enabled && strcasecmp(layers[i].description, description) == 0)
            return i;
    return -1;
}

// Curves must be freed before the assignment, which overwrites their pointers with null. The
// texture reference isn't given back here; the caller deals with it first.
void CMaterial::ClearLayer(CTextureLayer& layer)
{
    FreeCurve(layer.translateIpol, layer.translateShared);
    FreeCurve(layer.rotateIpol, layer.rotateShared);
    FreeCurve(layer.scaleIpol, layer.scaleShared);
    layer = CTextureLayer();
}

// Defines a layer without enabling it or loading its texture. Shader scripts reach layers this
// way, and the definedByShader mark set here is what lets a layer survive the last step of
// SetShader. Kind 0 is refused because it stands for a layer without a kind.
bool CMaterial::SetTextureLayer(int i, int kind, const char* textureName, const char* description,
                                float p1, float p2, float p3)
{
    if (!ValidIndex(i) || !textureName || !description || kind == 0)
        return false;
    CTextureLayer& layer = layers[i];
    // A different description means a different role, so the old texture, curves and settings go.
    // The same description, in any case, keeps the curves and wrap modes.
    if (layer.defined && strcasecmp(layer.description, description) != 0)
        ReleaseLayer(i);
    // An empty name for a layer that already has this kind means "keep what is there". If the
    // layer "Diffuse" holds brick.tga and a script defines "Diffuse" again with "", brick.tga and
    // the load options stay and just the parameters change.
    if (layer.defined && !*textureName && layer.kind == kind)
    {
        layer.definedByShader = 1;
        layer.params[0] = p1;
        layer.params[1] = p2;
        layer.params[2] = p3;
        return true;
    }
    if (std::strlen(textureName) >= size_t(MATERIAL_NAME_SIZE) ||
        std::strlen(description) >= size_t(MATERIAL_NAME_SIZE))
        return false;
    layer.kind = kind;
    StoreText(layer.textureName, textureName);
    StoreText(layer.description, description);
    layer.params[0] = p1;
    layer.params[1] = p2;
    layer.params[2] = p3;
    layer.defined = 1;
    layer.definedByShader = 1;
    layer.compressible = 1;
    layer.noDownsize = 0;
    layer.normalMap = strcasecmp(description, "Normal Map") == 0 ? 1 : 0;
    return true;
}

// Enabling sets the flag and nothing more; LoadTextures must follow to fetch the texture.
// Disabling also gives up the texture and the curves, so enabling again doesn't bring the curves
// back.
bool CMaterial::EnableTextureLayer(int i, bool on)
{
    if (!ValidIndex(i) || layers[i].kind == 0)
        return false;
    CTextureLayer& layer = layers[i];
    if (!on)
    {
        // Must run while the layer is still enabled, since ReleaseLayerTexture ignores disabled
        // layers and the reference would stay held.
        ReleaseLayerTexture(i);
        FreeCurve(layer.translateIpol, layer.translateShared);
        FreeCurve(layer.rotateIpol, layer.rotateShared);
        FreeCurve(layer.scaleIpol, layer.scaleShared);
    }
    layer.enabled = on ? 1 : 0;
    return true;
}

// A texture that fails to load is reported and skipped, and the result is still true, so the
// material stays usable with a null texture in that layer.
bool CMaterial::LoadTextures()
{
    layersInUse = 0;
    for (int i = 0; i < MAX_MATERIAL_LAYERS; ++i)
    {
        if (!layers[i].enabled)
            continue;
        if (!LoadTextureLayer(i))
            OutputPrintf(OUT_BOTH, "Failed to load texture: %s\n", layers[i].textureName);
        // Ends as the highest enabled index plus one, not a count: with layers 0 and 3 enabled it
        // is 4. Tick stops there, so a layer enabled above it isn't animated until this runs
        // again.
        layersInUse = i + 1;
    }
    return true;
}

// Fetches the texture through the manager, choosing the call by kind. The meaning of the
// parameters depends on the kind: p1 is a size for several generated maps, while p2 may be an
// exponent, a height or a mode.
bool CMaterial::LoadTextureLayer(int i)
{
    if (!ValidIndex(i) || !layers[i].enabled)
        return false;
    CTextureLayer& layer = layers[i];
    // Nothing to fetch counts as success. The check on texture also means that a caller wanting a
    // fresh one must call ReleaseLayerTexture first.
    if (layer.texture || layer.kind == TK_Variable || !layer.textureName[0])
        return true;
    CResourceManager* rm = g_ResourceManager;
    if (!rm)
        return false;
    const char* texName = layer.textureName;
    int p1 = ParamInt(layer.params[0]), p2 = ParamInt(layer.params[1]);
    CResource* made = nullptr;
    switch (layer.kind)
    {
    case TK_Texture2D:
        // The flags apply to the next texture loaded, so this call has to stay directly before the
        // load.
        rm->SetNextTextureFlags(layer.compressible, layer.normalMap, layer.noDownsize);
        made = rm->LoadTexture2D(nullptr, texName, false);
        break;
    case TK_Texture3D:
        if (p2 >= 0 && p2 <= 5)
            made = rm->CreateTexture3D(texName, p1, p2, layer.params[2]);
        break;
    case TK_CubeMap:
        // With p2 at 0 the faces come from files; any other value builds a normalization map of
        // size p1.
        made = p2 == 0 ? rm->LoadCubeMap(nullptr, texName, 1)
                       : rm->CreateNormalizationCubeMap(texName, p1);
        break;
    case TK_SpecularNHKMap:
        made = rm->CreateSpecularNHKMap(texName, p1, p2);
        break;
    case TK_SpecularNHxKMap:
        made = rm->CreateSpecularNHxKMap(texName, p1, p2);
        break;
    case TK_SpecularNHHHMap:
        made = rm->CreateSpecularNHHHMap(texName, p1, p2);
        break;
    case TK_AttenuationMap1d:
        made = rm->CreateAttenuationMap1d(texName, p1);
        break;
    case TK_AttenuationMap2d:
        made = rm->CreateAttenuationMap2d(texName, p1);
        break;
    case TK_PointFalloffMap:
        made = rm->CreatePointFalloffMap(texName, p1);
        break;
    case TK_SpotIntensityMap:
        made = rm->CreateSpotIntensityMap(texName, p1);
        break;
    case TK_DepthToColorMap:
        made = rm->LoadDepthToColorMap(texName);
        break;
    case TK_RenderTexture2d:
    case TK_RenderTextureCubeMap:
    {
        // Tells the manager how many render texture layers lie below this one. Disabled layers
        // count as long as they are defined: with such layers at 1, 2 and 5, layer 5 passes 2.
        int below = 0;
        for (int j = 0; j < i; ++j)
            if (layers[j].defined &&
                (layers[j].kind == TK_RenderTexture2d || layers[j].kind == TK_RenderTextureCubeMap))
                ++below;
        if (layer.kind == TK_RenderTexture2d)
            made = rm->LoadRenderTexture2D(texName, p1, p2, layer.params[2] != 0.0f, below, -1);
        else
            made = rm->LoadRenderTextureCubeMap(texName, p1, layer.params[1] != 0.0f, below, -1);
        break;
    }
    case TK_TextureAnim2d:
        rm->SetNextTextureFlags(layer.compressible, layer.normalMap, layer.noDownsize);
        made = rm->LoadTextureAnim2D(texName);
        break;
    case TK_LightMap:
        return true; // the world hands its light maps in while it draws
    case TK_PhongMap:
        made = rm->CreatePhongMap(texName, p1, p2);
        break;
    default:
        return false;
    }
    if (!made)
        return false;
    CTexture* texture = static_cast<CTexture*>(made);
    layer.texture = texture;
    // A wrap mode of -1 means "not set". Overrides apply when S and T are both set or when R is
    // set, and an axis still at -1 then keeps the mode the texture already has.
    bool wrap = (layer.wrapS != -1 && layer.wrapT != -1) || layer.wrapR != -1;
    if (wrap)
        texture->SetWrap(layer.wrapS != -1 ? GLenum(layer.wrapS) : texture->wrapS,
                         layer.wrapT != -1 ? GLenum(layer.wrapT) : texture->wrapT,
                         layer.wrapR != -1 ? GLenum(layer.wrapR) : texture->wrapR);
    if (layer.forceLinear)
        texture->forceLinear = 1;
    // The parameters are applied once, after both wrap and filter changes are stored in the
    // texture.
    if (wrap || layer.forceLinear)
        texture->ApplyTexParameters(true);
    return true;
}

// Stores the new name and reloads if a texture is currently held; otherwise the name waits for the
// next LoadTextures. False can mean that the new texture failed to load, in which case the name is
// already changed and the layer has no texture.
bool CMaterial::SetLayerTexture(int i, const char* textureName)
{
    if (!ValidIndex(i) || !layers[i].defined || !textureName)
        return false;
    CTextureLayer& layer = layers[i];
    std::string wanted = textureName;
    // Only cube maps read from files have face names; a normalization map keeps the given name as
    // it is.
    if (layer.kind == TK_CubeMap && ParamInt(layer.params[1]) == 0)
        wanted = CubeMapBaseName(textureName);
    if (wanted.size() >= size_t(MATERIAL_NAME_SIZE))
        return false;
    // Names are compared without case, and an equal name returns early, so this call can't be used
    // to force a reload.
    if (strcasecmp(wanted.c_str(), layer.textureName) == 0)
        return true;
    StoreText(layer.textureName, wanted.c_str());
    if (!layer.texture)
        return true;
    // The release comes first because LoadTextureLayer returns at once while the layer still has a
    // texture.
    ReleaseLayerTexture(i);
    return LoadTextureLayer(i);
}

bool CMaterial::SetLayerTextureByDesc(const char* textureName, const char* description)
{
    int i = GetTextureLayerIndexByDesc(description);
    return i >= 0 && SetLayerTexture(i, textureName);
}

// The pointer is stored without taking a reference, and the one it replaces isn't released. For
// light maps that matches HoldsReference, which excludes them from release.
bool CMaterial::SetLayerTextureByKind(int kind, CTexture* texture)
{
    for (CTextureLayer& layer : layers)
        if (layer.defined && layer.kind == kind)
        {
            layer.texture = texture;
            return true;
        }
    return false;
}

// Rebuilds the texture in place so that its pointer stays valid. Callers must ensure a valid index
// and a loaded texture that the layer holds a reference to. False tells them to release the
// texture and fetch it again; animated textures always take that way through the default case.
bool CMaterial::ApplyLayerParams(int i)
{
    CTextureLayer& layer = layers[i];
    CTexture* t = layer.texture;
    int p1 = ParamInt(layer.params[0]), p2 = ParamInt(layer.params[1]);
    bool loaded = false;
    switch (layer.kind)
    {
    case TK_Texture2D:
        // New settings go in between Unload and Load, so that Load works with them.
        t->Unload();
        t->compressible = layer.compressible;
        t->noDownsize = layer.noDownsize;
        t->normalMap = layer.normalMap;
        loaded = t->Load();
        break;
    case TK_Texture3D:
    {
        auto* v = static_cast<CTexture3d*>(t);
        v->Unload();
        v->SetSize(p1);
        v->noisePeriod = layer.params[2];
        loaded = v->Load();
        break;
    }
    case TK_CubeMap:
        t->Unload();
        loaded = p2 == 0 ? t->Load() : static_cast<CCubeMap*>(t)->BuildNormalizationMap(p1);
        break;
    case TK_SpecularNHKMap:
    case TK_SpecularNHxKMap:
    case TK_SpecularNHHHMap:
        t->Unload();
        t->width = t->height = p1;
        static_cast<CSpecularMap*>(t)->exponent = p2;
        loaded = t->Load();
        break;
    case TK_PhongMap:
        t->Unload();
        t->width = t->height = p1;
        static_cast<CPhongMap*>(t)->exponent = p2;
        loaded = t->Load();
        break;
    case TK_AttenuationMap1d:
    case TK_AttenuationMap2d:
    case TK_SpotIntensityMap:
        t->Unload();
        t->width = t->height = p1;
        loaded = t->Load();
        break;
    case TK_PointFalloffMap:
        t->Unload();
        t->width = p1;
        // The falloff map is a single row: p1 of 256 gives 256 by 1.
        t->height = 1;
        loaded = t->Load();
        break;
    case TK_RenderTexture2d:
    case TK_RenderTextureCubeMap:
        t->Unload();
        t->width = p1;
        t->height = p2;
        t->Load();
        return false; // fetched again through the manager
    default:
        return false;
    }
    if (loaded && layer.forceLinear)
    {
        t->forceLinear = 1;
        t->ApplyTexParameters(true);
    }
    return loaded;
}

// Returns true once the parameters are stored, even if the reload fails; check the layer's texture
// to learn whether it loaded.
bool CMaterial::SetLayerParams(int i, float p1, float p2, float p3)
{
    if (!ValidIndex(i) || !layers[i].defined)
        return false;
    CTextureLayer& layer = layers[i];
    layer.params[0] = p1;
    layer.params[1] = p2;
    layer.params[2] = p3;
    // Variable layers and light maps just keep the numbers, since their texture belongs to someone
    // else and mustn't be rebuilt here.
    if (layer.texture && HoldsReference(layer) && !ApplyLayerParams(i))
    {
        ReleaseLayerTexture(i);
        LoadTextureLayer(i);
    }
    return true;
}

// Works like SetLayerParams: the options are stored first because both ApplyLayerParams and
// LoadTextureLayer read them from the layer.
bool CMaterial::SetLayerOptions(int i, bool compressible, bool noDownsize, bool normalMap)
{
    if (!ValidIndex(i) || !layers[i].defined)
        return false;
    CTextureLayer& layer = layers[i];
    layer.compressible = compressible;
    layer.noDownsize = noDownsize;
    layer.normalMap = normalMap;
    if (layer.texture && HoldsReference(layer) && !ApplyLayerParams(i))
    {
        ReleaseLayerTexture(i);
        LoadTextureLayer(i);
    }
    return true;
}

namespace
{
// Common part of the three curve setters. On success an unshared curve belongs to the layer, which
// deletes it later; on failure the caller keeps it and the old curve stays in place. A null ipol
// removes the curve.
bool ReplaceCurve(CTextureLayer& layer, CIpol*& slot, uint8_t& sharedFlag, CIpol* ipol, bool shared)
{
    if (!layer.enabled)
        return false;
    // Setting the same pointer again must not free it, so in that case only the shared flag
    // changes.
    if (slot != ipol)
    {
        // Claimed before the old curve is freed, so a refused claim leaves the layer as it was.
        if (ipol && !shared && !ipol->Claim("CMaterial texture layer"))
            return false;
        FreeCurve(slot, sharedFlag);
    }
    slot = ipol;
    sharedFlag = shared ? 1 : 0;
    return true;
}
} // namespace

bool CMaterial::SetLayerTranslateIpol(int i, CIpol* ipol, bool shared)
{
    return ValidIndex(i) && ReplaceCurve(layers[i], layers[i].translateIpol,
                                         layers[i].translateShared, ipol, shared);
}

bool CMaterial::SetLayerRotateIpol(int i, CIpol* ipol, bool shared)
{
    return ValidIndex(i) &&
           ReplaceCurve(layers[i], layers[i].rotateIpol, layers[i].rotateShared, ipol, shared);
}

bool CMaterial::SetLayerScaleIpol(int i, CIpol* ipol, bool shared)
{
    return ValidIndex(i) &&
           ReplaceCurve(layers[i], layers[i].scaleIpol, layers[i].scaleShared, ipol, shared);
}

bool CMaterial::SetLayerRotationCenter(int i, float x, float y, float z)
{
    if (!ValidIndex(i) || !layers[i].enabled)
        return false;
    layers[i].rotationCenter[0] = x;
    layers[i].rotationCenter[1] = y;
    layers[i].rotationCenter[2] = z;
    return true;
}

// Only stores the modes; LoadTextureLayer hands them to the texture when it fetches one. A value
// of -1 leaves that axis unset.
bool CMaterial::SetLayerWrap(int i, int s, int t, int r)
{
    if (!ValidIndex(i) || !layers[i].enabled)
        return false;
    layers[i].wrapS = s;
    layers[i].wrapT = t;
    layers[i].wrapR = r;
    return true;
}

bool CMaterial::SetLayerForceLinear(int i, bool flag)
{
    if (!ValidIndex(i) || !layers[i].defined)
        return false;
    CTextureLayer& layer = layers[i];
    // An unchanged flag skips the texture update. With no texture loaded the flag is just stored,
    // and LoadTextureLayer applies it later.
    bool changed = (layer.forceLinear != 0) != flag;
    layer.forceLinear = flag ? 1 : 0;
    if (layer.texture && changed)
    {
        layer.texture->forceLinear = layer.forceLinear;
        layer.texture->ApplyTexParameters(true);
    }
    return true;
}

// Searches defined layers, enabled or not, while FindEnabledLayer skips disabled ones. Case is
// ignored and the lowest index wins.
int CMaterial::GetTextureLayerIndexByDesc(const char* description) const
{
    if (!description)
        return -1;
    for (int i = 0; i < MAX_MATERIAL_LAYERS; ++i)
        if (layers[i].defined && strcasecmp(layers[i].description, description) == 0)
            return i;
    return -1;
}

const float* CMaterial::GetLayerRotationCenter(int i) const
{
    // Static, so the pointer returned for a bad index stays valid after the call.
    static const float kZero[3] = {0, 0, 0};
    return ValidIndex(i) ? layers[i].rotationCenter : kZero;
}

int CMaterial::CountDefinedLayers() const
{
    int count = 0;
    for (const CTextureLayer& layer : layers)
        count += layer.defined ? 1 : 0;
    return count;
}

CTexture* CMaterial::GetLayerTexture(const char* description) const
{
    int i = GetTextureLayerIndexByDesc(description);
    return i >= 0 ? layers[i].texture : nullptr;
}

// The texture is borrowed: no reference is taken, and the caller must keep it alive while it is
// attached. ResetTime detaches it from enabled layers.
bool CMaterial::AttachRenderTexture(const char* description, CTexture* texture)
{
    if (!description)
        return false;
    for (CTextureLayer& layer : layers)
        if (layer.defined && layer.kind == TK_Variable &&
            strcasecmp(layer.description, description) == 0)
        {
            layer.texture = texture;
            return true;
        }
    return false;
}

// Returns the layer to its default, undefined state. Unlike ReleaseLayerTexture it also works on
// disabled layers and drops the curves, name and settings.
void CMaterial::ReleaseLayer(int i)
{
    if (!ValidIndex(i) || !layers[i].defined)
        return;
    CTextureLayer& layer = layers[i];
    // Must come before ClearLayer, because HoldsReference needs the kind that ClearLayer resets.
    if (HoldsReference(layer))
        ReleaseTextureRef(layer.texture);
    layer.texture = nullptr;
    ClearLayer(layer);
}

// Gives up the texture but keeps the layer's name, kind and parameters, so LoadTextureLayer can
// fetch it again.
void CMaterial::ReleaseLayerTexture(int i)
{
    if (!ValidIndex(i) || !layers[i].enabled)
        return;
    CTextureLayer& layer = layers[i];
    if (HoldsReference(layer))
        ReleaseTextureRef(layer.texture);
    layer.texture = nullptr;
}

// ---- Shader

void CMaterial::ReleaseShaderObject()
{
    if (!shader)
        return;
    if (g_RenderDevice)
        g_RenderDevice->ReleaseShader(shader);
    else
        delete shader;
    shader = nullptr;
}

// Works in four steps: drop the old shader, switch its layers off, stop there for a null name,
// otherwise create the new shader and remove the layers it didn't claim. Layers stay defined in
// between so that the script can take them over by description. LoadTextures must follow to fetch
// the textures.
bool CMaterial::SetShader(const char* shaderName)
{
    // 1.
    if (shader)
    {
        // With the same shader, in any case of letters, the layers and their textures stay
        // untouched.
        if (shaderName && strcasecmp(shaderName, shader->GetName()) == 0)
            return true;
        ReleaseShaderObject();
    }
    // 2.
    for (int i = 0; i < MAX_MATERIAL_LAYERS; ++i)
    {
        CTextureLayer& layer = layers[i];
        if (!layer.defined)
            continue;
        if (layer.kind)
        {
            ReleaseLayerTexture(i);
            FreeCurve(layer.translateIpol, layer.translateShared);
            FreeCurve(layer.rotateIpol, layer.rotateShared);
            FreeCurve(layer.scaleIpol, layer.scaleShared);
            layer.enabled = 0;
        }
        // Cleared here and set again by SetTextureLayer while the script runs, so afterwards it
        // separates the layers the new shader uses from leftovers.
        layer.definedByShader = 0;
    }
    // 3.
    if (!shaderName)
    {
        // Without a shader no script enables layers, so the first one is switched on if it has a
        // kind.
        if (CountDefinedLayers() > 0 && layers[0].kind)
            layers[0].enabled = 1;
        return true;
    }
    // 4.
    if (!g_RenderDevice)
        return false;
    // The script works on this material during the call, so the layers must already be in their
    // reset state.
    shader = g_RenderDevice->CreateShader(shaderName, this);
    if (!shader)
        return false;
    // Frees leftovers. If the old shader used "Diffuse" and "Gloss" and the new script defines
    // just "Diffuse", "Gloss" goes here.
    for (int i = 0; i < MAX_MATERIAL_LAYERS; ++i)
        if (layers[i].defined && !layers[i].definedByShader)
            ReleaseLayer(i);
    return true;
}

// Runs the shader script afresh while keeping the user's layer settings: they are saved in a
// temporary material, everything is released, the shader is made again and the settings are copied
// back. If saving fails, this material is still unchanged; if the shader can't be made again, the
// layers are already gone.
bool CMaterial::ReloadShader()
{
    if (!shader)
        return true;
    CMaterial copy;
    if (!CopyTo(&copy))
        return false;
    // A copy of the text is needed, since Release gives up the shader the name comes from.
    std::string shaderName = shader->GetName();
    Release();
    if (!SetShader(shaderName.c_str()))
        return false;
    for (int i = 0; i < MAX_MATERIAL_LAYERS; ++i)
    {
        CTextureLayer& layer = layers[i];
        if (!layer.defined)
            continue;
        // Matching is by description, so settings follow a layer that the script moved, say from
        // index 1 to 2. When the kind has changed, the script's own values stay, because the old
        // name and parameters may not fit it.
        int j = copy.GetTextureLayerIndexByDesc(layer.description);
        if (j < 0 || copy.layers[j].kind != layer.kind)
            continue;
        const CTextureLayer& from = copy.layers[j];
        StoreText(layer.textureName, from.textureName);
        std::memcpy(layer.params, from.params, sizeof(layer.params));
        layer.compressible = from.compressible;
        layer.noDownsize = from.noDownsize;
        layer.normalMap = from.normalMap;
        layer.wrapS = from.wrapS;
        layer.wrapT = from.wrapT;
        layer.wrapR = from.wrapR;
        std::memcpy(layer.rotationCenter, from.rotationCenter, sizeof(layer.rotationCenter));
        FreeCurve(layer.translateIpol, layer.translateShared);
        FreeCurve(layer.rotateIpol, layer.rotateShared);
        FreeCurve(layer.scaleIpol, layer.scaleShared);
        // Copied again rather than moved, because the temporary material deletes its own curves
        // when this method ends.
        layer.translateIpol = CopyCurve(from.translateIpol);
        layer.rotateIpol = CopyCurve(from.rotateIpol);
        layer.scaleIpol = CopyCurve(from.scaleIpol);
    }
    return LoadTextures();
}

// ---- Time

void CMaterial::Tick(float dt)
{
    if (g_Profiler)
        g_Profiler->Begin("Material_Tick");
    clock += dt;
    lastStep = dt;
    for (int i = 0; i < layersInUse && i < MAX_MATERIAL_LAYERS; ++i)
    {
        CTextureLayer& layer = layers[i];
        if (!layer.enabled)
            continue;
        if (layer.translateIpol)
            layer.translateIpol->Evaluate(clock);
        if (layer.rotateIpol)
            layer.rotateIpol->Evaluate(clock);
        if (layer.scaleIpol)
            layer.scaleIpol->Evaluate(clock);
        // Asks the texture for its kind, not the layer, so an animated texture put into a variable
        // layer advances too.
        if (layer.texture && layer.texture->textureKind == TK_TextureAnim2d)
            static_cast<CTextureAnim2d*>(layer.texture)->Tick(dt);
    }
    if (shader)
        shader->TickConstants(dt);
    // Transparency has its own time, so it can be paused or set without disturbing the layer
    // curves.
    if (transparency && !transparencyPaused)
    {
        transparencyTime += dt;
        transparencyIpol.Evaluate(transparencyTime);
    }
    if (g_Profiler)
        g_Profiler->End("Material_Tick");
}

// Sets the times to zero without evaluating the curves; their values change at the next Tick.
void CMaterial::ResetTime(bool resetConstants)
{
    clock = 0.0f;
    lastStep = 0.0f;
    transparencyTime = 0.0f;
    if (shader && resetConstants)
        shader->ResetConstantTimes();
    // Textures handed in from outside are forgotten, so they must be attached again after a reset.
    for (CTextureLayer& layer : layers)
        if (layer.enabled && layer.kind == TK_Variable)
            layer.texture = nullptr;
}

// The time is kept even while transparency is off, and is where Tick continues once it is on.
void CMaterial::SetTransIpolTime(float t)
{
    transparencyTime = t;
    if (transparency)
        transparencyIpol.Evaluate(t);
}

// Overrides the current value until the curve is next evaluated, which Tick does unless
// transparency is paused.
void CMaterial::SetTransIpolValue(float v)
{
    if (transparency)
        transparencyIpol.value[0] = v;
}

// ---- Whole material

void CMaterial::Release()
{
    for (int i = 0; i < MAX_MATERIAL_LAYERS; ++i)
        ReleaseLayer(i);
    ReleaseShaderObject();
    layersInUse = 0;
}

// Makes other an independent material with its own shader, curves and texture references. A false
// result can leave other partly filled. Variable layers and light maps are copied without their
// texture, which must be handed in again.
bool CMaterial::CopyTo(CMaterial* other) const
{
    if (!other || other == this)
        return false;
    other->Release();
    StoreText(other->name, name);
    // The shader comes first because SetShader switches layers off and lets the script define
    // them; the loop below then puts this material's values on top.
    if (shader && !other->SetShader(shader->GetName()))
        return false;
    other->transparency = transparency;
    other->transparencyIpol.Clear();
    if (!transparencyIpol.CopyTo(&other->transparencyIpol))
        return false;
    other->transparencyTime = transparencyTime;
    // Evaluated at once so that GetTransparency on the copy is right before its first Tick.
    other->transparencyIpol.Evaluate(transparencyTime);
    for (int i = 0; i < MAX_MATERIAL_LAYERS; ++i)
    {
        const CTextureLayer& from = layers[i];
        if (!from.defined)
            continue;
        if (!other->SetTextureLayer(i, from.kind, from.textureName, from.description,
                                    from.params[0], from.params[1], from.params[2]))
            continue;
        CTextureLayer& to = other->layers[i];
        if (from.enabled)
            other->EnableTextureLayer(i, true);
        // SetTextureLayer may have reset these options to defaults, so they are set after it, and
        // before LoadTextures reads them.
        to.compressible = from.compressible;
        to.noDownsize = from.noDownsize;
        to.normalMap = from.normalMap;
        other->SetLayerForceLinear(i, from.forceLinear != 0);
        // All three copies are made before any slot is changed, so a failure can delete them and
        // leave the target layer's curves as they were. Deleting a null entry does nothing.
        CIpol* curves[3] = {CopyCurve(from.translateIpol), CopyCurve(from.rotateIpol),
                            CopyCurve(from.scaleIpol)};
        if ((from.translateIpol && !curves[0]) || (from.rotateIpol && !curves[1]) ||
            (from.scaleIpol && !curves[2]))
        {
            for (CIpol* c : curves)
                delete c;
            return false;
        }
        FreeCurve(to.translateIpol, to.translateShared);
        FreeCurve(to.rotateIpol, to.rotateShared);
        FreeCurve(to.scaleIpol, to.scaleShared);
        to.translateIpol = curves[0];
        to.rotateIpol = curves[1];
        to.scaleIpol = curves[2];
    }
    return other->LoadTextures();
}

// ---- Direct materials

bool CMaterialDirect::SetNumLayers(int n)
{
    if (n > MAX_MATERIAL_LAYERS - 1)
        return false;
    for (int i = 0; i < MAX_MATERIAL_LAYERS; ++i)
    {
        CTextureLayer& layer = layers[i];
        // The textures were handed in, never referenced.
        layer.texture = nullptr;
        ClearLayer(layer);
        if (i < n)
        {
            layer.defined = 1;
            layer.enabled = 1;
        }
    }
    return true;
}

// Hides the base class method of the same name, which takes a texture name. Needs SetNumLayers
// first, since a layer that isn't enabled is refused; null detaches the texture.
bool CMaterialDirect::SetLayerTexture(int i, CTexture* texture)
{
    if (i < 0 || i >= MAX_MATERIAL_LAYERS || !layers[i].enabled)
        return false;
    layers[i].texture = texture;
    return true;
}
