// The editor entity's gizmos on a GL window (Xvfb and Mesa), read from the immediate-
// mode calls they make: the test's recorders stand in front of the dispatch table's
// entries and pass every call on.
#include "CaptureConsole.h"
#include "CoreSystems.h"

#include "../world/RenderableWorldObjects.h"

#include "common/ResourceFactory.h"
#include "common/ResourceManager.h"
#include "editor/EditorEntity.h"
#include "editor/WorldEditor.h"
#include "gfx/Font.h"
#include "gfx/GLDispatch.h"
#include "gfx/RenderDevice.h"
#include "gfx/Texture.h"
#include "platform/GLWindow.h"
#include "world/Billboard.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The device's font, as a loaded UI font would set it.
class RenderDeviceTest
{
public:
    static void SetDefaultFont(CRenderDevice& device, CFont* font) { device.defaultFont = font; }
};

namespace
{
struct Call
{
    GLenum primitive;
    std::vector<vector3> vertices;
    std::vector<color4> colours;
    int texCoords = 0;
};

std::vector<Call>* s_calls = nullptr;
int s_lists = 0;
color4 s_colour;
// Each label: its text length, colour and the translation before it.
struct Label
{
    int bytes;
    color4 colour;
    vector3 at;
};
std::vector<Label> s_labels;
vector3 s_translation;
GLDispatch s_real;

void RecBegin(GLenum mode)
{
    s_calls->push_back({mode, {}, {}});
    s_real.Begin(mode);
}
void RecVertex(GLfloat x, GLfloat y, GLfloat z)
{
    if (!s_calls->empty())
    {
        s_calls->back().vertices.emplace_back(x, y, z);
        s_calls->back().colours.push_back(s_colour);
    }
    s_real.Vertex3f(x, y, z);
}
void RecColor4(GLfloat r, GLfloat g, GLfloat b, GLfloat a)
{
    s_colour = color4(r, g, b, a);
    s_real.Color4f(r, g, b, a);
}
void RecColor3(GLfloat r, GLfloat g, GLfloat b)
{
    s_colour = color4(r, g, b, 1.0f);
    s_real.Color3f(r, g, b);
}
void RecTexCoord(GLfloat s, GLfloat t)
{
    if (!s_calls->empty())
        ++s_calls->back().texCoords;
    s_real.TexCoord2f(s, t);
}
void RecTranslate(GLfloat x, GLfloat y, GLfloat z)
{
    s_translation = vector3(x, y, z);
    s_real.Translatef(x, y, z);
}
void RecCallLists(GLsizei n, GLenum type, const GLvoid* lists)
{
    s_lists += n;
    s_labels.push_back({int(n), s_colour, s_translation});
    s_real.CallLists(n, type, lists);
}

GLenum HookTarget(const CTexture* texture)
{
    return texture->target;
}
GLuint HookName(const CTexture* texture)
{
    return texture->glName;
}

class EditorGizmoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) < 0 || !SDL_SetVideoMode(64, 64, 0, SDL_OPENGL))
            GTEST_SKIP() << "no GL window: " << SDL_GetError();
        platform::KeepGLDriverLoaded();
        TextureBindingHooks hooks;
        hooks.target = HookTarget;
        hooks.name = HookName;
        CRenderDevice::SetTextureBindingHooks(hooks);
        g_RenderDevice = &device;
        device.ResetStateCache();
        auto* s = static_cast<CSectorRenderable*>(world.CreateSector("room"));
        CBBox box(vector3(-100, -100, -100), vector3(100, 100, 100));
        ASSERT_TRUE(s->Init(&world, box, TREE_OCTREE, 10));
        entity = static_cast<CEditorEntity*>(world.CreateEntity("e", true));
        entity->SetPosition(vector3(10, 20, 30));
        entity->edDrawColor = color4(1, 0, 1, 1);
        s_real = g_GL;
        s_calls = &calls;
        s_lists = 0;
        g_GL.Begin = RecBegin;
        g_GL.Vertex3f = RecVertex;
        g_GL.Color4f = RecColor4;
        g_GL.Color3f = RecColor3;
        g_GL.TexCoord2f = RecTexCoord;
        g_GL.CallLists = RecCallLists;
        g_GL.Translatef = RecTranslate;
        s_labels.clear();
        recording = true;
    }
    void TearDown() override
    {
        if (!recording)
            return;
        g_GL = s_real;
        s_calls = nullptr;
        entity->spriteTexture = nullptr;
        world.Clear();
        g_RenderDevice = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // The quads of the last draw, as lists of vertices.
    int Count(GLenum primitive) const
    {
        int n = 0;
        for (const Call& c : calls)
            n += c.primitive == primitive;
        return n;
    }
    const Call* First(GLenum primitive) const
    {
        for (const Call& c : calls)
            if (c.primitive == primitive)
                return &c;
        return nullptr;
    }
    void Draw(bool selected, bool picking)
    {
        calls.clear();
        entity->DrawGizmo(selected, picking);
    }

    CaptureConsole console;
    CoreSystems core;
    CRenderDevice device;
    CWorldEditor world;
    CEditorEntity* entity = nullptr;
    std::vector<Call> calls;
    bool recording = false;
};

TEST_F(EditorGizmoTest, TheBoxIsTheWorldBoxInTheDrawColour)
{
    entity->SetEdDrawSize(2);
    Draw(false, false);
    const Call* box = First(GL_QUADS);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->vertices.size(), 24u);
    vector3 lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
    for (const vector3& v : box->vertices)
    {
        lo = vector3(std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z));
        hi = vector3(std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z));
        // Every corner of the box, none inside it.
        EXPECT_TRUE(std::fabs(v.x - 10) == 2 && std::fabs(v.y - 20) == 2 &&
                    std::fabs(v.z - 30) == 2);
    }
    EXPECT_EQ(lo, vector3(8, 18, 28));
    EXPECT_EQ(hi, vector3(12, 22, 32));
    EXPECT_EQ(box->colours[0], color4(1, 0, 1, 1));
}

TEST_F(EditorGizmoTest, EachDrawTypeDrawsItsShape)
{
    CBillboard* board = world.CreateBillboard("glow", true);
    struct Case
    {
        const char* what;
        int type;
        bool attached;
        bool selected, picking;
        int quads, lines;
    };
    const Case cases[] = {
        {"box", EdEntDraw_Box, false, false, false, 1, 0},
        {"sphere (drawn by the quadric)", EdEntDraw_Sphere, false, false, false, 0, 0},
        {"sphere and direction", EdEntDraw_SphereAndDir, false, false, false, 0, 1},
        {"sprite without a texture: the box", EdEntDraw_Sprite, false, true, false, 1, 0},
        {"client model with nothing attached", EdEntDraw_ClientModel, false, false, false, 1, 0},
        {"client model with an attachment", EdEntDraw_ClientModel, true, false, false, 0, 0},
        {"... selected", EdEntDraw_ClientModel, true, true, false, 1, 0},
        {"... picked", EdEntDraw_ClientModel, true, false, true, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.attached && entity->GetAttachmentCount() == 0)
        {
            CEntityObject* attachment = entity->CreateObject("glow");
            ASSERT_NE(attachment, nullptr);
            attachment->AttachObject(board);
            ASSERT_TRUE(entity->AttachObject(attachment));
        }
        entity->SetEdDrawType(c.type);
        Draw(c.selected, c.picking);
        EXPECT_EQ(Count(GL_QUADS), c.quads);
        EXPECT_EQ(Count(GL_LINES), c.lines);
    }
}

TEST_F(EditorGizmoTest, TheDirectionLineLeavesTheSphereAlongTheFacing)
{
    entity->SetEdDrawType(EdEntDraw_SphereAndDir);
    entity->SetEdDrawSize(3);
    struct Case
    {
        const char* what;
        float yawDegrees;
        vector3 from, to;
    };
    const Case cases[] = {
        {"facing +z", 0, {10, 20, 33}, {10, 20, 38}},
        {"turned a quarter about y", 90, {13, 20, 30}, {18, 20, 30}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        entity->SetRotationDegrees(vector3(0, c.yawDegrees, 0));
        Draw(false, false);
        const Call* line = First(GL_LINES);
        ASSERT_NE(line, nullptr);
        ASSERT_EQ(line->vertices.size(), 2u);
        EXPECT_TRUE(line->vertices[0].isequal(c.from, 1e-4f));
        EXPECT_TRUE(line->vertices[1].isequal(c.to, 1e-4f));
        EXPECT_EQ(line->colours[0], color4(1, 0, 1, 1));
        EXPECT_EQ(line->colours[1], color4(1, 0, 0, 1));
    }
}

TEST_F(EditorGizmoTest, ASpriteFacesTheCameraAndIsOutlinedWhenSelected)
{
    CTexture2d texture;
    texture.target = GL_TEXTURE_2D;
    glGenTextures(1, &texture.glName);
    entity->SetEdDrawType(EdEntDraw_Sprite);
    entity->SetEdDrawSize(2);
    entity->spriteTexture = &texture;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    Draw(false, false);
    EXPECT_EQ(Count(GL_LINE_LOOP), 0);
    const Call* quad = First(GL_QUADS);
    ASSERT_NE(quad, nullptr);
    ASSERT_EQ(quad->vertices.size(), 4u);
    EXPECT_EQ(quad->texCoords, 4);
    // With an identity view the camera's right is +x and its up +y.
    EXPECT_EQ(quad->vertices[0], vector3(12, 22, 30));
    EXPECT_EQ(quad->vertices[2], vector3(8, 18, 30));
    Draw(true, false);
    const Call* loop = First(GL_LINE_LOOP);
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->vertices[0], vector3(13, 23, 30));
    EXPECT_EQ(Count(GL_QUADS), 1);
    entity->spriteTexture = nullptr;
    glDeleteTextures(1, &texture.glName);
}

TEST_F(EditorGizmoTest, LabelsStandAboveTheEntityInTheirColours)
{
    CFont font;
    font.loaded = 1;
    font.listBase = glGenLists(CFont::GLYPHS);
    RenderDeviceTest::SetDefaultFont(device, &font);
    entity->SetEdDrawSize(5);
    entity->SetTagName("spawn");
    entity->SetEventName("onEnter");
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    Draw(false, false);
    RenderDeviceTest::SetDefaultFont(device, nullptr);
    glDeleteLists(font.listBase, CFont::GLYPHS);
    font.listBase = 0;
    font.loaded = 0;
    ASSERT_EQ(s_labels.size(), 2u);
    // a = 1.6 x size above and to the left; the event name three units higher.
    EXPECT_EQ(s_labels[0].bytes, 5);
    EXPECT_TRUE(s_labels[0].at.isequal(vector3(2, 28, 30), 1e-4f));
    EXPECT_EQ(s_labels[0].colour, color4(1.0f, 0.7f, 0.1f, 1.0f));
    EXPECT_EQ(s_labels[1].bytes, 7);
    EXPECT_TRUE(s_labels[1].at.isequal(vector3(2, 31, 30), 1e-4f));
    EXPECT_EQ(s_labels[1].colour, color4(1.0f, 0.9f, 0.1f, 1.0f));
    // An entity without names asks nothing of the font.
    entity->SetTagName("");
    entity->SetEventName("");
    s_labels.clear();
    RenderDeviceTest::SetDefaultFont(device, &font);
    Draw(false, false);
    RenderDeviceTest::SetDefaultFont(device, nullptr);
    EXPECT_TRUE(s_labels.empty());
}

TEST_F(EditorGizmoTest, LabelsAreLeftOutWithoutAFont)
{
    ASSERT_EQ(device.GetDefaultFont(), nullptr);
    entity->SetTagName("spawn");
    entity->SetEventName("onEnter");
    Draw(false, false);
    EXPECT_EQ(s_lists, 0);
    EXPECT_EQ(Count(GL_QUADS), 1);
}
} // namespace

namespace
{
// Textures made without files: every one builds.
class MadeTextures : public CResourceFactory
{
public:
    CResource* Create(const ResourceRequest&) override
    {
        auto* texture = new CTexture2d;
        texture->textureKind = TK_Texture2D;
        ++made;
        return texture;
    }
    bool Build(CResource*, const ResourceRequest&) override { return true; }
    void Describe(const CResource* r, ResourceInfo* info) const override
    {
        info->textureKind = static_cast<const CTexture*>(r)->textureKind;
    }
    int made = 0;
};

class EditorSpriteTest : public ::testing::Test
{
protected:
    EditorSpriteTest()
    {
        core.varSystem.CreateVar("texdir", "\\textures\\", 0, nullptr);
        manager.SetFactory(RES_TEXTURES, &textures);
        g_ResourceManager = &manager;
        entity = static_cast<CEditorEntity*>(world.CreateEntity("e", true));
    }
    ~EditorSpriteTest() override
    {
        world.Clear();
        manager.DeleteAll();
        g_ResourceManager = nullptr;
    }
    CaptureConsole console;
    CoreSystems core;
    CResourceManager manager;
    MadeTextures textures;
    CWorldEditor world;
    CEditorEntity* entity = nullptr;
};

TEST_F(EditorSpriteTest, TheSpriteIsLoadedOnlyWhileTheTypeIsTheSprites)
{
    for (int type : {EdEntDraw_Box, EdEntDraw_Sphere, EdEntDraw_SphereAndDir, EdEntDraw_Sprite,
                     EdEntDraw_ClientModel})
    {
        SCOPED_TRACE(type);
        entity->SetEdDrawType(type);
        entity->SetEdDrawResourceName("flare.tga");
        EXPECT_EQ(entity->spriteTexture != nullptr, type == EdEntDraw_Sprite);
        EXPECT_STREQ(entity->edDrawResource, "flare.tga");
    }
    EXPECT_EQ(textures.made, 1);
    EXPECT_EQ(manager.GetCount(RES_TEXTURES), 0);

    // A new name gives the old texture back first; no name loads nothing.
    entity->SetEdDrawType(EdEntDraw_Sprite);
    entity->SetEdDrawResourceName("flare.tga");
    entity->SetEdDrawResourceName("glow.tga");
    EXPECT_NE(entity->spriteTexture, nullptr);
    EXPECT_EQ(manager.GetCount(RES_TEXTURES), 1);
    entity->SetEdDrawResourceName(nullptr);
    EXPECT_EQ(entity->spriteTexture, nullptr);
    EXPECT_EQ(manager.GetCount(RES_TEXTURES), 0);

    // Leaving the sprite type keeps the texture until the entity goes.
    entity->SetEdDrawResourceName("flare.tga");
    entity->SetEdDrawType(EdEntDraw_Box);
    EXPECT_NE(entity->spriteTexture, nullptr);
    EXPECT_EQ(manager.GetCount(RES_TEXTURES), 1);
    world.DestroyEntity(entity);
    EXPECT_EQ(manager.GetCount(RES_TEXTURES), 0);
}
} // namespace
