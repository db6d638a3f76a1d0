// Start-up on a card of no known renderer class: the render device's Init fails with its
// line in the log, the engine ends its start-up in order, and no message box is shown
// (that one belongs to the start-up script's check, which never runs here).
#include "RunTree.h"

#include <gtest/gtest.h>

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
} // namespace
