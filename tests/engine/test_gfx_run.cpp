// The GFX package in the running program: an editor-kind script reads its values and
// capabilities, and the start-up makes the two shadow shaders from their shader scripts
// (a missing one ends the start-up).
#include "RunTree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string ReadSource(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

const char* const kFailureLines[] = {"not found\n", "Renderer not supported by",
                                     "Error while creating"};
} // namespace

TEST(GfxRunTest, EditorScriptSeesTheValuesAndTheShadowShadersLoad)
{
    RunTree tree;
    tree.Write("scripts/gfx_values.lua",
               ReadSource(std::string(TNH_TEST_DATA_DIR) + "/scripts/gfx_values.lua"));
    RunResult r =
        tree.Run({"-set", "engine", "editor", "-execscript", "gfx_values.lua", "-wait", "exit"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string log = tree.Read("bin/tnh.log");

    // The class the device names in its log is the one the script is told.
    const std::string found = "RenderDevice: ";
    size_t at = log.find(" renderer found\n");
    ASSERT_NE(at, std::string::npos) << log;
    size_t start = log.rfind(found, at);
    ASSERT_NE(start, std::string::npos);
    std::string name = log.substr(start + found.size(), at - start - found.size());

    for (const std::string& line :
         {std::string("Script: values checked=238 wrong=\n"), "Script: renderer=" + name + "\n",
          std::string("Script: glsl=true\n"), std::string("Script: twoside=true\n"),
          std::string("Script: stages=true\n"), std::string("Script: outside calls=96 answered=\n"),
          std::string("Script: srcalpha before=770\n"), std::string("Script: srcalpha after=5\n"),
          std::string("loading shader: ShadowVolume.sha\n"),
          std::string("loading shader: ShadowMap.sha\n")})
        EXPECT_TRUE(Contains(log, line)) << line << "\n" << log;
    for (const char* line : kFailureLines)
        EXPECT_FALSE(Contains(log, line)) << line;
}

TEST(GfxRunTest, AMissingShadowShaderEndsTheStartUp)
{
    RunTree tree;
    ASSERT_TRUE(tree.Exists("shaders/ShadowMap.sha"));
    ASSERT_EQ(std::remove((tree.Root() + "/shaders/ShadowMap.sha").c_str()), 0);
    RunResult r = tree.Run({"-set", "engine", "editor", "-wait", "exit"});
    EXPECT_EQ(r.status, 255) << r.err;
    std::string log = tree.Read("bin/tnh.log");
    EXPECT_TRUE(Contains(log, "loading shader: ShadowVolume.sha\n")) << log;
    EXPECT_TRUE(Contains(log, "Shader 'ShadowMap' not found\n")) << log;
}

// A shader script that raises an error half-way is reported by name and fails too.
TEST(GfxRunTest, AShadowShaderScriptThatRaisesEndsTheStartUp)
{
    RunTree tree;
    tree.Write("shaders/ShadowVolume.sha", "lShader_Begin()\n"
                                           "lShader_BeginNewTechnique('ShadowVolume', 1)\n"
                                           "error('half-way')\n");
    RunResult r = tree.Run({"-set", "engine", "editor", "-wait", "exit"});
    EXPECT_EQ(r.status, 255) << r.err;
    std::string log = tree.Read("bin/tnh.log");
    EXPECT_TRUE(Contains(log, "Error while creating 'ShadowVolume' shader\n")) << log;
    EXPECT_FALSE(Contains(log, "loading shader: ShadowMap.sha")) << log;
}
