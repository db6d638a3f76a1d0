// The model editor: one model loaded into its world, saved, released, and its collision
// mesh written by "gencm". The meshes' buffers live in system memory (no window).
#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "TempDir.h"
#include "VxmWriter.h"

#include "../world/SystemMemoryDevice.h"

#include "common/FileManager.h"
#include "common/ResourceManager.h"
#include "editor/Editor.h"
#include "editor/WorldEditor.h"
#include "misc/ModelResource.h"
#include "misc/StaticModelResource.h"
#include "world/Model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// A mesh of `vertices` corners along x and the triangle fan over them, no material.
CSMDLMesh* MakeFanMesh(int vertices)
{
    // Needs at least three vertices, since two already give no triangle, and few enough for 16-bit
    // indices. Four vertices give 3 * (4 - 2) = 6 indices.
    auto* mesh = new CSMDLMesh;
    mesh->vertexCount = vertices;
    mesh->indexCount = 3 * (vertices - 2);
    mesh->positions = new float[size_t(vertices) * 3];
    mesh->texCoords = new float[size_t(vertices) * 2];
    mesh->indices = new uint16_t[size_t(mesh->indexCount)];
    for (int i = 0; i < vertices; ++i)
    {
        // x alternates between 0 and 1 while y rises by one after every two vertices: four
        // vertices lie at (0,0), (1,0), (0,1), (1,1). The texture coordinates take the same two
        // values.
        const float p[3] = {float(i & 1), float(i >> 1), 0};
        std::memcpy(mesh->positions + 3 * i, p, sizeof(p));
        mesh->texCoords[2 * i] = p[0];
        mesh->texCoords[2 * i + 1] = p[1];
    }
    for (int t = 0; t < vertices - 2; ++t)
    {
        // Each triangle joins vertex 0 to the next pair, so four vertices give 0 1 2 and 0 2 3.
        mesh->indices[3 * t] = 0;
        mesh->indices[3 * t + 1] = uint16_t(t + 1);
        mesh->indices[3 * t + 2] = uint16_t(t + 2);
    }
    CMDLSubMesh* sub = mesh->CreateSubMesh();
    // -1 means no material, so a model made of these meshes needs none in its list.
    sub->materialIndex = -1;
    sub->indexCount = mesh->indexCount;
    sub->indices = new uint16_t[size_t(sub->indexCount)];
    std::copy(mesh->indices, mesh->indices + mesh->indexCount, sub->indices);
    for (int c = 0; c < 3; ++c)
    {
        // The box reaches from 0 to 1 on each axis, which holds for up to four vertices, the most
        // used here; a fifth would lie at y = 2.
        mesh->boundsMin[c] = 0;
        mesh->boundsMax[c] = 1;
    }
    return mesh;
}

std::vector<uint32_t> Words(const std::string& bytes)
{
    // Bytes after the last full group of four are dropped, and the words take the machine's own
    // byte order.
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

class CEditorModelTest : public ::testing::Test
{
protected:
    // The resource manager has its model factories before the editor starts.
    void SetUp() override
    {
        dir.MakeDir("bin");
        dir.MakeDir("maps");
        dir.MakeDir("models");
        g_FileManager = &files;
        ASSERT_TRUE(files.Init(dir.EngineJoin("bin\\tnh").c_str()));
        g_ResourceManager = &manager;
        InstallModelResourceFactories(&manager);
        ASSERT_TRUE(editor.Init());
        ASSERT_TRUE(editor.NewMap());
    }
    void TearDown() override
    {
        // The editor is shut down while the manager can still take back the model's resource. The
        // remaining resources are deleted next, and only then are the factories and the global
        // pointers removed.
        editor.Shutdown();
        manager.DeleteAll();
        RemoveModelResourceFactories(&manager);
        g_ResourceManager = nullptr;
        g_FileManager = nullptr;
    }
    // A .smdl of the fixture's models folder with one mesh per vertex count.
    void WriteModel(const char* name, std::initializer_list<int> meshVertices)
    {
        // Saves through the resource class alone, without the editor, so the files the editor
        // later loads do not come from its own save.
        CStaticModelResource model;
        for (int n : meshVertices)
            model.meshes.Push(MakeFanMesh(n));
        ASSERT_TRUE(model.Save(dir.EngineJoin(std::string("models\\") + name).c_str()));
    }
    void Command(const char* line)
    {
        // AddText only queues the line. Execute runs it at once, so its output is in the console
        // text when this returns.
        core.cmdBuffer.AddText(line);
        core.cmdBuffer.Execute();
    }
    // The text grows over the whole test, so a test clears it before a command whose messages it
    // wants to tell apart from earlier ones.
    bool Logged(const std::string& text) const
    {
        return console.text.find(text) != std::string::npos;
    }

    // The editor is declared last and so destroyed first, before the manager, the files and the
    // device it works with.
    CoreSystems core;
    SystemMemoryDevice device;
    CaptureConsole console;
    TempDir dir;
    CFileManager files;
    CResourceManager manager;
    CEditor editor;
};

TEST_F(CEditorModelTest, GenCMNeedsTheModelEditorAndAStaticModel)
{
    console.text.clear();
    Command("gencm");
    EXPECT_TRUE(Logged("ModelEditor not active\n")) << console.text;
    // Edit mode 2 is the one in which the model editor is active: after it, gencm no longer
    // complains about the mode but about the missing model.
    ASSERT_TRUE(editor.SetEditMode(2));
    console.text.clear();
    Command("gencm");
    EXPECT_TRUE(Logged("No model loaded\n")) << console.text;
    EXPECT_FALSE(Logged("not active"));
}

TEST_F(CEditorModelTest, AStaticModelLoadsSavesTheSameBytesAndWritesItsCollisionMesh)
{
    WriteModel("one.smdl", {4});
    ASSERT_TRUE(editor.SetEditMode(2));
    ASSERT_TRUE(editor.ModelLoad("one.smdl")) << console.text;
    EXPECT_EQ(editor.ModelGetType(), WorldObj_StaticModel);
    CModelResource* resource = editor.GetOpenModel()->GetModelResource();
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->GetNumMaterials(), 0);
    EXPECT_EQ(resource->animationNames.GetCount(), 0);
    // With no animation names in the resource, index 0 is already out of range and both calls
    // report failure.
    EXPECT_FALSE(editor.ModelPlayAnim(0));
    EXPECT_FALSE(editor.ModelStopAnim(0));

    ASSERT_TRUE(editor.ModelSave("copy.smdl"));
    EXPECT_EQ(dir.ReadFile("models/copy.smdl"), dir.ReadFile("models/one.smdl"));
    // The extension is added when the name lacks it and not doubled when it is there: "copy.smdl"
    // and "copy2" both end in a single .smdl.
    ASSERT_TRUE(editor.ModelSave("copy2"));
    EXPECT_EQ(dir.ReadFile("models/copy2.smdl"), dir.ReadFile("models/one.smdl"));
    // A name that leaves the models folder and one of 300 characters are both refused; the check
    // after the loop makes sure the first wrote nothing one folder up.
    for (const std::string& name : {std::string("../out"), std::string(300, 'n')})
        EXPECT_FALSE(editor.ModelSave(name.c_str())) << name.size();
    EXPECT_FALSE(dir.Exists("out.smdl"));

    console.text.clear();
    Command("gencm");
    const std::string cm = dir.ReadFile("models/one.cm");
    // 80 bytes are 20 words: the vertex count, the index count, 4 * 3 position floats and 6
    // indices.
    ASSERT_EQ(cm.size(), 80u) << console.text;
    const std::vector<uint32_t> words = Words(cm);
    EXPECT_EQ(words[0], 4u);
    EXPECT_EQ(words[1], 6u);
    EXPECT_EQ(std::vector<uint32_t>(words.end() - 6, words.end()),
              (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    // A successful gencm prints nothing.
    EXPECT_EQ(console.text, "");

    // A path that cannot be written: the failure, with the path, is told.
    dir.MakeDir("models/sub.cm");
    // gencm names its output after the model, here sub.cm, and a folder of that name now stands in
    // the way of the file.
    WriteModel("sub.smdl", {4});
    ASSERT_TRUE(editor.ModelLoad("sub.smdl"));
    console.text.clear();
    Command("gencm");
    // The message is checked in two pieces because the path between them depends on the temporary
    // folder.
    EXPECT_TRUE(Logged("Failed to write collision mesh '")) << console.text;
    EXPECT_TRUE(Logged("sub.cm'\n")) << console.text;
}

TEST_F(CEditorModelTest, TheSecondMeshsTrianglesFollowTheFirstMeshsVertices)
{
    WriteModel("two.smdl", {3, 3});
    ASSERT_TRUE(editor.SetEditMode(2));
    // The upper-case extension is accepted too, and the collision mesh is still called two.cm.
    ASSERT_TRUE(editor.ModelLoad("two.SMDL"));
    Command("gencm");
    const std::string cm = dir.ReadFile("models/two.cm");
    ASSERT_FALSE(cm.empty()) << console.text;
    const std::vector<uint32_t> words = Words(cm);
    // Two counts, six vertices of three floats and six indices make 26 words.
    ASSERT_EQ(words.size(), 2u + 6 * 3 + 6);
    EXPECT_EQ(words[0], 6u);
    EXPECT_EQ(words[1], 6u);
    // Both meshes are stored with the indices 0 1 2. The second mesh's have the first one's three
    // vertices added and become 3 4 5; without that, both triangles would use the first mesh.
    EXPECT_EQ(std::vector<uint32_t>(words.end() - 6, words.end()),
              (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
}

TEST_F(CEditorModelTest, OtherExtensionsAndNamesOutsideTheFolderLoadNothing)
{
    WriteModel("one.smdl", {4});
    ASSERT_TRUE(editor.SetEditMode(2));
    ASSERT_TRUE(editor.ModelLoad("one.smdl"));
    // The first name is tried with one.smdl open, so a refused load also closes the model that was
    // there. "one" fails because loading, unlike saving, adds no extension, and
    // "../models/one.smdl" is refused although it leads to a file that exists.
    for (const char* name : {"one.obj", "one", "../models/one.smdl", "missing.smdl"})
    {
        SCOPED_TRACE(name);
        EXPECT_FALSE(editor.ModelLoad(name));
        EXPECT_EQ(editor.GetOpenModel(), nullptr);
        EXPECT_EQ(editor.ModelGetType(), 0);
    }
    EXPECT_FALSE(editor.ModelLoad(nullptr));
    EXPECT_FALSE(editor.ModelSave(nullptr));
    // A model is opened again so that ModelRelease has something to remove, both from the editor
    // and from the model world's list.
    ASSERT_TRUE(editor.ModelLoad("one.smdl"));
    editor.ModelRelease();
    EXPECT_EQ(editor.ModelGetType(), 0);
    EXPECT_EQ(editor.GetModelWorld()->staticModels.GetCount(), 0);
}
} // namespace

namespace
{
// A scene of one quad without a material, for the import.
std::string QuadScene()
{
    using namespace vxmw;
    Scene scene;
    Mesh m;
    m.h.name = "quad";
    m.h.id = 1;
    m.h.rotation[3] = 1;
    m.native.flags = F_CONSOLIDATED | F_TEXCOORDS | F_TEXCOORDS_2D;
    Consolidated& c = m.native.consolidated;
    c.groups = {{1, 2, 3, 4, 5}};
    c.groupTriangles = {{0, 1, 2, 0, 2, 3}};
    // The index arrays have one entry for each of the four corners, and the value arrays hold
    // three floats per position and two per texture coordinate. A change to the corner count has
    // to be carried through all of them.
    c.corners = 4;
    c.positionIndex = {0, 1, 2, 3};
    c.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    c.texIndex = {0, 1, 2, 3};
    c.texCoords = {0, 0, 1, 0, 1, 1, 0, 1};
    c.materials = {{-1, 2, 4, 0}};
    scene.meshes = {m};
    return Write(scene);
}

TEST_F(CEditorModelTest, CreateMakesAStaticModelOfTheResourceOrNothing)
{
    dir.MakeDir("3dfiles");
    dir.WriteFile("3dfiles/one.vxm", QuadScene());
    ASSERT_TRUE(editor.SetEditMode(2));
    // No models/one.smdl is written in this test: the model is built from the scene
    // 3dfiles/one.vxm, which has the same base name.
    ASSERT_TRUE(editor.ModelCreate("one.smdl")) << console.text;
    CModel* made = editor.GetOpenModel();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetType(), WorldObj_StaticModel);
    EXPECT_EQ(made->GetMeshCount(), 1);
    EXPECT_NE(made->id, 0);
    EXPECT_TRUE(made->linked);
    EXPECT_EQ(editor.GetModelWorld()->staticModels.GetCount(), 1);
    // A null name is turned down before the open model is touched, unlike a name whose source is
    // missing, which costs the open model as well.
    EXPECT_FALSE(editor.ModelCreate(nullptr));
    EXPECT_EQ(editor.GetOpenModel(), made) << "a null name changes nothing";

    // One that cannot be made leaves none open, and the old one is gone.
    EXPECT_FALSE(editor.ModelCreate("missing.smdl"));
    EXPECT_EQ(editor.GetOpenModel(), nullptr);
    EXPECT_EQ(editor.GetModelWorld()->staticModels.GetCount(), 0);
}
} // namespace
