// The render variables: each one's default, flags and owner, the changes the device
// refuses, and the engine command each accepted change queues.
#include "DeviceFixture.h"

#include "gfx/GLExtensions.h"
#include "common/ResourceManager.h"
#include "gfx/TextureFactory.h"

#include <fstream>

namespace
{
// Drives the device's variables through the console's set command and compares the stored text,
// and the commands queued, with tables of expected rows. A refused change shows as the old value
// and an empty queue. The fixture installs its device and resource manager in the globals and
// undoes this at the end, and state carries over from one set to the next within a test. The
// defaults test does without the fixture, since it must watch the variables being created. The
// last test starts a second device on variables that the first one left behind.
class RenderVarsTest : public DeviceFixture
{
protected:
    // The size variables make their render textures through a resource manager.
    void SetUp() override
    {
        DeviceFixture::SetUp();
        g_RenderDevice = &device;
        g_ResourceManager = &manager;
        RegisterTextureResources(&manager);
    }
    void TearDown() override
    {
        // ForcedStartValues shuts the device down itself and clears the flag, so this keeps
        // Shutdown from running twice. The manager and both globals are still in place at this
        // point.
        if (initialised)
            device.Shutdown();
        initialised = false;
        manager.DeleteAll();
        UnregisterTextureResources(&manager);
        g_ResourceManager = nullptr;
        g_RenderDevice = nullptr;
        DeviceFixture::TearDown();
    }
    // Sets through the console as a user does; the queued commands run in the same pass.
    std::vector<std::string> Set(const std::string& name, const std::string& value)
    {
        // Emptied first, so that the returned lines come from this one set and not from startup or
        // an earlier case.
        queued.lines.clear();
        Run("set " + name + " " + value);
        return queued.lines;
    }
    CResourceManager manager;
};

// One expected variable. Its position in the table is also its RenderVar number, so a new variable
// needs its row at the same place as its enumerator.
struct Default
{
    const char* name;
    const char* value;
    // Compared as a whole number, so a missing or an extra bit fails.
    int flags;
    // True if the device itself must be the owner; false says only that the owner is something
    // else.
    bool device;
};

// In the order the device creates them.
const Default kDefaults[] = {
    {"vid_bitdepth", "32", 1, true},
    {"vid_fullscreen", "1", 1, true},
    {"vid_res", "1024x768", 1, true},
    {"vid_fullscreenfix", "1", 0, false},
    {"gl_fov", "45", 0, false},
    {"gl_swapinterval", "0", 1, true},
    {"gl_fsaa", "0", 1, true},
    {"gl_maxfsaa", "0", 3, true},
    {"gl_texturefilter", "Trilinear", 1, true},
    {"gl_anisotropic", "1", 1, true},
    {"gl_anisotropy", "8", 1, true},
    {"gl_vb_use_vbo", "1", 1, true},
    {"gl_ib_use_vbo", "0", 1, true},
    {"gl_vbstatic_maxsize", "0", 1, true},
    {"gl_vbdynamic_maxsize", "0", 1, true},
    {"img_downsize", "0", 1, true},
    {"img_compress", "1", 1, true},
    {"r_lighting", "1", 1, true},
    {"r_lightmapping", "0", 1, true},
    {"r_occlusiontest", "1", 1, true},
    {"r_occlusiontestnthframes", "5", 1, true},
    {"r_occlusionthreshold", "5", 1, true},
    {"r_occludedskipframes", "0", 1, true},
    {"r_occlusionqueryatend", "0", 1, true},
    {"r_worldshadows", "1", 1, true},
    {"r_charactershadows", "1", 1, true},
    {"r_noncharactershadows", "1", 1, true},
    {"r_rendershadowvols", "0", 0, true},
    {"r_maxlightspermodel", "2", 1, true},
    {"r_maxmodelshadows", "2", 1, true},
    {"r_shadowscullbydist", "800", 1, true},
    {"r_lightslod", "1", 1, true},
    {"r_renderlights", "0", 1, true},
    {"r_renderpsys", "0", 1, true},
    {"r_renderfxsys", "0", 1, true},
    {"ed_renderpaths", "0", 1, false},
    {"ed_renderpathblockers", "0", 1, false},
    {"ed_renderentities", "0", 1, false},
    {"ed_showgrid", "0", 9, false},
    {"r_lods", "0", 1, true},
    {"r_nextloddist", "150", 1, true},
    {"r_cullbydist", "1", 1, true},
    {"r_vfog", "1", 1, true},
    {"r_rendernormals", "0", 1, true},
    {"r_rendertangents", "0", 1, true},
    {"r_renderbinormals", "0", 1, true},
    {"r_staticshadowmapsize", "256", 1, true},
    {"r_dynamicshadowmapsize", "256", 1, true},
    {"r_shadowmaps", "1", 1, true},
    {"r_shadowmap4x", "1", 1, true},
    {"r_bumpmapping", "1", 1, true},
    {"r_specular", "1", 1, true},
    {"r_reflections", "1", 1, true},
    {"r_reflections_rtsize", "512", 1, true},
    {"r_shaderlod", "0", 1, true},
    {"r_shaderloddist", "800", 1, true},
    {"r_shaderlodocclthreshold", "5", 1, true},
    {"r_waterdetails", "2", 1, true},
    {"r_psys_pointsprites", "1", 1, true},
    {"r_rt_updatefreq", "1", 1, true},
    {"renderer", "", 3, true},
    {"fogofwar", "1", 0, false},
    {"paused", "0", 0, false},
};
} // namespace

// Compares the names in creation order first, then looks up each variable by name and by number
// and checks that both lead to the same object.
TEST(RenderVarDefaultsTest, EveryVariableInOrderWithItsDefaultFlagsAndOwner)
{
    CoreSystems core;
    CRenderDevice device;
    // "paused" belongs to the engine, which made it first.
    CCmdHandler engine;
    core.varSystem.CreateVar("paused", "0", 0, &engine);
    // Marks where the older variables begin, so the walk below collects just what CreateVariables
    // added.
    CNode* before = core.varSystem.GetList().head;
    ASSERT_TRUE(RenderDeviceTest::CreateVariables(device));
    // The loops below index the table up to RV_COUNT; a table that is too short must stop the test
    // here, before they read past its end.
    ASSERT_EQ(sizeof(kDefaults) / sizeof(kDefaults[0]), size_t(RV_COUNT));

    // The list holds the newest first: walk back from the oldest new one.
    std::vector<std::string> created;
    // Inserting at the front turns newest-first into creation order. The test of next ends the
    // walk at a node without a successor, so that node is not cast to CVar.
    for (CNode* n = core.varSystem.GetList().head; n != before && n->next; n = n->next)
        created.insert(created.begin(), static_cast<CVar*>(n)->name);
    std::vector<std::string> expected;
    // The engine made "paused" before the mark, so the walk cannot meet it. It keeps its table row
    // because it has a RenderVar number too.
    for (const Default& d : kDefaults)
        if (std::string(d.name) != "paused")
            expected.emplace_back(d.name);
    EXPECT_EQ(created, expected);

    for (int i = 0; i < RV_COUNT; ++i)
    {
        const Default& d = kDefaults[i];
        CVar* var = core.varSystem.FindVar(d.name);
        ASSERT_NE(var, nullptr) << d.name;
        // Ties number to name: RenderVar(4), for example, must give gl_fov, the fifth row.
        EXPECT_EQ(device.GetVar(RenderVar(i)), var) << d.name;
        EXPECT_STREQ(var->value, d.value) << d.name;
        EXPECT_STREQ(var->defaultValue, d.value) << d.name;
        EXPECT_EQ(var->flags, d.flags) << d.name;
        if (d.device)
        {
            EXPECT_EQ(var->owner, &device) << d.name;
        }
        else
        {
            EXPECT_NE(var->owner, &device) << d.name;
        }
    }
    // CreateVariables must take up the existing variable without taking it away from the engine.
    EXPECT_EQ(core.varSystem.FindVar("paused")->owner, &engine);
    // The squared distance is ready from creation on: the default 150 gives 150 * 150 = 22500.
    EXPECT_FLOAT_EQ(device.GetNextLodDistanceSquared(), 22500.0f);
    // The engine handler is declared after core and so destroyed before it; its ownership is
    // released while both still exist.
    core.varSystem.ReleaseOwner(&engine);
}

// The rows run in order on one device, and each starts from the value the previous ones left.
// Static shadow map size 128 is accepted, so the refused 300 after it must leave 128, not the
// default 256. Moving a row can change what later rows expect.
TEST_F(RenderVarsTest, ChangesAndTheCommandsTheyQueue)
{
    using Lines = std::vector<std::string>;
    const struct
    {
        const char* name;
        const char* value;
        const char* after; // the value afterwards (refused: the old one)
        // Empty for a refused change and also for an accepted one that queues nothing; the value
        // afterwards tells the two apart.
        Lines queued;
    } cases[] = {
        {"r_lods", "2", "0", {}},
        {"r_lods", "1", "1", {"genlods 1 0.8"}},
        {"r_lods", "0", "0", {"releaselods"}},
        {"r_worldshadows", "0", "0", {"shadowsflagchanged"}},
        {"r_worldshadows", "2", "0", {}},
        {"r_staticshadowmapsize", "128", "128", {"shadowmapsizechanged"}},
        {"r_staticshadowmapsize", "300", "128", {}},
        {"r_dynamicshadowmapsize", "1024", "1024", {}},
        {"r_dynamicshadowmapsize", "100", "1024", {}},
        {"r_reflections_rtsize", "256", "256", {}},
        {"r_reflections_rtsize", "500", "256", {}},
        {"r_bumpmapping", "0", "0", {"lightingdetailchanged"}},
        {"r_specular", "0", "0", {"lightingdetailchanged"}},
        {"r_specular", "5", "0", {}},
        {"r_lightmapping", "1", "1", {"lightmappingchanged"}},
        {"img_downsize", "1", "1", {"downsizeimgchanged"}},
        {"img_compress", "0", "0", {"compressimgchanged"}},
        {"img_compress", "3", "0", {}},
        {"r_maxmodelshadows", "9", "2", {}},
        {"r_maxmodelshadows", "8", "8", {}},
        {"r_maxlightspermodel", "0", "2", {}},
        {"r_maxlightspermodel", "1", "1", {}},
        {"r_occlusionthreshold", "0", "5", {}},
        {"r_occlusionthreshold", "3", "3", {}},
        {"r_occlusiontest", "2", "1", {}},
        {"r_occlusiontest", "0", "0", {}},
        {"r_occlusiontest", "1", "1", {}},
        {"gl_texturefilter", "bilinear", "bilinear", {}},
        {"gl_texturefilter", "BILINEAR", "bilinear", {}}, // the same text in another case
        {"gl_texturefilter", "Fuzzy", "bilinear", {}},
        {"gl_anisotropy", "0.5", "16.000000", {}},
        {"gl_anisotropy", "4", "4", {}},
        {"gl_anisotropic", "0.0", "0.0", {}},
        {"ed_showgrid", "7", "7", {}},
        {"r_shadowmaps", "0", "0", {}},
    };
    // The anisotropy degree was forced to the hardware maximum at start.
    char maximum[32];
    // The %f format writes six decimals, so a maximum of 16 becomes "16.000000", the text the
    // variable must hold.
    std::snprintf(maximum, sizeof(maximum), "%f", g_MaxAnisotropy);
    ASSERT_EQ(Value("gl_anisotropy"), maximum);
    for (const auto& c : cases)
    {
        std::string label = std::string(c.name) + " " + c.value;
        std::string after = c.after;
        // The row refusing 0.5 expects the old value, which is the maximum. Its text is replaced
        // by the actual one, so the row also holds where the limit is not 16.
        if (after == "16.000000")
            after = maximum;
        // Set has to run before the value is read. Comparing the whole list also catches an extra
        // command or a wrong order.
        EXPECT_EQ(Set(c.name, c.value), c.queued) << label;
        EXPECT_EQ(Value(c.name), after) << label;
    }
    EXPECT_NE(console.text.find("Invalid texture filter: Fuzzy\n"), std::string::npos);

    // The device must refresh its squared distance when the variable changes: 10 gives 100, not
    // the 22500 of the default.
    Set("r_nextloddist", "10");
    EXPECT_FLOAT_EQ(device.GetNextLodDistanceSquared(), 100.0f);
}

TEST_F(RenderVarsTest, AnisotropyWithoutTheExtensionIsRefused)
{
    // Cleared after the start, so the variable still holds the maximum forced then. That text has
    // six decimals and differs from "1" and "2" whatever the maximum is, so an accepted change
    // would show.
    g_HasAnisotropicFilter = false;
    Set("gl_anisotropy", "1");
    Set("gl_anisotropy", "2");
    char maximum[32];
    std::snprintf(maximum, sizeof(maximum), "%f", g_MaxAnisotropy);
    EXPECT_EQ(Value("gl_anisotropy"), maximum);
}

TEST_F(RenderVarsTest, OcclusionTestGivesAndTakesQueryObjects)
{
    OcclusionQuery* query = device.CreateOcclusionQuery();
    ASSERT_NE(query, nullptr);
    ASSERT_NE(query->query, 0u);
    // A recognisable number, to show below that switching off moves the last result to the
    // previous one and puts 1 in its place.
    query->lastResult = 40;
    Set("r_occlusiontest", "0");
    EXPECT_EQ(query->query, 0u);
    EXPECT_EQ(query->previousResult, 40u);
    EXPECT_EQ(query->lastResult, 1u);
    Set("r_occlusiontest", "1");
    // The same OcclusionQuery gets a query object again, so pointers held by callers stay usable
    // across the switch.
    EXPECT_NE(query->query, 0u);
    // Without the extension "1" is refused.
    Set("r_occlusiontest", "0");
    // The variable is already 0 here, so a refused "1" can be told from an accepted one, and the
    // query must stay without an object.
    g_HasOcclusionQuery = false;
    Set("r_occlusiontest", "1");
    EXPECT_EQ(Value("r_occlusiontest"), "0");
    EXPECT_EQ(query->query, 0u);
}

// A request is limited to the range from 0 to the maximum, and an odd one within it goes down to
// the next even number: 5 of 6 gives 4. The maximum itself is taken as it is, so 8 of 3 gives 3.
TEST_F(RenderVarsTest, ClampFSAA)
{
    const struct
    {
        const char* maximum;
        const char* requested;
        const char* result;
    } cases[] = {
        {"6", "7", "6"},  {"6", "5", "4"}, {"3", "8", "3"},
        {"4", "-2", "0"}, {"4", "4", "4"}, {"0", "2", "0"},
    };
    for (const auto& c : cases)
    {
        // Forcing puts values such as -2 in place for ClampFSAA to correct. Both variables are
        // written for each row, so no row depends on the one before.
        core.varSystem.ForceSetVar("gl_maxfsaa", c.maximum);
        core.varSystem.ForceSetVar("gl_fsaa", c.requested);
        device.ClampFSAA();
        EXPECT_EQ(Value("gl_fsaa"), c.result) << c.maximum << " " << c.requested;
    }
}

TEST_F(RenderVarsTest, ForcedStartValues)
{
    // A start on a known card that is no first run keeps the user's anisotropy.
    // The sizes are set while the first device can still make their render textures.
    core.varSystem.ForceSetVar("r_staticshadowmapsize", "128");
    core.varSystem.ForceSetVar("r_dynamicshadowmapsize", "1024");
    device.Shutdown();
    // Tells TearDown that this device is already down.
    initialised = false;
    core.varSystem.ForceSetVar("firstrun", "0");
    core.varSystem.ForceSetVar("gl_anisotropy", "2");
    core.varSystem.ForceSetVar("gl_vbstatic_maxsize", "-5");
    // The second device loads its default font through the manager.
    std::ifstream in(std::string(TNH_SOURCE_DIR) + "/data/textures/font_game.tga",
                     std::ios::binary);
    // The directory has to exist before the file is written into it. The font is copied in binary,
    // byte for byte.
    dir.MakeDir("textures");
    dir.WriteFile("textures/font_game.tga", std::string((std::istreambuf_iterator<char>(in)),
                                                        std::istreambuf_iterator<char>()));
    CRenderDevice again;
    ASSERT_TRUE(again.Init());
    // The text is still the user's "2", not the maximum in six decimals that a forced value would
    // leave.
    EXPECT_EQ(Value("gl_anisotropy"), "2");
    EXPECT_EQ(Value("renderer"), "R300");
    // Init replaces the 128 set above by 512 but leaves the dynamic size of 1024 alone.
    EXPECT_EQ(Value("r_staticshadowmapsize"), "512");
    EXPECT_EQ(Value("r_dynamicshadowmapsize"), "1024");
    // A negative size limit becomes 0 at the start.
    EXPECT_EQ(Value("gl_vbstatic_maxsize"), "0");
    // TearDown knows only the fixture's own device, so this one is shut down here, before the
    // manager deletes its resources.
    again.Shutdown();
}
