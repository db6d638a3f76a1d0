// The fog and sky objects drawn through the frame renderer's scene (Xvfb): the world's
// global layered fog redraws the queued meshes below its high range, read through the
// renderer's scene view, and a global sky box fills what no geometry covers.
#include "FogSkyFixture.h"
#include "SectorWorld.h"

#include "common/Camera.h"
#include "gfx/IndexBuffer.h"
#include "gfx/VertexBuffer.h"
#include "gfx/Viewport.h"
#include "world/FogSkyFamilies.h"
#include "world/FrameRenderer.h"
#include "world/MeshObject.h"
#include "world/SceneFog.h"
#include "world/SkyObject.h"
#include "world/WorldRenderable.h"

#include <GL/glu.h>
#include <cstring>
#include <memory>

namespace
{
// Draws small scenes through the installed frame renderer and judges them by the window's pixels
// and the polygon counts of the fog and sky objects. The fixture sets up a camera, a white texture
// and a world with one ambient-lit sector; tests add squares to that sector or put objects in the
// world's global list, draw a frame and read colours back at projected world points. The world
// refers to objects by raw pointer while the fixture owns them, so they leave the world before
// they are destroyed. The fog-of-war test draws a second, local world with the same renderer and
// camera.
class CWorldFrameRendererFogSkyTest : public fogsky::OnWindow
{
protected:
    static GLenum HookTarget(const CTexture* texture) { return texture->target; }
    static GLuint HookName(const CTexture* texture) { return texture->glName; }

    void SetUp() override
    {
        OnWindow::SetUp();
        // A fatal assertion in the base set-up only returns from that function, so without this
        // check the lines below would go on without a working window.
        if (HasFatalFailure())
            return;
        // The scene view is the renderer's while it draws.
        SetFXSceneView(nullptr);
        TextureBindingHooks hooks;
        hooks.target = HookTarget;
        hooks.name = HookName;
        CRenderDevice::SetTextureBindingHooks(hooks);
        // Opaque white leaves the colour it is multiplied with unchanged, so a square's pixel
        // shows its lighting alone.
        const unsigned char texel[4] = {255, 255, 255, 255};
        glGenTextures(1, &white.glName);
        glBindTexture(GL_TEXTURE_2D, white.glName);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        glBindTexture(GL_TEXTURE_2D, 0);
        white.target = GL_TEXTURE_2D;
        viewport.UpdatePixelRect(device.GetWidth(), device.GetHeight());
        device.SetViewport(&viewport);
        camera.SetPosition(vector3(0.0f, 7.0f, 40.0f));
        camera.aspect = float(device.GetWidth()) / float(device.GetHeight());
        camera.UpdateProjection();
        room = world.CreateSector("room");
        CBBox box(vector3(-200, -200, -200), vector3(200, 200, 200));
        ASSERT_TRUE(room->Init(&world, box, 1, 10));
        // A quarter of full brightness reads back as 0.25 x 255 = 63.75, the 64 the tests expect
        // within 2.
        room->SetAmbientColor(color4(0.25f, 0.25f, 0.25f, 1.0f));
        world.activeCamera = &camera;
        InstallFrameRenderer(&device, &renderer);
        SetVar("r_lighting", "0");
        SetVar("r_occlusiontest", "0");
    }
    void TearDown() override
    {
        // The sectors and the global list hold raw pointers, so both are emptied before the
        // objects are reset and cleared, and that in turn happens before the base class tears down
        // the window.
        for (CWorldObject* object : placed)
            world.RemoveFromSectors(object);
        world.globalObjects.Resize(0);
        InstallFrameRenderer(&device, nullptr);
        for (auto& object : objects)
            object->Reset();
        objects.clear();
        if (white.glName)
            glDeleteTextures(1, &white.glName);
        device.SetViewport(nullptr);
        OnWindow::TearDown();
    }
    // A textured square in the xy plane between the corners, as a static mesh.
    CStaticMesh* Square(float x0, float y0, float x1, float y1)
    {
        auto object = std::make_unique<CStaticMesh>();
        CMesh* mesh = object->CreateMesh();
        CVertexBuffer* vb =
            device.CreateVertexBuffer(0, StreamBit(VS_POSITION) | StreamBit(VS_TEXCOORD0), 4);
        CIndexBuffer* ib = device.CreateIndexBuffer(IK_TRIANGLES, 6);
        EXPECT_TRUE(mesh && vb && ib && vb->Lock(LOCK_WRITE));
        // The order is lower left, lower right, upper left, upper right. The indices 0 1 2 and 2 1
        // 3 split the square along the edge from 1 to 2, both triangles counter-clockwise seen
        // from +z, the camera's side.
        const vector3 corners[4] = {{x0, y0, 0}, {x1, y0, 0}, {x0, y1, 0}, {x1, y1, 0}};
        for (int i = 0; i < 4; ++i)
        {
            vb->SetPosition(i, corners[i]);
            // One coordinate serves all four corners because the texture has a single texel.
            vb->SetTexCoord(i, 0, vector2(0.0f, 0.0f));
        }
        vb->Unlock();
        const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        EXPECT_TRUE(ib->Lock(LOCK_WRITE));
        ib->SetData(indices);
        ib->Unlock();
        mesh->SetBuffers(vb, ib);
        mesh->boundsMin = vector3(x0, y0, 0);
        mesh->boundsMax = vector3(x1, y1, 0);
        CSubMesh* sub = mesh->CreateSubMesh();
        EXPECT_TRUE(sub && sub->SetIndices(indices, 6));
        sub->material.layers[0].texture = &white;
        object->boundsMin = mesh->boundsMin;
        object->boundsMax = mesh->boundsMax;
        // Taken before the move, which leaves the unique_ptr empty. The pointer stays valid until
        // TearDown clears the owning list.
        CStaticMesh* raw = object.get();
        objects.push_back(std::move(object));
        world.InsertIntoSectors(raw, room);
        placed.push_back(raw);
        return raw;
    }
    // Appends the object to the world's global list and takes ownership. It belongs to no sector
    // and so is not recorded in placed; TearDown drops it by emptying the global list.
    template <typename T> T* Global(std::unique_ptr<T> object)
    {
        T* raw = object.get();
        raw->renderable = 1;
        world.globalObjects.Put(world.globalObjects.GetLength(), raw);
        objects.push_back(std::move(object));
        return raw;
    }
    void Frame()
    {
        ASSERT_TRUE(device.BeginFrame(0));
        device.RenderWorld(&world);
    }
    // The colour of the window pixel a world point of the last frame falls on.
    void At(const vector3& p, unsigned char rgba[4])
    {
        double model[16], projection[16], x = 0, y = 0, z = 0;
        GLint view[4];
        // The matrices and viewport are whatever the last frame left in GL, so this is meaningful
        // only after a frame has been drawn.
        glGetDoublev(GL_MODELVIEW_MATRIX, model);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, view);
        gluProject(p.x, p.y, p.z, model, projection, view, &x, &y, &z);
        // gluProject and glReadPixels both count from the lower left corner, so y needs no flip.
        glReadPixels(int(x), int(y), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    }
    unsigned char Red(const vector3& p)
    {
        unsigned char rgba[4] = {};
        At(p, rgba);
        return rgba[0];
    }

    CTexture2d white;
    CViewport viewport;
    CCamera camera{"test"};
    SectorWorld world{WORLD_CLIENT};
    CSector* room = nullptr;
    CWorldFrameRenderer renderer;
    std::vector<std::unique_ptr<CWorldObject>> objects;
    std::vector<CWorldObject*> placed;
};
} // namespace

TEST_F(CWorldFrameRendererFogSkyTest, ALayeredFogTintsTheMeshesBelowItsHighRangeOnly)
{
    // This square ends at y = 2, under the high range of 10 set below; the other starts at y = 12,
    // above it.
    Square(-6, -2, -2, 2);
    Square(2, 12, 6, 16);
    Frame();
    // Without the fog both squares are the sector's ambient grey.
    EXPECT_NEAR(Red(vector3(-4, 0, 0)), 64, 2);
    EXPECT_NEAR(Red(vector3(4, 14, 0)), 64, 2);
    auto fog = std::make_unique<CLayeredFog>();
    ASSERT_TRUE(fog->LoadMaterial());
    fog->SetHighRange(10.0f);
    // The project's script draws the fog over the mesh's own depth; so does the stand-in.
    CShaderTechnique* technique = fog->GetMaterial()->GetShader()->FindTechnique("fog");
    ASSERT_NE(technique, nullptr);
    // The fog redraws the mesh at the depth already stored for it. Equal depths pass GL_LEQUAL,
    // while GL_LESS would reject them.
    technique->GetPass(0)->depthFunction = GL_LEQUAL;
    CLayeredFog* layered = Global(std::move(fog));
    Frame();
    // Two triangles are the lower square alone; redrawing both squares would give 4.
    EXPECT_EQ(layered->drawnPolygons, 2);
    EXPECT_EQ(Red(vector3(-4, 0, 0)), 255);
    EXPECT_NEAR(Red(vector3(4, 14, 0)), 64, 2);
    EXPECT_EQ(GetFXSceneView(), nullptr);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(CWorldFrameRendererFogSkyTest, ASkyBoxFillsThePixelsNoGeometryCovers)
{
    // Centred on the camera's height of 7 and reaching x = 4, so the point at x = 12 lies beside
    // it.
    Square(-4, 3, 4, 11);
    Frame();
    EXPECT_NEAR(Red(vector3(0, 7, 0)), 64, 2);
    EXPECT_EQ(Red(vector3(12, 7, 0)), 0);
    auto box = std::make_unique<CSkyBox>();
    box->SetHeight(100.0f);
    ASSERT_TRUE(box->LoadMaterial());
    CSkyBox* sky = Global(std::move(box));
    Frame();
    // Six faces of two triangles each.
    EXPECT_EQ(sky->drawnPolygons, 12);
    // The sky must leave pixels with geometry as they were.
    EXPECT_NEAR(Red(vector3(0, 7, 0)), 64, 2);
    EXPECT_EQ(Red(vector3(12, 7, 0)), 255);
    unsigned char corner[4] = {};
    // A pixel near the window's lower left corner, read directly, shows that the sky reaches the
    // edge of the view.
    glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
    EXPECT_EQ(corner[0], 255);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The fog-of-war switch on a renderable world drawn by the renderer: one "FogOfWar" fog
// however often it is switched on, the frame's fog-of-war pass while it exists, and
// neither once it is switched off.
TEST_F(CWorldFrameRendererFogSkyTest, TheFogOfWarSwitchMakesOneFogThatTheFrameDraws)
{
    InstallFogSkyFamilies();
    SetVar("fogofwar", "1");
    CWorldRenderable drawn;
    CSector* sector = drawn.CreateSector("room");
    ASSERT_NE(sector, nullptr);
    CBBox box(vector3(-200, -200, -200), vector3(200, 200, 200));
    ASSERT_TRUE(sector->Init(&drawn, box, 1, 10));
    drawn.activeCamera = &camera;
    auto fogsNamed = [&]
    {
        int n = 0;
        for (int i = 0; i < drawn.globalObjects.GetLength(); ++i)
        {
            auto* object = static_cast<CWorldObject*>(drawn.globalObjects.Get(i));
            // An empty slot adds 0, and its name is never read.
            n += object && std::strcmp(object->GetName(), "FogOfWar") == 0;
        }
        return n;
    };
    drawn.SetFogOfWarEnabled(true);
    // The repeated call must find the existing fog and add no second one.
    drawn.SetFogOfWarEnabled(true);
    EXPECT_EQ(fogsNamed(), 1);
    ASSERT_NE(drawn.FindVolFog("FogOfWar"), nullptr);
    ASSERT_TRUE(device.BeginFrame(0));
    device.RenderWorld(&drawn);
    EXPECT_TRUE(device.GetFrameSettings().fogOfWarPass);
    EXPECT_EQ(drawn.FindVolFog("FogOfWar")->GetPosition().y, camera.GetEyePoint().y);
    drawn.SetFogOfWarEnabled(false);
    EXPECT_EQ(fogsNamed(), 0);
    EXPECT_EQ(drawn.FindVolFog("FogOfWar"), nullptr);
    // The pass flag is checked again after a new frame, since it must not linger from the frame
    // that had the fog.
    ASSERT_TRUE(device.BeginFrame(0));
    device.RenderWorld(&drawn);
    EXPECT_FALSE(device.GetFrameSettings().fogOfWarPass);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
