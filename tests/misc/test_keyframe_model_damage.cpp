// Damaged .3ds files: each one fails the import with a message naming the file, and
// none crashes or hangs lib3ds; scenes lib3ds itself writes still import.
#include "ModelFixture.h"

#include <lib3ds/camera.h>
#include <lib3ds/chunk.h>
#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

#include <cstring>
#include <functional>
#include <vector>

namespace
{
// A chunk of a .3ds file: its payload, then its sub-chunks; `length` replaces the
// length its header would have.
struct Chunk
{
    uint16_t id;
    std::string payload;
    std::vector<Chunk> children;
    int64_t length = -1;
};

std::string Word(uint16_t v)
{
    return std::string{char(v & 0xFF), char(v >> 8)};
}

std::string Dword(uint32_t v)
{
    return Word(uint16_t(v & 0xFFFF)) + Word(uint16_t(v >> 16));
}

std::string Floats(int count)
{
    return std::string(size_t(count) * 4, '\0');
}

std::string FileOf(const Chunk& c)
{
    std::string body = c.payload;
    for (const Chunk& child : c.children)
        body += FileOf(child);
    const uint32_t length = c.length >= 0 ? uint32_t(c.length) : uint32_t(body.size() + 6);
    return Word(c.id) + Dword(length) + body;
}

// The parts of a small scene, each open to a case's damage.
struct Scene
{
    uint16_t points = 4;
    std::vector<uint16_t> faces = {0, 1, 2, 0, 2, 3};
    std::vector<uint16_t> groupFaces = {0, 1};
    int smoothing = 2;
    // Keyframe nodes: {id, parent}.
    std::vector<std::pair<uint16_t, uint16_t>> nodes = {{0, 0xFFFF}, {1, 0}};
    bool nodeIds = true; // older files give no node ids
    uint32_t keysClaimed = 2;
    int keysPresent = 2;
    std::vector<Chunk> extraData; // more chunks of the scene data
    int64_t pointArrayLength = -1;

    Chunk Build() const
    {
        std::string points = Word(this->points);
        for (int i = 0; i < 4; ++i)
            points += Floats(3);
        std::string faceArray = Word(uint16_t(faces.size() / 3));
        for (size_t f = 0; f < faces.size(); f += 3)
            faceArray += Word(faces[f]) + Word(faces[f + 1]) + Word(faces[f + 2]) + Word(7);
        std::string group = std::string("skin") + '\0' + Word(uint16_t(groupFaces.size()));
        for (uint16_t f : groupFaces)
            group += Word(f);
        Chunk pointArray{LIB3DS_POINT_ARRAY, points, {}, pointArrayLength};
        Chunk mesh{LIB3DS_N_TRI_OBJECT,
                   "",
                   {pointArray,
                    {LIB3DS_FACE_ARRAY,
                     faceArray,
                     {{LIB3DS_MSH_MAT_GROUP, group, {}},
                      {LIB3DS_SMOOTH_GROUP, std::string(size_t(smoothing) * 4, '\1'), {}}}}}};
        Chunk data{LIB3DS_MDATA,
                   "",
                   {{LIB3DS_MESH_VERSION, Dword(3), {}},
                    {LIB3DS_NAMED_OBJECT, std::string("box") + '\0', {mesh}}}};
        for (const Chunk& extra : extraData)
            data.children.push_back(extra);
        Chunk keyframes{LIB3DS_KFDATA, "", {}};
        for (const auto& node : nodes)
        {
            std::string track = Word(0) + Dword(0) + Dword(0) + Dword(keysClaimed);
            for (int k = 0; k < keysPresent; ++k)
                track += Dword(uint32_t(10 * k)) + Word(0) + Floats(3);
            Chunk tag{LIB3DS_OBJECT_NODE_TAG,
                      "",
                      {{LIB3DS_NODE_HDR,
                        std::string("box") + '\0' + Word(0) + Word(0) + Word(node.second),
                        {}},
                       {LIB3DS_POS_TRACK_TAG, track, {}}}};
            if (nodeIds)
                tag.children.insert(tag.children.begin(), {LIB3DS_NODE_ID, Word(node.first), {}});
            keyframes.children.push_back(tag);
        }
        return {LIB3DS_M3DMAGIC, "", {{LIB3DS_M3D_VERSION, Dword(3), {}}, data, keyframes}};
    }
};

class DamagedKeyframeFiles : public ModelFixture
{
protected:
    // Imports 3dfiles/<name>.3ds into a keyframe model of that name.
    bool Import(const std::string& name, const std::string& bytes)
    {
        dir.WriteFile("3dfiles/" + name + ".3ds", bytes);
        auto* model =
            static_cast<CKeyframeModelResource*>(manager.LoadKeyframeModel(nullptr, name.c_str()));
        EXPECT_NE(model, nullptr);
        console.text.clear();
        return model && model->Import3DS();
    }
};
} // namespace

TEST_F(DamagedKeyframeFiles, EachFailsTheImportNamingTheFile)
{
    using SceneEdit = std::function<void(Scene&)>;
    using ByteEdit = std::function<void(std::string&)>;
    struct Case
    {
        SceneEdit scene;
        ByteEdit bytes; // on the file built from the scene
        const char* reason;
    } cases[] = {
        {nullptr, [](std::string& b) { b[0] = 'X'; }, "not a 3DS scene"},
        // The scene's own length then runs past the file.
        {nullptr, [](std::string& b) { b.resize(b.size() - 10); },
         "the scene's chunk length 337 is not within the 327 bytes of the file"},
        {[](Scene& s) {
             s.extraData.push_back({LIB3DS_MASTER_SCALE, "", {}, 0});
         },
         nullptr, "chunk 0x0100 has length 0"},
        {[](Scene& s) { s.pointArrayLength = 500; }, nullptr,
         "chunk 0x4110 runs past the end of chunk 0x4100"},
        {[](Scene& s) { s.points = 50; }, nullptr, "chunk 0x4110 holds fewer than its 50 elements"},
        {[](Scene& s) { s.faces[4] = 9; }, nullptr, "a face names point 9 of 4"},
        {[](Scene& s) { s.groupFaces.push_back(5); }, nullptr,
         "a material group names face 5 of 2"},
        {[](Scene& s) { s.smoothing = 1; }, nullptr,
         "the smoothing groups are fewer than the faces"},
        {[](Scene& s) { s.keysClaimed = 0xFFFFFFFF; }, nullptr,
         "a track of 4294967295 keys is over 16384"},
        {[](Scene& s) { s.keysClaimed = 3; }, nullptr,
         "track chunk 0xB020 holds fewer than its 3 keys"},
        {[](Scene& s) { s.nodes[1].second = 1; }, nullptr, "keyframe node 1 is its own parent"},
        {[](Scene& s) {
             s.nodes = {{0, 0xFFFF}, {0, 0xFFFF}};
         },
         nullptr, "two keyframe nodes have id 0"},
        {[](Scene& s) {
             s.nodes = {{0, 1}, {1, 0}};
         },
         nullptr, "keyframe node 0 is among its own ancestors"},
        // Without ids every node is 0: the first one's parent 0 is itself.
        {[](Scene& s)
         {
             s.nodeIds = false;
             s.nodes = {{0, 0}, {0, 0}};
         },
         nullptr, "keyframe node 0 is its own parent"},
        // A name that runs to the end of its chunk: its terminator is gone.
        {[](Scene& s) {
             s.extraData.push_back({LIB3DS_NAMED_OBJECT, "lamp", {}});
         },
         nullptr, "the name of chunk 0x4000 runs past its end"},
        // A colour of length 0 inside a background: lib3ds reads it forever unless stopped.
        {[](Scene& s) {
             s.extraData.push_back({LIB3DS_SOLID_BGND, "", {{LIB3DS_COLOR_F, Floats(3), {}, 0}}});
         },
         nullptr, "its chunks do not end"},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        Scene scene;
        if (c.scene)
            c.scene(scene);
        std::string bytes = FileOf(scene.Build());
        if (c.bytes)
            c.bytes(bytes);
        const std::string name = "bad" + std::to_string(n++);
        EXPECT_FALSE(Import(name, bytes)) << c.reason;
        EXPECT_NE(console.text.find("'" + name + ".3ds' is damaged: "), std::string::npos)
            << console.text;
        EXPECT_NE(console.text.find(std::string(c.reason) + ".\n"), std::string::npos)
            << c.reason << console.text;
        EXPECT_NE(console.text.find("Failed to import '" + name + "'.\n"), std::string::npos)
            << console.text;
    }
    EXPECT_TRUE(Import("sound", FileOf(Scene().Build()))) << console.text;
    // Without ids, a later node's parent 0 is the first node.
    Scene older;
    older.nodeIds = false;
    older.nodes = {{0, 0xFFFF}, {0, 0}, {0, 0}};
    EXPECT_TRUE(Import("older", FileOf(older.Build()))) << console.text;
}

TEST_F(DamagedKeyframeFiles, ScenesLib3dsWritesStillImport)
{
    Lib3dsFile* scene = lib3ds_file_new();
    Lib3dsMaterial* material = lib3ds_material_new();
    std::strcpy(material->name, "skin");
    std::strcpy(material->texture1_map.name, "skin.png");
    lib3ds_file_insert_material(scene, material);
    Lib3dsMesh* mesh = lib3ds_mesh_new("box");
    ASSERT_TRUE(lib3ds_mesh_new_point_list(mesh, 3) && lib3ds_mesh_new_texel_list(mesh, 3) &&
                lib3ds_mesh_new_face_list(mesh, 1));
    for (int k = 0; k < 3; ++k)
        mesh->faceL[0].points[k] = Lib3dsWord(k);
    std::strcpy(mesh->faceL[0].material, "skin");
    lib3ds_file_insert_mesh(scene, mesh);
    lib3ds_file_insert_camera(scene, lib3ds_camera_new("camera"));
    Lib3dsLight* light = lib3ds_light_new("spot");
    light->spot_light = LIB3DS_TRUE;
    lib3ds_file_insert_light(scene, light);
    Lib3dsNode* node = lib3ds_node_new_object();
    std::strcpy(node->name, "box");
    node->node_id = 0;
    node->parent_id = LIB3DS_NO_PARENT;
    lib3ds_file_insert_node(scene, node);
    Lib3dsNode* child = lib3ds_node_new_object();
    std::strcpy(child->name, "box");
    child->node_id = 1;
    child->parent_id = 0;
    lib3ds_file_insert_node(scene, child);
    ASSERT_TRUE(lib3ds_file_save(scene, dir.Join("3dfiles/written.3ds").c_str()));
    lib3ds_file_free(scene);
    auto* model =
        static_cast<CKeyframeModelResource*>(manager.LoadKeyframeModel(nullptr, "written"));
    ASSERT_NE(model, nullptr);
    console.text.clear();
    EXPECT_TRUE(model->Import3DS()) << console.text;
    EXPECT_EQ(console.text, "");
}

TEST_F(DamagedKeyframeFiles, ReadsLib3dsAbandonsLeaveItWhole)
{
    // Chunks the checks leave to lib3ds (a background's colour running past it, a
    // keyframe header's name without its end), which lib3ds gives up: its own state must
    // not carry one import's abandoned read to the next (found by fuzzing).
    Scene scene;
    scene.extraData.push_back({LIB3DS_SOLID_BGND, "", {{0x0110, Floats(3), {}, 0x001D0F00}}});
    Chunk scene3ds = scene.Build();
    scene3ds.children.back().children.insert(
        scene3ds.children.back().children.begin(),
        {LIB3DS_KFHDR, Word(5) + "LIB\xcb\xbb\xac\xff\xe1\xff\xff\xff", {}});
    const std::string bytes = FileOf(scene3ds);
    for (int i = 0; i < 100; ++i)
    {
        ASSERT_FALSE(Import("again", bytes)) << i;
        ASSERT_NE(console.text.find("'again.3ds' is damaged: lib3ds cannot read it.\n"),
                  std::string::npos)
            << console.text;
    }
    EXPECT_TRUE(Import("sound", FileOf(Scene().Build()))) << console.text;
}
