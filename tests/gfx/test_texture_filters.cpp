// Every kind of texture stays complete through filter changes and reloads: a texture of
// one level never gets a mipmap min filter (GL would sample it as if texturing were
// off), a texture with fixed filters keeps its own, and cube maps of six files follow the
// texture-filter variable like 2D textures.
#include "TextureFixture.h"

#include <functional>

namespace
{
// The filters of gl_texturefilter's table, and the non-mipmap form of each min filter.
struct FilterRow
{
    const char* name;
    GLint minFilter;
    GLint singleLevel;
};
const FilterRow kFilters[] = {
    {"Nearest", GL_NEAREST, GL_NEAREST},
    {"Linear", GL_LINEAR, GL_LINEAR},
    {"Bilinear", GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR},
    {"Trilinear", GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
};

enum Follows
{
    FULL_CHAIN,   // the filter as the table gives it
    SINGLE_LEVEL, // its non-mipmap form
    OWN_LINEAR,   // fixed or forced: GL_LINEAR whatever the variable says
};

class TextureFilters : public FontGL
{
protected:
    void SetFilter(const char* name)
    {
        core.varSystem.SetVar("gl_texturefilter", name);
        ASSERT_STREQ(Value("gl_texturefilter").c_str(), name);
    }
    void WriteCubeFaces(const std::string& stem)
    {
        for (const char* face : {"posx", "negx", "posy", "negy", "posz", "negz"})
        {
            Bytes f = TgaHeader(2, 4, 4, 24);
            Append(f, Pattern(48));
            WriteTexture(stem + "_" + face + ".tga", f);
        }
    }
};

TEST_F(TextureFilters, EveryKindKeepsACompleteFilterThroughChangesAndReloads)
{
    dir.MakeDir("screenshots");
    WriteTexture("file.png", LibpngWrite(8, 8, PNG_COLOR_TYPE_RGB, 8, Pattern(8 * 8 * 3)));
    WriteCubeFaces("sky");
    SetFilter("Trilinear");
    struct Kind
    {
        const char* name;
        std::function<CResource*(CResourceManager&)> make;
        Follows follows;
    };
    const Kind kinds[] = {
        {"2D file", [](CResourceManager& m) { return m.LoadTexture2D(nullptr, "file.png", false); },
         FULL_CHAIN},
        {"cube map of six files",
         [](CResourceManager& m) { return m.LoadCubeMap(nullptr, "sky.tga", 1); }, FULL_CHAIN},
        {"blank 2D", [](CResourceManager& m) { return m.CreateTexture2D("blank", 16, 16, 4); },
         SINGLE_LEVEL},
        {"blank cube map", [](CResourceManager& m) { return m.CreateCubeMap("cube", 8, 3); },
         SINGLE_LEVEL},
        {"attenuation 1D", [](CResourceManager& m) { return m.CreateAttenuationMap1d("att1", 32); },
         SINGLE_LEVEL},
        {"attenuation 2D", [](CResourceManager& m) { return m.CreateAttenuationMap2d("att2", 16); },
         SINGLE_LEVEL},
        {"point falloff", [](CResourceManager& m) { return m.CreatePointFalloffMap("fall", 32); },
         SINGLE_LEVEL},
        {"spot intensity", [](CResourceManager& m) { return m.CreateSpotIntensityMap("spot", 16); },
         SINGLE_LEVEL},
        {"phong", [](CResourceManager& m) { return m.CreatePhongMap("phong", 16, 8); }, OWN_LINEAR},
        {"specular NHK", [](CResourceManager& m) { return m.CreateSpecularNHKMap("nhk", 16, 8); },
         OWN_LINEAR},
        {"depth to colour", [](CResourceManager& m) { return m.LoadDepthToColorMap("depth"); },
         OWN_LINEAR},
        {"normalisation cube map",
         [](CResourceManager& m) { return m.CreateNormalizationCubeMap("norm", 4); }, OWN_LINEAR},
        {"volume",
         [](CResourceManager& m) { return m.CreateTexture3D("vol", 8, TEX3D_DistanceMap, 3); },
         OWN_LINEAR},
        {"font texture",
         [](CResourceManager& m) { return m.LoadTexture2D(nullptr, "font_game.tga", true); },
         OWN_LINEAR},
    };
    std::vector<CTexture*> textures;
    for (const Kind& kind : kinds)
    {
        CTexture* texture = static_cast<CTexture*>(kind.make(manager));
        ASSERT_NE(texture, nullptr) << kind.name;
        textures.push_back(texture);
    }
    auto expect = [&](const FilterRow& row, const char* when)
    {
        for (size_t i = 0; i < textures.size(); ++i)
        {
            const GLint want = kinds[i].follows == FULL_CHAIN     ? row.minFilter
                               : kinds[i].follows == SINGLE_LEVEL ? row.singleLevel
                                                                  : GL_LINEAR;
            EXPECT_EQ(Parameter(textures[i], GL_TEXTURE_MIN_FILTER), want)
                << kinds[i].name << ", " << row.name << ", " << when;
        }
    };
    expect(kFilters[3], "as made");
    for (const FilterRow& row : kFilters)
    {
        SetFilter(row.name);
        expect(row, "after the change");
        // What vid_restart and every img_* change do.
        manager.UnloadTextures();
        manager.ReloadTextures();
        expect(row, "after a reload");
    }
}

TEST_F(TextureFilters, SingleLevelTexturesAreSampledAfterAFilterChange)
{
    // A blank texture filled red, and an attenuation map whose centre is 0: drawn over a
    // white quad with modulation, an incomplete texture would leave the quad white.
    CTexture2d* blank = static_cast<CTexture2d*>(manager.CreateTexture2D("red", 4, 4, 4));
    ASSERT_NE(blank, nullptr);
    const Bytes red = []
    {
        Bytes b;
        for (int i = 0; i < 16; ++i)
            Append(b, {255, 0, 0, 255});
        return b;
    }();
    glBindTexture(GL_TEXTURE_2D, blank->glName);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, red.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    CTexture* attenuation = static_cast<CTexture*>(manager.CreateAttenuationMap2d("att", 64));
    ASSERT_NE(attenuation, nullptr);
    SetFilter("Bilinear");

    auto centre = [&](CTexture* texture)
    {
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        device.Begin2D();
        device.SetActiveTextureUnit(0);
        device.BindTexture(texture);
        const float w = float(device.GetWidth()), h = float(device.GetHeight());
        glColor4f(1, 1, 1, 1);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(0, 0);
        glTexCoord2f(1, 0);
        glVertex2f(w, 0);
        glTexCoord2f(1, 1);
        glVertex2f(w, h);
        glTexCoord2f(0, 1);
        glVertex2f(0, h);
        glEnd();
        device.BindTexture(nullptr);
        const Bytes window = ReadWindow();
        const size_t at =
            (size_t(device.GetHeight() / 2) * device.GetWidth() + device.GetWidth() / 2) * 3;
        return Bytes(window.begin() + long(at), window.begin() + long(at) + 3);
    };
    EXPECT_EQ(centre(blank), (Bytes{255, 0, 0}));
    EXPECT_EQ(centre(attenuation), (Bytes{0, 0, 0}));
}
} // namespace
