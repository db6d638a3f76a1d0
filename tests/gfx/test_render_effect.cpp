// Render effects drawn on the test window: faders read back at fixed times, overlays,
// and the device's list of effects by name.
#include "TextureFixture.h"

#include "gfx/RenderEffect.h"

namespace
{
int RedAt(int x, int y)
{
    uint8_t p[4] = {};
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return p[0];
}
} // namespace

class RenderEffectGL : public TextureGL
{
protected:
    void TearDown() override
    {
        device.ReleaseAllRenderEffects();
        TextureGL::TearDown();
    }
    // Clears the window to a grey and updates the effect by dt; the red channel of the
    // window's centre.
    int Frame(CRenderEffect* effect, float dt, float grey = 1.0f)
    {
        glClearColor(grey, grey, grey, 1.0f);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        effect->Update(dt);
        return RedAt(device.GetWidth() / 2, device.GetHeight() / 2);
    }
    CFaderRenderEffect* NewFader(const char* name)
    {
        return static_cast<CFaderRenderEffect*>(device.NewRenderEffect(RE_FRAME_FADER, name));
    }
};

// One suite per class under test.
class CFaderRenderEffectTest : public RenderEffectGL
{
};
class COverlayRenderEffectTest : public RenderEffectGL
{
};
class CRenderDeviceEffectsTest : public RenderEffectGL
{
};

TEST_F(CFaderRenderEffectTest, FadesFromBlackOverOneSecond)
{
    CFaderRenderEffect* fader = NewFader("fade");
    ASSERT_NE(fader, nullptr);
    EXPECT_EQ(fader->stage, RE_STAGE_FRAME);
    EXPECT_FALSE(fader->enabled);
    fader->Enable(true);
    // Black with alpha 1 - t over white: the red channel is 255 t.
    const struct
    {
        float dt;
        int red;
    } frames[] = {{0.0f, 0}, {0.25f, 64}, {0.25f, 128}, {0.25f, 191}, {0.25f, 255}};
    for (const auto& f : frames)
    {
        EXPECT_NEAR(Frame(fader, f.dt), f.red, 2) << fader->elapsed;
        EXPECT_EQ(fader->drawnCount, 2);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(CFaderRenderEffectTest, JumpsPausesRestartsAndEnablesAgain)
{
    CFaderRenderEffect* fader = NewFader("fade");
    ASSERT_NE(fader, nullptr);
    fader->Enable(true);
    EXPECT_NEAR(Frame(fader, 0.4f), 102, 2);
    // A frame past the duration keeps the last evaluated alpha.
    EXPECT_NEAR(Frame(fader, 5.0f), 102, 2);
    EXPECT_FLOAT_EQ(fader->color[3], 0.6f);
    // Enabling again fades from the start value.
    fader->Enable(true);
    EXPECT_NEAR(Frame(fader, 0.0f), 0, 2);
    EXPECT_NEAR(Frame(fader, 0.5f), 128, 2);
    // Paused: the alpha stays, the fader is still drawn, the time is not taken.
    fader->Pause(true);
    EXPECT_NEAR(Frame(fader, 0.3f), 128, 2);
    EXPECT_EQ(fader->drawnCount, 2);
    EXPECT_FLOAT_EQ(fader->time, 0.5f);
    fader->Pause(false);
    // Restart resets the time, not the fade.
    fader->Restart(0);
    EXPECT_EQ(fader->time, 0.0f);
    EXPECT_NEAR(Frame(fader, 0.25f), 191, 2);
}

TEST_F(CFaderRenderEffectTest, TakesColourValuesAndDuration)
{
    CFaderRenderEffect* fader = NewFader("fade");
    ASSERT_NE(fader, nullptr);
    EXPECT_FLOAT_EQ(fader->GetDuration(), 1.0f);
    fader->SetDuration(0.0f);
    fader->SetDuration(-2.0f);
    EXPECT_FLOAT_EQ(fader->GetDuration(), 1.0f);
    fader->SetDuration(2.0f);
    EXPECT_FLOAT_EQ(fader->GetDuration(), 2.0f);
    // Red from 0 to 1 over two seconds, over black: the red channel is 255 t / 2.
    fader->SetColor(1.0f, 0.0f, 0.0f);
    EXPECT_EQ(fader->color[3], 1.0f);
    fader->SetFadingValues(0.0f, 1.0f);
    fader->Enable(true);
    EXPECT_NEAR(Frame(fader, 0.0f, 0.0f), 0, 2);
    EXPECT_NEAR(Frame(fader, 1.0f, 0.0f), 128, 2);
    EXPECT_NEAR(Frame(fader, 1.0f, 0.0f), 255, 2);
}

TEST_F(COverlayRenderEffectTest, AddsAFlatColour)
{
    COverlayRenderEffect* overlay =
        static_cast<COverlayRenderEffect*>(device.NewRenderEffect(RE_SCENE_OVERLAY, "tint"));
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->stage, RE_STAGE_SCENE);
    overlay->SetColor(0.5f, 0.25f, 0.0f, 1.0f);
    // Added to a grey of 0.2 (51).
    EXPECT_NEAR(Frame(overlay, 0.1f, 0.2f), 51 + 128, 2);
    EXPECT_EQ(overlay->drawnCount, 2);
    // Half alpha adds half.
    overlay->SetColor(0.5f, 0.25f, 0.0f, 0.5f);
    EXPECT_NEAR(Frame(overlay, 0.1f, 0.2f), 51 + 64, 2);
    // The material's transparency, when it has one, decides the alpha.
    overlay->material.transparency = 1;
    overlay->material.SetTransIpolValue(0.0f);
    EXPECT_NEAR(Frame(overlay, 0.1f, 0.2f), 51, 2);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(CRenderDeviceEffectsTest, KeepsEffectsByUniqueName)
{
    const struct
    {
        int kind;
        const char* name;
        bool made;
    } cases[] = {
        {RE_SCENE_FADER, "a", true},
        {RE_FRAME_FADER, "b", true},
        {RE_SCENE_OVERLAY, "c", true},
        {RE_FRAME_OVERLAY, "d", true},
        {RE_SCENE_FADER, "E", true},
        {RE_SCENE_FADER, "A", false},
        {0, "f", false},
        {5, "g", false},
        {-1, "h", false},
    };
    for (const auto& c : cases)
    {
        CRenderEffect* effect = device.NewRenderEffect(c.kind, c.name);
        EXPECT_EQ(effect != nullptr, c.made) << c.kind << c.name;
        if (effect)
        {
            EXPECT_EQ(effect->kind, c.kind);
        }
    }
    EXPECT_EQ(device.GetRenderEffectCount(), 5u);
    EXPECT_EQ(device.FindRenderEffect("e"), device.FindRenderEffect("E"));
    EXPECT_NE(device.FindRenderEffect("e"), nullptr);
    EXPECT_EQ(device.FindRenderEffect("zz"), nullptr);
    EXPECT_EQ(device.FindRenderEffect(nullptr), nullptr);

    // Release one, an unknown pointer and null: only the one goes.
    CRenderEffect stranger(RE_STAGE_SCENE, RE_SCENE_FADER);
    device.ReleaseRenderEffect(device.FindRenderEffect("b"));
    device.ReleaseRenderEffect(&stranger);
    device.ReleaseRenderEffect(nullptr);
    EXPECT_EQ(device.GetRenderEffectCount(), 4u);
    EXPECT_EQ(device.FindRenderEffect("b"), nullptr);
    EXPECT_NE(device.FindRenderEffect("a"), nullptr);

    device.ReleaseAllRenderEffects();
    EXPECT_EQ(device.GetRenderEffectCount(), 0u);
    EXPECT_NE(device.NewRenderEffect(RE_SCENE_FADER, "a"), nullptr);

    EXPECT_TRUE(LogHas("Render effect 'A' already exists\n"));
}

// A name is kept whole, up to 47 characters; a longer one could never be found by the
// name it was made with, so it is refused, however often it is offered.
TEST_F(CRenderDeviceEffectsTest, RefusesANameItCouldNotKeepWhole)
{
    const std::string longest(CRenderEffect::MAX_NAME_LENGTH, 'n');
    CRenderEffect* kept = device.NewRenderEffect(RE_FRAME_OVERLAY, longest.c_str());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(std::string(kept->GetName()), longest);
    EXPECT_EQ(device.FindRenderEffect(longest.c_str()), kept);
    for (const std::string& name : {longest + "n", longest + "x", longest + "x"})
    {
        EXPECT_EQ(device.NewRenderEffect(RE_SCENE_FADER, name.c_str()), nullptr) << name;
        EXPECT_TRUE(LogHas("Render effect name '" + name + "' is longer than 47 characters\n"))
            << name;
    }
    EXPECT_EQ(device.GetRenderEffectCount(), 1u);
}
