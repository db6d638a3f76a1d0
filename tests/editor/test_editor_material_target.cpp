// The material the editor's material sheets work on: chosen from the selection by the
// object's type, else the edited material (the sky's, the layered fog's), which is
// forgotten as its object goes; and material curves as the edited curve.
#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "TempDir.h"

#include "common/FileManager.h"
#include "common/ResourceFactory.h"
#include "editor/Editor.h"
#include "editor/WorldEditor.h"
#include "gfx/Material.h"
#include "gfx/Mesh.h"
#include "gfx/Shader.h"
#include "world/Billboard.h"
#include "world/FogSkyFamilies.h"
#include "world/Light.h"
#include "world/MeshObject.h"
#include "world/ObjectProperties.h"
#include "world/RenderableFamilies.h"
#include "world/RenderableObject.h"
#include "world/VolumetricFog.h"

#include <gtest/gtest.h>

namespace
{
class CEditorMaterialTargetTest : public ::testing::Test
{
protected:
    // The order matters: the families are installed before their tables can be changed, and both
    // that and the file manager come before the editor and its first map.
    void SetUp() override
    {
        // The fog and sky families, their materials left unloaded (no renderer here).
        InstallFogSkyFamilies();
        for (int family : {FAMILY_SKY, FAMILY_VOLFOG})
        {
            // GetFamily's result is held as a local table, so the change takes effect only through
            // SetFamily. The replaced prepare step reports success without doing anything, which
            // lets sky and fog objects be created here.
            RenderableFamily table = CWorldRenderable::GetFamily(family);
            table.prepare = [](CWorldObject*, int) { return true; };
            CWorldRenderable::SetFamily(family, table);
        }
        dir.MakeDir("bin");
        dir.MakeDir("maps");
        g_FileManager = &files;
        ASSERT_TRUE(files.Init(dir.EngineJoin("bin\\tnh").c_str()));
        ASSERT_TRUE(editor.Init());
        ASSERT_TRUE(editor.NewMap());
        map = editor.GetMapWorld();
    }
    void TearDown() override
    {
        // The editor goes first, while the file manager and the families its world's objects came
        // from are still in place.
        editor.Shutdown();
        g_FileManager = nullptr;
        RemoveRenderableFamilies();
    }
    // The sheet's switches of the sky and the layered fog.
    void SetGlobals(bool sky, bool fog)
    {
        // The sheet is filled from the map before the two switches are changed, so writing it back
        // leaves the other global settings as they were.
        CObjectProperties sheet;
        editor.GetGlobalWorldObjsProperties(&sheet);
        sheet.SetValB("Sky", "bEnabled", sky);
        sheet.SetValB("Layered Fog", "bEnabled", fog);
        editor.SetGlobalWorldObjsProperties(&sheet);
    }
    static CMaterial* MaterialOf(CWorldObject* object)
    {
        // A null object and one that is not a CVisualFXObject both give null.
        auto* visual = dynamic_cast<CVisualFXObject*>(object);
        return visual ? visual->GetMaterial() : nullptr;
    }

    // Members are destroyed in reverse order, so the editor goes before the files, the folder, the
    // console and the core systems declared above it.
    CoreSystems core;
    CaptureConsole console;
    TempDir dir;
    CFileManager files;
    CEditor editor;
    CWorldEditor* map = nullptr;
};

TEST_F(CEditorMaterialTargetTest, TheSelectionDecidesByTypeAndNothingSelectedGivesTheEditedOne)
{
    CStaticMesh* floor = map->CreateStaticMesh("floor", true);
    ASSERT_NE(floor, nullptr);
    CMesh* mesh = floor->CreateMesh();
    ASSERT_NE(mesh, nullptr);
    CSubMesh* sub = mesh->CreateSubMesh();
    ASSERT_NE(sub, nullptr);
    // The mesh and the sub-mesh get handles made by the test, which it must also free; the
    // billboard and the light bring their own pickHandle.
    SelHandle* meshHandle = editor.CreateSelHandle(SELHANDLE_MESH, mesh);
    SelHandle* subHandle = editor.CreateSelHandle(SELHANDLE_SUBMESH, sub);
    CBillboard* board = map->CreateBillboard("board", true);
    CLight* light = map->CreateLight("lamp", LIGHT_POINT, true);
    ASSERT_TRUE(board && light && board->pickHandle && light->pickHandle);
    CMaterial edited;
    editor.SetEditedMaterial(&edited, false);

    struct Case
    {
        const char* what;
        SelHandle* handle;
        CMaterial* expected;
    };
    // Only an empty selection falls back to the edited material. A selected object without a
    // material of its own, such as the light or the mesh as a whole, gives null even though an
    // edited material is set. A sub-mesh gives the address of the material stored inside it.
    const Case cases[] = {
        {"nothing selected", nullptr, &edited},
        {"the static mesh as a whole", meshHandle, nullptr},
        {"one of its sub-meshes", subHandle, &sub->material},
        {"a billboard", board->pickHandle, board->GetMaterial()},
        {"a light", light->pickHandle, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        editor.SelectHandle(c.handle);
        EXPECT_EQ(editor.GetCurrentMaterial(), c.expected);
    }
    // The selection is emptied before the handles it could point to are freed.
    editor.SelectHandle(nullptr);
    editor.FreeSelHandle(subHandle);
    editor.FreeSelHandle(meshHandle);
    // The fixture's editor outlives this local material, so it has to let go of it before the test
    // returns.
    editor.SetEditedMaterial(nullptr, false);
}

TEST_F(CEditorMaterialTargetTest, SkyAndFogMaterialsAreForgottenWhenTheirObjectGoes)
{
    // A new map has neither a sky nor a layered fog, so both calls find nothing and no edited
    // material is set.
    EXPECT_EQ(editor.EditSkyMat(), nullptr);
    EXPECT_EQ(editor.EditLayeredFogMat(), nullptr);
    EXPECT_EQ(editor.GetEditedMaterial(), nullptr);

    SetGlobals(true, true);
    CWorldObject* sky = editor.FindSky();
    CWorldObject* fog = editor.FindLayeredFog();
    ASSERT_TRUE(sky && fog);
    EXPECT_EQ(editor.EditSkyMat(), MaterialOf(sky));
    EXPECT_EQ(editor.GetCurrentMaterial(), MaterialOf(sky));
    // The fog going leaves the sky's material alone.
    SetGlobals(true, false);
    EXPECT_EQ(editor.GetEditedMaterial(), MaterialOf(sky));
    // Now the sky goes while the fog comes back: the sky's material was the edited one, and the
    // fog's does not take its place by itself.
    SetGlobals(false, true);
    EXPECT_EQ(editor.GetEditedMaterial(), nullptr);
    EXPECT_EQ(editor.GetCurrentMaterial(), nullptr);

    // The fog was switched off and on since the first lookup, so the old pointer is stale and the
    // object has to be looked up again.
    fog = editor.FindLayeredFog();
    ASSERT_NE(fog, nullptr);
    ASSERT_NE(editor.EditLayeredFogMat(), nullptr);
    EXPECT_EQ(editor.GetEditedMaterial(), MaterialOf(fog));
    SetGlobals(false, false);
    EXPECT_EQ(editor.GetEditedMaterial(), nullptr);

    // A new map, and a map loaded over the open one.
    SetGlobals(true, true);
    ASSERT_NE(editor.EditSkyMat(), nullptr);
    ASSERT_TRUE(editor.NewMap());
    EXPECT_EQ(editor.GetEditedMaterial(), nullptr);
    // The new map starts without sky and fog. They are switched on before the save so that the
    // saved map brings its own when it is loaded over this one.
    SetGlobals(true, true);
    ASSERT_TRUE(editor.MapSave("globals"));
    ASSERT_NE(editor.EditLayeredFogMat(), nullptr);
    ASSERT_TRUE(editor.MapLoad("globals"));
    EXPECT_EQ(editor.GetEditedMaterial(), nullptr);
    // The sky's new material is found again after the load.
    EXPECT_EQ(editor.EditSkyMat(), MaterialOf(editor.FindSky()));
}

TEST_F(CEditorMaterialTargetTest, MaterialCurvesAreChosenAndFoundAnewOnEveryUse)
{
    // Layer 0 is enabled and has a rotation curve but no translation curve; layer 1 is set but
    // left disabled. With one plain and one curve-driven shader constant, this gives the table
    // below both a hit and the different ways to miss.
    CMaterial edited;
    ASSERT_TRUE(edited.SetTextureLayer(0, TK_Texture2D, "a.tga", "Base Texture", 0, 0, 0));
    ASSERT_TRUE(edited.EnableTextureLayer(0, true));
    ASSERT_TRUE(edited.SetTextureLayer(1, TK_Texture2D, "b.tga", "Detail", 0, 0, 0));
    auto* rotate = new CIpol;
    ASSERT_TRUE(edited.SetLayerRotateIpol(0, rotate, false));
    auto* shader = new CShader;
    // The constants are added between BeginDefinition and EndDefinition, before the shader is
    // handed to the material.
    ASSERT_TRUE(shader->BeginDefinition());
    ASSERT_TRUE(shader->AddConstant("Plain", 1, 2, 3, 4));
    auto* driven = new CIpol;
    ASSERT_TRUE(shader->AddIpolConstant("Driven", driven, false));
    shader->EndDefinition();
    edited.shader = shader;
    editor.SetEditedMaterial(&edited, false);

    struct Case
    {
        int kind;
        const char* name;
        CIpol* expected;
    };
    // The first row's lower-case name finds "Base Texture", so layer names are compared without
    // regard to case. Transparency belongs to the material as a whole and needs no name, while a
    // rotation without a layer name is refused.
    const Case cases[] = {
        {CEditor::EDIPOL_MAT_ROTATE, "base texture", rotate},
        {CEditor::EDIPOL_MAT_TRANSLATE, "Base Texture", nullptr}, // no curve
        {CEditor::EDIPOL_MAT_SCALE, "Detail", nullptr},           // layer not enabled
        {CEditor::EDIPOL_MAT_ROTATE, nullptr, nullptr},
        {CEditor::EDIPOL_MAT_TRANSPARENCY, nullptr, &edited.transparencyIpol},
        {CEditor::EDIPOL_MAT_SHADER_CONST, "Driven", driven},
        {CEditor::EDIPOL_MAT_SHADER_CONST, "Plain", nullptr}, // not a curve constant
        {CEditor::EDIPOL_MAT_SHADER_CONST, "Missing", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name ? c.name : "(none)");
        // A failed choice leaves no edited curve, not the one before.
        ASSERT_TRUE(editor.EditMaterialIpol(CEditor::EDIPOL_MAT_TRANSPARENCY, nullptr));
        // The return value and the curve must agree. For "Missing" the call returns false and
        // GetEditedIpol gives null, although the transparency curve was chosen just before.
        EXPECT_EQ(editor.EditMaterialIpol(c.kind, c.name), c.expected != nullptr);
        EXPECT_EQ(editor.GetEditedIpol(), c.expected);
    }

    // A replaced layer curve is never reached through the old choice.
    ASSERT_TRUE(editor.EditMaterialIpol(CEditor::EDIPOL_MAT_ROTATE, "Base Texture"));
    // The choice is not made again after the swap: GetEditedIpol has to look up the layer's
    // present curve from the kind and name chosen earlier. A kept pointer would still lead to the
    // first curve.
    auto* replacement = new CIpol;
    ASSERT_TRUE(edited.SetLayerRotateIpol(0, replacement, false));
    EXPECT_EQ(editor.GetEditedIpol(), replacement);
    // Disabling the layer is enough to make its curve unreachable, without removing the curve
    // itself.
    ASSERT_TRUE(edited.EnableTextureLayer(0, false));
    EXPECT_EQ(editor.GetEditedIpol(), nullptr);

    // Nor the material's once it is no longer the edited one.
    ASSERT_TRUE(editor.EditMaterialIpol(CEditor::EDIPOL_MAT_TRANSPARENCY, nullptr));
    // This also releases the local material before it goes out of scope.
    editor.SetEditedMaterial(nullptr, false);
    EXPECT_EQ(editor.GetEditedIpol(), nullptr);
}

TEST_F(CEditorMaterialTargetTest, ABillboardsCurveGoesWithTheBillboard)
{
    CBillboard* board = map->CreateBillboard("board", true);
    ASSERT_TRUE(board && board->pickHandle);
    // No edited material is set here: the billboard's own material is reached through the
    // selection when the curve is chosen.
    editor.SelectObject(board);
    ASSERT_TRUE(editor.EditMaterialIpol(CEditor::EDIPOL_MAT_TRANSPARENCY, nullptr));
    EXPECT_EQ(editor.GetEditedIpol(), &board->GetMaterial()->transparencyIpol);
    // The curve stays chosen when the selection moves on.
    editor.SelectObject(nullptr);
    EXPECT_EQ(editor.GetEditedIpol(), &board->GetMaterial()->transparencyIpol);
    // Destroying the object, not deselecting it, ends the choice. The board pointer is dead from
    // here on, so the last check compares with null only.
    map->DestroyObject(board);
    EXPECT_EQ(editor.GetEditedIpol(), nullptr);
}
} // namespace
