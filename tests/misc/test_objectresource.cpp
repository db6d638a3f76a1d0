#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "TempDir.h"
#include "common/ResourceManager.h"
#include "misc/ObjectResource.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct ObjectResources : ::testing::Test
{
    ObjectResources()
    {
        core.varSystem.CreateVar("objectsdir", (dir.EnginePath() + "\\").c_str(), 0, nullptr);
        g_ResourceManager = &manager;
        InstallObjectResourceFactory(&manager);
    }
    ~ObjectResources() override
    {
        manager.DeleteAll();
        RemoveObjectResourceFactory(&manager);
        g_ResourceManager = nullptr;
    }
    CoreSystems core;
    CaptureConsole console;
    CaptureLog log;
    TempDir dir;
    CResourceManager manager;
};
} // namespace

TEST_F(ObjectResources, HoldTheWholeFileAndRewindForEachUser)
{
    std::string bytes("board\0\x01\x02\x03", 9);
    dir.WriteFile("fx/board.bbrd", bytes);
    auto* first =
        static_cast<CObjectResource*>(manager.LoadObjectResource(nullptr, "fx\\board.bbrd"));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsLoaded());
    ASSERT_EQ(first->buffer.GetLength(), 9);
    char name[48];
    ASSERT_TRUE(first->buffer.ReadString(name, 47));
    EXPECT_STREQ(name, "board");

    auto* second =
        static_cast<CObjectResource*>(manager.LoadObjectResource(nullptr, "FX\\Board.bbrd"));
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->buffer.GetReadPos(), 0);
    EXPECT_EQ(first->refCount, 2);

    first->Unload();
    EXPECT_FALSE(first->IsLoaded());
    EXPECT_EQ(first->buffer.GetLength(), 0);
    EXPECT_TRUE(first->Load());
    EXPECT_EQ(first->buffer.GetLength(), 9);
}

TEST_F(ObjectResources, MissingEmptyAndPathlessFilesFail)
{
    EXPECT_EQ(manager.LoadObjectResource(nullptr, "none.psys"), nullptr);
    std::string expected =
        "ObjectResource: Failed to open '" + dir.EnginePath() + "\\none.psys' for reading.\n";
    EXPECT_NE(console.text.find(expected), std::string::npos) << console.text;

    dir.WriteFile("empty.fx", "");
    EXPECT_EQ(manager.LoadObjectResource(nullptr, "empty.fx"), nullptr);
    EXPECT_EQ(manager.GetCount(RES_OBJECT_RESOURCES), 0);

    CObjectResource pathless;
    EXPECT_FALSE(pathless.Load());
}
