// A scene for the frame renderer's passes on the test window (Xvfb and Mesa): a live
// render device, a camera at (0, 0, 10) looking down -z with a 45 degree view, one
// sector, and quads facing the camera made as static meshes (world meshes) or static
// models (model meshes), textured white so that a pixel shows the colour a pass drew.
// The queue is filled by hand, as the sector's collection would fill it.
#pragma once

#include "../gfx/DeviceFixture.h"

#include "common/Camera.h"
#include "gfx/IndexBuffer.h"
#include "gfx/Mesh.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexPool.h"
#include "gfx/Viewport.h"
#include "world/FrameRenderer.h"
#include "world/Light.h"
#include "world/MeshObject.h"
#include "world/Model.h"
#include "world/Sector.h"

#include <GL/gl.h>
#include <memory>
#include <vector>

// Gives a test a small drawable scene on a live device, lets it run single render passes and read
// the result back. SetUp publishes the device, makes the white texture and installs the renderer,
// and the Make functions then create objects the fixture owns. BeginScene has to run before
// Ambient or Lit, because it starts the frame and fills the renderer's main queue, the same queue
// the frame settings point at. Count and the pixel readers then look at what the pass did.
struct Pixel
{
    int r, g, b;
};

class FramePassFixture : public DeviceFixture
{
protected:
    // Static, so that SetUp can store this and HookName as plain function pointers; through them
    // the device gets a texture's GL target and name.
    static GLenum HookTarget(const CTexture* texture) { return texture->target; }
    static GLuint HookName(const CTexture* texture) { return texture->glName; }

    void SetUp() override
    {
        DeviceFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before any GL call is made.
        if (HasFatalFailure())
            return;
        g_RenderDevice = &device;
        TextureBindingHooks hooks;
        hooks.target = HookTarget;
        hooks.name = HookName;
        CRenderDevice::SetTextureBindingHooks(hooks);
        const unsigned char texel[4] = {255, 255, 255, 255};
        glGenTextures(1, &white.glName);
        glBindTexture(GL_TEXTURE_2D, white.glName);
        // The default minifying filter expects mipmaps. With level 0 alone the texture would be
        // incomplete and would not sample as white.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        glBindTexture(GL_TEXTURE_2D, 0);
        white.target = GL_TEXTURE_2D;

        viewport.UpdatePixelRect(device.GetWidth(), device.GetHeight());
        device.SetViewport(&viewport);
        camera.SetPosition(vector3(0.0f, 0.0f, 10.0f));
        // The casts keep the division from truncating: 640 / 480 in integers would give 1. The
        // aspect is set before UpdateProjection so that the projection is built from it.
        camera.aspect = float(device.GetWidth()) / float(device.GetHeight());
        camera.UpdateProjection();
        sector.SetName("room");
        sector.SetAmbientColor(color4(0.25f, 0.25f, 0.25f, 1.0f));
        // A scale other than 1 keeps the two ambient levels apart: 0.25 without it, 0.25 * 2 = 0.5
        // with it.
        sector.SetModelsAmbientScale(2.0f);
        InstallFrameRenderer(&device, &renderer);
        FrameSettings& s = device.GetFrameSettings();
        s.queue = &renderer.GetMainQueue();
        s.lightingMode = LIGHTING_LIGHTS;
        s.renderSet = 0;
        s.finalStage = false;
    }

    void TearDown() override
    {
        InstallFrameRenderer(&device, nullptr);
        // The meshes hold buffers made by the device, so the objects go before
        // DeviceFixture::TearDown.
        for (auto& object : objects)
            object->Reset();
        objects.clear();
        lights.clear();
        // The name is still 0 when SetUp returned early; gtest runs TearDown in that case too.
        if (white.glName)
            glDeleteTextures(1, &white.glName);
        white.glName = 0;
        device.SetViewport(nullptr);
        DeviceFixture::TearDown();
        g_RenderDevice = nullptr;
    }

    // A square of the given half size facing +z at depth z, at the owner's origin.
    CMesh* AddQuad(CMeshObject& owner, float half, float z = 0.0f)
    {
        CMesh* mesh = owner.CreateMesh();
        const uint32_t format =
            StreamBit(VS_POSITION) | StreamBit(VS_NORMAL) | StreamBit(VS_TEXCOORD0);
        CVertexBuffer* vb = device.CreateVertexBuffer(VP_STATIC, format, 4);
        CIndexBuffer* ib = device.CreateIndexBuffer(IK_TRIANGLES, 6);
        EXPECT_TRUE(mesh && vb && ib && vb->Lock(LOCK_WRITE));
        // Counter-clockwise as seen from +z, and both index triples below keep that winding, so
        // the front faces the camera.
        const vector3 corners[4] = {
            {-half, -half, z}, {half, -half, z}, {half, half, z}, {-half, half, z}};
        for (int i = 0; i < 4; ++i)
        {
            vb->SetPosition(i, corners[i]);
            vb->SetNormal(i, vector3(0.0f, 0.0f, 1.0f));
            // One texel covers the whole texture, so every corner can use the same coordinate.
            vb->SetTexCoord(i, 0, vector2(0.0f, 0.0f));
        }
        vb->Unlock();
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        EXPECT_TRUE(ib->Lock(LOCK_WRITE));
        ib->SetData(indices);
        ib->Unlock();
        mesh->SetBuffers(vb, ib);
        mesh->boundsMin = vector3(-half, -half, z);
        mesh->boundsMax = vector3(half, half, z);
        CSubMesh* sub = mesh->CreateSubMesh();
        EXPECT_TRUE(sub && sub->SetIndices(indices, 6));
        sub->material.layers[0].texture = &white;
        return mesh;
    }

    // The returned pointer stays valid until TearDown, since moving the unique_ptr does not move
    // the object. At the origin the view reaches about 10 * tan(22.5 degrees) = 4.14 above the
    // axis, so the default half size of 1 fills roughly a quarter of the height and covers the
    // centre pixel.
    CStaticMesh* MakeWorldMesh(const vector3& at, float half = 1.0f)
    {
        auto object = std::make_unique<CStaticMesh>();
        object->SetPosition(at);
        CStaticMesh* raw = object.get();
        AddQuad(*raw, half);
        objects.push_back(std::move(object));
        return raw;
    }

    CStaticModel* MakeModel(const vector3& at, float half = 1.0f)
    {
        auto object = std::make_unique<CStaticModel>();
        object->SetPosition(at);
        CStaticModel* raw = object.get();
        AddQuad(*raw, half);
        objects.push_back(std::move(object));
        return raw;
    }

    CLight* MakeLight(const vector3& at, float range, const color4& colour,
                      int linkage = LIGHT_LINK_STATIC)
    {
        auto light = std::make_unique<CPointLight>();
        light->SetPosition(at);
        light->SetRange(range, false);
        light->SetDiffuseColor(colour, false);
        light->linkage = linkage;
        CLight* raw = light.get();
        // Only a plain pointer; the light itself is owned by objects, next to the meshes.
        lights.push_back(raw);
        objects.push_back(std::move(light));
        return raw;
    }

    // Starts a frame and a queue group for the sector holding the given objects.
    void BeginScene(std::initializer_list<CWorldObject*> content)
    {
        ASSERT_TRUE(device.BeginFrame(0));
        device.SetCamera(&camera);
        device.SetCameraMatrices(&camera);
        CRenderQueue& queue = renderer.GetMainQueue();
        queue.Reset();
        queue.eyePosition = camera.GetEyePoint();
        queue.BeginGroup(&sector);
        for (CWorldObject* object : content)
            ASSERT_TRUE(queue.Collect(object, false));
        // Sorting comes last, when the group holds all its content and is still the current one.
        queue.SortMeshesByDistance(camera.GetEyePoint(), queue.currentGroupIndex);
    }

    void Ambient() { renderer.RenderAmbientPass(&sector); }
    void Lit() { renderer.RenderLitPass(&sector, camera.GetFrustum(), false); }
    int Count(FrameCounter c) const { return device.GetCounters().Get(c); }

    // GL window coordinates: y counts up from the bottom row. Alpha is read but dropped.
    Pixel PixelAt(int x, int y)
    {
        unsigned char p[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2]};
    }
    Pixel Centre() { return PixelAt(device.GetWidth() / 2, device.GetHeight() / 2); }

    CTexture2d white;
    CViewport viewport;
    CCamera camera{"test"};
    CSector sector;
    CWorldFrameRenderer renderer;
    std::vector<std::unique_ptr<CWorldObject>> objects;
    std::vector<CLight*> lights;
};
