// The map build from VXM scenes: what a scene becomes in the open map and in the saved
// map, the replace and keep rules, placement, texture coordinates, materials, shapes,
// lights, and the scenes and calls that fail.
#include "MapBuildFixture.h"

#include "editor/MapBuild.h"
#include "editor/MapBuildTangents.h"

#include "common/StoreBuffer.h"
#include "gfx/Mesh.h"
#include "gfx/VertexBuffer.h"
#include "server/SVWorldMesh.h"
#include "world/ConnectorObject.h"
#include "world/Light.h"
#include "world/MeshObject.h"
#include "world/ObjectProperties.h"
#include "world/PathBlocker.h"
#include "world/Sector.h"

#include <cmath>
#include <cstring>
#include <set>

namespace
{
using namespace mapbuild;
using MapBuildTest = MapBuildFixture;

// The vertices of the first mesh of a static mesh, in buffer order.
std::vector<TangentVertex> VerticesOf(CStaticMesh* object)
{
    std::vector<TangentVertex> out;
    CVertexBuffer* vb = object->GetMesh(0)->vertexBuffer;
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_TRUE(vb && vb->Lock(LOCK_READ));
    for (int i = 0; i < vb->GetVertexCount(); ++i)
    {
        TangentVertex v;
        v.position = vb->GetPosition(i);
        v.normal = vb->GetNormal(i);
        // Only position, normal and the first set of texture coordinates are copied; the tests
        // here compare nothing else of a vertex.
        const vector2 uv = vb->GetTexCoord(i, 0);
        v.u = uv.x;
        v.v = uv.y;
        out.push_back(v);
    }
    vb->Unlock();
    return out;
}
} // namespace

TEST_F(MapBuildTest, TheHallSceneBuildsAndTheSavedMapHoldsWhatItMade)
{
    ASSERT_TRUE(Build("hall", HallScene())) << console.text;
    EXPECT_TRUE(Logged("Not a consolidated vxm mesh: 'ghost'. Ignoring...\n"));
    EXPECT_TRUE(Logged("Portal 'portal A B' connects invalid sectors. Ignoring portal...\n"));

    CWorldEditor* map = Map();
    CStaticMesh* floor = map->FindStaticMesh("floor");
    ASSERT_NE(floor, nullptr);
    EXPECT_STREQ(floor->GetSectorName(), "Hall");
    // The wall belongs to no sector group of the scene, so it falls to the global sector.
    EXPECT_STREQ(map->FindStaticMesh("wall")->GetSectorName(), "GlobalWorldSector");
    // The floor's scene corners (10..14, 20..24, 5) turned into the engine's axes.
    const CBBox world = floor->GetWorldBBox();
    // A scene point (x, y, z) becomes (x, z, -y) in the engine. The scene's y of 20..24 turns into
    // z of -20..-24, so the far edge supplies the minimum.
    EXPECT_EQ(world.min, vector3(10, 5, -24));
    EXPECT_EQ(world.max, vector3(14, 5, -20));
    CSector* hall = map->FindSector("Hall");
    ASSERT_NE(hall, nullptr);
    // The floor alone decides the extent of its sector, so the two boxes are equal.
    EXPECT_EQ(hall->GetBounds().min, world.min);
    EXPECT_EQ(hall->GetBounds().max, world.max);
    ASSERT_EQ(map->GetPortalCount(), 1);
    CPortal* portal = map->GetPortal(0);
    EXPECT_EQ(portal->GetSectorA(), hall);
    EXPECT_STREQ(portal->GetSectorBName(), "GlobalWorldSector");
    EXPECT_EQ(hall->GetPortalCount(), 1);

    // Built again, the scene's sector exists: the build fails before changing anything.
    const Counts before = CountsOf(map);
    console.text.clear();
    EXPECT_FALSE(editor.MapBuild("hall"));
    EXPECT_TRUE(Logged("Failed to create sector 'Hall'\n"));
    EXPECT_TRUE(CountsOf(map) == before);
    // The same pointer, not just the same name: the failed build did not swap the floor for a new
    // object.
    EXPECT_EQ(map->FindStaticMesh("floor"), floor);

    ASSERT_TRUE(editor.SaveMap(nullptr, "built"));
    const std::string file = dir.ReadFile("maps/built.map");
    // The corners are read from the saved file itself, in world space. A set ignores their order
    // and any vertex stored twice.
    const std::set<std::vector<float>> corners = LumpCorners(file, "floor");
    EXPECT_EQ(corners, (std::set<std::vector<float>>{
                           {10, 5, -20}, {14, 5, -20}, {14, 5, -24}, {10, 5, -24}}));

    ASSERT_TRUE(editor.LoadMap(nullptr, "built", false)) << console.text;
    // Loading replaces the open map, so the map pointer is fetched again, and floor, hall and
    // portal from before must not be used any more.
    map = Map();
    // In the order sectors, meshes, blockers, portals, lights: the global sector and Hall, floor
    // and wall, and one of each of the rest.
    EXPECT_TRUE(CountsOf(map) == (Counts{2, 2, 1, 1, 1}));
    EXPECT_NE(map->FindSector("GlobalWorldSector"), nullptr);
    EXPECT_NE(map->FindSector("Hall"), nullptr);
    ASSERT_NE(map->FindLight("spot"), nullptr);
    EXPECT_EQ(map->FindLight("spot")->GetKind(), int(LIGHT_SPOT));
    CStaticMesh* loaded = map->FindStaticMesh("floor");
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->GetMesh(0)->GetSubMesh(0)->material.GetTextureLayer(0)->textureName,
                 "rock.tga");
}

TEST_F(MapBuildTest, TheSwitchesChooseWhatIsBuilt)
{
    // Each row switches off one kind and lists what is left. Without meshes the Hall sector and
    // its portal are missing too, so the sectors drop to 1 and the portals to 0; the other two
    // switches change only their own count.
    struct Case
    {
        const char* off;
        Counts want; // sectors, meshes, blockers, portals, lights
    } cases[] = {
        {"ed_mapbuild_meshes", {1, 0, 1, 0, 1}},
        {"ed_mapbuild_pathblockers", {2, 2, 0, 1, 1}},
        {"ed_mapbuild_lights", {2, 2, 1, 1, 0}},
    };
    Put("hall", HallScene());
    for (const Case& c : cases)
    {
        // Each case needs a fresh map, since a second build into the same one would fail on the
        // existing Hall sector.
        ASSERT_TRUE(editor.NewMap());
        Set(c.off, "0");
        EXPECT_TRUE(editor.MapBuild("hall")) << c.off;
        EXPECT_TRUE(CountsOf(Map()) == c.want) << c.off;
        // Switched on again, so that the next case has only its own switch off.
        Set(c.off, "1");
    }

    // A sector of the map that the scene does not name keeps its tree and says so.
    ASSERT_TRUE(editor.NewMap());
    ASSERT_TRUE(editor.MapBuild("hall"));
    Scene other;
    other.meshes = {SquareNode("rug", 1)};
    console.text.clear();
    // The build succeeds although Hall is missing from this scene: the message is a notice, not a
    // failure.
    EXPECT_TRUE(Build("other", other));
    EXPECT_TRUE(
        Logged("Failed to initialize sector 'Hall' because it isn't found in the hash list\n"));
    EXPECT_STREQ(Map()->FindStaticMesh("rug")->GetSectorName(), "GlobalWorldSector");
}

TEST_F(MapBuildTest, AMeshAlreadyInTheMapIsKeptOrReplacedWithItsEditedProperties)
{
    Scene scene;
    Mesh slab = SquareNode("slab", 2);
    Place(slab.h, 1, 1, 1);
    scene.meshes = {slab};
    Light lamp = LightNode("lamp", 0);
    lamp.range = 100;
    scene.lights = {lamp};
    ASSERT_TRUE(Build("slab", scene));
    CStaticMesh* first = Map()->FindStaticMesh("slab");
    ASSERT_NE(first, nullptr);

    // With both switches off the second build still succeeds, and the pointers below show that the
    // old objects stay in place.
    Set("ed_mapbuild_replacemesh", "0");
    Set("ed_mapbuild_replacelight", "0");
    CLight* lampBefore = Map()->FindLight("lamp");
    ASSERT_TRUE(editor.MapBuild("slab"));
    EXPECT_TRUE(Logged("vxm mesh 'slab' already exists\n"));
    EXPECT_EQ(Map()->staticMeshes.GetCount(), 1);
    EXPECT_EQ(Map()->FindStaticMesh("slab"), first);
    EXPECT_EQ(Map()->FindLight("lamp"), lampBefore);

    // Replaced, the new objects take what was edited, all but their place.
    Set("ed_mapbuild_replacemesh", "1");
    Set("ed_mapbuild_replacelight", "1");
    // The edits go into the old objects, because the next build copies from them. Once that build
    // has replaced them, first and lampBefore must not be used.
    first->collideWithCamera = 1;
    first->SetPosition(vector3(500, 500, 500));
    lampBefore->SetRange(42, true);
    lampBefore->SetPosition(vector3(-9, -9, -9));
    ASSERT_TRUE(editor.MapBuild("slab"));
    CStaticMesh* second = Map()->FindStaticMesh("slab");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Map()->staticMeshes.GetCount(), 1);
    EXPECT_EQ(second->collideWithCamera, 1);
    // The scene's place (1, 1, 1) in engine axes, not the edited 500: a rebuilt mesh goes back to
    // where the scene puts it.
    EXPECT_EQ(second->GetPosition(), vector3(1, 1, -1));
    CLight* lamp2 = Map()->FindLight("lamp");
    ASSERT_NE(lamp2, nullptr);
    EXPECT_EQ(Map()->lights.GetCount(), 1);
    EXPECT_EQ(lamp2->GetPosition(), vector3(0, 0, 0));
    CObjectProperties props;
    lamp2->GetProperties(&props);
    // The edited 42 wins over the 100 that the scene file still holds.
    EXPECT_FLOAT_EQ(props.GetValF("Light", "LightRange"), 42.0f);

    // Without keeping, the scene's values come back.
    Set("ed_mapbuild_meshkeepprop", "0");
    // The flag is set again on the current mesh. With keeping switched off the replacement must
    // ignore it and come back with 0.
    second->collideWithCamera = 1;
    ASSERT_TRUE(editor.MapBuild("slab"));
    EXPECT_EQ(Map()->FindStaticMesh("slab")->collideWithCamera, 0);
}

TEST_F(MapBuildTest, MeshesArePlacedAtTheTurnedNodePositionWithVerticesRelativeToIt)
{
    // Sine and cosine of 45 degrees, half the turn, as a quaternion of 90 degrees about z needs
    // them.
    const float half = std::sqrt(0.5f);
    struct Case
    {
        const char* what;
        float rotation[4]; // x, y, z, w
        vector3 place, corner1;
    } cases[] = {
        // Scene (10, 20, 5) turned: (10, 5, -20); the corner (4, 0, 0) stays along x.
        {"unrotated", {0, 0, 0, 1}, {10, 5, -20}, {4, 0, 0}},
        // The inverse of 90 degrees about Z takes (4, 0, 0) to (0, -4, 0): engine (0, 0, 4).
        {"turned about z", {0, 0, half, half}, {10, 5, -20}, {0, 0, 4}},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(editor.NewMap());
        Scene scene;
        Mesh m = SquareNode("tile", 4);
        Place(m.h, 10, 20, 5);
        std::copy(c.rotation, c.rotation + 4, m.h.rotation);
        scene.meshes = {m};
        ASSERT_TRUE(Build("tile", scene)) << c.what;
        CStaticMesh* tile = Map()->FindStaticMesh("tile");
        ASSERT_NE(tile, nullptr) << c.what;
        EXPECT_EQ(tile->GetPosition(), c.place) << c.what;
        const std::vector<TangentVertex> v = VerticesOf(tile);
        ASSERT_EQ(v.size(), 4u) << c.what;
        // The first corner is the node's own origin, so it stays at zero wherever the node is
        // placed; the placement goes into the object's position alone.
        EXPECT_TRUE(v[0].position.isequal(vector3(0, 0, 0), 1e-5f)) << c.what;
        EXPECT_TRUE(v[1].position.isequal(c.corner1, 1e-5f)) << c.what;
        // The square faces the scene's +z, the engine's +y.
        EXPECT_TRUE(v[0].normal.isequal(vector3(0, 1, 0), 1e-5f)) << c.what;
        // The node's turn is worked into the vertices, and the object itself stays unrotated.
        // Applying it to the object as well would turn the mesh twice.
        EXPECT_EQ(tile->rotation, quaternion()) << c.what;
        // The local box is the vertices' box, so the world box is theirs moved to the place.
        CBBox box;
        box.Reset();
        for (const TangentVertex& x : v)
            box.AddPoint(x.position + c.place);
        EXPECT_TRUE(tile->GetWorldBBox().min.isequal(box.min, 1e-4f)) << c.what;
        EXPECT_TRUE(tile->GetWorldBBox().max.isequal(box.max, 1e-4f)) << c.what;
    }
}

TEST_F(MapBuildTest, TextureCoordinatesFollowTheMaterialsMatrixTilingAndOffset)
{
    // The wanted values fit u * tilingU + offsetU and v * tilingV + 1 - tilingV - offsetV, applied
    // after the matrix. In the offsets case u is 0.5 * 2 + 0.25 = 1.25 and v is 0.25 - 0.5 =
    // -0.25; with a v tiling of 2, v is 0.5 + 1 - 2 = -0.5. At a tiling of 1 without offsets both
    // stay as they are.
    struct Case
    {
        const char* what;
        float offset[2], tiling[2], matrix[12];
        float u, v, wantU, wantV;
    } cases[] = {
        {"tiling v 2",
         {0, 0},
         {1, 2},
         {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
         0.5f,
         0.25f,
         0.5f,
         -0.5f},
        {"tiling 1 keeps v",
         {0, 0},
         {1, 1},
         {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
         0.3f,
         0.7f,
         0.3f,
         0.7f},
        {"offsets",
         {0.25f, 0.5f},
         {2, 1},
         {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
         0.5f,
         0.25f,
         1.25f,
         -0.25f},
        // Rows x, y, z, translation: s = v + 0.5, t = u.
        {"matrix", {0, 0}, {1, 1}, {0, 1, 0, 1, 0, 0, 0, 0, 1, 0.5f, 0, 0}, 0.2f, 0.4f, 0.9f, 0.2f},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(editor.NewMap());
        Scene scene;
        // The case's coordinates sit on the first corner, and only this corner is checked below.
        // The other two get fixed values.
        Mesh m = MeshNode("tri", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, 0, {c.u, c.v, 1, 0, 0, 1});
        scene.meshes = {m};
        Material mat = MaterialNode(0, "", -1);
        std::copy(c.offset, c.offset + 2, mat.offset);
        std::copy(c.tiling, c.tiling + 2, mat.tiling);
        std::copy(c.matrix, c.matrix + 12, mat.matrix);
        scene.materials = {mat};
        ASSERT_TRUE(Build("tri", scene)) << c.what;
        const std::vector<TangentVertex> v = VerticesOf(Map()->FindStaticMesh("tri"));
        ASSERT_FALSE(v.empty()) << c.what;
        EXPECT_FLOAT_EQ(v[0].u, c.wantU) << c.what;
        EXPECT_FLOAT_EQ(v[0].v, c.wantV) << c.what;
    }
}

TEST_F(MapBuildTest, TexturesGoToTheShadersLayersByDescription)
{
    // The normal column is a texture id: 2 names the second texture, -1 means none, and then a
    // shader with the layer gets the base name with _dot3 added. The plain shader appears twice
    // because a row checks one message and that build logs two. With a shader that cannot be set,
    // the textures still reach their layers.
    struct Case
    {
        const char* what;
        const char* shader;
        int32_t normal;
        const char* layer0;
        const char* layer1;
        const char* message;
    } cases[] = {
        {"normal map beside the base", "shaders\\lit.sha", -1, "rock.tga", "rock_dot3.tga",
         nullptr},
        {"normal map of its own", "lit", 2, "rock.tga", "rock_n.tga", nullptr},
        {"shader without the layers", "plain", 2, "", "",
         "Base Texture not required by shader for mesh 'tri'. Ignoring...\n"},
        {"shader without the layers", "plain", 2, "", "",
         "Normal Map not required by shader for mesh 'tri'. Ignoring...\n"},
        {"no such shader", "nosuch", 2, "rock.tga", "rock_n.tga",
         "Failed to set shader 'nosuch' for static mesh 'tri'\n"},
        {"none selected", "(No shader selected)", -1, "rock.tga", "",
         "Failed to set default shader 'DiffLighting' for static mesh 'tri'\n"},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(editor.NewMap());
        console.text.clear();
        Scene scene;
        scene.meshes = {MeshNode("tri", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, 0)};
        // The ids 1 and 2 are what the materials refer to. The folder in the first name is
        // dropped, so the layer holds plain rock.tga.
        scene.textures = {TextureNode("maps\\rock.tga", 1), TextureNode("rock_n.tga", 2)};
        scene.materials = {MaterialNode(0, c.shader, 1, c.normal)};
        ASSERT_TRUE(Build("tri", scene)) << c.what;
        const CMaterial& m = Map()->FindStaticMesh("tri")->GetMesh(0)->GetSubMesh(0)->material;
        EXPECT_STREQ(m.GetTextureLayer(0)->textureName, c.layer0) << c.what;
        EXPECT_STREQ(m.GetTextureLayer(1)->textureName, c.layer1) << c.what;
        // Rows without a message check the layers only.
        if (c.message)
            EXPECT_TRUE(Logged(c.message)) << c.what << "\n" << console.text;
    }
}

TEST_F(MapBuildTest, ShapesMakePortalsInWorldSpaceAndOtherShapesAreIgnored)
{
    Scene scene;
    Mesh room = SquareNode("room", 4);
    // The room joins its sector through the group below, which lists the node's id. The portal can
    // only connect to Room if that sector is made.
    room.h.name2 = "sector Room";
    scene.meshes = {room};
    scene.helpers = {SectorGroup("sector Room", {room.h.id})};
    Shape door = ShapeNode("portal Room GlobalWorldSector",
                           {{0, 0, 0, 2, 0, 0, 2, 0, 2}, {5, 5, 5, 6, 6, 6}});
    Place(door.h, 100, 0, 0);
    scene.shapes = {door, ShapeNode("mirror Glass", {{0, 0, 0, 1, 0, 0, 1, 1, 0}}),
                    ShapeNode("Espionage cam", {{0, 0, 0, 1, 0, 0, 1, 1, 0}}),
                    ShapeNode("outline", {{0, 0, 0, 1, 0, 0, 1, 1, 0}})};
    ASSERT_TRUE(Build("shapes", scene)) << console.text;
    EXPECT_TRUE(Logged("Warning: vxm shape 'portal Room GlobalWorldSector' contains more than "
                       "one line.\n"));
    EXPECT_TRUE(Logged("Ignoring vxm shape 'mirror Glass'...\n"));
    EXPECT_TRUE(Logged("Ignoring vxm shape 'Espionage cam'...\n"));
    // A shape with a plain name is passed over silently, while the mirror and the Espionage shape
    // are each reported.
    EXPECT_FALSE(Logged("outline"));
    ASSERT_EQ(Map()->GetPortalCount(), 1);
    CPortal* portal = Map()->GetPortal(0);
    // Only the first line, its points in world space: scene (100 + x, y, z) turned.
    ASSERT_EQ(portal->numVertices, 3);
    // The door stands at x = 100, so its local point (2, 0, 0) becomes 102. The third point, (2,
    // 0, 2), has its scene z turned into the engine's y.
    EXPECT_TRUE(portal->vertices[1].isequal(vector3(102, 0, 0), 1e-5f));
    EXPECT_TRUE(portal->vertices[2].isequal(vector3(102, 2, 0), 1e-5f));
    // The portal keeps the node's place as its position although its vertices are already in world
    // space; adding the two would shift it by 100 twice.
    EXPECT_EQ(portal->GetPosition(), vector3(100, 0, 0));
    EXPECT_STREQ(portal->GetSectorAName(), "Room");
}

TEST_F(MapBuildTest, LightsTakeTheirKindPlaceColourAndRangeButNotTheSceneOrientation)
{
    Scene scene;
    // 0, 1 and 2 stand for point, spot and directional. 5 is no known kind: that light is left
    // out, and the build still succeeds.
    const uint32_t kinds[] = {0, 1, 2, 5};
    const char* names[] = {"point", "spot", "sun", "odd"};
    for (int i = 0; i < 4; ++i)
    {
        Light l = LightNode(names[i], kinds[i]);
        Place(l.h, 1, 2, 3);
        // A real turn of unit length, 120 degrees about the diagonal, so a light that took it over
        // would differ clearly from the default.
        const float turned[4] = {0.5f, 0.5f, 0.5f, 0.5f};
        std::copy(turned, turned + 4, l.h.rotation);
        l.color[0] = 0.25f;
        l.color[1] = 0.5f;
        l.color[2] = 0.75f;
        l.range = 250;
        scene.lights.push_back(l);
    }
    ASSERT_TRUE(Build("lights", scene));
    // A light made directly shows what orientation a new one starts with. The rotation is copied
    // before the light is destroyed, so the map holds only the scene's lights when they are
    // checked.
    CLight* reference = Map()->CreateLight("reference", LIGHT_SPOT, false);
    ASSERT_NE(reference, nullptr);
    const quaternion defaultRotation = reference->rotation;
    Map()->DestroyLight(reference);

    const int wantKinds[] = {LIGHT_POINT, LIGHT_SPOT, LIGHT_DIRECTIONAL};
    for (int i = 0; i < 3; ++i)
    {
        CLight* light = Map()->FindLight(names[i]);
        ASSERT_NE(light, nullptr) << names[i];
        EXPECT_EQ(light->GetKind(), wantKinds[i]) << names[i];
        // The scene's (1, 2, 3) in the engine's axes.
        EXPECT_EQ(light->GetPosition(), vector3(1, 3, -2)) << names[i];
        EXPECT_EQ(light->rotation, defaultRotation) << names[i];
        EXPECT_EQ(light->GetDiffuseColor(), color4(0.25f, 0.5f, 0.75f, 1.0f)) << names[i];
        CObjectProperties props;
        light->GetProperties(&props);
        EXPECT_FLOAT_EQ(props.GetValF("Light", "LightRange"), 250.0f) << names[i];
        EXPECT_TRUE(light->linked) << names[i];
    }
    EXPECT_EQ(Map()->FindLight("odd"), nullptr);
}

TEST_F(MapBuildTest, MeshesWithBadIndicesOrTooManyVerticesAreSkippedWithAMessage)
{
    // Each row breaks one thing in a sound square of 4 positions, 4 corners and 2 triangles. An
    // index of 4 is thus the first one out of range, and a group of 3 corners leaves out a corner
    // that a triangle still uses.
    struct Case
    {
        const char* what;
        void (*spoil)(Mesh&);
        const char* message;
        // Path blockers read no coordinates and no groups.
        bool spoilsBlockers;
    } cases[] = {
        {"position index past the positions",
         [](Mesh& m) { m.native.consolidated.positionIndex[2] = 4; }, "has invalid indices", true},
        {"coordinate index past the coordinates",
         [](Mesh& m) { m.native.consolidated.texIndex[1] = 9; }, "has invalid indices", false},
        {"triangle corner past the corners",
         [](Mesh& m) { m.native.consolidated.groupTriangles[0][4] = 4; }, "has invalid indices",
         true},
        {"group corners past the corners",
         [](Mesh& m) { m.native.consolidated.materials[0].corners = 5; }, "has invalid indices",
         false},
        {"group triangles past the triangles",
         [](Mesh& m) { m.native.consolidated.materials[0].triangles = 3; }, "has invalid indices",
         false},
        {"triangle on a corner no group holds",
         [](Mesh& m) { m.native.consolidated.materials[0].corners = 3; }, "has invalid indices",
         false},
        {"no texture coordinates",
         [](Mesh& m)
         {
             // The flag and both arrays go together, so that the scene is consistent and simply
             // has no coordinates.
             m.native.flags &= ~F_TEXCOORDS;
             m.native.consolidated.texIndex.clear();
             m.native.consolidated.texCoords.clear();
         },
         "doesn't has texture coords", false},
    };
    for (const Case& c : cases)
        for (const char* text : {"", "path_blocker"})
        {
            // The node's text decides what is built from it: with path_blocker it becomes a
            // blocker, without it a static mesh.
            const bool blocker = text[0] != 0;
            // A blocker would be built without complaint from these rows, so there is no message
            // to look for.
            if (blocker && !c.spoilsBlockers)
                continue;
            ASSERT_TRUE(editor.NewMap());
            console.text.clear();
            Scene scene;
            Mesh m = SquareNode("bad", 1);
            m.h.text = text;
            c.spoil(m);
            scene.meshes = {m};
            // A bad mesh does not fail the build: it returns true, logs the message and leaves out
            // the object.
            ASSERT_TRUE(Build("bad", scene)) << c.what;
            EXPECT_TRUE(Logged(std::string("vxm mesh 'bad' ") + c.message)) << c.what << text;
            EXPECT_EQ(Map()->staticMeshes.GetCount(), 0) << c.what << text;
            EXPECT_EQ(Map()->GetPathBlockerCount(), 0) << c.what << text;
            if (blocker)
                EXPECT_TRUE(Logged("Failed to create PathBlocker: 'bad'\n")) << c.what;
        }

    // Double-sided triangles: every corner splits in two, 33,000 corners becoming 66,000
    // vertices, past what 16-bit indices reach.
    ASSERT_TRUE(editor.NewMap());
    console.text.clear();
    std::vector<float> points;
    std::vector<uint32_t> triangles;
    for (uint32_t t = 0; t < 11000; ++t)
    {
        // The small triangles stand 3 units apart in rows of 100, so no two of them share a
        // corner.
        const float x = float(t % 100) * 3, y = float(t / 100) * 3;
        points.insert(points.end(), {x, y, 0, x + 1, y, 0, x, y + 1, 0});
        // Each triangle is entered twice, the second time with its last two corners swapped, so
        // that it faces the other way. The two sides need opposite normals and cannot share
        // vertices; 66,000 is more than the 65,536 that 16 bits can number.
        triangles.insert(triangles.end(),
                         {t * 3, t * 3 + 1, t * 3 + 2, t * 3, t * 3 + 2, t * 3 + 1});
    }
    Scene big;
    big.meshes = {MeshNode("sheet", points, triangles)};
    ASSERT_TRUE(Build("sheet", big));
    EXPECT_TRUE(Logged("vxm mesh 'sheet' has too many vertices. Ignoring...\n"));
    EXPECT_EQ(Map()->FindStaticMesh("sheet"), nullptr);
}

TEST_F(MapBuildTest, PathBlockersAndShadowsFollowTheNode)
{
    Scene scene;
    Mesh blocker = SquareNode("fence", 2);
    // The keyword may stand anywhere in the text, here after another word.
    blocker.h.text = "user: path_blocker";
    Place(blocker.h, 5, 0, 0);
    Mesh dark = SquareNode("dark", 1);
    dark.b[0] = 0;
    Mesh lit = SquareNode("lit", 1);
    scene.meshes = {blocker, dark, lit};
    ASSERT_TRUE(Build("kinds", scene));
    EXPECT_EQ(Map()->FindStaticMesh("fence"), nullptr);
    CPathBlocker* fence = Map()->FindPathBlocker("fence");
    ASSERT_NE(fence, nullptr);
    EXPECT_EQ(fence->GetPosition(), vector3(5, 0, 0));
    // A blocker keeps the shared corners: 4 vertices and 6 indices for the two triangles.
    ASSERT_EQ(fence->numVertices, 4);
    ASSERT_EQ(fence->numIndices, 6);
    // The vertices are a flat array of floats, so 6 is where the third one starts. It is the
    // scene's (2, 2, 0) in engine axes, relative to the position and without its 5 units along x.
    EXPECT_EQ(vector3(&fence->vertices[6]), vector3(2, 0, -2));
    EXPECT_TRUE(fence->linked);
    EXPECT_EQ(Map()->FindStaticMesh("dark")->GetMesh(0)->shadowMode, int(SHADOW_NONE));
    EXPECT_EQ(Map()->FindStaticMesh("lit")->GetMesh(0)->shadowMode, int(SHADOW_MAP));

    // Built again with replacing off, the blocker stays and says so.
    Set("ed_mapbuild_replacepathblocker", "0");
    ASSERT_TRUE(editor.MapBuild("kinds"));
    EXPECT_TRUE(Logged("PathBlocker 'fence' already exists\n"));
    // The same pointer and an unchanged count: nothing was replaced, and no second fence was
    // added.
    EXPECT_EQ(Map()->FindPathBlocker("fence"), fence);
    EXPECT_EQ(Map()->GetPathBlockerCount(), 1);
}

TEST_F(MapBuildTest, CallsThatCannotBuildFailAndAFailedSectorKeepsWhatWasMade)
{
    Scene scene;
    scene.meshes = {SquareNode("one", 1)};
    Put("one", scene);
    dir.MakeDir("3dfiles/sub");
    Put("sub/one", scene);

    EXPECT_FALSE(editor.MapBuild(nullptr));
    EXPECT_FALSE(editor.MapBuild("missing"));
    EXPECT_TRUE(Logged("Failed to import '")) << console.text;
    EXPECT_TRUE(Logged("missing.vxm'\n"));
    // A parent folder, an absolute path and a drive prefix are all refused, even the first, which
    // leads back to a scene that exists.
    for (const char* name : {"..\\3dfiles\\one", "/tmp/one", "C:one"})
        EXPECT_FALSE(editor.MapBuild(name)) << name;
    EXPECT_FALSE(editor.MapBuild(std::string(300, 'a').c_str()));
    EXPECT_EQ(Map()->staticMeshes.GetCount(), 0);
    // A sub-folder is inside; the extension is dropped.
    EXPECT_TRUE(editor.MapBuild("sub\\one.txt"));
    EXPECT_EQ(Map()->staticMeshes.GetCount(), 1);

    // Without the global sector.
    Map()->DestroySector(Map()->FindSector("GlobalWorldSector"));
    console.text.clear();
    EXPECT_FALSE(editor.MapBuild("one"));
    EXPECT_TRUE(Logged("BuildWorld: ERROR: GlobalWorldSector not found\n"));

    // Two groups of one name: the second sector cannot be made; the first stays.
    ASSERT_TRUE(editor.NewMap());
    Scene twice;
    twice.meshes = {SquareNode("one", 1)};
    // The differing case of the keyword does not matter: both groups ask for a sector called Twin.
    twice.helpers = {SectorGroup("sector Twin", {1}), SectorGroup("SECTOR Twin", {1})};
    EXPECT_FALSE(Build("twice", twice));
    EXPECT_TRUE(Logged("Failed to create sector 'Twin'\n"));
    EXPECT_NE(Map()->FindSector("Twin"), nullptr);
    // The global sector and the first Twin. A build that fails at this point does not undo what it
    // has already made.
    EXPECT_EQ(Map()->GetSectorCount(), 2);

    // The script function: false without an open map or without the editor.
    EXPECT_TRUE(EdMapBuild("one"));
    EXPECT_FALSE(EdMapBuild("absent"));
    editor.CloseMap();
    EXPECT_FALSE(EdMapBuild("one"));
    g_Editor = nullptr;
    EXPECT_FALSE(EdMapBuild("one"));
}
