// Generated textures whose sizes come from material files: sizes beyond the device's
// limit or the memory budget fail the load with a message naming the texture, and the
// program goes on. And the texture and font code reaches GL only through the table.
#include "TextureFixture.h"

#include <algorithm>
#include <functional>

namespace
{
class TextureLimits : public FontGL
{
protected:
    size_t Count(const std::vector<std::string>& calls, const std::string& name)
    {
        return size_t(std::count_if(calls.begin(), calls.end(),
                                    [&](const std::string& c)
                                    { return c.rfind(name + "(", 0) == 0; }));
    }
};

TEST_F(TextureLimits, OversizedGeneratedTexturesFailWithAMessageNamingThem)
{
    struct Case
    {
        const char* name;
        std::function<CResource*(CResourceManager&)> make;
        const char* why; // a word of the message
    };
    const Case cases[] = {
        {"vol", [](CResourceManager& m) { return m.CreateTexture3D("vol", 2048, 3, 1.0f); },
         "budget"},
        {"noise", [](CResourceManager& m) { return m.CreateTexture3D("noise", 100000, 5, 1.0f); },
         "limit"},
        {"big", [](CResourceManager& m) { return m.CreateAttenuationMap2d("big", 100000); },
         "limit"},
        {"wide", [](CResourceManager& m) { return m.CreateAttenuationMap2d("wide", 8192); },
         "budget"},
        {"long", [](CResourceManager& m) { return m.CreateAttenuationMap1d("long", 1 << 24); },
         "limit"},
        {"fall", [](CResourceManager& m) { return m.CreatePointFalloffMap("fall", 1 << 24); },
         "limit"},
        {"phong", [](CResourceManager& m) { return m.CreatePhongMap("phong", 100000, 8); },
         "limit"},
        {"nhhh", [](CResourceManager& m) { return m.CreateSpecularNHHHMap("nhhh", 100000, 8); },
         "limit"},
        {"spot", [](CResourceManager& m) { return m.CreateSpotIntensityMap("spot", 100000); },
         "limit"},
        {"norm", [](CResourceManager& m) { return m.CreateNormalizationCubeMap("norm", 100000); },
         "limit"},
        {"normbig",
         [](CResourceManager& m) { return m.CreateNormalizationCubeMap("normbig", 4096); },
         "budget"},
    };
    for (const Case& c : cases)
    {
        console.text.clear();
        EXPECT_EQ(c.make(manager), nullptr) << c.name;
        const std::string said = std::string("Texture '") + c.name + "'";
        EXPECT_NE(console.text.find(said), std::string::npos) << c.name << ": " << console.text;
        EXPECT_NE(console.text.find(c.why), std::string::npos) << c.name << ": " << console.text;
    }
    EXPECT_EQ(manager.GetCount(RES_TEXTURES), 0);
    // Sizes within both still load.
    CTexture3d* volume =
        static_cast<CTexture3d*>(manager.CreateTexture3D("fits", 64, TEX3D_VectorField, 1.0f));
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->textureMemory, 64 * 64 * 64 * 4);
}

TEST_F(TextureLimits, TexturesAndFontsCallGLOnlyThroughTheTable)
{
    GLRecorder recorder;
    CTexture* map = static_cast<CTexture*>(manager.CreateAttenuationMap2d("att", 8));
    CTexture* line = static_cast<CTexture*>(manager.CreateAttenuationMap1d("line", 8));
    CTexture* spot = static_cast<CTexture*>(manager.CreateSpotIntensityMap("spot", 8));
    CFont* font = static_cast<CFont*>(manager.LoadFont(nullptr, "font_game.tga", 24, 24, 14));
    ASSERT_TRUE(map && line && spot && font);
    device.Begin2D();
    const float white[4] = {1, 1, 1, 1};
    DrawFontString(font, 0, 0, 2, 2, "Ab", white);
    const std::vector<std::string> made = recorder.Take();
    EXPECT_EQ(Count(made, "GenTextures"), 4u); // three maps and the font's texture
    EXPECT_EQ(Count(made, "TexImage1D"), 1u);
    EXPECT_EQ(Count(made, "TexImage2D"), 2u); // the font's chain comes from GLU
    EXPECT_GE(Count(made, "TexParameteri"), 8u);
    EXPECT_EQ(Count(made, "GenLists"), 1u);
    EXPECT_EQ(Count(made, "NewList"), 256u);
    EXPECT_EQ(Count(made, "Begin"), 256u);
    EXPECT_EQ(Count(made, "Vertex2i"), 4u * 256u);
    EXPECT_EQ(Count(made, "ListBase"), 1u);
    EXPECT_EQ(Count(made, "CallLists"), 1u);
    EXPECT_EQ(Count(made, "Scalef"), 1u);
    EXPECT_EQ(Count(made, "PushMatrix"), Count(made, "PopMatrix"));

    // One bind a Bind, made by the cache, which then knows the texture is there.
    map->Unbind();
    recorder.Take();
    map->Bind();
    EXPECT_EQ(Count(recorder.Take(), "BindTexture"), 1u);
    EXPECT_EQ(device.GetRenderState()->boundTexture[0], map);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), map->glName);
    map->Unbind();

    manager.DeleteAll();
    const std::vector<std::string> freed = recorder.Take();
    EXPECT_EQ(Count(freed, "DeleteTextures"), 4u);
    EXPECT_EQ(Count(freed, "DeleteLists"), 1u);
}
} // namespace
