// The Editor package's material functions over the edited material: the layer sheets by
// texture kind, applying them, which textures may be changed and shown, the shader's
// constants and pass bindings, and the material sheet from a script.
#include "CoreFixture.h"

#include "bindings/EditorMaterialPackage.h"
#include "common/ResourceFactory.h"
#include "editor/Editor.h"
#include "gfx/Material.h"
#include "gfx/RenderPass.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"
#include "gfx/TextureAnim.h"
#include "ui/DrawWindow.h"
#include "world/ObjectProperties.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace
{
// A texture that loads without GL and counts its loads.
class CountingTexture : public CTexture2d
{
public:
    CountingTexture(int kind, int w, int h)
    {
        textureKind = kind;
        width = w;
        height = h;
        pixelKind = PIXEL_RGBA;
        loaded = 1;
    }
    // Only the count and the flag change here. A test can therefore tell a single reload from a
    // repeated one by reading loads.
    bool Load() override
    {
        ++loads;
        loaded = 1;
        return true;
    }
    void Unload() override { loaded = 0; }
    int loads = 0;
};

// A real CCubeMap is needed where the answer depends on cubeKind, which a CountingTexture does not
// set. Loading and unloading do nothing.
class CountingCubeMap : public CCubeMap
{
public:
    bool Load() override { return true; }
    void Unload() override {}
};

// One line a property: category/name, its type, its value, "ro" or "rw".
std::string Sheet(const CObjectProperties& props)
{
    // Rows come out in index order, so comparing the whole string checks the order and number of
    // the properties as well as their values.
    std::string out;
    for (int i = 0; i < props.GetPropertiesNum(); ++i)
    {
        // The typed getters look a value up by category and name, while type and flags are read by
        // index, so both are needed for one row.
        const char* c = props.GetPropertyCategory(i);
        const char* n = props.GetPropertyName(i);
        char value[128] = "";
        // A type the switch does not handle keeps the question mark and an empty value, so it
        // shows up as a mismatch in the compared text.
        const char* type = "?";
        switch (props.GetPropertyType(i))
        {
        case PROPTYPE_String:
            type = "s";
            std::snprintf(value, sizeof(value), "%s", props.GetValS(c, n));
            break;
        case PROPTYPE_Bool:
            type = "b";
            std::snprintf(value, sizeof(value), "%d", props.GetValB(c, n) ? 1 : 0);
            break;
        case PROPTYPE_Int:
            type = "i";
            std::snprintf(value, sizeof(value), "%d", props.GetValI(c, n));
            break;
        // %g drops trailing zeros, so 0.5f prints as 0.5 and 2.0f as 2. The expected strings rely
        // on this.
        case PROPTYPE_Float:
            type = "f";
            std::snprintf(value, sizeof(value), "%g", props.GetValF(c, n));
            break;
        case PROPTYPE_Vector3:
        {
            type = "v3";
            const vector3 v = props.GetValVec3(c, n);
            std::snprintf(value, sizeof(value), "%g,%g,%g", v.x, v.y, v.z);
            break;
        }
        case PROPTYPE_Vector4:
        {
            type = "v4";
            const vector4 v = props.GetValVec4(c, n);
            std::snprintf(value, sizeof(value), "%g,%g,%g,%g", v.x, v.y, v.z, v.w);
            break;
        }
        // Enums print their number. The text belonging to a number has to be checked separately
        // through GetPropertyEnum.
        case PROPTYPE_Enum:
            type = "e";
            std::snprintf(value, sizeof(value), "%d", props.GetValEnumI(c, n));
            break;
        // An abstract property has no printable value, so its row has two spaces between the type
        // and the access mark, as in "TexTransIpol a  rw".
        case PROPTYPE_Abstract:
            type = "a";
            break;
        default:
            break;
        }
        // The access mark comes from the PROPERTY_NOSET bit alone; other flags do not appear in
        // the text.
        out += std::string(c) + "/" + n + " " + type + " " + value + " " +
               ((props.GetPropertyFlags(i) & PROPERTY_NOSET) ? "ro" : "rw") + "\n";
    }
    return out;
}

// Gives each test an editor whose edited material is a member of the fixture. The lEd_ functions
// take no editor argument, so g_Editor must be set before they are called and cleared before the
// editor is destroyed.
class EditorMaterials : public CoreTest
{
protected:
    EditorMaterials()
    {
        engine.kind = 2;
        script.InitVM("editor");
        g_Editor = &editor;
        editor.SetEditedMaterial(&material, false);
    }
    ~EditorMaterials() override
    {
        // The layers' textures are the test's.
        for (CTextureLayer& layer : material.layers)
            layer.texture = nullptr;
        // Members are destroyed after this body and in reverse order, the material before the
        // editor, so the editor must let go of the material here.
        editor.SetEditedMaterial(nullptr, false);
        g_Editor = nullptr;
    }
    // Layer 0 "Base": enabled, of the kind and parameters, with the texture (or none).
    void MakeLayer(int kind, float p0, float p1, float p2, CTexture* texture = nullptr)
    {
        // A failed ASSERT in a helper returns from the helper only. Callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE so that the test stops too.
        ASSERT_TRUE(material.SetTextureLayer(0, kind, "base.tga", "Base", p0, p1, p2));
        ASSERT_TRUE(material.EnableTextureLayer(0, true));
        // The pointer is put in directly and stays owned by the test. A local texture may already
        // be gone when the fixture is destroyed, which is why the destructor overwrites the
        // pointer without following it.
        material.layers[0].texture = texture;
    }

    // Declared before the material and so destroyed after it; keep this in mind when changing the
    // order or the destructor.
    CEditor editor;
    CMaterial material;
};

TEST_F(EditorMaterials, LayerSheetsFollowTheTextureKind)
{
    // The description reads "base" although the layer is called "Base", because the loop asks for
    // it in lower case and the sheet repeats the text of the request.
    const std::string general = "General/Description s base ro\nGeneral/Name s base.tga ro\n";
    // Without a texture there is no pixel format to count channels from, so the row is read-only
    // text instead of an int.
    const std::string noChannels = "Size/Channels s ??? ro\n";
    struct Case
    {
        const char* what;
        int kind;
        float p0, p1, p2;
        // Whether the loop attaches its 64 by 32 texture to the layer.
        bool texture;
        // The rows expected after the two general ones, in order.
        std::string rest;
    };
    const Case cases[] = {
        {"2D texture loaded", TK_Texture2D, 0, 0, 0, true,
         "General/Texture kind s 2D Texture ro\nSize/Width i 64 ro\nSize/Height i 32 ro\n"
         "Size/Channels i 4 ro\nImage/Compress b 1 rw\nImage/IgnoreDownSize b 0 rw\n"
         "Image/NormalMap b 0 rw\n"},
        {"2D texture not loaded", TK_Texture2D, 0, 0, 0, false,
         "General/Texture kind s 2D Texture ro\nSize/Width s ??? ro\nSize/Height s ??? ro\n" +
             noChannels +
             "Image/Compress b 1 rw\nImage/IgnoreDownSize b 0 rw\nImage/NormalMap b 0 rw\n"},
        {"3D noise", TK_Texture3D, 32, 5, 0.5f, false,
         "General/Texture kind s 3D Texture ro\nNoise/Range f 0.5 rw\nSize/Size i 32 rw\n" +
             noChannels},
        {"3D other volume", TK_Texture3D, 16.7f, 2, 0.5f, false,
         "General/Texture kind s 3D Texture ro\nSize/Size i 16 rw\n" + noChannels},
        {"cube map from files", TK_CubeMap, 64, 0, 0, false,
         "General/Texture kind s CubeMap ro\nSize/Size i 64 rw\n" + noChannels +
             "Image/Compress b 1 rw\nImage/IgnoreDownSize b 0 rw\n"},
        {"normalisation cube map", TK_CubeMap, 64, 1, 0, false,
         "General/Texture kind s CubeMap ro\nSize/Size i 64 rw\n" + noChannels},
        {"specular map", TK_SpecularNHxKMap, 256, 16, 0, false,
         "General/Texture kind s SpecularNHxKMap ro\nSize/Size i 256 rw\n" + noChannels +
             "SpecularMap/Specular Power i 16 rw\n"},
        {"spot intensity map", TK_SpotIntensityMap, 128, 0, 0, false,
         "General/Texture kind s SpotIntensityMap ro\nSize/Size i 128 rw\n" + noChannels},
        {"depth-to-colour map", TK_DepthToColorMap, 128, 0, 0, false,
         "General/Texture kind s Unknown ro\n" + noChannels},
        {"render texture", TK_RenderTexture2d, 256, 128, 0, false,
         "General/Texture kind s 2D Render Texture ro\nSize/Width s ??? ro\n"
         "Size/Height s ??? ro\n" +
             noChannels},
        {"animation not loaded", TK_TextureAnim2d, 0, 0, 0, false,
         "General/Texture kind s TextureAnim2d ro\n" + noChannels +
             "Texture Animation/Type s ??? ro\nTexture Animation/Frames s ??? ro\n"
             "Texture Animation/Speed s ??? ro\n"},
        {"light map", TK_LightMap, 0, 0, 0, false,
         "General/Texture kind s LightMap Texture ro\nSize/Width s ??? ro\n"
         "Size/Height s ??? ro\n" +
             noChannels + "Image/Compress b 1 rw\nImage/IgnoreDownSize b 0 rw\n"},
        {"phong map", TK_PhongMap, 64, 20.9f, 0, false,
         "General/Texture kind s PhongMap ro\nSize/Size i 64 rw\n" + noChannels +
             "PhongMap/Shininess i 20 rw\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CountingTexture texture(c.kind, 64, 32);
        ASSERT_NO_FATAL_FAILURE(
            MakeLayer(c.kind, c.p0, c.p1, c.p2, c.texture ? &texture : nullptr));
        CObjectProperties props;
        // This row must be gone afterwards, which shows that a successful call empties the sheet
        // before filling it.
        props.AddI("Old", "Row", 1, 0);
        // The description as passed in, whatever its case.
        ASSERT_TRUE(lEd_GetMatTexProperties("base", &props));
        EXPECT_EQ(Sheet(props), general + c.rest);
        // The texture is a local of this loop pass, so the layer has to give it up before being
        // released.
        material.layers[0].texture = nullptr;
        material.ReleaseLayer(0);
    }
}

TEST_F(EditorMaterials, ALoadedAnimationShowsItsTypeFramesAndSpeed)
{
    CTextureAnim2d anim;
    // Frame count, repeat type, time scale and pixel format each feed one row below: 3 frames,
    // enum 2, speed 2.5 and 3 channels.
    anim.SetFrameCount(3);
    anim.frameIpol.SetRepType(REPTYPE_PINGPONG);
    anim.frameIpol.SetTimeScale(2.5f);
    anim.pixelKind = PIXEL_RGB;
    ASSERT_NO_FATAL_FAILURE(MakeLayer(TK_TextureAnim2d, 0, 0, 0, &anim));
    CObjectProperties props;
    ASSERT_TRUE(lEd_GetMatTexProperties("Base", &props));
    EXPECT_EQ(Sheet(props), "General/Description s Base ro\nGeneral/Name s base.tga ro\n"
                            "General/Texture kind s TextureAnim2d ro\nSize/Channels i 3 ro\n"
                            "Texture Animation/Type e 2 rw\nTexture Animation/Frames i 3 rw\n"
                            "Texture Animation/Speed f 2.5 rw\n");
    // Index 4 is the Type row: Description, Name, Texture kind and Channels take 0 to 3. Adding a
    // row before it moves this index.
    const CPropertyEnum* types = props.GetPropertyEnum(4);
    ASSERT_NE(types, nullptr);
    EXPECT_STREQ(types->Get(2), "PingPong");
}

TEST_F(EditorMaterials, LayerCurvesAndFailuresOfTheLayerSheet)
{
    ASSERT_NO_FATAL_FAILURE(MakeLayer(TK_Texture1D, 64, 0, 0));
    // The curves are attached so that their rows appear. Each is listed as an abstract property,
    // with the rotation centre following the rotation curve as a plain vector.
    ASSERT_TRUE(material.SetLayerTranslateIpol(0, new CIpol, false));
    ASSERT_TRUE(material.SetLayerRotateIpol(0, new CIpol, false));
    ASSERT_TRUE(material.SetLayerRotationCenter(0, 0.5f, 0.25f, 0));
    ASSERT_TRUE(material.SetLayerScaleIpol(0, new CIpol, false));
    CObjectProperties props;
    ASSERT_TRUE(lEd_GetMatTexProperties("Base", &props));
    const std::string sheet = Sheet(props);
    // Searches for the run of rows from Size to the end of the curves, so the general rows checked
    // elsewhere are left out of this comparison.
    EXPECT_NE(sheet.find("Size/Size i 64 rw\nSize/Channels s ??? ro\n"
                         "Texture Translate/TexTransIpol a  rw\nTexture Rotate/TexRotIpol a  rw\n"
                         "Texture Rotate/RotCenter v3 0.5,0.25,0 rw\n"
                         "Texture Scale/TexScaleIpol a  rw\n"),
              std::string::npos)
        << sheet;

    // A defined layer that is not enabled, an unknown description, no sheet, no material.
    ASSERT_TRUE(material.SetTextureLayer(1, TK_Texture2D, "b.tga", "Off", 0, 0, 0));
    props.RemoveAll();
    // A marker row: each failing call below must leave it alone, so the count is still 1 at the
    // end.
    props.AddI("Kept", "Row", 1, 0);
    EXPECT_FALSE(lEd_GetMatTexProperties("Off", &props));
    EXPECT_FALSE(lEd_GetMatTexProperties("Nothing", &props));
    EXPECT_FALSE(lEd_GetMatTexProperties(nullptr, &props));
    EXPECT_FALSE(lEd_GetMatTexProperties("Base", nullptr));
    EXPECT_FALSE(lEd_SetMatTexProperties("Off", &props));
    EXPECT_EQ(props.GetPropertiesNum(), 1);
    // The layer itself still exists and is enabled; only the editor's link to the material is
    // gone, and that is enough for both calls to fail.
    editor.SetEditedMaterial(nullptr, false);
    EXPECT_FALSE(lEd_GetMatTexProperties("Base", &props));
    EXPECT_FALSE(lEd_SetMatTexProperties("Base", &props));
}

TEST_F(EditorMaterials, AppliedLayerSheetsChangeOnlyWhatTheKindTakes)
{
    using Edit = std::function<void(CObjectProperties&)>;
    // p0 to p2 are the layer's parameters before the edit and q0 to q2 those expected after
    // applying. The edit changes the sheet as a user would between reading and applying it.
    struct Case
    {
        const char* what;
        int kind;
        float p0, p1, p2;
        Edit edit;
        float q0, q1, q2;
    };
    // A changed size goes to the nearest power of two: 100 to 128, 200 to 256, 300 to 256 and 20
    // to 16. Powers, shininess and the noise range are taken as they are, so 7 stays 7. Writing 33
    // over 33 does not mark the row as modified, so it is not rounded to 32. The call returns true
    // even where the kind ignores the size, as for 1D textures and cube maps from files.
    const Case cases[] = {
        {"3D size 100 becomes 128", TK_Texture3D, 32, 2, 0,
         [](CObjectProperties& p) { p.SetValI("Size", "Size", 100); }, 128, 2, 0},
        {"3D noise range", TK_Texture3D, 32, 5, 0.5f,
         [](CObjectProperties& p) { p.SetValF("Noise", "Range", 0.25f); }, 32, 5, 0.25f},
        {"render texture width and height", TK_RenderTexture2d, 64, 64, 0,
         [](CObjectProperties& p)
         {
             p.RemoveAll();
             p.AddI("Size", "Width", 64, PROPERTY_ARCHIVE);
             p.AddI("Size", "Height", 64, PROPERTY_ARCHIVE);
             p.SetValI("Size", "Width", 100);
             p.SetValI("Size", "Height", 300);
         },
         128, 256, 0},
        {"specular size and power", TK_SpecularNHKMap, 64, 8, 0,
         [](CObjectProperties& p)
         {
             p.SetValI("Size", "Size", 200);
             p.SetValI("SpecularMap", "Specular Power", 7);
         },
         256, 7, 0},
        {"phong shininess", TK_PhongMap, 64, 8, 0,
         [](CObjectProperties& p) { p.SetValI("PhongMap", "Shininess", 9); }, 64, 9, 0},
        {"normalisation cube size", TK_CubeMap, 64, 1, 0,
         [](CObjectProperties& p) { p.SetValI("Size", "Size", 20); }, 16, 1, 0},
        {"a cube map from files keeps its size", TK_CubeMap, 64, 0, 0,
         [](CObjectProperties& p) { p.SetValI("Size", "Size", 20); }, 64, 0, 0},
        {"a 1D texture keeps its size", TK_Texture1D, 64, 0, 0,
         [](CObjectProperties& p) { p.SetValI("Size", "Size", 20); }, 64, 0, 0},
        {"an unmodified size is not taken", TK_Texture3D, 33, 2, 0,
         [](CObjectProperties& p) { p.SetValI("Size", "Size", 33); }, 33, 2, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(MakeLayer(c.kind, c.p0, c.p1, c.p2));
        CObjectProperties props;
        ASSERT_TRUE(lEd_GetMatTexProperties("Base", &props));
        c.edit(props);
        // Upper case on purpose: the description is matched without regard to case here as well.
        EXPECT_TRUE(lEd_SetMatTexProperties("BASE", &props));
        const float* p = material.layers[0].params;
        // Exact float comparison is fine, since all the expected values are whole numbers or
        // binary fractions such as 0.25.
        EXPECT_EQ(p[0], c.q0);
        EXPECT_EQ(p[1], c.q1);
        EXPECT_EQ(p[2], c.q2);
        // Every kind but 2D and light-map textures has its options cleared.
        EXPECT_EQ(material.layers[0].compressible, 0);
        // Frees layer 0 so that the next case can define it afresh with another kind.
        material.ReleaseLayer(0);
    }
}

TEST_F(EditorMaterials, EqualParametersApplyTheOptionsAndTheRotationCentreWithoutReloading)
{
    CountingTexture texture(TK_Texture2D, 64, 64);
    // The parameters 3, 4 and 5 are not edited later, so applying the sheet finds them equal and
    // has no reason to reload on their account.
    ASSERT_NO_FATAL_FAILURE(MakeLayer(TK_Texture2D, 3, 4, 5, &texture));
    ASSERT_TRUE(material.SetLayerRotateIpol(0, new CIpol, false));
    ASSERT_TRUE(material.SetLayerRotationCenter(0, 0.5f, 0.5f, 0));
    CObjectProperties props;
    ASSERT_TRUE(lEd_GetMatTexProperties("Base", &props));
    // The sheet was read with NormalMap off, so this is a real change and marks the row.
    props.SetValB("Image", "NormalMap", true);
    // Compress is not marked: the layer's own flag stays.
    material.layers[0].compressible = 0;
    // The centre moved after the sheet was read: the sheet's unmarked value wins.
    ASSERT_TRUE(material.SetLayerRotationCenter(0, 9, 9, 9));
    EXPECT_TRUE(lEd_SetMatTexProperties("Base", &props));
    const CTextureLayer& layer = material.layers[0];
    EXPECT_EQ(layer.normalMap, 1);
    // The sheet still holds Compress as 1 from when it was read. The 0 set on the layer survives
    // because only marked options are copied.
    EXPECT_EQ(layer.compressible, 0);
    EXPECT_EQ(layer.noDownsize, 0);
    // Back to the sheet's 0.5 from the 9 set in between: unlike the options, the centre is written
    // without looking at the mark.
    EXPECT_EQ(layer.rotationCenter[0], 0.5f);
    EXPECT_EQ(layer.rotationCenter[2], 0.0f);
    EXPECT_EQ(layer.params[0], 3.0f);
    EXPECT_EQ(layer.params[2], 5.0f);
    EXPECT_EQ(layer.texture, &texture);
    // The options' own update of the loaded texture, and no second one for parameters.
    EXPECT_EQ(texture.loads, 1);
}

TEST_F(EditorMaterials, WhichTexturesMayBeChangedAndWhichTheDrawWindowShows)
{
    CDrawWindow window;
    // Put into the window before each call, so that a cleared window can be told from one the call
    // never touched.
    CountingTexture previous(TK_Texture2D, 8, 8);
    // Steps through the texture kinds as ints, so a kind added to the enum inside this range is
    // tested too and may need a place in the two conditions below.
    for (int kind = TK_Texture1D; kind <= TK_PhongMap; ++kind)
    {
        SCOPED_TRACE(kind);
        CountingTexture texture(kind, 8, 8);
        ASSERT_NO_FATAL_FAILURE(MakeLayer(kind, 0, 0, 0, &texture));
        // The two conditions differ only in two kinds: TK_Texture3D is fixed but not shown, and
        // TK_Texture2D is shown but may be changed. The other kinds listed are both fixed and
        // shown.
        const bool fixed = kind == TK_Texture3D || (kind >= TK_SpecularNHKMap && kind <= 12) ||
                           kind >= TK_TextureAnim2d;
        EXPECT_EQ(lEd_IsMatTexChangeable("base"), !fixed);
        const bool flat = kind == TK_Texture2D || (kind >= TK_SpecularNHKMap && kind <= 12) ||
                          kind >= TK_TextureAnim2d;
        window.SetObjectTexture(&previous);
        // Returns true even when the kind cannot be shown and the window ends up empty, so the
        // result does not tell whether there is a picture.
        EXPECT_TRUE(lEd_SetMatTexForDrawWnd("Base", &window));
        EXPECT_EQ(window.GetObjectTexture(), flat ? &texture : nullptr);
        material.layers[0].texture = nullptr;
        material.ReleaseLayer(0);
    }

    // Cube maps from files may be changed, the normalisation map built in code not.
    CountingCubeMap cube;
    ASSERT_NO_FATAL_FAILURE(MakeLayer(TK_CubeMap, 0, 0, 0, &cube));
    EXPECT_TRUE(lEd_IsMatTexChangeable("Base"));
    // Only the texture's own cubeKind changes while the layer's parameters stay 0, so the answer
    // follows the attached texture and not the parameters.
    cube.cubeKind = CUBE_NORMALIZATION;
    EXPECT_FALSE(lEd_IsMatTexChangeable("Base"));
    material.layers[0].texture = nullptr;

    // No texture: changeable, and nothing shown; no description: nothing shown, true.
    EXPECT_TRUE(lEd_IsMatTexChangeable("Base"));
    // An unknown description counts as changeable as long as there is a material; without one the
    // answer is false, as checked further down.
    EXPECT_TRUE(lEd_IsMatTexChangeable("no such layer"));
    window.SetObjectTexture(&previous);
    EXPECT_TRUE(lEd_SetMatTexForDrawWnd("Base", &window));
    EXPECT_EQ(window.GetObjectTexture(), nullptr);
    window.SetObjectTexture(&previous);
    EXPECT_TRUE(lEd_SetMatTexForDrawWnd(nullptr, &window));
    EXPECT_EQ(window.GetObjectTexture(), nullptr);
    EXPECT_FALSE(lEd_SetMatTexForDrawWnd("Base", nullptr));
    EXPECT_TRUE(lEd_SetMatForDrawWnd(&window));
    EXPECT_EQ(window.GetObjectMaterial(), &material);

    // Without a material: a description fails, none still clears the window.
    editor.SetEditedMaterial(nullptr, false);
    EXPECT_FALSE(lEd_IsMatTexChangeable("Base"));
    window.SetObjectTexture(&previous);
    // The call fails but still empties the window, so no texture of a former material stays on
    // show.
    EXPECT_FALSE(lEd_SetMatTexForDrawWnd("Base", &window));
    EXPECT_EQ(window.GetObjectTexture(), nullptr);
    EXPECT_TRUE(lEd_SetMatTexForDrawWnd(nullptr, &window));
    EXPECT_FALSE(lEd_SetMatForDrawWnd(&window));
    // The window is declared first and so outlives the local textures. Its pointers are cleared
    // before those objects are destroyed.
    window.SetObjectTexture(nullptr);
    window.SetObjectMaterial(nullptr);
}

TEST_F(EditorMaterials, ShaderConstantsAndPassBindingsInTheirSheets)
{
    auto* shader = new CShader;
    ASSERT_TRUE(shader->SetName("Layered"));
    // Constants and techniques are added between BeginDefinition and EndDefinition, and each
    // technique is closed with EndTechnique before the next one begins.
    ASSERT_TRUE(shader->BeginDefinition());
    ASSERT_TRUE(shader->AddConstant("FogParams", 1, 2, 3, 4));
    ASSERT_TRUE(shader->AddIpolConstant("Pulse", new CIpol, false));
    ASSERT_TRUE(shader->AddConstant("Colour", 0, 0, 0, 1));
    // The second argument is the number of passes, so GetPass(0) and GetPass(1) are both valid for
    // this technique.
    CShaderTechnique* fog = shader->BeginNewTechnique("fog", 2);
    ASSERT_NE(fog, nullptr);
    shader->EndTechnique();
    ASSERT_NE(shader->BeginNewTechnique("plain", 1), nullptr);
    shader->EndTechnique();
    // The second technique is made the default, so the name read back cannot simply be that of the
    // first one.
    ASSERT_TRUE(shader->SetDefaultTechnique("plain"));
    shader->EndDefinition();
    CShaderConstant* params = shader->FindConstant("FogParams");
    CShaderConstant* colour = shader->FindConstant("Colour");
    // The first argument is the constant's slot. Vertex slots 0 and 2 are bound and 1 is left
    // free; the sheet lists bound slots only, and numbers passes from 1 although GetPass counts
    // from 0.
    fog->GetPass(0)->AddVertexShaderConst(0, params);
    fog->GetPass(0)->AddVertexShaderConst(2, colour);
    fog->GetPass(0)->AddFragmentShaderConst(1, params);
    fog->GetPass(1)->AddFragmentShaderConst(3, colour);
    material.shader = shader;

    EXPECT_STREQ(lEd_GetMatShaderName(), "Layered");
    EXPECT_STREQ(lEd_GetMatShaderDefaultTechniqueName(), "plain");
    CObjectProperties props;
    ASSERT_TRUE(lEd_GetMatShaderProperties(&props));
    EXPECT_EQ(Sheet(props), "Shader/Techniques i 2 ro\n"
                            "Shader Constants/FogParams v4 1,2,3,4 rw\n"
                            "Shader Constants/Pulse a  rw\n"
                            "Shader Constants/Colour v4 0,0,0,1 rw\n");
    // Only the marked constant changes.
    props.SetValVec4("Shader Constants", "Colour", vector4(0, 0, 0, 1));
    // Differs from the 1, 2, 3, 4 read into the sheet, so this row is marked and gets written back
    // to the shader.
    props.SetValVec4("Shader Constants", "FogParams", vector4(5, 6, 7, 8));
    ASSERT_TRUE(lEd_SetMatShaderProperties(&props));
    // params points at the shader's own constant, so the applied value can be read without another
    // lookup.
    EXPECT_EQ(params->value[0], 5.0f);
    EXPECT_EQ(params->value[3], 8.0f);
    EXPECT_EQ(colour->value[3], 1.0f);

    // The sheet still holds the shader rows, which must be replaced. Within a pass the vertex
    // bindings come before the fragment ones.
    ASSERT_TRUE(lEd_GetMatTechniqueProperties("fog", &props));
    EXPECT_EQ(Sheet(props), "Pass 1/VProgConst 0 s FogParams ro\n"
                            "Pass 1/VProgConst 2 s Colour ro\n"
                            "Pass 1/FProgConst 1 s FogParams ro\n"
                            "Pass 2/FProgConst 3 s Colour ro\n");
    ASSERT_TRUE(lEd_GetMatTechniqueProperties("plain", &props));
    // This technique has a pass but no bindings: an empty sheet with a true result, unlike an
    // unknown name, which gives false.
    EXPECT_EQ(props.GetPropertiesNum(), 0);
    // Technique names are exact; no name or sheet fails before the sheet is touched.
    props.AddI("Kept", "Row", 1, 0);
    EXPECT_FALSE(lEd_GetMatTechniqueProperties("FOG", &props));
    EXPECT_FALSE(lEd_GetMatTechniqueProperties(nullptr, &props));
    EXPECT_EQ(props.GetPropertiesNum(), 1);

    // Without a shader: nil names, false sheets.
    material.shader = nullptr;
    // The material's pointer is cleared first, since the calls below look the shader up through
    // the material. The test created the shader and deletes it itself.
    delete shader;
    EXPECT_EQ(lEd_GetMatShaderName(), nullptr);
    EXPECT_EQ(lEd_GetMatShaderDefaultTechniqueName(), nullptr);
    EXPECT_FALSE(lEd_GetMatShaderProperties(&props));
    EXPECT_FALSE(lEd_SetMatShaderProperties(&props));
    EXPECT_FALSE(lEd_GetMatTechniqueProperties("fog", &props));
    EXPECT_TRUE(lEd_MatReloadShader()) << "nothing to make again";
}

TEST_F(EditorMaterials, TheMaterialSheetAndLayerListFromAScript)
{
    ASSERT_NO_FATAL_FAILURE(MakeLayer(TK_Texture2D, 0, 0, 0));
    // Defined but never enabled, so it is missing from both the layer count of 2 and the list
    // "Base,Detail" in the script.
    ASSERT_TRUE(material.SetTextureLayer(1, TK_Texture2D, "b.tga", "Hidden", 0, 0, 0));
    ASSERT_TRUE(material.SetTextureLayer(2, TK_Texture2D, "c.tga", "Detail", 0, 0, 0));
    ASSERT_TRUE(material.EnableTextureLayer(2, true));
    // The Lua asserts do the checking inside the script. A new sheet has no rows and so nothing
    // changeable; once filled it is changeable but not modified until Enable is set. The list's
    // nodes are cast to CStrNode to reach GetName, and they are removed and deleted one by one
    // before the list itself. The shader name 'NONE' means no shader in any case of letters.
    EXPECT_EQ(Run(R"(
        assert(lEd_ObjHasMaterial() == true)
        local props = CObjectProperties:new()
        assert(lEd_IsSomePropertyChangeable(props) == false)
        assert(lEd_IsSomePropertyChangeable(nil) == false)
        assert(lEd_GetMatProperties(props) == true)
        assert(props:GetValS('Material', 'Shader') == 'none')
        assert(props:GetValI('Material', 'TextureLayers') == 2)
        assert(props:GetValB('TransparencyIpol', 'Enable') == false)
        assert(props:IsValid('TransparencyIpol', 'MatTransIpol'))
        assert(lEd_IsSomePropertyChangeable(props) == true)
        assert(lEd_IsSomePropertyModified(props) == false)
        props:SetValB('TransparencyIpol', 'Enable', true)
        assert(lEd_IsSomePropertyModified(props) == true)
        assert(lEd_SetMatProperties(props) == true)
        assert(lEd_GetMatProperties(props) and props:GetValB('TransparencyIpol', 'Enable'))

        local list = CStrList:new()
        assert(lEd_GetMatTexList(list) == true)
        local names = {}
        local node = list:GetHead()
        while node do
            names[#names + 1] = tolua.cast(node, 'CStrNode'):GetName()
            node = node:GetNext()
        end
        assert(table.concat(names, ',') == 'Base,Detail', table.concat(names, ','))
        assert(lEd_GetMatShaderTechniqueList(list) == false, 'no shader')
        assert(lEd_SetMatShader('NONE') == true and lEd_GetMatShaderName() == nil)
        assert(lEd_MatEditTexRotateIpol('Base') == false, 'no curve')
        assert(lEd_MatEditTransparencyIpol() == true)
        assert(lEd_MatReloadTexture('Base') == false, 'no texture')
        props:delete()
        while list:GetHead() do list:RemHead():delete() end
        list:delete()
    )"),
              "");
    // The Enable value set in the script has reached the material itself, not just the sheet.
    EXPECT_EQ(material.transparency, 1);
    // The failed request for a rotation curve opened nothing; the transparency curve is edited in
    // place, so the address is that of the material's member.
    EXPECT_EQ(editor.GetEditedIpol(), &material.transparencyIpol);
    // The first layer is switched on again when the shader goes.
    EXPECT_EQ(material.layers[0].enabled, 1);

    editor.SetEditedMaterial(nullptr, false);
    // The layers are still in the material, but with nothing edited each call must fail, and the
    // single row in the sheet must survive.
    EXPECT_EQ(Run(R"(
        assert(lEd_ObjHasMaterial() == false)
        local props = CObjectProperties:new()
        props:AddI('Kept', 'Row', 1, 1)
        assert(lEd_GetMatProperties(props) == false and props:GetPropertiesNum() == 1)
        assert(lEd_SetMatProperties(props) == false)
        local list = CStrList:new()
        assert(lEd_GetMatTexList(list) == false)
        assert(lEd_SetMatShader('none') == false and lEd_MatReloadShader() == false)
        assert(lEd_SetMatTexture2d('Base', 'a.tga') == false)
        assert(lEd_MatEditTransparencyIpol() == false)
        assert(lEd_MatEditShaderIpolConst('FogParams') == false)
        assert(lEd_GetMatShaderName() == nil)
        props:delete()
        list:delete()
    )"),
              "");
    // The open curve was a member of the material, so letting go of the material has to close it
    // too.
    EXPECT_EQ(editor.GetEditedIpol(), nullptr);
}
} // namespace
