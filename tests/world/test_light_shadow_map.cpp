// A light's precached shadow cube map: made from the resource manager (a counting stand-in
// for the texture kinds), drawn by the render device's frame renderer (a stand-in that
// counts the lights it is asked to draw), and given back when the light stops wanting it.
#include "CoreSystems.h"

#include "common/ResourceFactory.h"
#include "common/ResourceManager.h"
#include "gfx/FrameRenderer.h"
#include "gfx/RenderDevice.h"
#include "gfx/Texture.h"
#include "world/Light.h"
#include "world/ObjectProperties.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Remembers what it was made as, so the manager's lookup by size and pixels can find it.
struct MadeTexture : CTexture
{
    int size = 0;
    int pixels = 0;
};

class CountingTextures : public CResourceFactory
{
public:
    CResource* Create(const ResourceRequest& request) override
    {
        auto* texture = new MadeTexture;
        texture->textureKind = request.operation == RQ_BLANK_CUBE_MAP ? TK_CubeMap : TK_Texture2D;
        texture->size = request.size;
        texture->pixels = request.pixels;
        sizes.push_back(request.size);
        return texture;
    }
    // A refused texture is one whose making fails.
    bool Build(CResource*, const ResourceRequest&) override { return !refuse; }
    void Describe(const CResource* r, ResourceInfo* info) const override
    {
        const auto* texture = static_cast<const MadeTexture*>(r);
        info->textureKind = texture->textureKind;
        info->width = info->height = texture->size;
        info->pixels = texture->pixels;
        if (texture->textureKind == TK_CubeMap)
            info->cubeKind = CUBE_BLANK;
    }
    std::vector<int> sizes;
    bool refuse = false;
};

class ShadowMapRenderer : public CFrameRenderer
{
public:
    void RenderWorld(CWorld*) override {}
    void RenderScene(CCamera*) override {}
    void RenderQueueInBox(const CBBox&) override {}
    void RenderLitPassInBox(CSector*, const CFrustum&, const CBBox&, bool) override {}
    void RenderShadowCubeMap(CLight* light) override { drawn.push_back(light); }
    void RenderLightView(CLight*, CCamera*) override {}
    void RenderLightLinkedView(CLight*, CCamera*) override {}
    void RenderWorldForPicking(CWorld*) override {}
    void RenderPSysGizmosForPicking(CParticleSystem*) override {}
    void RenderObjectGizmosForPicking(CPath*) override {}
    std::vector<CLight*> drawn;
};

class CLightShadowMap : public ::testing::Test
{
protected:
    CLightShadowMap()
    {
        core.varSystem.CreateVar("texdir", "\\textures\\", 0, nullptr);
        core.varSystem.CreateVar("r_staticshadowmapsize", "128", 0, nullptr);
        manager.SetFactory(RES_TEXTURES, &textures);
        g_ResourceManager = &manager;
        device.SetFrameRenderer(&renderer);
        g_RenderDevice = &device;
        light.castShadows = 1;
    }
    ~CLightShadowMap() override
    {
        light.Reset();
        g_RenderDevice = nullptr;
        device.SetFrameRenderer(nullptr);
        manager.DeleteAll();
        g_ResourceManager = nullptr;
    }
    int Textures() const { return manager.GetCount(RES_TEXTURES); }

    CoreSystems core;
    CResourceManager manager;
    CountingTextures textures;
    ShadowMapRenderer renderer;
    CRenderDevice device;
    CPointLight light;
};
} // namespace

TEST_F(CLightShadowMap, DrawnOnceWhileDirtyAndMadeAtTheConfiguredSize)
{
    light.shadowMapDirty = 1;
    light.UpdateShadowMap();
    ASSERT_NE(light.GetShadowMap(), nullptr);
    EXPECT_EQ(light.GetShadowMap()->textureKind, TK_CubeMap);
    EXPECT_EQ(textures.sizes.back(), 128);
    EXPECT_EQ(light.GetShadowMap()->minFilter, GLenum(GL_LINEAR));
    ASSERT_EQ(renderer.drawn.size(), size_t(1));
    EXPECT_EQ(renderer.drawn[0], &light);
    EXPECT_EQ(light.shadowMapDirty, 0);
    // Not dirty: not drawn again.
    light.UpdateShadowMap();
    EXPECT_EQ(renderer.drawn.size(), size_t(1));

    // Two lights never share one map, though the manager could find one of that size.
    CPointLight other;
    other.castShadows = 1;
    other.shadowMapDirty = 1;
    other.UpdateShadowMap();
    ASSERT_NE(other.GetShadowMap(), nullptr);
    EXPECT_NE(other.GetShadowMap(), light.GetShadowMap());
    EXPECT_EQ(Textures(), 2);
    other.Reset();
    EXPECT_EQ(other.GetShadowMap(), nullptr);
    EXPECT_EQ(Textures(), 1);
}

TEST_F(CLightShadowMap, NothingWithoutShadowsOrPrecaching)
{
    const struct
    {
        uint8_t castShadows, precache;
    } cases[] = {{0, 1}, {1, 0}, {0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.castShadows) * 10 + c.precache);
        light.castShadows = c.castShadows;
        light.precacheShadowMap = c.precache;
        light.shadowMapDirty = 1;
        light.UpdateShadowMap();
        EXPECT_TRUE(light.CreateShadowMap());
        EXPECT_EQ(light.GetShadowMap(), nullptr);
        EXPECT_EQ(light.shadowMapDirty, 1);
        EXPECT_TRUE(renderer.drawn.empty());
        EXPECT_EQ(Textures(), 0);
    }
}

TEST_F(CLightShadowMap, SwitchingPrecacheOnWaitsForTheNextUpdateAndOffGivesTheMapBack)
{
    light.precacheShadowMap = 0;
    light.SetPrecacheShadowMap(true);
    // The update inside still saw the old flag.
    EXPECT_EQ(light.GetShadowMap(), nullptr);
    EXPECT_EQ(light.precacheShadowMap, 1);
    EXPECT_EQ(light.shadowMapDirty, 1);
    light.UpdateShadowMap();
    EXPECT_NE(light.GetShadowMap(), nullptr);
    EXPECT_EQ(renderer.drawn.size(), size_t(1));

    // On again while on: drawn again at once.
    light.SetPrecacheShadowMap(true);
    EXPECT_EQ(renderer.drawn.size(), size_t(2));

    light.SetPrecacheShadowMap(false);
    EXPECT_EQ(light.GetShadowMap(), nullptr);
    EXPECT_EQ(Textures(), 0);
    EXPECT_EQ(light.precacheShadowMap, 0);

    // The property takes the same road.
    CObjectProperties props;
    light.GetProperties(&props);
    props.SetValB("Light", "bPrecacheShadowMap", true);
    light.SetProperties(&props, true);
    EXPECT_EQ(light.precacheShadowMap, 1);
    light.UpdateShadowMap();
    EXPECT_NE(light.GetShadowMap(), nullptr);
}

TEST_F(CLightShadowMap, AFailedCreationKeepsItDirtyAndTheManagerLookingUpAgain)
{
    textures.refuse = true;
    light.shadowMapDirty = 1;
    light.UpdateShadowMap();
    EXPECT_EQ(light.GetShadowMap(), nullptr);
    EXPECT_TRUE(renderer.drawn.empty());
    EXPECT_EQ(light.shadowMapDirty, 1);
    EXPECT_FALSE(light.CreateShadowMap());

    // Once textures can be made the next update draws.
    textures.refuse = false;
    light.UpdateShadowMap();
    EXPECT_NE(light.GetShadowMap(), nullptr);
    EXPECT_EQ(renderer.drawn.size(), size_t(1));
}
