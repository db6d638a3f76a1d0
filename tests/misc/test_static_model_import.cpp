// The static model import from VXM scenes: vertices, texture coordinates, sub-meshes and
// materials, through the resource manager's import, over scenes of the tests' writer.
#include "ModelFixture.h"
#include "VxmWriter.h"

#include "gfx/Material.h"
#include "gfx/RenderDevice.h"
#include "gfx/Shader.h"
#include "script/ScriptSubsystem.h"

#include <cmath>
#include <cstring>

namespace
{
using namespace vxmw;

// A quad of two triangles over four corners, one material group; the corners take the
// positions and coordinates in reverse so that an index used as a position shows.
Mesh QuadMesh(const char* name, uint32_t id, int32_t material, const float position[3])
{
    // positions[] lists the corners from last to first, and the index lists {3, 2, 1, 0} turn them
    // round again: corner 0 reads entry 3, (0, 0, 0), and corner 1 reads entry 2, (1, 0, 0). An
    // import that used the corner number directly would read (0, 1, 0) for corner 0 and fail the
    // position checks.
    Mesh m;
    m.h.name = name;
    m.h.id = id;
    std::copy(position, position + 3, m.h.position);
    // 90 degrees about Z (x, y, z, w).
    const float half = std::sqrt(0.5f);
    // A quarter turn has sin and cos of 45 degrees, both sqrt(0.5), as the z and w of its
    // quaternion, which keeps it at unit length.
    const float rotation[4] = {0, 0, half, half};
    std::copy(rotation, rotation + 4, m.h.rotation);
    m.native.flags = F_CONSOLIDATED | F_TEXCOORDS | F_TEXCOORDS_2D;
    Consolidated& c = m.native.consolidated;
    c.groups = {{1, 2, 3, 4, 5}};
    c.groupTriangles = {{0, 1, 2, 0, 2, 3}};
    c.corners = 4;
    c.positionIndex = {3, 2, 1, 0};
    c.positions = {0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0};
    c.texIndex = {3, 2, 1, 0};
    c.texCoords = {0, 1, 1, 1, 1, 0, 0, 0};
    // One group covers the whole quad: the material's scene id, then 2 triangles and 4 corners.
    // Tests that change these counts must keep them in step with groupTriangles and corners, or
    // the mesh is refused as out of range.
    c.materials = {{material, 2, 4, 0}};
    return m;
}

// The id is what a material's baseTexture and normalTexture refer to; it need not match the place
// in the scene's texture list.
Texture NamedTexture(const char* file, uint32_t id)
{
    Texture t;
    t.name = file;
    t.id = id;
    return t;
}

// base and normal are texture ids, with -1 for none. The offset, tiling and matrix keep their
// defaults unless the test sets them afterwards.
Material NamedMaterial(const char* name, uint32_t id, const char* shader, int32_t base,
                       int32_t normal)
{
    Material m;
    m.name = name;
    m.id = id;
    m.shader = shader;
    m.baseTexture = base;
    m.normalTexture = normal;
    return m;
}

// "lit" has the layer "Base Texture" at 1 and "Normal Map" at 0; "plain" has neither.
int DefineShaders(lua_State* L)
{
    // The shader to fill in is not an argument: the render device holds it while the script call
    // runs. The Lua argument gives just the name that picks the layers.
    CShader* shader = g_RenderDevice->GetShaderBeingDefined();
    const std::string name = lua_tostring(L, 1);
    if (!shader || (name != "lit" && name != "plain"))
    {
        // The integer is the script result, 1 for failure and 0 for success, while the C++ return
        // value tells Lua that one result was pushed. A name such as "nosuch" ends here, which is
        // how the tests get a shader that fails to load.
        lua_pushinteger(L, 1);
        return 1;
    }
    shader->BeginDefinition();
    if (name == "lit")
    {
        // The normal map sits on layer 0 and the base texture on layer 1, the reverse of the order
        // used without a shader. An import that placed textures by fixed number instead of by
        // description would swap them and be caught.
        shader->SetTextureLayer(0, TK_Texture2D, "", "Normal Map", 0, 0, 0);
        shader->SetTextureLayer(1, TK_Texture2D, "", "Base Texture", 0, 0, 0);
        shader->UseTextureLayer(0);
        shader->UseTextureLayer(1);
    }
    CShaderTechnique* t = shader->BeginNewTechnique("draw", 1);
    if (t)
    {
        t->BeginRenderPass(0);
        t->EndRenderPass();
    }
    shader->EndTechnique();
    shader->SetActiveTechnique("draw");
    shader->EndDefinition();
    lua_pushinteger(L, 0);
    return 1;
}

// Writes a scene into the test directory with Put and reads it back through the manager with
// Import, so a test covers the file format and the import together. Messages gather in
// console.text, where Has looks for them.
class CStaticModelResourceTest : public ModelFixture
{
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        // Starts each test with scene space off, so vertices come out relative to the mesh's own
        // origin and its position goes to the placement.
        core.varSystem.CreateVar("ed_modelimportworldspace", "0", 0, nullptr);
    }
    void Put(const char* name, const Scene& scene)
    {
        // The name has no extension here, whereas Import takes it with ".vxm" and relative to
        // 3dfiles.
        dir.WriteFile(std::string("3dfiles/") + name + ".vxm", Write(scene));
    }
    CStaticModelResource* Import(const char* name)
    {
        // A failed import gives null, which the cast keeps, so callers check the result before
        // using it.
        return static_cast<CStaticModelResource*>(manager.ImportStaticModel(nullptr, name));
    }
    // Searches everything printed since console.text was last cleared; a test that looks for the
    // same kind of message twice has to clear it in between.
    bool Has(const std::string& text) const { return console.text.find(text) != std::string::npos; }
};
} // namespace

TEST_F(CStaticModelResourceTest, CopiesAtDifferentPlacesGiveTheSameVerticesAroundTheirOrigin)
{
    Scene scene;
    const float at1[3] = {10, 20, 30}, at2[3] = {-5, 7, 2};
    scene.meshes = {QuadMesh("left", 1, 0, at1), QuadMesh("right", 2, 0, at2)};
    Material m = NamedMaterial("stone", 0, "", -1, -1);
    m.offset[0] = 0.5f;
    m.tiling[0] = 2.0f;
    m.tiling[1] = 3.0f;
    m.offset[1] = 0.25f;
    // (s, t, 0, 1) x M with M swapping s and t and moving s by 0.5.
    const float swap[12] = {0, 1, 0, 1, 0, 0, 0, 0, 1, 0.5f, 0, 0};
    std::copy(swap, swap + 12, m.matrix);
    scene.materials = {m};
    dir.MakeDir("3dfiles/props");
    Put("props/pair", scene);

    CStaticModelResource* model = Import("props\\pair.vxm");
    ASSERT_NE(model, nullptr) << console.text;
    // The resource keeps the scene's path but takes the model extension, so it is named after the
    // file it would be saved to.
    EXPECT_STREQ(model->GetName(), "props\\pair.smdl");
    ASSERT_EQ(model->GetMeshCount(), 2);
    const CMDLMesh* a = model->GetMesh(0);
    const CMDLMesh* b = model->GetMesh(1);
    ASSERT_EQ(a->vertexCount, 4);
    ASSERT_EQ(b->vertexCount, 4);
    // Twelve floats are the x, y and z of four vertices. They agree although the meshes stand 15
    // units apart in x, because the position is left out of the vertices.
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(a->positions[i], b->positions[i]) << i;
    // Placements in engine axes (x, z, -y).
    const float placeA[3] = {10, 30, -20}, placeB[3] = {-5, 2, -7};
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_FLOAT_EQ(a->placement[c], placeA[c]);
        EXPECT_FLOAT_EQ(b->placement[c], placeB[c]);
    }
    // Corner 0 is scene position (0, 0, 0); corner 1 is (1, 0, 0): the inverse of a
    // quarter turn about Z takes it to (0, -1, 0), and the turn to engine axes to (0, 0, 1).
    const float corner1[3] = {0, 0, 1};
    // The quarter turn is computed from a rounded sqrt(0.5), so a coordinate that should be 0 may
    // come out as a tiny number. EXPECT_FLOAT_EQ allows just a few units in the last place and
    // would reject that, hence the absolute tolerance.
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(a->positions[3 + c], corner1[c], 1e-5) << c;
    // Corner 2, scene (1, 1, 0) -> (1, -1, 0) -> (1, 0, 1).
    EXPECT_NEAR(a->positions[6], 1.0f, 1e-5);
    EXPECT_NEAR(a->positions[8], 1.0f, 1e-5);
    // The bounds follow the turned vertices: corners 0 to 3 become (0, 0, 0), (0, 0, 1), (1, 0, 1)
    // and (1, 0, 0), a flat square with no extent in y.
    const float boundsMin[3] = {0, 0, 0}, boundsMax[3] = {1, 0, 1};
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_NEAR(a->boundsMin[c], boundsMin[c], 1e-5);
        EXPECT_NEAR(a->boundsMax[c], boundsMax[c], 1e-5);
    }
    // Corner 1 takes coordinate 2, (1, 0), which M makes (0.5, 1):
    // u = 0.5 + 2 * 0.5; v = 3 * (1 - 1) - 0.25 + 1.
    EXPECT_FLOAT_EQ(a->texCoords[2], 1.5f);
    EXPECT_FLOAT_EQ(a->texCoords[3], 0.75f);
    ASSERT_EQ(a->indexCount, 6);
    ASSERT_EQ(a->GetSubMeshCount(), 1);
    EXPECT_EQ(a->GetSubMesh(0)->materialIndex, 0);
    EXPECT_EQ(a->GetSubMesh(0)->indexCount, 6);
    // The triangles are 0 1 2 and 0 2 3, so entry 4 is the middle corner of the second one; a
    // changed winding or order would show here.
    EXPECT_EQ(a->GetSubMesh(0)->indices[4], 2);
    EXPECT_NE(a->vertexBuffer, nullptr);

    // In scene space the copies differ by their positions.
    manager.DeleteAll();
    core.varSystem.SetVar("ed_modelimportworldspace", "1");
    model = Import("props\\pair.vxm");
    ASSERT_NE(model, nullptr) << console.text;
    a = model->GetMesh(0);
    b = model->GetMesh(1);
    // Corner 0 lies at the mesh's origin, so in scene space it lands on the mesh position (10, 20,
    // 30), in engine axes (10, 30, -20). The second mesh is at x = -5, hence the difference of
    // -15, and the placement drops to zero so that the position is not applied twice.
    EXPECT_NEAR(a->positions[0], 10.0f, 1e-4);
    EXPECT_NEAR(a->positions[1], 30.0f, 1e-4);
    EXPECT_NEAR(a->positions[2], -20.0f, 1e-4);
    EXPECT_NEAR(b->positions[0] - a->positions[0], -15.0f, 1e-4);
    EXPECT_FLOAT_EQ(a->placement[0], 0.0f);
}

TEST_F(CStaticModelResourceTest, MaterialsWithoutAShaderGetLayersZeroAndOne)
{
    Scene scene;
    const float origin[3] = {};
    scene.meshes = {QuadMesh("box", 1, 4, origin)};
    // One path uses backslashes and a drive, the other forward slashes; both must shrink to the
    // bare file name. The ids 7 and 8 differ from the list places 0 and 1, so mixing up the two
    // finds no texture.
    scene.textures = {NamedTexture("C:\\art\\maps\\wall.tga", 7),
                      NamedTexture("maps/wall_n.tga", 8)};
    // "bare" has a normal map but no base texture, and "lost" names texture id 99, which is not in
    // the scene. Both must leave layer 0 untouched.
    scene.materials = {NamedMaterial("wall", 4, "(No Shader Selected)", 7, 8),
                       NamedMaterial("bare", 5, "", -1, 8), NamedMaterial("lost", 6, "", 99, -1)};
    Put("box", scene);

    CStaticModelResource* model = Import("box.vxm");
    ASSERT_NE(model, nullptr) << console.text;
    ASSERT_EQ(model->GetNumMaterials(), 3);
    CMaterial* wall = model->EditMaterial(0);
    EXPECT_STREQ(wall->name, "wall");
    EXPECT_EQ(wall->GetShader(), nullptr);
    const CTextureLayer* base = wall->GetTextureLayer(0);
    EXPECT_STREQ(base->textureName, "wall.tga");
    EXPECT_STREQ(base->description, "Base Texture");
    EXPECT_TRUE(base->enabled);
    const CTextureLayer* normal = wall->GetTextureLayer(1);
    EXPECT_STREQ(normal->textureName, "wall_n.tga");
    EXPECT_STREQ(normal->description, "Normal Map");
    // Without a shader the normal map is recorded on layer 1 but left switched off, unlike the
    // base texture on layer 0.
    EXPECT_FALSE(normal->enabled);
    // Without a base texture, or with one the scene does not hold, no layer is set.
    for (int i : {1, 2})
    {
        EXPECT_STREQ(model->EditMaterial(i)->GetTextureLayer(0)->textureName, "") << i;
        EXPECT_FALSE(model->EditMaterial(i)->GetTextureLayer(0)->enabled) << i;
    }
    // The group's material id 4 is the first material of the list.
    EXPECT_EQ(model->GetMesh(0)->GetSubMesh(0)->materialIndex, 0);
}

TEST_F(CStaticModelResourceTest, ShaderMaterialsPlaceTexturesByLayerDescription)
{
    CScriptSubsystem script;
    // The global points at a local object, so it has to be cleared again before the test returns.
    g_ScriptSubsystem = &script;
    ScriptPackageOpen none[SCRIPT_PACKAGE_COUNT] = {};
    CScriptSubsystem::SetPackageOpeners(none);
    CScriptSubsystem::debugAttachWaitMs = 0;
    script.Init();
    ASSERT_TRUE(script.InitVM("editor"));
    // A Lua function can be registered once InitVM has made the state, and it must be there before
    // the first import that names a shader.
    lua_register(script.GetState(), "CreateShader", DefineShaders);

    Scene scene;
    const float origin[3] = {};
    scene.meshes = {QuadMesh("box", 1, 0, origin)};
    scene.textures = {NamedTexture("rock.tga", 1), NamedTexture("rock_n.tga", 2)};
    // Shader after none, none after a shader, and a shader without the layers.
    scene.materials = {
        NamedMaterial("first", 0, "", 1, -1), NamedMaterial("shaded", 1, "shaders\\lit.fx", 1, 2),
        NamedMaterial("after", 2, "(no shader selected)", 1, 2),
        NamedMaterial("flat", 3, "plain", 1, 2), NamedMaterial("unknown", 4, "nosuch", 1, -1)};
    Put("shaded", scene);

    CStaticModelResource* model = Import("shaded.vxm");
    ASSERT_NE(model, nullptr) << console.text;
    ASSERT_EQ(model->GetNumMaterials(), 5);
    CMaterial* shaded = model->EditMaterial(1);
    ASSERT_NE(shaded->GetShader(), nullptr);
    // The folder and the ".fx" extension are dropped, so "shaders\lit.fx" asks for the shader
    // "lit".
    EXPECT_STREQ(shaded->GetShader()->GetName(), "lit");
    EXPECT_STREQ(shaded->GetTextureLayer(1)->textureName, "rock.tga");
    EXPECT_STREQ(shaded->GetTextureLayer(0)->textureName, "rock_n.tga");

    CMaterial* after = model->EditMaterial(2);
    EXPECT_EQ(after->GetShader(), nullptr);
    EXPECT_STREQ(after->GetTextureLayer(0)->textureName, "rock.tga");
    EXPECT_TRUE(after->GetTextureLayer(0)->enabled);
    EXPECT_STREQ(after->GetTextureLayer(1)->textureName, "rock_n.tga");

    EXPECT_TRUE(Has("Base Texture not required by shader for mesh 'flat'. Ignoring...\n"))
        << console.text;
    EXPECT_TRUE(Has("Normal Map not required by shader for mesh 'flat'. Ignoring...\n"));
    EXPECT_TRUE(Has("Failed to set shader 'nosuch' for mesh 'unknown'\n")) << console.text;
    // A shader that failed counts as none: the base texture goes on layer 0.
    EXPECT_STREQ(model->EditMaterial(4)->GetTextureLayer(0)->textureName, "rock.tga");
    EXPECT_TRUE(model->EditMaterial(4)->GetTextureLayer(0)->enabled);

    // The models, one of whose materials holds the shader "lit", are dropped while the script
    // subsystem is still running; then it is shut down and the global and the wait time are put
    // back for the tests that follow.
    manager.DeleteAll();
    script.Shutdown();
    g_ScriptSubsystem = nullptr;
    CScriptSubsystem::debugAttachWaitMs = 1000;
}

TEST_F(CStaticModelResourceTest, MeshesThatCannotBeImportedAreSkippedWithAMessage)
{
    const float origin[3] = {};
    struct Case
    {
        const char* name;
        // Each case breaks one thing in an otherwise valid quad, so the expected message can come
        // from that change alone. The values sit just past the limit: index 4 where four entries
        // exist, 5 corners of 4, 3 triangles of 2.
        void (*spoil)(Mesh&);
        const char* message;
    } cases[] = {
        {"loose", [](Mesh& m) { m.native.flags &= ~F_CONSOLIDATED; },
         "Not a consolidated vxm mesh: 'loose'. Ignoring...\n"},
        {"bare", [](Mesh& m) { m.native.flags &= ~F_TEXCOORDS; },
         "vxm mesh 'bare' doesn't has texture coords. Ignoring...\n"},
        {"farpos", [](Mesh& m) { m.native.consolidated.positionIndex[2] = 4; },
         "vxm mesh 'farpos' has an index out of range. Ignoring...\n"},
        {"fartex", [](Mesh& m) { m.native.consolidated.texIndex[0] = 4; },
         "vxm mesh 'fartex' has an index out of range. Ignoring...\n"},
        {"farcorner", [](Mesh& m) { m.native.consolidated.groupTriangles[0][5] = 4; },
         "vxm mesh 'farcorner' has an index out of range. Ignoring...\n"},
        {"groups", [](Mesh& m) { m.native.consolidated.materials[0].corners = 5; },
         "vxm mesh 'groups' has an index out of range. Ignoring...\n"},
        {"tris", [](Mesh& m) { m.native.consolidated.materials[0].triangles = 3; },
         "vxm mesh 'tris' has an index out of range. Ignoring...\n"},
        // One corner more than 16-bit indices address.
        {"huge",
         [](Mesh& m)
         {
             // Both index lists grow with the corner count and point at entry 0, so the range
             // checks pass and the vertex count is what gets the mesh refused.
             Consolidated& c = m.native.consolidated;
             c.corners = 65536;
             c.positionIndex.assign(65536, 0);
             c.texIndex.assign(65536, 0);
         },
         "vxm mesh 'huge' has too many vertices. Ignoring...\n"},
    };
    for (const Case& c : cases)
    {
        Scene scene;
        // The first mesh stays valid: a bad mesh must cost just itself, leaving a model with one
        // mesh instead of a failed import.
        scene.meshes = {QuadMesh("good", 1, 0, origin), QuadMesh(c.name, 2, 0, origin)};
        c.spoil(scene.meshes[1]);
        scene.materials = {NamedMaterial("m", 0, "", -1, -1)};
        Put(c.name, scene);
        console.text.clear();
        CStaticModelResource* model = Import((std::string(c.name) + ".vxm").c_str());
        ASSERT_NE(model, nullptr) << c.name << console.text;
        EXPECT_EQ(model->GetMeshCount(), 1) << c.name;
        EXPECT_TRUE(Has(c.message)) << c.name << console.text;
    }

    // Three-float coordinates are read with a stride of three.
    Scene scene;
    scene.meshes = {QuadMesh("deep", 1, -1, origin)};
    Consolidated& c = scene.meshes[0].native.consolidated;
    scene.meshes[0].native.flags &= ~F_TEXCOORDS_2D;
    // With a stride of two, entry 3 would start at float 6 and give (1, 0); with three it starts
    // at float 9 and gives (0.5, 0.25). The 9s are third components that must not appear in the
    // result.
    c.texCoords = {0, 1, 9, 1, 1, 9, 1, 0, 9, 0.5f, 0.25f, 9};
    Put("deep", scene);
    CStaticModelResource* model = Import("deep.vxm");
    ASSERT_NE(model, nullptr) << console.text;
    // Corner 0 takes coordinate 3; a group without a material takes it as it is.
    EXPECT_FLOAT_EQ(model->GetMesh(0)->texCoords[0], 0.5f);
    EXPECT_FLOAT_EQ(model->GetMesh(0)->texCoords[1], 0.25f);
    EXPECT_EQ(model->GetMesh(0)->GetSubMesh(0)->materialIndex, -1);
}

TEST_F(CStaticModelResourceTest, AnImportSavedAndLoadedAgainIsTheSameModel)
{
    Scene scene;
    const float at[3] = {1, 2, 3};
    Mesh two = QuadMesh("two", 2, 1, at);
    // Two material groups: one triangle and its three corners each... of four corners.
    two.native.consolidated.materials = {{0, 1, 3, 0}, {1, 1, 1, 0}};
    scene.meshes = {QuadMesh("one", 1, 0, at), two};
    scene.textures = {NamedTexture("a.tga", 3)};
    scene.materials = {NamedMaterial("m0", 0, "", 3, -1), NamedMaterial("m1", 1, "", -1, -1)};
    Put("kept", scene);
    CStaticModelResource* imported = Import("kept.vxm");
    ASSERT_NE(imported, nullptr) << console.text;
    ASSERT_TRUE(imported->Save(nullptr));
    EXPECT_TRUE(dir.Exists("models/kept.smdl"));

    // Loaded by hand into a separate object, so the comparison runs against what was read from the
    // file and not against the imported model itself.
    CStaticModelResource loaded;
    loaded.SetPath(imported->GetPath());
    ASSERT_TRUE(loaded.Load()) << console.text;
    ASSERT_EQ(loaded.GetMeshCount(), imported->GetMeshCount());
    for (int i = 0; i < loaded.GetMeshCount(); ++i)
    {
        const CMDLMesh* x = imported->GetMesh(i);
        const CMDLMesh* y = loaded.GetMesh(i);
        // The counts are asserted first because the byte comparisons below take their lengths from
        // the imported mesh; a shorter loaded array would otherwise be read past its end. The
        // factors are bytes: 12 for three floats, 8 for two and 2 for a 16-bit index.
        ASSERT_EQ(y->vertexCount, x->vertexCount);
        ASSERT_EQ(y->indexCount, x->indexCount);
        EXPECT_EQ(0, std::memcmp(y->positions, x->positions, size_t(x->vertexCount) * 12));
        EXPECT_EQ(0, std::memcmp(y->texCoords, x->texCoords, size_t(x->vertexCount) * 8));
        EXPECT_EQ(0, std::memcmp(y->indices, x->indices, size_t(x->indexCount) * 2));
        EXPECT_EQ(0, std::memcmp(y->boundsMin, x->boundsMin, sizeof(x->boundsMin)));
        EXPECT_EQ(0, std::memcmp(y->boundsMax, x->boundsMax, sizeof(x->boundsMax)));
        EXPECT_EQ(y->shadowMode, x->shadowMode);
        EXPECT_EQ(y->transparent, x->transparent);
        EXPECT_EQ(y->alphaTest, x->alphaTest);
        ASSERT_EQ(y->GetSubMeshCount(), x->GetSubMeshCount());
        for (int s = 0; s < x->GetSubMeshCount(); ++s)
        {
            EXPECT_EQ(y->GetSubMesh(s)->materialIndex, x->GetSubMesh(s)->materialIndex);
            ASSERT_EQ(y->GetSubMesh(s)->indexCount, x->GetSubMesh(s)->indexCount);
            EXPECT_EQ(0, std::memcmp(y->GetSubMesh(s)->indices, x->GetSubMesh(s)->indices,
                                     size_t(x->GetSubMesh(s)->indexCount) * 2));
        }
    }
    // Checked against fixed values, since the loop above would also pass if both models had lost
    // the second group in the same way.
    EXPECT_EQ(imported->GetMesh(1)->GetSubMeshCount(), 2);
    EXPECT_EQ(imported->GetMesh(1)->GetSubMesh(1)->materialIndex, 1);
    ASSERT_EQ(loaded.GetNumMaterials(), 2);
    EXPECT_STREQ(loaded.GetMaterialName(1), "m1");
    EXPECT_STREQ(loaded.EditMaterial(0)->GetTextureLayer(0)->textureName, "a.tga");
    EXPECT_TRUE(loaded.EditMaterial(0)->GetTextureLayer(0)->enabled);
}

TEST_F(CStaticModelResourceTest, AMissingOrBrokenSceneFailsTheImport)
{
    EXPECT_EQ(Import("props\\gone.vxm"), nullptr);
    EXPECT_TRUE(Has("Failed to import 'props\\gone'.\n")) << console.text;
    console.text.clear();
    // Twenty bytes of an empty scene: the file exists and can be opened, so this failure comes
    // from reading it, unlike the missing file above.
    dir.WriteFile("3dfiles/cut.vxm", Write(Scene()).substr(0, 20));
    EXPECT_EQ(Import("cut.vxm"), nullptr);
    EXPECT_TRUE(Has("Failed to import 'cut'.\n")) << console.text;
}
