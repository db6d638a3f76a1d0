// Screenshots: the file's name, size, header and pixels against the window; a folder
// that cannot be written.
#include "DeviceFixture.h"

#include <cstdint>

namespace
{
class ScreenshotTest : public DeviceFixture
{
protected:
    // Four coloured quarters, so that rows and columns out of place show.
    void DrawQuarters()
    {
        glEnable(GL_SCISSOR_TEST);
        const int w = device.GetWidth(), h = device.GetHeight();
        const float colours[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
        for (int i = 0; i < 4; ++i)
        {
            glScissor((i % 2) * w / 2, (i / 2) * h / 2, w / 2 + 1, h / 2 + 1);
            glClearColor(colours[i][0], colours[i][1], colours[i][2], 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        glDisable(GL_SCISSOR_TEST);
        // A single odd pixel near the top-right corner.
        glEnable(GL_SCISSOR_TEST);
        glScissor(w - 3, h - 2, 1, 1);
        glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        glFinish();
    }

    // The window as GL_RGB rows, bottom row first.
    std::string ReadWindow(int w, int h)
    {
        std::string pixels(size_t(w) * h * 3, '\0');
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, &pixels[0]);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        return pixels;
    }

    void ExpectScreenshotOfWindow(const std::string& file, int w, int h)
    {
        ASSERT_EQ(file.size(), 18 + size_t(w) * h * 3);
        auto u8 = [&](size_t at) { return uint8_t(file[at]); };
        auto i16 = [&](size_t at) { return int(u8(at) | (u8(at + 1) << 8)); };
        EXPECT_EQ(u8(0), 0); // id length
        EXPECT_EQ(u8(1), 0); // no colour map
        EXPECT_EQ(u8(2), 2); // true colour
        EXPECT_EQ(i16(12), w);
        EXPECT_EQ(i16(14), h);
        EXPECT_EQ(u8(16), 24);
        EXPECT_EQ(u8(17), 0); // bottom-left origin
        std::string window = ReadWindow(w, h);
        size_t mismatches = 0;
        for (size_t p = 0; p < size_t(w) * h; ++p)
        {
            const char* rgb = &window[p * 3];
            const char* bgr = &file[18 + p * 3];
            if (rgb[0] != bgr[2] || rgb[1] != bgr[1] || rgb[2] != bgr[0])
                ++mismatches;
        }
        EXPECT_EQ(mismatches, 0u);
    }
};
} // namespace

TEST_F(ScreenshotTest, WritesTheWindowIntoTheFirstFreeName)
{
    DrawQuarters();
    Run("screenshot");
    ASSERT_TRUE(dir.Exists("screenshots/screenshot00.tga")) << console.text;
    ExpectScreenshotOfWindow(dir.ReadFile("screenshots/screenshot00.tga"), 640, 480);
    EXPECT_FALSE(dir.Exists("screenshots/screenshot00.tga.tmp"));
    // The time spent is paused out of the frame's step.
    EXPECT_EQ(timer.pauseDepth, 0);

    // The eleventh is screenshot10.tga.
    for (int i = 1; i < 10; ++i)
        dir.WriteFile("screenshots/screenshot0" + std::to_string(i) + ".tga", "x");
    EXPECT_TRUE(device.TakeScreenshot());
    EXPECT_TRUE(dir.Exists("screenshots/screenshot10.tga"));
}

TEST_F(ScreenshotTest, RowsArePackedForAnyWidth)
{
    // A width that is no multiple of four (as a window of 638 pixels would have).
    RenderDeviceTest::SetSize(device, 638, 479);
    DrawQuarters();
    ASSERT_TRUE(device.TakeScreenshot());
    ExpectScreenshotOfWindow(dir.ReadFile("screenshots/screenshot00.tga"), 638, 479);
}

TEST_F(ScreenshotTest, AFolderThatCannotBeWrittenChangesNothing)
{
    // A file where the folder should be.
    dir.WriteFile("screenshots", "not a folder");
    console.text.clear();
    EXPECT_FALSE(device.TakeScreenshot());
    EXPECT_EQ(dir.ReadFile("screenshots"), "not a folder");
    EXPECT_NE(console.text.find("Couldn't write screenshot: "), std::string::npos) << console.text;
    EXPECT_EQ(timer.pauseDepth, 0);
}

TEST_F(ScreenshotTest, AllNamesTakenWritesNothing)
{
    for (int i = 0; i < CRenderDevice::MAX_SCREENSHOTS; ++i)
    {
        std::string name =
            i < 100 ? std::to_string(i / 10) + std::to_string(i % 10) : std::to_string(i);
        dir.WriteFile("screenshots/screenshot" + name + ".tga", "");
    }
    console.text.clear();
    EXPECT_FALSE(device.TakeScreenshot());
    EXPECT_TRUE(console.text.empty()) << console.text;
}
