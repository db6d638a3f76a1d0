// Start-ups the render device refuses: on a card of no known renderer class its Init
// fails with its line in the log, the engine ends its start-up in order, and no message
// box is shown (that one belongs to the start-up script's check, which never runs here);
// without a usable default font the log says which file and why before the fatal error.
#include "RunTree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
size_t Find(const std::string& text, const std::string& part, size_t from = 0)
{
    return text.find(part, from);
}

TEST(RendererStartupTest, ACardOfNoKnownClassEndsTheStartUpInOrder)
{
    // Mesa refuses to take GL_ARB_multitexture away and then reports a context whose
    // extension string holds none of the classes' sets: a card the device cannot class.
    const char* old = std::getenv("MESA_EXTENSION_OVERRIDE");
    const std::string saved = old ? old : "";
    setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_multitexture", 1);
    RunTree tree;
    RunResult r = tree.Run({"-set", "vid_fullscreen", "0", "-set", "engine", "game"});
    if (old)
        setenv("MESA_EXTENSION_OVERRIDE", saved.c_str(), 1);
    else
        unsetenv("MESA_EXTENSION_OVERRIDE");

    const std::string log = tree.Read("bin/tnh.log");
    const size_t check = Find(log, "Checking for the present renderer...\n");
    const size_t none = Find(log, "Compatible renderer not found\n", check);
    const size_t exit = Find(log,
                             "RequestExit: FILE: ..\\common\\Engine LINE: 822; "
                             "InitGameAndEditorCommon: RenderDev Init Failed",
                             none);
    const size_t shutdown = Find(log, "Engine: Shutdown RenderDev", exit);
    const size_t close = Find(log, "Log file close: ", shutdown);
    ASSERT_NE(check, std::string::npos) << log;
    EXPECT_NE(none, std::string::npos) << log;
    EXPECT_NE(exit, std::string::npos) << log;
    EXPECT_NE(shutdown, std::string::npos) << log;
    EXPECT_NE(close, std::string::npos) << log;
    EXPECT_EQ(Find(log, "renderer found\n"), std::string::npos) << log;
    EXPECT_EQ(Find(r.err, "No compatible video card found."), std::string::npos) << r.err;
    EXPECT_NE(r.status, 0);
}

TEST(RendererStartupTest, AMissingOrDamagedDefaultFontIsNamedBeforeTheFatalError)
{
    struct Case
    {
        const char* what;
        bool present;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"missing", false, "", "file not found"},
        {"damaged", true, "not a picture at all, only words", "damaged"},
        // A 64 x 64 24-bit header and three bytes of pixels.
        {"cut short", true, std::string("\0\0\2\0\0\0\0\0\0\0\0\0\x40\0\x40\0\x18\0\1\2\3", 21),
         "damaged"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RunTree tree;
        const std::string font = "textures/font_game.tga";
        if (c.present)
            tree.Write(font, c.bytes);
        else
            std::remove((tree.Root() + "/" + font).c_str());
        tree.Run({"-set", "vid_fullscreen", "0", "-set", "engine", "game"});
        const std::string log = tree.Read("bin/tnh.log");
        const size_t image = Find(log, "Failed to load image '");
        const size_t why = Find(log, c.reason, image);
        const size_t named = Find(log, "font_game.tga': its texture could not be loaded", image);
        const size_t fatal = Find(log, "Out Of Memory.", named);
        const size_t failed = Find(log, "InitGameAndEditorCommon: RenderDev Init Failed", fatal);
        ASSERT_NE(image, std::string::npos) << log;
        EXPECT_LT(Find(log, "font_game.tga", image), why) << log;
        EXPECT_LT(why, named) << log;
        EXPECT_NE(named, std::string::npos) << log;
        EXPECT_NE(fatal, std::string::npos) << log;
        EXPECT_NE(failed, std::string::npos) << log;
    }
}
} // namespace
