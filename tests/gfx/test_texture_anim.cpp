// The animated texture on a real GL context (Xvfb): frames set by name through the
// resource manager, the frame shown by time (read back from the GL texture it binds),
// the animation without frames, and the frame record.
#include "DeviceFixture.h"
#include "test_image_builders.h"

#include "common/ResourceManager.h"
#include "common/StoreBuffer.h"
#include "gfx/TextureAnim.h"
#include "gfx/TextureFactory.h"

#include <cstring>
#include <png.h>

using namespace imagetest;

namespace
{
const char* const kFrameNames[] = {"red.png", "green.png", "blue.png"};
const uint8_t kColours[][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

class TextureAnimGL : public DeviceFixture
{
protected:
    void Configure() override { SetVar("img_compress", "0"); }
    void SetUp() override
    {
        DeviceFixture::SetUp();
        g_RenderDevice = &device;
        g_ResourceManager = &manager;
        manager.Init();
        RegisterTextureResources(&manager);
        core.varSystem.CreateVar("gl_texturefilter", "Bilinear", 0, nullptr);
        dir.MakeDir("textures");
        for (int i = 0; i < 3; ++i)
        {
            Bytes pixels;
            for (int p = 0; p < 4 * 4; ++p)
                Append(pixels, {kColours[i][0], kColours[i][1], kColours[i][2]});
            dir.WriteFile(std::string("textures/") + kFrameNames[i],
                          ToString(LibpngWrite(4, 4, PNG_COLOR_TYPE_RGB, 8, pixels)));
        }
    }
    void TearDown() override
    {
        manager.Shutdown();
        UnregisterTextureResources(&manager);
        g_ResourceManager = nullptr;
        g_RenderDevice = nullptr;
        DeviceFixture::TearDown();
    }

    CTextureAnim2d* NewAnim(const char* name)
    {
        return static_cast<CTextureAnim2d*>(manager.LoadTextureAnim2D(name));
    }
    // An animation over the three colour frames.
    CTextureAnim2d* ThreeFrames(const char* name)
    {
        CTextureAnim2d* anim = NewAnim(name);
        if (!anim)
            return nullptr;
        anim->SetFrameCount(3);
        for (int i = 0; i < 3; ++i)
            if (!anim->SetFrame(i, kFrameNames[i]))
                return nullptr;
        return anim;
    }
    CResource* FindTexture(const char* name)
    {
        return manager.FindByName(RES_TEXTURES, name, false);
    }
    // The first texel of a GL texture, as the index of its colour (-1 for none).
    static int Colour(GLuint name)
    {
        if (!name)
            return -1;
        uint8_t texel[4 * 4 * 3] = {};
        glBindTexture(GL_TEXTURE_2D, name);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texel);
        glBindTexture(GL_TEXTURE_2D, 0);
        for (int i = 0; i < 3; ++i)
            if (std::memcmp(texel, kColours[i], 3) == 0)
                return i;
        return -1;
    }
    std::string Console(const char* line)
    {
        console.text.clear();
        Run(line);
        return console.text;
    }

    CResourceManager manager;
};

TEST_F(TextureAnimGL, FramesAreTexturesOfTheManagerHeldByReference)
{
    CTextureAnim2d* anim = NewAnim("lava");
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->textureKind, TK_TextureAnim2d);
    EXPECT_EQ(manager.GetCount(RES_TEXTURE_ANIMS), 1);
    EXPECT_EQ(anim->GetFrameCount(), 0);

    anim->SetFrameCount(3);
    EXPECT_TRUE(anim->SetFrame(0, "red.png"));
    EXPECT_TRUE(anim->SetFrame(1, "green.png"));
    EXPECT_TRUE(anim->SetFrame(2, "red.png"));
    EXPECT_EQ(manager.GetCount(RES_TEXTURES), 2);
    ASSERT_NE(FindTexture("red.png"), nullptr);
    EXPECT_EQ(FindTexture("red.png")->refCount, 2);
    EXPECT_EQ(anim->GetFrame(0), anim->GetFrame(2));
    EXPECT_EQ(Console("textureanimlist"), " texanim0:  3 frames\n1 texture anims\n");

    // Outside the table, or a texture that does not load: false, the frame keeps its own.
    EXPECT_FALSE(anim->SetFrame(3, "blue.png"));
    EXPECT_FALSE(anim->SetFrame(-1, "blue.png"));
    EXPECT_FALSE(anim->SetFrame(1, "missing.png"));
    EXPECT_EQ(anim->GetFrame(1), FindTexture("green.png"));
    EXPECT_EQ(manager.GetCount(RES_TEXTURES), 2);

    // Replacing a frame gives the old texture back.
    EXPECT_TRUE(anim->SetFrame(2, "blue.png"));
    EXPECT_EQ(FindTexture("red.png")->refCount, 1);

    // A new frame count gives every frame back.
    anim->SetFrameCount(2);
    EXPECT_EQ(anim->GetFrame(0), nullptr);
    EXPECT_EQ(manager.GetCount(RES_TEXTURES), 0);

    ASSERT_TRUE(anim->SetFrame(1, "blue.png"));
    // Releasing the animation unloads it, which gives the frames back too.
    manager.Release(anim);
    EXPECT_EQ(manager.GetCount(RES_TEXTURE_ANIMS), 0);
    EXPECT_EQ(manager.GetCount(RES_TEXTURES), 0);
}

TEST_F(TextureAnimGL, TheFrameShownFollowsTheAccumulatedTime)
{
    struct Case
    {
        const char* what;
        int repType;
        float timeScale;
        std::vector<std::pair<float, int>> steps; // time step, frame shown after it
    } cases[] = {
        {"a second a frame, looping",
         REPTYPE_LOOP,
         1,
         {{0, 0}, {0.5f, 0}, {0.75f, 1}, {1.5f, 2}, {0.25f, 0}, {1.5f, 1}}},
        {"time scale 2: two seconds a frame", REPTYPE_LOOP, 2, {{1.5f, 0}, {1.5f, 1}, {2, 2}}},
        {"one shot stays on the last frame", REPTYPE_ONESHOT, 1, {{2.5f, 2}, {10, 2}}},
        {"ping-pong comes back", REPTYPE_PINGPONG, 1, {{0.5f, 0}, {2, 2}, {1, 2}, {1, 1}, {1, 0}}},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        std::string name = "anim" + std::to_string(n++);
        CTextureAnim2d* anim = ThreeFrames(name.c_str());
        ASSERT_NE(anim, nullptr) << c.what;
        anim->frameIpol.repType = c.repType;
        anim->frameIpol.timeScale = c.timeScale;
        for (const auto& [dt, frame] : c.steps)
        {
            anim->Tick(dt);
            EXPECT_EQ(anim->GetCurrentFrame(), frame) << c.what << " at " << anim->time;
            EXPECT_EQ(anim->glName, anim->GetFrame(frame)->glName) << c.what;
            EXPECT_EQ(Colour(anim->glName), frame) << c.what << " at " << anim->time;
        }
    }
}

TEST_F(TextureAnimGL, CurveValuesOutsideTheTableShowTheEndFrames)
{
    CTextureAnim2d* anim = NewAnim("four");
    ASSERT_NE(anim, nullptr);
    anim->SetFrameCount(4);
    ASSERT_TRUE(anim->SetFrame(0, "red.png"));
    ASSERT_TRUE(anim->SetFrame(3, "blue.png"));
    // A curve that climbs to 10 over one second reaches 5.7 at 0.57 s.
    anim->frameIpol.BeginKeys(2, 1);
    anim->frameIpol.SetKey1f(0, 0, 0);
    anim->frameIpol.SetKey1f(1, 1, 10);
    anim->Tick(0.57f);
    EXPECT_NEAR(anim->frameIpol.value[0], 5.7f, 1e-4f);
    EXPECT_EQ(anim->GetCurrentFrame(), 3);
    EXPECT_EQ(Colour(anim->glName), 2);

    anim->frameIpol.SetKey1f(0, 0, -5);
    anim->frameIpol.SetKey1f(1, 1, -1);
    anim->Tick(0.1f);
    EXPECT_LT(anim->frameIpol.value[0], 0);
    EXPECT_EQ(anim->GetCurrentFrame(), 0);
    EXPECT_EQ(Colour(anim->glName), 0);

    // A frame without a texture shows none.
    anim->frameIpol.SetKey1f(0, 0, 1.5f);
    anim->frameIpol.SetKey1f(1, 1, 1.5f);
    anim->Tick(0.1f);
    EXPECT_EQ(anim->GetCurrentFrame(), 1);
    EXPECT_EQ(anim->glName, 0u);
}

TEST_F(TextureAnimGL, AnAnimationWithoutFramesShowsNoTexture)
{
    CTextureAnim2d* fresh = NewAnim("empty");
    ASSERT_NE(fresh, nullptr);
    fresh->Tick(0.5f);
    EXPECT_EQ(fresh->GetCurrentFrame(), 0);
    EXPECT_EQ(fresh->glName, 0u);

    CTextureAnim2d* emptied = ThreeFrames("emptied");
    ASSERT_NE(emptied, nullptr);
    emptied->Tick(1.5f);
    ASSERT_NE(emptied->glName, 0u);
    emptied->SetFrameCount(0);
    emptied->Tick(0.1f);
    EXPECT_EQ(emptied->glName, 0u);
    EXPECT_EQ(emptied->GetCurrentFrame(), 0);

    // Bound through the state cache, it binds nothing.
    device.SetActiveTextureUnit(0);
    device.BindTexture(fresh);
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    device.BindTexture(nullptr);
}

TEST_F(TextureAnimGL, UnloadedFramesAreLoadedAgainWhenShown)
{
    CTextureAnim2d* anim = ThreeFrames("reload");
    ASSERT_NE(anim, nullptr);
    anim->Tick(1.5f);
    ASSERT_EQ(Colour(anim->glName), 1);
    // The device drops every texture around a mode change.
    manager.UnloadTextures();
    EXPECT_FALSE(anim->GetFrame(1)->IsLoaded());
    anim->Tick(0.1f);
    EXPECT_TRUE(anim->GetFrame(1)->IsLoaded());
    EXPECT_EQ(Colour(anim->glName), 1);
    // The animation itself is no texture of the list: it owns no GL name to drop.
    EXPECT_EQ(manager.GetCount(RES_TEXTURES), 3);
}

TEST_F(TextureAnimGL, TheCacheFollowsTheFrameAndForgetsTheAnimationWhenItGoes)
{
    CTextureAnim2d* anim = ThreeFrames("bound");
    ASSERT_NE(anim, nullptr);
    anim->Tick(0.2f);
    device.SetActiveTextureUnit(0);
    device.BindTexture(anim);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), anim->GetFrame(0)->glName);
    anim->Tick(1.0f);
    device.BindTexture(anim);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), anim->GetFrame(1)->glName);

    const GLuint green = anim->GetFrame(1)->glName;
    const CTexture* asTexture = anim;
    manager.Release(anim);
    EXPECT_NE(device.GetRenderState()->boundTexture[0], asTexture);
    // The frame's GL texture was the frame's to delete, not the animation's.
    EXPECT_EQ(manager.GetCount(RES_TEXTURES), 0);
    EXPECT_FALSE(glIsTexture(green));

    // Also when no frame release goes through the manager's unbinding.
    CTextureAnim2d* empty = NewAnim("bound-empty");
    ASSERT_NE(empty, nullptr);
    device.SetActiveTextureUnit(1);
    device.BindTexture(empty);
    const CTexture* emptyTexture = empty;
    manager.Release(empty);
    EXPECT_NE(device.GetRenderState()->boundTexture[1], emptyTexture);
    device.SetActiveTextureUnit(0);
}

std::vector<uint8_t> Bytes(const CStoreBuffer& buffer)
{
    return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetLength());
}

void PutLong(std::vector<uint8_t>& out, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

void PutFloat(std::vector<uint8_t>& out, float f)
{
    int32_t v;
    std::memcpy(&v, &f, 4);
    PutLong(out, v);
}

void PutText(std::vector<uint8_t>& out, const char* text)
{
    out.insert(out.end(), text, text + std::strlen(text) + 1);
}

TEST_F(TextureAnimGL, FrameRecordCarriesTheInterpolationTypeBothWays)
{
    CTextureAnim2d* anim = NewAnim("saved");
    ASSERT_NE(anim, nullptr);
    anim->SetFrameCount(3);
    ASSERT_TRUE(anim->SetFrame(0, "red.png"));
    ASSERT_TRUE(anim->SetFrame(2, "blue.png"));
    anim->frameIpol.ipolType = IPOL_STEP;
    anim->frameIpol.repType = REPTYPE_PINGPONG;
    anim->frameIpol.timeScale = 0.5f;
    CStoreBuffer buffer;
    ASSERT_TRUE(anim->SaveFrames(&buffer));
    std::vector<uint8_t> expected;
    PutLong(expected, 3);
    PutLong(expected, IPOL_STEP);
    PutFloat(expected, 0.5f);
    PutText(expected, "red.png");
    PutText(expected, "");
    PutText(expected, "blue.png");
    EXPECT_EQ(Bytes(buffer), expected);

    CTextureAnim2d* back = NewAnim("loaded");
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(back->LoadFrames(&buffer));
    EXPECT_EQ(buffer.GetRemaining(), 0);
    EXPECT_EQ(back->GetFrameCount(), 3);
    EXPECT_EQ(back->GetFrame(0), FindTexture("red.png"));
    EXPECT_EQ(back->GetFrame(1), nullptr);
    EXPECT_EQ(back->GetFrame(2), FindTexture("blue.png"));
    EXPECT_EQ(FindTexture("red.png")->refCount, 2);
    // The second field is read where it was written from; the repeat type is not stored.
    EXPECT_EQ(back->frameIpol.ipolType, IPOL_STEP);
    EXPECT_EQ(back->frameIpol.repType, REPTYPE_LOOP);
    EXPECT_EQ(back->frameIpol.timeScale, 0.5f);
    // The curve spans the frames: keys (i, i) for i = 0..3.
    ASSERT_EQ(back->frameIpol.numKeys, 4);
    EXPECT_EQ(back->frameIpol.keys[3].time, 3);
    EXPECT_EQ(back->frameIpol.keys[3].value[0], 3);
    back->Tick(1.25f); // half a second a frame: the third frame
    EXPECT_EQ(back->GetCurrentFrame(), 2);
    EXPECT_EQ(Colour(back->glName), 2);

    // Loading again gives the earlier frames back first.
    buffer.SetReadPos(0);
    ASSERT_TRUE(back->LoadFrames(&buffer));
    EXPECT_EQ(FindTexture("red.png")->refCount, 2);
}

TEST_F(TextureAnimGL, BadFrameRecordsChangeNothing)
{
    CTextureAnim2d* anim = ThreeFrames("kept");
    ASSERT_NE(anim, nullptr);
    std::vector<uint8_t> good;
    PutLong(good, 2);
    PutLong(good, IPOL_LINEAR);
    PutFloat(good, 1);
    PutText(good, "green.png");
    PutText(good, "blue.png");
    for (size_t cut = 0; cut < good.size(); ++cut)
    {
        CStoreBuffer buffer;
        buffer.WriteData(good.data(), int(cut));
        EXPECT_FALSE(anim->LoadFrames(&buffer)) << cut;
        EXPECT_EQ(anim->GetFrameCount(), 3) << cut;
        EXPECT_EQ(anim->GetFrame(0), FindTexture("red.png")) << cut;
    }
    for (int32_t count : {-1, 1000000})
    {
        std::vector<uint8_t> bad;
        PutLong(bad, count);
        PutLong(bad, IPOL_LINEAR);
        PutFloat(bad, 1);
        PutText(bad, "green.png");
        CStoreBuffer buffer;
        buffer.WriteData(bad.data(), int(bad.size()));
        console.text.clear();
        EXPECT_FALSE(anim->LoadFrames(&buffer)) << count;
        EXPECT_NE(console.text.find("TextureAnim2d: Bad frame count"), std::string::npos)
            << console.text;
        EXPECT_EQ(anim->GetFrameCount(), 3);
    }

    // A frame whose image is missing is reported and left empty; the rest load.
    std::vector<uint8_t> missing;
    PutLong(missing, 2);
    PutLong(missing, IPOL_LINEAR);
    PutFloat(missing, 1);
    PutText(missing, "gone.png");
    PutText(missing, "blue.png");
    CStoreBuffer buffer;
    buffer.WriteData(missing.data(), int(missing.size()));
    console.text.clear();
    EXPECT_TRUE(anim->LoadFrames(&buffer));
    EXPECT_NE(console.text.find("TextureAnim2d: Failed to load frame 0 'gone.png' of 'kept'"),
              std::string::npos)
        << console.text;
    EXPECT_EQ(anim->GetFrame(0), nullptr);
    EXPECT_EQ(anim->GetFrame(1), FindTexture("blue.png"));
}
} // namespace
