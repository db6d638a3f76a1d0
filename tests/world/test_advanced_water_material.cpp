// Advanced water's material set-up without a window: the shader each kind asks for, the
// two render-texture layers found by description, the renderer variables, and the
// failures that make the world's factory discard the object; then the fluid family of
// the renderable world and its lump (11) with every kind. Shaders come from a script
// "CreateShader" that defines the layers a test asks for; textures are stand-ins that
// load without GL.
#include "CoreSystems.h"
#include "TempDir.h"
#include "SystemMemoryDevice.h"

#include "common/Archive.h"
#include "common/ResourceFactory.h"
#include "common/ResourceManager.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"
#include "script/ScriptSubsystem.h"
#include "world/AdvancedWater.h"
#include "world/FluidFamily.h"
#include "world/WorldRenderable.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

namespace
{
class StandInTexture : public CTexture2d
{
public:
    bool Load() override
    {
        loaded = 1;
        return true;
    }
    void Unload() override { loaded = 0; }
};

class StandInFactory : public CResourceFactory
{
public:
    CResource* Create(const ResourceRequest&) override { return new StandInTexture; }
    void Describe(const CResource* r, ResourceInfo* info) const override
    {
        info->textureKind = static_cast<const CTexture*>(r)->textureKind;
    }
};

std::string s_asked;

// DefineWater(name, refraction, reflection): the layers named, one technique per
// detail level.
int DefineWater(lua_State* L)
{
    s_asked = luaL_checkstring(L, 1);
    CShader* shader = g_RenderDevice->GetShaderBeingDefined();
    if (!shader || !shader->BeginDefinition())
        return 0;
    if (lua_toboolean(L, 2))
    {
        shader->SetTextureLayer(1, TK_RenderTexture2d, "Refr", "Refraction Texture", 64, 64, 0);
        shader->UseTextureLayer(1);
    }
    if (lua_toboolean(L, 3))
    {
        shader->SetTextureLayer(2, TK_RenderTexture2d, "Refl", "reflection texture", 64, 64, 0);
        shader->UseTextureLayer(2);
    }
    for (const char* name : {"water_low", "water_medium", "water_high"})
    {
        CShaderTechnique* t = shader->BeginNewTechnique(name, 1);
        if (t)
        {
            t->BeginRenderPass(0);
            t->EndRenderPass();
        }
        shader->EndTechnique();
    }
    shader->EndDefinition();
    lua_pushinteger(L, 0);
    return 1;
}

class CAdvancedWaterMaterial : public ::testing::Test
{
protected:
    void SetUp() override
    {
        core.varSystem.CreateVar("texdir", "\\textures\\", 0, nullptr);
        for (const char* name : {"r_waterdetails", "r_rt_updatefreq", "r_occlusiontest"})
            core.varSystem.CreateVar(name, "1", 0, nullptr);
        g_ResourceManager = &manager;
        for (int list : {RES_TEXTURES, RES_RENDER_TEXTURES})
            manager.SetFactory(list, &factory);
        g_ScriptSubsystem = &script;
        CScriptSubsystem::debugAttachWaitMs = 0;
        ASSERT_TRUE(script.Init());
        ASSERT_TRUE(script.InitVM("editor"));
        lua_register(script.GetState(), "DefineWater", DefineWater);
        s_asked.clear();
    }
    void TearDown() override
    {
        script.Shutdown();
        CScriptSubsystem::debugAttachWaitMs = 1000;
        g_ScriptSubsystem = nullptr;
        manager.UnloadUnreferenced();
        EXPECT_EQ(manager.GetCount(RES_RENDER_TEXTURES), 0);
        g_ResourceManager = nullptr;
    }
    // CreateShader gives the water the layers asked for.
    void Layers(bool refraction, bool reflection)
    {
        std::string code = std::string("function CreateShader(name) return DefineWater(name, ") +
                           (refraction ? "true" : "false") + ", " +
                           (reflection ? "true" : "false") + ") end";
        ASSERT_EQ(luaL_dostring(script.GetState(), code.c_str()), 0);
    }

    CoreSystems core;
    SystemMemoryDevice pools;
    CResourceManager manager;
    StandInFactory factory;
    CScriptSubsystem script;
};

class FluidFamilyTest : public CAdvancedWaterMaterial
{
protected:
    void SetUp() override
    {
        CAdvancedWaterMaterial::SetUp();
        InstallFluidFamily();
        Layers(true, true);
    }
    void TearDown() override
    {
        CWorldRenderable::SetFamily(FAMILY_FLUID, RenderableFamily());
        EXPECT_TRUE(pools.Empty());
        CAdvancedWaterMaterial::TearDown();
    }
    static CFluidEffect* Find(const CWorldRenderable& world, const char* name)
    {
        for (CNode* node = world.fluids.GetHead(); node; node = node->GetNext())
        {
            auto* object = static_cast<CWorldObject*>(node);
            if (std::string(object->GetName()) == name)
                return dynamic_cast<CFluidEffect*>(object);
        }
        return nullptr;
    }
    TempDir dir;
};
} // namespace

TEST_F(CAdvancedWaterMaterial, EachKindTakesItsShaderAndFindsBothRenderTextures)
{
    Layers(true, true);
    {
        CAdvancedWater water;
        ASSERT_TRUE(water.LoadMaterial());
        EXPECT_EQ(s_asked, "AdvancedWater");
        ASSERT_NE(water.refractionTexture, nullptr);
        ASSERT_NE(water.reflectionTexture, nullptr);
        EXPECT_NE(water.refractionTexture, water.reflectionTexture);
        EXPECT_EQ(water.refractionTexture, water.material.GetLayerTexture("Refraction Texture"));
        ASSERT_NE(water.waterDetails, nullptr);
        EXPECT_STREQ(water.waterDetails->name, "r_waterdetails");
        EXPECT_NE(water.updateFrequency, nullptr);
        EXPECT_NE(water.occlusionTest, nullptr);
        // The fluid's own set-up came first: the 3 x 3 grid.
        EXPECT_EQ(water.GetVertexCount(), 16);
        water.Reset();
        EXPECT_EQ(water.vertexBuffer, nullptr);

        CAdvancedWater2 second;
        ASSERT_TRUE(second.LoadMaterial());
        EXPECT_EQ(s_asked, "AdvancedWater2");
        second.Reset();
    }
    EXPECT_TRUE(pools.Empty());
}

TEST_F(CAdvancedWaterMaterial, MissingLayersOrShaderFailTheLoad)
{
    struct Case
    {
        const char* what;
        bool refraction, reflection;
    };
    const Case cases[] = {
        {"no reflection layer", true, false},
        {"no refraction layer", false, true},
        {"neither", false, false},
    };
    for (const Case& c : cases)
    {
        Layers(c.refraction, c.reflection);
        CAdvancedWater water;
        EXPECT_FALSE(water.LoadMaterial()) << c.what;
        water.Reset();
    }
    // A script that defines no shader.
    ASSERT_EQ(luaL_dostring(script.GetState(), "function CreateShader(name) return 1 end"), 0);
    CAdvancedWater water;
    EXPECT_FALSE(water.LoadMaterial());
    water.Reset();
}

TEST_F(FluidFamilyTest, FluidLumpCarriesEveryKindWithItsRecord)
{
    {
        CWorldRenderable world;
        const char* names[] = {"water", "water2", "waves", "drops"};
        for (int kind = 0; kind < 4; ++kind)
        {
            CWorldObject* made = world.CreateFluid(names[kind], kind, true);
            ASSERT_NE(made, nullptr) << kind;
            EXPECT_EQ(static_cast<CFluidEffect*>(made)->kind, kind);
        }
        EXPECT_EQ(world.CreateFluid("odd", 4, true), nullptr);
        EXPECT_EQ(world.CreateFluid("negative", -1, true), nullptr);
        static_cast<CAdvancedWater*>(Find(world, "water"))->refrCullDistScale = 0.25f;
        ASSERT_TRUE(Find(world, "drops")->SetTileCount(6, 5));
        // The waves keep their grid as a mesh of their own, saved as a mesh block.
        CFluidEffect* waves = Find(world, "waves");
        ASSERT_TRUE(waves->SetTileCount(2, 3));
        waves->SetGenerateMesh(false);
        waves->tileCountX = 7;
        Archive archive;
        ASSERT_TRUE(archive.Open(dir.EngineJoin("body.bin").c_str(), false, true));
        ASSERT_TRUE(world.SaveLumps(&archive));
        ASSERT_TRUE(archive.Close());
    }
    CWorldRenderable world;
    Archive archive;
    ASSERT_TRUE(archive.Open(dir.EngineJoin("body.bin").c_str(), true, true));
    ASSERT_TRUE(world.LoadLumps(&archive, false));
    auto* water = dynamic_cast<CAdvancedWater*>(Find(world, "water"));
    ASSERT_NE(water, nullptr);
    EXPECT_FALSE(water->secondShader);
    EXPECT_FLOAT_EQ(water->refrCullDistScale, 0.25f);
    EXPECT_NE(water->refractionTexture, nullptr);
    auto* second = dynamic_cast<CAdvancedWater2*>(Find(world, "water2"));
    ASSERT_NE(second, nullptr);
    auto* drops = dynamic_cast<CFluidDropEffect*>(Find(world, "drops"));
    ASSERT_NE(drops, nullptr);
    EXPECT_EQ(drops->GetVertexCount(), 42);
    EXPECT_EQ(drops->arrayCount, 42);
    auto* waves = dynamic_cast<CFluidAnimated*>(Find(world, "waves"));
    ASSERT_NE(waves, nullptr);
    EXPECT_EQ(dynamic_cast<CFluidDropEffect*>(waves), nullptr);
    EXPECT_FALSE(waves->generateMesh);
    EXPECT_EQ(waves->GetVertexCount(), 12);
    EXPECT_EQ(waves->GetIndexCount(), 36);
}

TEST_F(FluidFamilyTest, AdvancedWaterWithoutItsLayersIsNotMade)
{
    Layers(true, false);
    CWorldRenderable world;
    EXPECT_EQ(world.CreateFluid("water", FLUID_ADVANCED_WATER, true), nullptr);
    EXPECT_EQ(world.fluids.GetHead(), nullptr);
    // The other kinds need no shader.
    EXPECT_NE(world.CreateFluid("waves", FLUID_ANIMATED, true), nullptr);
}
