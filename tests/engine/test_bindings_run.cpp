// Key bindings, language packs and the processor report in the running program: the
// dedicated console lists bindings, the game and editor kinds save them into the
// profile's file at shutdown, and a long binding reads back whole.
#include "RunTree.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string LongCommand()
{
    std::string command = "say";
    while (command.size() < 600)
        command += " word";
    return command;
}
} // namespace

TEST(BindingsRunTest, DedicatedConsoleListsTheBinding)
{
    RunTree tree;
    RunResult r =
        tree.Run({"-set", "engine", "dedicated"}, "bindkey space jump\nkeybindlist\nwait exit\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "SPACE \"jump\"\n")) << r.out;

    std::string log = tree.Read("bin/tnh.log");
    EXPECT_TRUE(Contains(log, "Input subsystem initialized\n")) << log;
    EXPECT_TRUE(Contains(log, "Loading language packs...\n1 language packs found.\n")) << log;
    EXPECT_FALSE(Contains(log, "WARNING: no default language pack found."));
    EXPECT_TRUE(Contains(log, "Unloading language packs...\n"));
    for (const char* line : {"CPU Brand:  ", "CPU Vendor: ", "CPU Speed:  ", "CPU Features:"})
        EXPECT_TRUE(Contains(log, line)) << line << "\n" << log;
    EXPECT_TRUE(Contains(log, "----------------- Profiler Results -----------------\n"));
}

TEST(BindingsRunTest, DedicatedKindWritesNoBindings)
{
    RunTree tree;
    tree.Write("profiles/alice/config.cfg", "");
    RunResult r = tree.Run({"-set", "engine", "dedicated", "-set", "user", "alice"},
                           "bindkey space jump\nwait exit\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tree.Read("profiles/alice/config.cfg"), "");
    EXPECT_FALSE(Contains(tree.Read("profiles/default/editor.cfg"), "bindkey"));
    EXPECT_FALSE(Contains(tree.Read("system/dedicated.cfg"), "bindkey"));
}

TEST(BindingsRunTest, GameKindSavesBindingsIntoTheUsersProfile)
{
    RunTree tree;
    tree.Write("profiles/alice/config.cfg", "bindkey x jump\n");
    tree.Write("profiles/bob/config.cfg", "");
    const std::string command = LongCommand();
    tree.Run({"-set", "user", "alice", "-bindkey", "space", "jump", "-bindkey", "F1", command,
              "-wait", "exit"});
    std::string saved = tree.Read("profiles/alice/config.cfg");
    // The bindings come first, starting with the line that clears the old ones. The
    // command line's pieces end at the next dash, so their words are joined again.
    EXPECT_EQ(saved.rfind("unbindallkeys\nbindkey SPACE jump\nbindkey x jump\nbindkey F1 " +
                              command + "\n",
                          0),
              0u)
        << saved;
    EXPECT_EQ(tree.Read("profiles/bob/config.cfg"), "");
    EXPECT_FALSE(Contains(tree.Read("system/config.cfg"), "bindkey"));

    // Read back by another run, the long binding is whole (the file's lines run after
    // the console's, so the check waits a tick).
    RunResult r = tree.Run({"-set", "engine", "dedicated"},
                           "exec profiles\\alice\\config.cfg\nwait bindkey F1\nwait exit\n");
    EXPECT_TRUE(Contains(r.out, "\"F1\" = \"" + command + "\"\n")) << r.out;
}

TEST(BindingsRunTest, EditorKindSavesBindingsIntoTheDefaultProfile)
{
    RunTree tree;
    tree.Write("profiles/alice/config.cfg", "");
    RunResult r = tree.Run({"-set", "engine", "editor", "-set", "user", "alice", "-bindkey",
                            "MOUSE_LEFT", "+attack", "-wait", "exit"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string saved = tree.Read("profiles/default/editor.cfg");
    EXPECT_EQ(saved.rfind("unbindallkeys\nbindkey MOUSE_LEFT +attack\n", 0), 0u) << saved;
    EXPECT_FALSE(Contains(tree.Read("system/editor.cfg"), "bindkey"));
}
