// Script and shader script files: extension probing, source and precompiled chunks,
// error lines, the stack after a script, and names that would leave their folder.
#include "ScriptFixture.h"

#include "platform/FileSystem.h"

namespace
{
// Runs script files through ExecScript and shader files through ExecShaderScript, then checks what
// they left behind in the VM. Most tests write small files whose code sets a global to a distinct
// word, so reading that global back tells which file ran. TakeConsole returns the host's output
// and empties it, which lets each step compare its own text exactly. The constructor must start
// the VM and drop its start-up lines before a test body runs, since those comparisons begin from
// an empty console.
class ScriptFileTest : public ScriptTest
{
protected:
    ScriptFileTest()
    {
        // GoogleTest's ASSERT macros cannot be used in a constructor, so a failed start is only
        // recorded here and the test body still runs.
        EXPECT_TRUE(script.InitVM("game"));
        console.text.clear();
    }
};
} // namespace

TEST_F(ScriptFileTest, EachExtensionRunsAndTheLoadingLineNamesIt)
{
    WriteScript("plain.lua", "ran = 'lua'");
    WriteScript("source.ols", "ran = 'ols'");
    // Compile supplies a precompiled chunk, so this case covers binary loading as well as the
    // extension.
    WriteScript("compiled.olb", Compile("ran = 'olb'"));
    const struct
    {
        const char* name;
        const char* ran;
        const char* line;
    } cases[] = {
        {"plain", "lua", "loading script: plain.lua\n"},
        {"source", "ols", "loading script: source.ols\n"},
        {"compiled", "olb", "loading script: compiled.olb\n"},
        {"compiled.olb", "olb", "loading script: compiled.olb\n"},
    };
    for (const auto& c : cases)
    {
        // The last two cases both expect 'olb', so without this reset the value left by the third
        // could hide a fourth script that never ran.
        Run("ran = nil");
        EXPECT_TRUE(script.ExecScript(nullptr, c.name)) << c.name;
        EXPECT_EQ(Global("ran"), c.ran) << c.name;
        EXPECT_EQ(TakeConsole(), c.line);
        EXPECT_TRUE(LogHas(c.line));
    }
    // A missing script fails without a word.
    EXPECT_FALSE(script.ExecScript(nullptr, "missing"));
    EXPECT_EQ(TakeConsole(), "");
}

TEST_F(ScriptFileTest, TheNameAsGivenWinsThenOlsOlbLua)
{
    // This file has no extension at all, so the name "both" matches it before any extension is
    // tried.
    WriteScript("both", "ran = 'bare'");
    WriteScript("both.lua", "ran = 'lua'");
    WriteScript("order.lua", "ran = 'lua'");
    WriteScript("order.olb", Compile("ran = 'olb'"));
    WriteScript("order.ols", "ran = 'ols'");
    EXPECT_TRUE(script.ExecScript(nullptr, "both"));
    EXPECT_EQ(Global("ran"), "bare");
    EXPECT_TRUE(script.ExecScript(nullptr, "order"));
    EXPECT_EQ(Global("ran"), "ols");
    // A directory given explicitly replaces scriptsdir; the loader knows a precompiled
    // chunk by its content whatever it is called.
    dir.WriteFile("elsewhere/chunk.lua", Compile("ran = 'elsewhere'"));
    // The directory is passed with its trailing backslash. The temporary string behind c_str()
    // lives until the call returns.
    EXPECT_TRUE(script.ExecScript((dir.EngineJoin("elsewhere") + "\\").c_str(), "chunk"));
    EXPECT_EQ(Global("ran"), "elsewhere");
}

TEST_F(ScriptFileTest, ErrorsWriteTheirStatusLine)
{
    WriteScript("syntax.lua", "x = = 1");
    WriteScript("runtime.lua", "error('went wrong')");
    WriteScript("table_error.lua", "error({})");
    // Five bytes of Lua's precompiled chunk header, the signature and the 5.1 version byte, make
    // the loader treat the file as binary. The text after them is no valid chunk, and Lua reports
    // that with the same status as a syntax error.
    WriteScript("broken.olb", std::string("\033Lua\x51", 5) + "garbage");

    EXPECT_FALSE(script.ExecScript(nullptr, "syntax"));
    std::string out = TakeConsole();
    EXPECT_TRUE(
        InOrder(out, {"loading script: syntax.lua\n", "Syntax error during pre-compilation : ",
                      "syntax.lua:1:", "unexpected symbol near '='"}))
        << out;
    // The first newline after "Syntax" must also be the last character, so a message broken over
    // two lines would fail here.
    EXPECT_EQ(out.substr(out.find("Syntax")).find('\n'), out.substr(out.find("Syntax")).size() - 1)
        << "one line";

    // A runtime error shows only its status text.
    EXPECT_FALSE(script.ExecScript(nullptr, "runtime"));
    EXPECT_EQ(TakeConsole(), "loading script: runtime.lua\nError while running chunk\n");

    // A value that is no string must not break the report.
    EXPECT_FALSE(script.ExecScript(nullptr, "table_error"));
    EXPECT_EQ(TakeConsole(), "loading script: table_error.lua\nError while running chunk\n");

    EXPECT_FALSE(script.ExecScript(nullptr, "broken"));
    EXPECT_TRUE(InOrder(TakeConsole(), {"Syntax error during pre-compilation : "}));
    EXPECT_EQ(Top(), 0);
}

TEST_F(ScriptFileTest, TheMessageGoesToAlertWhenAScriptDefinesIt)
{
    // The handler appends to a table instead of keeping the last message, so the count checked
    // below also catches a report delivered twice.
    Run("alerts = {} function _ALERT(m) alerts[#alerts + 1] = m end");
    WriteScript("runtime.lua", "error('went wrong')");
    // The metatable has no __tostring, so Lua cannot turn this error value into text and the host
    // has to supply a description.
    WriteScript("table_error.lua", "error(setmetatable({}, {}))");
    EXPECT_FALSE(script.ExecScript(nullptr, "runtime"));
    EXPECT_FALSE(script.ExecScript(nullptr, "table_error"));
    // Global looks up a plain global name, so the table entries and the length are first copied
    // into globals.
    Run("first, second, count = alerts[1], alerts[2], #alerts");
    EXPECT_NE(Global("first").find("runtime.lua:1: went wrong"), std::string::npos)
        << Global("first");
    EXPECT_EQ(Global("second"), "(error object is a table value)");
    EXPECT_EQ(Global("count"), "2");
}

TEST_F(ScriptFileTest, ScriptResultsNeverGrowTheStack)
{
    // Five results over 2000 runs would leave 10,000 values on the stack if the host did not drop
    // them after each script.
    WriteScript("values.lua", "return 1, 2, 3, 'four', {}");
    for (int i = 0; i < 2000; ++i)
        ASSERT_TRUE(script.ExecScript(nullptr, "values"));
    EXPECT_EQ(Top(), 0);
}

TEST_F(ScriptFileTest, NamesStayInsideTheirFolder)
{
    dir.WriteFile("scripts/menus/main.lua", "ran = 'sub'");
    // This file really exists one level above the scripts folder, so a name that got out would set
    // ran to 'outside' instead of just finding nothing.
    dir.WriteFile("outside.lua", "ran = 'outside'");
    EXPECT_TRUE(script.ExecScript(nullptr, "menus\\main"));
    EXPECT_EQ(Global("ran"), "sub");
    // Discards the loading line of the menus script, because the loop compares the whole console
    // text.
    TakeConsole();
    std::string absolute = dir.EngineJoin("outside");
    // The names cover a parent step at the start, in the middle and at the end, both slash styles,
    // and absolute paths. The second goes into menus, back to scripts and then out to outside.lua.
    for (const char* name : {"..\\outside", "menus\\..\\..\\outside", "../outside",
                             absolute.c_str(), "C:\\outside", "menus\\.."})
    {
        Run("ran = nil");
        EXPECT_FALSE(script.ExecScript(nullptr, name)) << name;
        EXPECT_EQ(Global("ran"), "nil") << name;
        // The refusal is the only output: no loading line appears, so the name is rejected before
        // a file is opened for it.
        EXPECT_EQ(TakeConsole(),
                  std::string("Script: Script name outside its folder: ") + name + "\n");
    }
    // A name with dots that is no parent folder is fine.
    dir.WriteFile("scripts/..x.lua", "ran = 'dots'");
    EXPECT_TRUE(script.ExecScript(nullptr, "..x"));
    EXPECT_EQ(Global("ran"), "dots");
}

TEST_F(ScriptFileTest, OverlongNamesFailCleanly)
{
    std::string name(64, 'n');
    EXPECT_FALSE(script.ExecScript(nullptr, name.c_str()));
    EXPECT_EQ(TakeConsole(), "Script: Script name too long: " + name + "\n");
    // A name that fits only without its extension finds no file with one.
    std::string fits(61, 'f');
    // With ".lua" the name has 61 + 4 = 65 characters, more than the 64 refused above, so the
    // script is not run although the file is there.
    WriteScript(fits + ".lua", "ran = 'long'");
    EXPECT_FALSE(script.ExecScript(nullptr, fits.c_str()));
    std::string deep;
    // Each pass adds four characters, so the loop ends at 300 and the final "x" makes a path of
    // 301.
    while (deep.size() < 300)
        deep += "sub\\";
    deep += "x";
    EXPECT_FALSE(script.ExecScript(nullptr, deep.c_str()));
    EXPECT_EQ(Top(), 0);
}

TEST_F(ScriptFileTest, ShaderScriptsUseTheirFolderAndExtensions)
{
    dir.WriteFile("shaders/water.sha", "shader = 'sha'");
    dir.WriteFile("shaders/sky.lua", "shader = 'lua'");
    // .ols is a script extension but not a shader one, so asking for "only" must fail even though
    // this file exists.
    dir.WriteFile("shaders/only.ols", "shader = 'ols'");
    EXPECT_TRUE(script.ExecShaderScript(nullptr, "water"));
    EXPECT_EQ(Global("shader"), "sha");
    EXPECT_EQ(TakeConsole(), "loading shader: water.sha\n");
    EXPECT_TRUE(script.ExecShaderScript(nullptr, "sky"));
    EXPECT_EQ(Global("shader"), "lua");
    EXPECT_FALSE(script.ExecShaderScript(nullptr, "only"));
    EXPECT_FALSE(script.ExecShaderScript(nullptr, "..\\scripts\\x"));
}

TEST_F(ScriptFileTest, TheStartUpScriptsAcceptAKnownRenderer)
{
    std::string system = platform::ToEnginePath(std::string(TNH_SOURCE_DIR) + "/data/system/");
    for (const char* name : {"tnh.glm", "vethric.glm"})
    {
        // Each start-up script gets a fresh VM, so the stub and globals defined below for the
        // first cannot affect the second.
        ASSERT_TRUE(script.InitVM("game"));
        ASSERT_TRUE(script.ExecScript(system.c_str(), name)) << name;
        CScriptCall call("CheckRenderer", SCRIPTARG_BOOL);
        ASSERT_TRUE(script.CallFunction(call)) << name;
        EXPECT_TRUE(call.result.b) << "no renderer query yet: accepted";
        // Once the renderer answers, an unknown class is refused and a known one passes.
        Run("RENDERER_UNKNOWN = 0 answer = 0 function lGFX_GetRenderer() return answer end");
        // CallFunction's own result says whether the call ran; the script's answer is in
        // call.result, which each call on the same object overwrites. Here answer equals
        // RENDERER_UNKNOWN, so the call succeeds but yields false.
        ASSERT_TRUE(script.CallFunction(call));
        EXPECT_FALSE(call.result.b) << name;
        Run("answer = 8");
        ASSERT_TRUE(script.CallFunction(call));
        EXPECT_TRUE(call.result.b) << name;
    }
}
