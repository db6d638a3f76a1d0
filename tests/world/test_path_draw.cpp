// The editor's drawing of path blockers and way points, on a GL window (Xvfb and Mesa in
// the test run): the pixels show where the triangles and way points land.
#include "platform/GLWindow.h"
#include "world/Path.h"
#include "world/PathBlocker.h"

#include <GL/gl.h>
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace
{
constexpr int SIZE = 64;

class PathDraw : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) < 0 || !SDL_SetVideoMode(SIZE, SIZE, 0, SDL_OPENGL))
            GTEST_SKIP() << "no GL window: " << SDL_GetError();
        platform::KeepGLDriverLoaded();
        glViewport(0, 0, SIZE, SIZE);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-10, 10, -10, 10, -100, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
    }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

    static void Clear()
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // The colour at a window pixel as 0..255 bytes.
    static void Pixel(int x, int y, unsigned char rgb[3])
    {
        glFinish();
        unsigned char rgba[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        rgb[0] = rgba[0];
        rgb[1] = rgba[1];
        rgb[2] = rgba[2];
    }
};
} // namespace

TEST_F(PathDraw, BlockerTrianglesStandAtTheObjectsPosition)
{
    CPathBlocker blocker;
    const float v[] = {-3, -3, 0, 3, -3, 0, 0, 3, 0};
    const int32_t i[] = {0, 1, 2};
    ASSERT_TRUE(blocker.SetGeometry(v, 3, i, 3));
    unsigned char rgb[3];

    Clear();
    glColor3f(1, 1, 1);
    blocker.DrawTriangles();
    Pixel(SIZE / 2, SIZE / 2, rgb);
    EXPECT_EQ(rgb[0], 255);

    // Moved to the right, the centre is empty and the right half is drawn.
    blocker.SetPosition(vector3(6, 0, 0));
    Clear();
    blocker.DrawTriangles();
    Pixel(SIZE / 2, SIZE / 2, rgb);
    EXPECT_EQ(rgb[0], 0);
    Pixel(SIZE / 2 + SIZE * 6 / 20, SIZE / 2, rgb);
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(PathDraw, WayPointsAreCyanSpheresJoinedByLines)
{
    CPath path;
    path.AddPoint(0, vector3(-5, 0, 0), quaternion());
    path.AddPoint(1, vector3(5, 0, 0), quaternion());
    path.selectedPoint = 1;
    Clear();
    path.DrawWayPoints(false);
    unsigned char rgb[3];
    // The first point's sphere (radius 0.5) is filled cyan.
    Pixel(SIZE / 2 - SIZE * 5 / 20, SIZE / 2, rgb);
    EXPECT_EQ(rgb[0], 0);
    EXPECT_EQ(rgb[1], 255);
    EXPECT_EQ(rgb[2], 255);
    // Between the points lies the joining line, one pixel wide on the row boundary y = 0.
    unsigned char below[3];
    Pixel(SIZE / 2 - SIZE / 10, SIZE / 2, rgb);
    Pixel(SIZE / 2 - SIZE / 10, SIZE / 2 - 1, below);
    EXPECT_EQ(std::max(rgb[1], below[1]), 255);
    EXPECT_EQ(std::max(rgb[0], below[0]), 0);
    // Away from the path nothing is drawn, and the drawing leaves white as the colour.
    Pixel(SIZE / 2, SIZE - 4, rgb);
    EXPECT_EQ(rgb[1], 0);
    GLfloat colour[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[1], 1.0f);
    EXPECT_EQ(colour[0], 1.0f);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
