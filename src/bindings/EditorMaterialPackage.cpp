// The Editor package's material functions over the editor's current material
// (CEditor::GetCurrentMaterial: the selection's, else the edited material). Every "get"
// empties the sheet it is given and fills it in a fixed order of categories and names;
// every "set" applies only what carries its modified mark, except the rotation centre,
// which a layer with a rotation curve always takes. A missing argument, material, layer
// or shader answers false (nil for texts) and changes nothing.
#include "bindings/EditorMaterialPackage.h"
#include "bindings/ObjectTypes.h"

#include "common/FileManager.h"
#include "common/Ipol.h"
#include "common/List.h"
#include "editor/Editor.h"
#include "gfx/Image.h"
#include "gfx/Material.h"
#include "gfx/RenderPass.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"
#include "gfx/TextureAnim.h"
#include "ui/DrawWindow.h"
#include "world/ObjectProperties.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
// PROPERTY_NOSET is also what lEd_IsSomePropertyChangeable tests, so a sheet made up of READ_ONLY
// entries alone counts as one with nothing to change.
constexpr int EDITABLE = PROPERTY_ARCHIVE;
constexpr int READ_ONLY = PROPERTY_NOSET;
// Stands in a text property where a number would come from a texture the layer does not have, so
// "Width" is an int entry for one layer and a text for another.
const char* const UNKNOWN_SIZE = "???";

// Looked up afresh by each function and not kept between script calls, since the selection may
// have changed in the meantime. Null without an editor.
CMaterial* CurrentMaterial()
{
    return g_Editor ? g_Editor->GetCurrentMaterial() : nullptr;
}

// One answer, -1, covers both no material and no enabled layer of that description. Callers rely
// on this: once the index is known to be 0 or more, the material is known to be there and may be
// dereferenced.
int EnabledLayer(const CMaterial* material, const char* description)
{
    return material ? material->FindEnabledLayer(description) : -1;
}

bool KindIn(int kind, std::initializer_list<int> kinds)
{
    for (int k : kinds)
        if (k == kind)
            return true;
    return false;
}

// A range test over the kind numbers, so it holds as long as the lookup maps stay next to each
// other in the enumeration. This range includes the depth-to-colour map; the size tests in this
// file stop one kind earlier, at the spot intensity map.
bool IsLookupKind(int kind)
{
    return kind >= TK_SpecularNHKMap && kind <= TK_DepthToColorMap;
}

// Layer parameters are floats even where they carry a size, a power or a choice. The fraction is
// dropped, not rounded: 64.9 gives 64.
int Truncated(float value)
{
    return static_cast<int>(value);
}

// The layer's texture kind text; the material's texture pixel facts.
void AddLayerGeneral(CObjectProperties* props, const char* desc, const CTextureLayer& layer)
{
    // The description shown is the caller's own spelling. Layers are matched without regard to
    // case, so it may differ from the layer's text in its capitals.
    props->AddS("General", "Description", desc, READ_ONLY);
    props->AddS("General", "Name", layer.textureName, READ_ONLY);
    props->AddS("General", "Texture kind", TextureKindText(layer.kind), READ_ONLY);
}

// Sizes come from two places. Flat and render textures report the size of their top mip level,
// read from the texture and read-only, while kinds with a single edge length show the layer's
// first parameter, which can be edited.
void AddLayerSize(CObjectProperties* props, const CTextureLayer& layer)
{
    const int kind = layer.kind;
    const CTexture* texture = layer.texture;
    if (KindIn(kind, {TK_Texture2D, TK_RenderTexture2d, TK_RenderTextureCubeMap, TK_LightMap}))
    {
        // A layer can have a kind without a texture object; the two entries then stay in the sheet
        // as texts, so the sheet keeps its layout.
        if (texture)
        {
            props->AddI("Size", "Width", texture->GetMipWidth(0), READ_ONLY);
            props->AddI("Size", "Height", texture->GetMipHeight(0), READ_ONLY);
        }
        else
        {
            props->AddS("Size", "Width", UNKNOWN_SIZE, READ_ONLY);
            props->AddS("Size", "Height", UNKNOWN_SIZE, READ_ONLY);
        }
    }
    // For a 3D texture the second parameter selects what the volume holds, and the third is a
    // range just for the noise volume. Other volumes get no "Noise" category.
    if (kind == TK_Texture3D && Truncated(layer.params[1]) == TEX3D_Noise)
        props->AddF("Noise", "Range", layer.params[2], EDITABLE);
    if (KindIn(kind, {TK_Texture1D, TK_Texture3D, TK_CubeMap, TK_PhongMap}) ||
        (kind >= TK_SpecularNHKMap && kind <= TK_SpotIntensityMap))
        props->AddI("Size", "Size", Truncated(layer.params[0]), EDITABLE);
    // Added for every layer kind, after the sizes. The count follows from the texture's pixel
    // format, not from the layer.
    if (texture)
        props->AddI("Size", "Channels", CImage::GetNumComponents(texture->GetPixelKind()),
                    READ_ONLY);
    else
        props->AddS("Size", "Channels", UNKNOWN_SIZE, READ_ONLY);
}

// The meaning of params[1] depends on the kind: the power for the two specular maps, the shininess
// for the Phong map, a switch for cube maps. The kind has to be tested before the value is read.
void AddLayerKindValues(CObjectProperties* props, const CTextureLayer& layer)
{
    const int kind = layer.kind;
    if (kind == TK_SpecularNHKMap || kind == TK_SpecularNHxKMap)
        props->AddI("SpecularMap", "Specular Power", Truncated(layer.params[1]), EDITABLE);
    if (kind == TK_TextureAnim2d)
    {
        // The cast gives null for a missing texture as well as for one of another class, so the
        // branch with the unknown texts serves both cases.
        const auto* anim = dynamic_cast<const CTextureAnim2d*>(layer.texture);
        if (anim)
        {
            CPropertyEnum types;
            for (const char* type : {"Once", "Loop", "PingPong"})
                types.Add(type);
            // AddEnum takes the choices but no current value, so the property is found again and
            // its value set by hand. The curve's repeat type number goes in directly, which means
            // the order of the three names has to follow those numbers.
            props->AddEnum("Texture Animation", "Type", &types, EDITABLE);
            if (CObjectProperty* p = props->Find("Texture Animation", "Type"))
                p->intValue = anim->frameIpol.GetRepType();
            props->AddI("Texture Animation", "Frames", anim->GetFrameCount(), EDITABLE);
            props->AddF("Texture Animation", "Speed", anim->frameIpol.GetTimeScale(), EDITABLE);
        }
        else
            for (const char* name : {"Type", "Frames", "Speed"})
                props->AddS("Texture Animation", name, UNKNOWN_SIZE, READ_ONLY);
    }
    if (kind == TK_PhongMap)
        props->AddI("PhongMap", "Shininess", Truncated(layer.params[1]), EDITABLE);
    // A cube map gets the image switches when its second parameter is zero; with any other value
    // it has none of them. The normal map switch is narrower still and appears for plain 2D
    // textures alone.
    if (kind == TK_Texture2D || kind == TK_LightMap ||
        (kind == TK_CubeMap && layer.params[1] == 0.0f))
    {
        props->AddB("Image", "Compress", layer.compressible != 0, EDITABLE);
        props->AddB("Image", "IgnoreDownSize", layer.noDownsize != 0, EDITABLE);
        if (kind == TK_Texture2D)
            props->AddB("Image", "NormalMap", layer.normalMap != 0, EDITABLE);
    }
}

// Curves are abstract entries: they show that the layer has the curve but carry no value. A layer
// without a curve gets no entry, and the curve is opened through the lEd_MatEditTex functions.
void AddLayerCurves(CObjectProperties* props, const CTextureLayer& layer)
{
    if (layer.translateIpol)
        props->AddAbstract("Texture Translate", "TexTransIpol", EDITABLE);
    if (layer.rotateIpol)
    {
        props->AddAbstract("Texture Rotate", "TexRotIpol", EDITABLE);
        // Shown under the same condition, a rotation curve, under which lEd_SetMatTexProperties
        // reads it back. The two conditions must stay alike, or the setter would read a centre the
        // sheet does not hold.
        props->AddVec3(
            "Texture Rotate", "RotCenter",
            vector3(layer.rotationCenter[0], layer.rotationCenter[1], layer.rotationCenter[2]),
            EDITABLE);
    }
    if (layer.scaleIpol)
        props->AddAbstract("Texture Scale", "TexScaleIpol", EDITABLE);
}

// A modified int property as the nearest power of two, into the parameter.
void TakePowerOfTwo(const CObjectProperties* props, const char* category, const char* name,
                    float& param)
{
    // Without the mark the parameter keeps the layer's value, unrounded. With it, a typed 120
    // becomes 128.
    if (props->IsModified(category, name))
        param = float(NearestPowerOfTwo(props->GetValI(category, name)));
}

// The common gate of the five curve choosers. The kind says which curve is meant, and the name is
// a layer description, a shader constant's name, or null for the transparency curve.
bool EditMaterialCurve(int kind, const char* name)
{
    return g_Editor && g_Editor->EditMaterialIpol(kind, name);
}
} // namespace

const char* TextureKindText(int kind)
{
    // Indexed by the kind number itself, so the entries must keep the order of the texture kinds,
    // and a new kind needs its entry at its own place.
    static const char* const TEXTS[] = {
        nullptr,
        "1D Texture",
        "2D Texture",
        "3D Texture",
        "CubeMap",
        "SpecularNHKMap",
        "SpecularNHxKMap",
        "SpecularNHHHMap",
        "AttenuationMap1D",
        "AttenuationMap2D",
        "PointFalloffMap",
        "SpotIntensityMap",
        nullptr, // the depth-to-colour map has no text of its own
        "2D Render Texture",
        "CubeMap Render Texture",
        "TextureAnim2d",
        "LightMap Texture",
        "PhongMap",
    };
    // The range is tested before the table is read. With 18 entries, -1 and 18 are both "Unknown",
    // and so are 0 and 12, whose entries are null.
    if (kind < 0 || kind >= int(sizeof(TEXTS) / sizeof(TEXTS[0])) || !TEXTS[kind])
        return "Unknown";
    return TEXTS[kind];
}

// ---- Material

bool lEd_GetMatProperties(CObjectProperties* props)
{
    CMaterial* material = CurrentMaterial();
    if (!props || !material)
        return false;
    props->RemoveAll();
    props->AddS("Material", "Shader", material->shader ? material->shader->GetName() : "none",
                READ_ONLY);
    // Disabled layers are left out, so the number agrees with the names lEd_GetMatTexList
    // delivers.
    int enabled = 0;
    for (const CTextureLayer& layer : material->layers)
        enabled += layer.enabled ? 1 : 0;
    props->AddI("Material", "TextureLayers", enabled, READ_ONLY);
    props->AddB("TransparencyIpol", "Enable", material->transparency != 0, EDITABLE);
    props->AddAbstract("TransparencyIpol", "MatTransIpol", EDITABLE);
    return true;
}

bool lEd_SetMatProperties(CObjectProperties* props)
{
    CMaterial* material = CurrentMaterial();
    if (!material)
        return false;
    if (props && props->IsModified("TransparencyIpol", "Enable"))
        material->transparency = props->GetValB("TransparencyIpol", "Enable") ? 1 : 0;
    return true;
}

bool lEd_GetMatTexList(CStrList* list)
{
    CMaterial* material = CurrentMaterial();
    if (!list || !material)
        return false;
    list->FreeAll();
    // The names keep the layers' order in the material, and each can be passed back as the
    // description the layer functions ask for.
    for (const CTextureLayer& layer : material->layers)
        if (layer.enabled)
            list->AddNameTail(layer.description);
    return true;
}

// ---- Texture layers

bool lEd_GetMatTexProperties(const char* desc, CObjectProperties* props)
{
    CMaterial* material = CurrentMaterial();
    const int i = EnabledLayer(material, desc);
    if (!props || i < 0)
        return false;
    const CTextureLayer& layer = material->layers[i];
    props->RemoveAll();
    AddLayerGeneral(props, desc, layer);
    AddLayerSize(props, layer);
    AddLayerKindValues(props, layer);
    AddLayerCurves(props, layer);
    return true;
}

bool lEd_SetMatTexProperties(const char* desc, CObjectProperties* props)
{
    CMaterial* material = CurrentMaterial();
    const int i = EnabledLayer(material, desc);
    if (!props || i < 0)
        return false;
    const CTextureLayer& layer = material->layers[i];
    const int kind = layer.kind;
    // The edits are gathered in copies and reach the material together at the end. The copies also
    // let the last comparison tell whether a parameter really changed.
    float p[3] = {layer.params[0], layer.params[1], layer.params[2]};
    bool compress = false, ignoreDownSize = false, normalMap = false;
    if (kind == TK_Texture2D || kind == TK_LightMap)
    {
        // SetLayerOptions takes all three switches at once, so they start from the layer's present
        // values; a switch without a mark is then handed back as it was.
        compress = layer.compressible != 0;
        ignoreDownSize = layer.noDownsize != 0;
        normalMap = layer.normalMap != 0;
        if (props->IsModified("Image", "Compress"))
            compress = props->GetValB("Image", "Compress");
        if (props->IsModified("Image", "IgnoreDownSize"))
            ignoreDownSize = props->GetValB("Image", "IgnoreDownSize");
        if (props->IsModified("Image", "NormalMap"))
            normalMap = props->GetValB("Image", "NormalMap");
    }
    if (kind == TK_Texture3D)
    {
        TakePowerOfTwo(props, "Size", "Size", p[0]);
        // The range is taken as typed. Rounding to a power of two applies to sizes alone.
        if (Truncated(layer.params[1]) == TEX3D_Noise && props->IsModified("Noise", "Range"))
            p[2] = props->GetValF("Noise", "Range");
    }
    if ((kind == TK_CubeMap && layer.params[1] != 0.0f) ||
        (kind >= TK_SpecularNHKMap && kind <= TK_SpotIntensityMap) || kind == TK_PhongMap)
        TakePowerOfTwo(props, "Size", "Size", p[0]);
    if (kind == TK_RenderTexture2d || kind == TK_RenderTextureCubeMap)
    {
        TakePowerOfTwo(props, "Size", "Width", p[0]);
        TakePowerOfTwo(props, "Size", "Height", p[1]);
    }
    if ((kind == TK_SpecularNHKMap || kind == TK_SpecularNHxKMap) &&
        props->IsModified("SpecularMap", "Specular Power"))
        p[1] = float(props->GetValI("SpecularMap", "Specular Power"));
    if (kind == TK_PhongMap && props->IsModified("PhongMap", "Shininess"))
        p[1] = float(props->GetValI("PhongMap", "Shininess"));
    if (layer.rotateIpol)
    {
        const vector3 centre = props->GetValVec3("Texture Rotate", "RotCenter");
        material->SetLayerRotationCenter(i, centre.x, centre.y, centre.z);
    }
    material->SetLayerOptions(i, compress, ignoreDownSize, normalMap);
    // SetLayerParams is called just when a value differs. Since unedited copies are bit for bit
    // the same, an exact float comparison is enough. A size of 128 edited to 120 is rounded back
    // to 128 and so ends here with true.
    if (p[0] == layer.params[0] && p[1] == layer.params[1] && p[2] == layer.params[2])
        return true;
    return material->SetLayerParams(i, p[0], p[1], p[2]);
}

bool lEd_SetMatTexture2d(const char* desc, const char* textureName)
{
    CMaterial* material = CurrentMaterial();
    if (!desc || !textureName || !material)
        return false;
    const int i = material->GetTextureLayerIndexByDesc(desc);
    // The name is set before the load, so a false from the load below leaves the layer already
    // naming the new texture.
    if (i < 0 || !material->SetLayerTextureByDesc(textureName, desc))
        return false;
    return material->LoadTextureLayer(i);
}

bool lEd_MatReloadTexture(const char* desc)
{
    CMaterial* material = CurrentMaterial();
    CTexture* texture = material ? material->GetLayerTexture(desc) : nullptr;
    if (!texture)
        return false;
    // The same texture object is emptied and filled again, so pointers to it stay good. When Load
    // fails, the old contents have already been given up.
    texture->Unload();
    return texture->Load();
}

bool lEd_IsMatTexChangeable(const char* desc)
{
    CMaterial* material = CurrentMaterial();
    if (!material)
        return false;
    const CTexture* texture = material->GetLayerTexture(desc);
    // A layer with no texture yet is open to any choice.
    if (!texture)
        return true;
    // The kind is the texture's own here, not the one the layer asks for.
    const int kind = texture->textureKind;
    if (kind == TK_Texture3D || IsLookupKind(kind) || kind == TK_TextureAnim2d ||
        kind == TK_LightMap || kind == TK_PhongMap)
        return false;
    // A cube map built in code (the normalisation map) has no file to change to.
    const auto* cube = dynamic_cast<const CCubeMap*>(texture);
    return !(kind == TK_CubeMap && cube && cube->cubeKind == CUBE_NORMALIZATION);
}

// ---- Shader

const char* lEd_GetMatShaderName()
{
    CMaterial* material = CurrentMaterial();
    return material && material->shader ? material->shader->GetName() : nullptr;
}

bool lEd_GetMatShaderTechniqueList(CStrList* list)
{
    CMaterial* material = CurrentMaterial();
    if (!list || !material || !material->shader)
        return false;
    list->FreeAll();
    // The shader is asked for no count: the walk ends at the first index without a technique, so
    // the techniques must be numbered from 0 without gaps.
    for (int i = 0;; ++i)
    {
        CShaderTechnique* technique = material->shader->GetTechniqueByIndex(i);
        if (!technique)
            break;
        list->AddNameTail(technique->GetName());
    }
    return true;
}

const char* lEd_GetMatShaderDefaultTechniqueName()
{
    CMaterial* material = CurrentMaterial();
    CShader* shader = material ? material->shader : nullptr;
    return shader && shader->defaultTechnique ? shader->defaultTechnique->GetName() : nullptr;
}

bool lEd_GetMatShaderProperties(CObjectProperties* props)
{
    CMaterial* material = CurrentMaterial();
    CShader* shader = material ? material->shader : nullptr;
    if (!props || !shader)
        return false;
    props->RemoveAll();
    int techniques = 0;
    while (shader->GetTechniqueByIndex(techniques))
        ++techniques;
    props->AddI("Shader", "Techniques", techniques, READ_ONLY);
    for (CNode* node = shader->constants.GetHead(); node; node = node->GetNext())
    {
        // The cast is unchecked and relies on the list holding nothing but shader constants.
        auto* constant = static_cast<CShaderConstant*>(node);
        if (constant->kind == CShaderConstant::KIND_IPOL)
            props->AddAbstract("Shader Constants", constant->name, EDITABLE);
        else
            props->AddVec4("Shader Constants", constant->name,
                           vector4(constant->value[0], constant->value[1], constant->value[2],
                                   constant->value[3]),
                           EDITABLE);
    }
    return true;
}

bool lEd_SetMatShaderProperties(CObjectProperties* props)
{
    CMaterial* material = CurrentMaterial();
    CShader* shader = material ? material->shader : nullptr;
    if (!props || !shader)
        return false;
    for (CNode* node = shader->constants.GetHead(); node; node = node->GetNext())
    {
        auto* constant = static_cast<CShaderConstant*>(node);
        if (!props->IsModified("Shader Constants", constant->name))
            continue;
        const vector4 value = props->GetValVec4("Shader Constants", constant->name);
        // The values are written into the shader object, not the material, so another material
        // pointing at the same shader sees them too.
        constant->value[0] = value.x;
        constant->value[1] = value.y;
        constant->value[2] = value.z;
        constant->value[3] = value.w;
    }
    return true;
}

bool lEd_GetMatTechniqueProperties(const char* techniqueName, CObjectProperties* props)
{
    if (!techniqueName || !props)
        return false;
    CMaterial* material = CurrentMaterial();
    CShader* shader = material ? material->shader : nullptr;
    CShaderTechnique* technique = shader ? shader->FindTechnique(techniqueName) : nullptr;
    if (!technique)
        return false;
    props->RemoveAll();
    for (int i = 0; i < technique->GetNumPasses(); ++i)
    {
        const CRenderPass* pass = technique->GetPass(i);
        // A pass that is not there is skipped but still uses up its number: with the second of
        // three absent, the sheet shows "Pass 1" and "Pass 3".
        if (!pass)
            continue;
        char category[32];
        std::snprintf(category, sizeof(category), "Pass %i", i + 1);
        char name[32];
        for (const ShaderConstBinding& binding : pass->vertexShaderConsts)
        {
            // The entry is named by its register, not by its place in the list, so register 4
            // gives "VProgConst 4" even as the first binding. A register with no constant bound
            // keeps its entry with an empty text.
            std::snprintf(name, sizeof(name), "VProgConst %i", binding.reg);
            props->AddS(category, name, binding.constant ? binding.constant->name : "", READ_ONLY);
        }
        for (const ShaderConstBinding& binding : pass->fragmentShaderConsts)
        {
            std::snprintf(name, sizeof(name), "FProgConst %i", binding.reg);
            props->AddS(category, name, binding.constant ? binding.constant->name : "", READ_ONLY);
        }
    }
    return true;
}

bool lEd_SetMatShader(const char* shaderName)
{
    CMaterial* material = CurrentMaterial();
    if (!material)
        return false;
    // "none", in any case, is the text lEd_GetMatProperties shows for a material without a shader,
    // so a script can pass that text back and get the same state.
    if (!shaderName || strcasecmp(shaderName, "none") == 0)
        return material->SetShader(nullptr);
    char stripped[CFileManager::PATH_SIZE];
    // StripExtension is not told how large the buffer is, so the length is checked first. A name
    // of exactly PATH_SIZE characters is refused as well, for the closing zero would not fit.
    if (std::strlen(shaderName) >= sizeof(stripped))
        return false;
    CFileManager::StripExtension(shaderName, stripped);
    if (!material->SetShader(stripped))
        return false;
    // Textures are loaded once the new shader is in place. The outcome of that load does not enter
    // the answer, which speaks for the shader alone.
    material->LoadTextures();
    return true;
}

bool lEd_MatReloadShader()
{
    CMaterial* material = CurrentMaterial();
    return material && material->ReloadShader();
}

// ---- Curve choosers

bool lEd_MatEditTexTranslateIpol(const char* desc)
{
    return EditMaterialCurve(CEditor::EDIPOL_MAT_TRANSLATE, desc);
}
bool lEd_MatEditTexRotateIpol(const char* desc)
{
    return EditMaterialCurve(CEditor::EDIPOL_MAT_ROTATE, desc);
}
bool lEd_MatEditTexScaleIpol(const char* desc)
{
    return EditMaterialCurve(CEditor::EDIPOL_MAT_SCALE, desc);
}
bool lEd_MatEditTransparencyIpol()
{
    // Transparency belongs to the whole material, so there is no layer or constant to name.
    return EditMaterialCurve(CEditor::EDIPOL_MAT_TRANSPARENCY, nullptr);
}
bool lEd_MatEditShaderIpolConst(const char* constantName)
{
    return EditMaterialCurve(CEditor::EDIPOL_MAT_SHADER_CONST, constantName);
}

// ---- Sheets in general

bool lEd_IsSomePropertyChangeable(CObjectProperties* props)
{
    if (!props)
        return false;
    // One property without the no-set flag is enough. An empty sheet answers false, as it does for
    // the modified test below.
    for (int i = 0; i < props->GetPropertiesNum(); ++i)
        if (!(props->GetPropertyFlags(i) & PROPERTY_NOSET))
            return true;
    return false;
}

bool lEd_IsSomePropertyModified(CObjectProperties* props)
{
    if (!props)
        return false;
    for (int i = 0; i < props->GetPropertiesNum(); ++i)
        if (props->IsModified(i))
            return true;
    return false;
}

// ---- The draw window

bool lEd_SetMatForDrawWnd(CDrawWindow* window)
{
    CMaterial* material = CurrentMaterial();
    if (!window || !material)
        return false;
    window->SetObjectMaterial(material);
    return true;
}

bool lEd_SetMatTexForDrawWnd(const char* desc, CDrawWindow* window)
{
    if (!window)
        return false;
    CMaterial* material = CurrentMaterial();
    // A null description is a valid request: it leaves the texture null, and the window is then
    // cleared.
    CTexture* texture = desc && material ? material->GetLayerTexture(desc) : nullptr;
    // Only textures the window draws as a flat picture; volumes, cube maps and 1D
    // textures show nothing.
    if (texture && (texture->textureKind == TK_Texture2D || IsLookupKind(texture->textureKind) ||
                    texture->textureKind == TK_TextureAnim2d ||
                    texture->textureKind == TK_LightMap || texture->textureKind == TK_PhongMap))
        window->SetObjectTexture(texture);
    else
        window->SetObjectTexture(nullptr);
    // False just when a texture was asked for and there is no material. Clearing the window, and
    // asking for a texture it cannot show flat, both answer true; by this point the window has
    // been set in every case.
    return !(desc && !material);
}

bool lEd_ObjHasMaterial()
{
    return CurrentMaterial() != nullptr;
}

// ---- The global objects' materials

void lEd_EditSkyMat()
{
    if (g_Editor)
        g_Editor->EditSkyMat();
}

void lEd_EditLayeredFogMat()
{
    if (g_Editor)
        g_Editor->EditLayeredFogMat();
}
