// The resource manager's find-or-create, reference counts, flags, names and whole-kind
// operations, over the resource kinds made for the tests.
#include "test_resources_kinds.h"

#include "common/Messages.h"

#include <string>

namespace
{
// Filled by RecordExit and shared by the tests that install it. Nothing resets these strings
// between tests, so a test clears the message before the calls it wants to check.
std::string s_exitMessage;
std::string s_exitSource;

// Installed through SetRequestExitHandler to catch a fatal error as text. A null argument becomes
// an empty string, because a std::string must not be assigned from a null pointer. A test that
// installs it has to set the handler back to null at its end.
void RecordExit(const char* message, const char* sourceFile, int)
{
    s_exitMessage = message ? message : "";
    s_exitSource = sourceFile ? sourceFile : "";
}

// The count must not be negative: the cast would turn it into a huge size and the string
// constructor would throw.
std::string Repeat(char c, int count)
{
    return std::string(static_cast<size_t>(count), c);
}
} // namespace

TEST_F(ResourceTest, SameNameTwiceIsOneObjectWithTwoReferences)
{
    CResource* first = manager.LoadTexture2D(nullptr, "rock.tga", false);
    ASSERT_NE(first, nullptr);
    CResource* second = manager.LoadTexture2D(nullptr, "rock.tga", false);
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->refCount, 2);
    // The second call only added a reference. The file was read once, and both callers now share
    // any change made to the object.
    EXPECT_EQ(Fake(first)->loads, 1);
    EXPECT_EQ(manager.GetCount(RES_TEXTURES), 1);
    EXPECT_STREQ(first->GetPath(), "base\\textures\\rock.tga");
    EXPECT_EQ(first->id, 1);

    manager.Release(first);
    EXPECT_EQ(first->refCount, 1);
    EXPECT_TRUE(first->IsLoaded());
    // This release takes the count from 1 to 0. With the unload flag set, the resource is unloaded
    // and deleted on the spot, so neither first nor second may be used afterwards.
    manager.Release(second);
    EXPECT_EQ(manager.GetCount(RES_TEXTURES), 0);
    EXPECT_EQ(FakeResource::live, 0);
    // Unloaded before it was deleted.
    EXPECT_EQ(events,
              (std::vector<std::string>{"load rock.tga", "unload rock.tga", "delete rock.tga"}));
    // Nothing printed by a normal load and release.
    EXPECT_EQ(console.text, "");
}

TEST_F(ResourceTest, ReleaseRuleAtZeroAndWithTheUnloadFlagClear)
{
    // Set before the load, because a new resource takes its unloadWhenUnreferenced from this
    // default when it is created.
    manager.unloadDefault = 0;
    CResource* kept = manager.LoadTexture2D(nullptr, "kept.tga", false);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->unloadWhenUnreferenced, 0);
    manager.Release(kept);
    EXPECT_EQ(kept->refCount, 0);
    EXPECT_TRUE(kept->IsLoaded());
    EXPECT_TRUE(Listed(RES_TEXTURES, kept));

    // Released again at 0: nothing changes, the count never goes below 0, and each such
    // release is reported with the resource's name.
    console.text.clear();
    manager.Release(kept);
    // Setting the flag on a resource that already sits at 0 does not get it freed by the next
    // release. Only the step from 1 to 0 does that, which is why the two surplus releases give two
    // messages and no event.
    kept->unloadWhenUnreferenced = 1;
    manager.Release(kept);
    EXPECT_EQ(kept->refCount, 0);
    EXPECT_TRUE(Listed(RES_TEXTURES, kept));
    EXPECT_EQ(events.size(), 1u); // only the load: never unloaded or deleted by a release
    EXPECT_EQ(console.text, "Resource 'kept.tga' released more often than it was acquired\n"
                            "Resource 'kept.tga' released more often than it was acquired\n");
    // Put back to 0 before the default becomes 1, so that a find which wrongly copied the default
    // would show up as a 1 below.
    kept->unloadWhenUnreferenced = 0;
    manager.Release(nullptr);

    // Found again without reading the file.
    manager.unloadDefault = 1;
    EXPECT_EQ(manager.LoadTexture2D(nullptr, "kept.tga", false), kept);
    EXPECT_EQ(kept->refCount, 1);
    EXPECT_EQ(Fake(kept)->loads, 1);
    // Without the override a find keeps the resource's own unload flag.
    EXPECT_EQ(kept->unloadWhenUnreferenced, 0);
    // The count drops to 0 again but the flag is 0, so the resource stays listed and leaves the
    // command below something to free.
    manager.Release(kept);

    // The commands exist only between Init and Shutdown, while the loads and releases above work
    // without Init.
    EXPECT_EQ(core.cmdSystem.FindCommand("resmgrunloadres"), nullptr);
    manager.Init();
    // The command frees what nobody references even though the resource's own flag is 0. That flag
    // only governs what a release does.
    core.Run("resmgrunloadres");
    EXPECT_EQ(manager.GetCount(RES_TEXTURES), 0);
    EXPECT_EQ(FakeResource::live, 0);
    manager.Shutdown();
}

TEST_F(ResourceTest, OverrideGivesAFoundResourceTheUnloadDefault)
{
    manager.unloadDefault = 0;
    CResource* texture = manager.LoadTexture2D(nullptr, "a.tga", false);
    manager.unloadDefault = 1;
    manager.overrideUnload = 1;
    // The first load created the texture with flag 0. With overrideUnload on, this find writes the
    // current default, 1, into it, and so the second of the two releases deletes it.
    ASSERT_EQ(manager.LoadTexture2D(nullptr, "a.tga", false), texture);
    EXPECT_EQ(texture->unloadWhenUnreferenced, 1);
    manager.Release(texture);
    manager.Release(texture);
    EXPECT_EQ(manager.GetCount(RES_TEXTURES), 0);
}

TEST_F(ResourceTest, NamesCompareIgnoringCaseAndSeparatorsButNotExtensions)
{
    // Each row loads one name, asks for another and says whether both must give the same object. A
    // missing extension, a different one or a trailing space each make a separate resource.
    struct
    {
        const char* loaded;
        const char* asked;
        bool same;
    } cases[] = {
        {"rock.tga", "Rock.TGA", true},
        {"sub\\rock.tga", "SUB/rock.tga", true},
        {"sub/rock.tga", "sub\\rock.tga", true},
        {"rock.tga", "rock", false},
        {"rock", "rock.tga", false},
        {"rock.tga", "rock.png", false},
        {"rock.tga", "rock.tga ", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.loaded) + " / " + c.asked);
        CResource* first = manager.LoadTexture2D(nullptr, c.loaded, false);
        CResource* second = manager.LoadTexture2D(nullptr, c.asked, false);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(first == second, c.same);
        // The name keeps the spelling of the first load.
        EXPECT_STREQ(first->GetName(), c.loaded);
        // For a row that matches, both pointers are one object with two references; otherwise they
        // are two objects with one each. Two releases empty the list either way, so no row can
        // find a leftover of the row before.
        manager.Release(first);
        manager.Release(second);
        EXPECT_EQ(manager.GetCount(RES_TEXTURES), 0);
    }
}

TEST_F(ResourceTest, ModelNamesTakeTheirExtensionWhenTheyHaveNone)
{
    CResource* hero = manager.LoadSkeletalModel(nullptr, "hero");
    ASSERT_NE(hero, nullptr);
    EXPECT_STREQ(hero->GetName(), "hero.cmdl");
    EXPECT_STREQ(hero->GetPath(), "base\\models\\hero.cmdl");
    // The stored name already carries the added extension, so asking with it, in any case, finds
    // the same model. A name that brings an extension of its own, like hero.x below, keeps it.
    EXPECT_EQ(manager.LoadSkeletalModel(nullptr, "HERO.CMDL"), hero);
    EXPECT_EQ(hero->refCount, 2);

    CResource* x = manager.LoadSkeletalModel(nullptr, "hero.x");
    ASSERT_NE(x, nullptr);
    EXPECT_STREQ(x->GetName(), "hero.x");

    // A directory that is given replaces the whole default folder and is joined as it stands:
    // "my\\" and "bird.kmdl" make "my\\bird.kmdl". It has to bring its own trailing separator.
    CResource* keyframe = manager.LoadKeyframeModel("my\\", "bird");
    ASSERT_NE(keyframe, nullptr);
    EXPECT_STREQ(keyframe->GetPath(), "my\\bird.kmdl");
    CResource* rock = manager.LoadStaticModel(nullptr, "rock", 7);
    ASSERT_NE(rock, nullptr);
    EXPECT_STREQ(rock->GetName(), "rock.smdl");
    EXPECT_EQ(Fake(rock)->option, 7);

    // Imported scenes are listed under the .smdl name and found by it.
    CResource* imported = manager.ImportStaticModel(nullptr, "level\\stone.vxm");
    ASSERT_NE(imported, nullptr);
    EXPECT_STREQ(imported->GetName(), "level\\stone.smdl");
    EXPECT_EQ(Fake(imported)->sourceName, "level\\stone.vxm");
    EXPECT_EQ(Factory(RES_STATIC_MODELS).builds.back(), RQ_IMPORT_STATIC_MODEL);
    // The plain load turns "level\\stone" into "level\\stone.smdl" and meets the imported model
    // there, so the scene is not built a second time. The source name survives only in the
    // resource's own data.
    EXPECT_EQ(manager.LoadStaticModel(nullptr, "level\\stone", 0), imported);
    // A dot in a folder name is no extension.
    CResource* dotted = manager.ImportStaticModel(nullptr, "v1.2\\tree");
    ASSERT_NE(dotted, nullptr);
    // The only dot stands before the last separator. A search for an extension over the whole
    // string would cut at it and give "v1.smdl" instead.
    EXPECT_STREQ(dotted->GetName(), "v1.2\\tree.smdl");
}

TEST_F(ResourceTest, CacheModeMakesOnePrivateResource)
{
    // No shared one yet: the private copy is invisible, the next load creates a shared one.
    manager.SetCacheMode(false, true);
    // With the first argument of SetCacheMode false this load skips the search and marks what it
    // creates as not shared. The second argument turns the search back on after that one creation.
    CResource* privateCopy = manager.LoadSound(nullptr, "step.wav");
    ASSERT_NE(privateCopy, nullptr);
    EXPECT_EQ(privateCopy->shared, 0);
    CResource* shared = manager.LoadSound(nullptr, "step.wav");
    ASSERT_NE(shared, nullptr);
    EXPECT_NE(shared, privateCopy);
    EXPECT_EQ(shared->shared, 1);
    EXPECT_EQ(manager.LoadSound(nullptr, "step.wav"), shared);

    // With a shared one listed, the load after a private creation finds the older one.
    manager.SetCacheMode(false, true);
    CResource* second = manager.LoadSound(nullptr, "STEP.wav");
    EXPECT_NE(second, shared);
    EXPECT_NE(second, privateCopy);
    EXPECT_EQ(manager.LoadSound(nullptr, "step.wav"), shared);
    // The count is 3 from its creation and the two finds that returned it. Creating the second
    // private sound added nothing, although the names match.
    EXPECT_EQ(shared->refCount, 3);
    EXPECT_EQ(privateCopy->refCount, 1);

    // Without restore the lookup stays off.
    manager.SetCacheMode(false, false);
    CResource* a = manager.LoadSound(nullptr, "x.wav");
    CResource* b = manager.LoadSound(nullptr, "x.wav");
    EXPECT_NE(a, b);
    manager.SetCacheMode(true, true);
    CResource* c = manager.LoadSound(nullptr, "x.wav");
    // The lookup is on again, but a and b were both made private and a shared search passes over
    // them. So c is a new object and the first shared x.wav.
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    EXPECT_EQ(c->shared, 1);
}

TEST_F(ResourceTest, AFailedLoadListsNothingUsesAnIdAndKeepsTheLookupOff)
{
    Factory(RES_TEXTURES).failing.insert("missing.tga");
    manager.SetCacheMode(false, true);
    // The texture is created, takes id 1, fails to load and is deleted again. Ids may therefore
    // have gaps, and the next texture gets 2.
    EXPECT_EQ(manager.LoadTexture2D(nullptr, "missing.tga", false), nullptr);
    EXPECT_EQ(manager.GetCount(RES_TEXTURES), 0);
    EXPECT_EQ(FakeResource::live, 0);
    // No message from the manager: the kind reports its own.
    EXPECT_EQ(console.text, "");
    EXPECT_TRUE(log.lines.empty());

    // The lookup is still off: this creation is private, and restores the lookup.
    CResource* privateOne = manager.LoadTexture2D(nullptr, "found.tga", false);
    ASSERT_NE(privateOne, nullptr);
    EXPECT_EQ(privateOne->shared, 0);
    EXPECT_EQ(privateOne->id, 2);
    // The private creation just above turned the lookup back on, but the private texture cannot be
    // found, so a shared one of the same name is made with the next id.
    CResource* sharedOne = manager.LoadTexture2D(nullptr, "found.tga", false);
    EXPECT_EQ(sharedOne->shared, 1);
    EXPECT_EQ(sharedOne->id, 3);

    // Object resources take their id only after loading.
    Factory(RES_OBJECT_RESOURCES).failing.insert("bad.path");
    EXPECT_EQ(manager.LoadObjectResource(nullptr, "bad.path"), nullptr);
    CResource* object = manager.LoadObjectResource(nullptr, "good.path");
    ASSERT_NE(object, nullptr);
    // The failed object used no id, so this one follows directly on the texture's 3. With the
    // texture rule it would have been 5.
    EXPECT_EQ(object->id, 4);
    EXPECT_STREQ(object->GetPath(), "base\\objects\\good.path");
    // A find hands it back rewound.
    EXPECT_EQ(manager.LoadObjectResource(nullptr, "GOOD.path"), object);
    // The factory is told about a find but not about a creation: one entry after one creation and
    // one find. That notice is the chance to rewind an object whose reading had advanced.
    EXPECT_EQ(Factory(RES_OBJECT_RESOURCES).found, (std::vector<CResource*>{object}));
}

TEST_F(ResourceTest, AKindWithoutLoaderGivesNullQuietly)
{
    for (int list = 0; list < RES_LIST_COUNT; ++list)
        manager.SetFactory(list, nullptr);
    EXPECT_EQ(manager.LoadTexture2D(nullptr, "a.tga", false), nullptr);
    EXPECT_EQ(manager.LoadCubeMap(nullptr, "sky.tga", 1), nullptr);
    EXPECT_EQ(manager.CreatePhongMap("phong", 64, 8), nullptr);
    EXPECT_EQ(manager.LoadTextureAnim2D("water"), nullptr);
    EXPECT_EQ(manager.LoadRenderTexture2D("rt", 256, 256, 0, 0, 0), nullptr);
    EXPECT_EQ(manager.CreateLightMap(64, 64, false), nullptr);
    EXPECT_EQ(manager.LoadFont(nullptr, "font.tga", 24, 24, 14), nullptr);
    EXPECT_EQ(manager.LoadSound(nullptr, "a.wav"), nullptr);
    EXPECT_EQ(manager.LoadMusic(nullptr, "a.ogg"), nullptr);
    EXPECT_EQ(manager.LoadVertexProgram(nullptr, "a.vpr", VPRType_ARB, 0), nullptr);
    EXPECT_EQ(manager.LoadFragmentProgram(nullptr, "a.fpr", FPRType_ARB), nullptr);
    EXPECT_EQ(manager.LoadSkeletalModel(nullptr, "hero"), nullptr);
    EXPECT_EQ(manager.LoadKeyframeModel(nullptr, "bird"), nullptr);
    EXPECT_EQ(manager.LoadStaticModel(nullptr, "rock", 0), nullptr);
    EXPECT_EQ(manager.ImportStaticModel(nullptr, "rock.vxm"), nullptr);
    EXPECT_EQ(manager.LoadObjectResource(nullptr, "a.path"), nullptr);
    EXPECT_EQ(console.text, "");
    EXPECT_TRUE(log.lines.empty());
    // No id was used up.
    for (int list = 0; list < RES_LIST_COUNT; ++list)
        manager.SetFactory(list, factories[list]);
    // The first id is still 1, so none of the calls above took one before finding that there was
    // no factory.
    EXPECT_EQ(manager.LoadSound(nullptr, "a.wav")->id, 1);
}

TEST_F(ResourceTest, AnAllocationFailureIsTheOutOfMemoryError)
{
    // The handler receives the fatal error request as text, which lets the test go on and look at
    // what the loader returns afterwards.
    SetRequestExitHandler(RecordExit);
    s_exitMessage.clear();
    Factory(RES_SOUNDS).failAllocation = true;
    // The recording handler returns, so control comes back into the loader, which must then hand
    // out null instead of using the object it did not get.
    EXPECT_EQ(manager.LoadSound(nullptr, "a.wav"), nullptr);
    EXPECT_EQ(s_exitMessage, "Out Of Memory");
    EXPECT_EQ(s_exitSource, "..\\common\\ResourceManager");

    // A light map that cannot be allocated is null without a message.
    s_exitMessage.clear();
    Factory(RES_LIGHTMAPS).failAllocation = true;
    EXPECT_EQ(manager.CreateLightMap(16, 16, false), nullptr);
    EXPECT_EQ(s_exitMessage, "");
    SetRequestExitHandler(nullptr);
}

TEST_F(ResourceTest, UnknownProgramKindsAreRefusedWithAMessage)
{
    SetRequestExitHandler(RecordExit);
    s_exitMessage.clear();
    // The values 6 and -1 lie on either side of the known kinds. Both give null and a console
    // line, not an exit request, so a wrong number in data does not end the program.
    EXPECT_EQ(manager.LoadVertexProgram(nullptr, "a.vpr", 6, 0), nullptr);
    EXPECT_EQ(manager.LoadVertexProgram(nullptr, "a.vpr", -1, 0), nullptr);
    EXPECT_EQ(manager.LoadFragmentProgram(nullptr, "a.fpr", 8), nullptr);
    EXPECT_EQ(s_exitMessage, "");
    EXPECT_NE(console.text.find("Unknown vertex program type 6 for a.vpr"), std::string::npos);
    EXPECT_NE(console.text.find("Unknown fragment program type 8 for a.fpr"), std::string::npos);
    SetRequestExitHandler(nullptr);

    // The option reaches only the kinds 1 to 3.
    for (int kind = VPRType_ARB; kind < VPRType_Count; ++kind)
    {
        // The kind is part of the name to give each pass its own program. With one name for all,
        // the second pass would find the first program and its kind would not match.
        std::string name = "p" + std::to_string(kind) + ".cgv";
        CResource* program = manager.LoadVertexProgram(nullptr, name.c_str(), kind, 9);
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(Fake(program)->kind, kind);
        // The caller passes 9 every time. Kinds 1, 2 and 3 must receive it and the others must
        // receive 0, so the value is dropped on the way and not rejected.
        EXPECT_EQ(Fake(program)->option, kind >= 1 && kind <= 3 ? 9 : 0) << kind;
        EXPECT_STREQ(program->GetPath(), ("base\\gfxprogs\\" + name).c_str());
    }
    CResource* nvrc = manager.LoadFragmentProgram("x\\", "c.nvrc", FPRType_nvRC);
    ASSERT_NE(nvrc, nullptr);
    EXPECT_EQ(Fake(nvrc)->kind, FPRType_nvRC);
    EXPECT_STREQ(nvrc->GetPath(), "x\\c.nvrc");
}

TEST_F(ResourceTest, LongNamesAndPathsAreRefusedNeverCut)
{
    // The limit is tested on both sides: 59 + 4 characters make 63 and still fit, 60 + 4 make 64
    // and do not.
    std::string name63 = Repeat('a', 59) + ".tga";
    std::string name64 = Repeat('a', 60) + ".tga";
    CResource* fits = manager.LoadTexture2D(nullptr, name63.c_str(), false);
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(fits->GetName(), name63);
    EXPECT_EQ(console.text, "");

    // Cut to 63 characters this name would be the one above.
    EXPECT_EQ(manager.LoadTexture2D(nullptr, name64.c_str(), false), nullptr);
    EXPECT_NE(console.text.find("Resource name longer than 63 characters refused: " + name64),
              std::string::npos);
    // The refused request neither counted as a find nor listed anything new.
    EXPECT_EQ(fits->refCount, 1);
    EXPECT_EQ(manager.GetCount(RES_TEXTURES), 1);

    // A model name that only overflows once its extension is added.
    console.text.clear();
    // The 60 characters alone would pass, but with the five of ".cmdl" the name has 65. The length
    // must be checked after the extension is added.
    EXPECT_EQ(manager.LoadSkeletalModel(nullptr, Repeat('m', 60).c_str()), nullptr);
    EXPECT_NE(console.text.find("refused"), std::string::npos);

    // Paths: directory and name together at most 255 characters.
    std::string dir = Repeat('d', 240) + "\\";
    // The folder has 240 + 1 = 241 characters, so 14 more reach exactly 255. The name tried next
    // has 15 and makes 256, one too many.
    std::string name14 = "abcdefghij.tga";
    ASSERT_EQ(dir.size() + name14.size(), 255u);
    CResource* longPath = manager.LoadSound(dir.c_str(), name14.c_str());
    ASSERT_NE(longPath, nullptr);
    EXPECT_EQ(longPath->GetPath(), dir + name14);
    console.text.clear();
    EXPECT_EQ(manager.LoadSound(dir.c_str(), "abcdefghijk.tga"), nullptr);
    EXPECT_NE(console.text.find("Path longer than 255 characters refused: " + dir),
              std::string::npos);
    // Fonts keep the folder alone as their path but join the name later: checked the same.
    console.text.clear();
    // The folder alone, 241 characters, would pass as the font's path. The refusal shows that the
    // check uses the joined length of 256.
    EXPECT_EQ(manager.LoadFont(dir.c_str(), "abcdefghijk.tga", 8, 8, 8), nullptr);
    EXPECT_NE(console.text.find("Path longer than 255"), std::string::npos);
    EXPECT_EQ(manager.GetCount(RES_SOUNDS), 1);
    EXPECT_EQ(manager.GetCount(RES_FONTS), 0);

    // The resource's own setters refuse what does not fit as well.
    EXPECT_FALSE(fits->SetName(name64.c_str()));
    EXPECT_EQ(fits->GetName(), name63);
    // 241 + 15 = 256 characters, one over the limit. The setters report a refusal only through
    // their return value, and after the refused SetName above the old name is still in place.
    EXPECT_FALSE(fits->SetPath((dir + "abcdefghijk.tga").c_str()));
}

TEST_F(ResourceTest, NamesThatLeaveTheirFolderAreRefused)
{
    // The refused forms are steps to a parent folder with either separator, paths from the root
    // and names with a drive letter. "c:x.tga" has no separator at all, so looking only for a
    // leading slash would let it through.
    const char* refused[] = {"..\\secret.tga", "a\\..\\..\\b.tga", "sub/../../x.tga", "..",
                             "\\etc\\passwd",  "/etc/passwd",      "C:\\x.tga",       "c:x.tga"};
    for (const char* name : refused)
    {
        SCOPED_TRACE(name);
        console.text.clear();
        // Loaders of several kinds and the import get the same name, since each of them builds a
        // path from it.
        EXPECT_EQ(manager.LoadTexture2D(nullptr, name, false), nullptr);
        EXPECT_EQ(manager.LoadSound(nullptr, name), nullptr);
        EXPECT_EQ(manager.LoadObjectResource(nullptr, name), nullptr);
        EXPECT_EQ(manager.ImportStaticModel(nullptr, name), nullptr);
        EXPECT_NE(console.text.find(std::string("leaves its folder, refused: ") + name),
                  std::string::npos);
    }
    EXPECT_EQ(FakeResource::live, 0);
    // The refusal comes before the texture factory is asked for anything, so no file is touched on
    // the way.
    EXPECT_TRUE(Factory(RES_TEXTURES).requests.empty());

    // These hold dots but no path component that is exactly "..": "a..b.tga" and "...tga" are
    // plain file names and ".\\" stays in the same folder. A search for two dots anywhere would
    // wrongly refuse the first two.
    const char* accepted[] = {"sub\\x.tga", "sub/deeper/x.tga", "a..b.tga", "...tga", ".\\x.tga"};
    for (const char* name : accepted)
        EXPECT_NE(manager.LoadTexture2D(nullptr, name, false), nullptr) << name;
}

TEST_F(ResourceTest, TextureClassesAreNotMistakenForEachOther)
{
    CResource* cube = manager.LoadCubeMap(nullptr, "sky.tga", 1);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(Fake(cube)->option, 1);
    // Cube maps and 2D textures share one list, so a name can lead to the wrong class. The answer
    // is then null with no reference added, and no second object of that name is made.
    EXPECT_EQ(manager.LoadTexture2D(nullptr, "sky.tga", false), nullptr);
    EXPECT_EQ(cube->refCount, 1);
    CResource* flat = manager.LoadTexture2D(nullptr, "flat.tga", false);
    EXPECT_EQ(manager.LoadCubeMap(nullptr, "flat.tga", 1), nullptr);
    // Found by name alone: the option 0 differs from the 1 it was loaded with, and the existing
    // cube map is returned regardless.
    EXPECT_EQ(manager.LoadCubeMap(nullptr, "SKY.tga", 0), cube);
    EXPECT_EQ(manager.GetCount(RES_TEXTURES), 2);
    EXPECT_EQ(flat->refCount, 1);

    // An empty 2D texture is reused only for a blank one of that name.
    CResource* blank = manager.CreateTexture2D("target", 128, 64, 4);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(Fake(blank)->info.pixels, 3);
    EXPECT_STREQ(blank->GetPath(), "base\\textures\\");
    EXPECT_EQ(Factory(RES_TEXTURES).builds.back(), RQ_EMPTY_TEXTURE_2D);
    // The size and the last argument are not compared: this asks for 1 by 1 and gets the 128 by 64
    // texture. A caller that needs a certain size has to look at what it received.
    EXPECT_EQ(manager.CreateTexture2D("target", 1, 1, 1), blank);
    // The name belongs to a texture loaded from a file, which must not be taken over as an empty
    // target. A second texture with the same name is created beside it.
    CResource* notBlank = manager.CreateTexture2D("flat.tga", 8, 8, 0);
    EXPECT_NE(notBlank, flat);
    EXPECT_EQ(Fake(notBlank)->info.pixels, 2);
}

TEST_F(ResourceTest, GeneratedMapsAreFoundByTheirProperties)
{
    // Normalisation cube maps: the first shared cube map of the size, reused only when it
    // is one.
    CResource* blankCube = manager.CreateCubeMap("blank", 32, 1);
    ASSERT_NE(blankCube, nullptr);
    EXPECT_EQ(Fake(blankCube)->info.pixels, 1);
    // The search stops at the first shared cube map of edge 32, which is blank, and does not go on
    // to later ones. A blank cube map created first thus hides every normalisation map of its
    // size.
    CResource* normalization = manager.CreateNormalizationCubeMap("norm", 32);
    EXPECT_NE(normalization, blankCube);
    EXPECT_EQ(Factory(RES_TEXTURES).builds.back(), RQ_NORMALIZATION_CUBE_MAP);
    // The first cube map of edge 32 is the blank one: another normalisation map is made.
    EXPECT_NE(manager.CreateNormalizationCubeMap("norm", 32), normalization);
    CResource* norm16 = manager.CreateNormalizationCubeMap("n16", 16);
    // No other cube map has edge 16, so the first one of that size is the normalisation map
    // itself. It is returned although the name differs.
    EXPECT_EQ(manager.CreateNormalizationCubeMap("other name", 16), norm16);
    // Blank cube maps by edge and pixel kind.
    EXPECT_EQ(manager.CreateCubeMap("b", 32, 1), blankCube);
    EXPECT_NE(manager.CreateCubeMap("b", 32, 4), blankCube);

    // Exponent maps: class, width and exponent, shared or not.
    manager.SetCacheMode(false, true);
    CResource* nhk = manager.CreateSpecularNHKMap("nhk", 64, 16);
    EXPECT_EQ(nhk->shared, 0);
    // The map is private and is found all the same, by its class, width 64 and exponent 16. The
    // checks after it change one of these at a time, or the class, and each time get another map.
    EXPECT_EQ(manager.CreateSpecularNHKMap("x", 64, 16), nhk);
    EXPECT_NE(manager.CreateSpecularNHKMap("x", 64, 32), nhk);
    EXPECT_NE(manager.CreateSpecularNHxKMap("x", 64, 16), nhk);
    EXPECT_NE(manager.CreatePhongMap("x", 64, 16), nhk);
    EXPECT_NE(manager.CreateSpecularNHHHMap("x", 64, 16), nhk);

    // The lookup maps: class and width among the shared ones.
    CResource* spot = manager.CreateSpotIntensityMap("spot", 64);
    // The name given here is ignored: a shared map of the same class and width is enough. The next
    // line asks for the same width in another class and must get a different object.
    EXPECT_EQ(manager.CreateSpotIntensityMap("s2", 64), spot);
    EXPECT_NE(manager.CreateAttenuationMap1d("a1", 64), spot);
    CResource* falloff = manager.CreatePointFalloffMap("fall", 128);
    EXPECT_EQ(Fake(falloff)->info.width, 128);
    EXPECT_EQ(Fake(falloff)->info.height, 1);
    EXPECT_EQ(manager.CreatePointFalloffMap("f", 128), falloff);
    CResource* att2 = manager.CreateAttenuationMap2d("a2", 32);
    EXPECT_NE(manager.CreateAttenuationMap2d("a2", 64), att2);

    // Depth-to-colour: the first one, whatever it is called.
    CResource* depth = manager.LoadDepthToColorMap("depthtocolor");
    EXPECT_EQ(manager.LoadDepthToColorMap("another"), depth);

    // 3D textures: volume kind and edge; the noise volume also by its parameter.
    CResource* noise = manager.CreateTexture3DKind5("noise", 32, 3.0f);
    EXPECT_EQ(Fake(noise)->kind, 5);
    EXPECT_EQ(Fake(noise)->info.depth, 32);
    // The general call, with the volume kind as its third argument, shares its resources with the
    // calls made for one kind. Kind 5, edge 32 and parameter 3.0 all agree, so the noise volume is
    // found.
    EXPECT_EQ(manager.CreateTexture3D("n", 32, 5, 3.0f), noise);
    EXPECT_NE(manager.CreateTexture3DKind5("n", 32, 2.0f), noise);
    CResource* fog = manager.CreateTexture3DKind2("fog", 16);
    EXPECT_EQ(Fake(fog)->info.floatParameter, 1.0f);
    // The stored parameter is 1.0 and the call passes 9.0, yet the volume is found: for kind 2 the
    // parameter takes no part in the comparison.
    EXPECT_EQ(manager.CreateTexture3D("f", 16, 2, 9.0f), fog);
    EXPECT_NE(manager.CreateTexture3DKind3("f", 16), fog);
}

TEST_F(ResourceTest, WhichFindsRestoreTheLookup)
{
    // A plain find does not restore it (while it is off no find happens at all).
    CResource* sound = manager.LoadSound(nullptr, "s.wav");
    manager.SetCacheMode(false, true);
    // While the lookup is off this creates a private copy, and the creation switches the lookup on
    // again. The next call therefore finds the older, shared sound.
    CResource* other = manager.LoadSound(nullptr, "s.wav");
    EXPECT_NE(other, sound);
    EXPECT_EQ(manager.LoadSound(nullptr, "s.wav"), sound);

    // The exponent maps are found whether shared or not.
    manager.SetCacheMode(false, true);
    CResource* phongPrivate = manager.CreatePhongMap("p", 8, 2);
    EXPECT_EQ(phongPrivate->shared, 0);
    // Restored by the creation: the next phong map of those values is found, private or not.
    EXPECT_EQ(manager.CreatePhongMap("p", 8, 2), phongPrivate);

    // A wrong-class find by LoadTexture2D does not restore, nor does a frame-animated
    // texture or a light map.
    manager.LoadCubeMap(nullptr, "cube.tga", 1);
    manager.SetCacheMode(false, true);
    // Neither this call nor the light map below turns the lookup back on, so the texture load
    // after them still creates a private object. If either restored it, that load would meet the
    // cube map and return null.
    EXPECT_NE(manager.LoadTextureAnim2D("anim"), nullptr);
    ASSERT_NE(manager.CreateLightMap(8, 8, false), nullptr);
    CResource* privateTexture = manager.LoadTexture2D(nullptr, "cube.tga", false);
    ASSERT_NE(privateTexture, nullptr); // no lookup, so no wrong-class refusal
    EXPECT_EQ(privateTexture->shared, 0);
    // The load above restored the lookup. It passes over the private 2D texture, meets the shared
    // cube map of the same name and refuses it for its class.
    EXPECT_EQ(manager.LoadTexture2D(nullptr, "cube.tga", false), nullptr);
}

TEST_F(ResourceTest, FrameAnimatedTexturesAreListedWithoutLoading)
{
    manager.SetCacheMode(false, true);
    CResource* anim = manager.LoadTextureAnim2D("water");
    ASSERT_NE(anim, nullptr);
    // The object is created, named and listed, but it is never loaded and the factory's build step
    // is not run. A caller cannot take a non-null result as proof that any image exists.
    EXPECT_EQ(Fake(anim)->loads, 0);
    EXPECT_TRUE(Factory(RES_TEXTURE_ANIMS).builds.empty());
    EXPECT_EQ(anim->refCount, 1);
    // Listed as shared although the lookup was off, unlike what the other loaders create in that
    // mode.
    EXPECT_EQ(anim->shared, 1);
    EXPECT_EQ(anim->id, 1);
    EXPECT_STREQ(anim->GetPath(), "base\\textures\\");
    // Never looked up: a second call makes another.
    EXPECT_NE(manager.LoadTextureAnim2D("water"), anim);
    // The lookup stayed off.
    CResource* sound = manager.LoadSound(nullptr, "a.wav");
    EXPECT_EQ(sound->shared, 0);
}

TEST_F(ResourceTest, RenderTexturesAndFontsTakeTheirArguments)
{
    CResource* rt = manager.LoadRenderTexture2D("reflections_rt", 512, 256, 1, 7, 3);
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(Fake(rt)->info.width, 512);
    EXPECT_EQ(Fake(rt)->info.height, 256);
    EXPECT_EQ(Fake(rt)->option, 1);
    EXPECT_EQ(Fake(rt)->format, 7);
    EXPECT_EQ(Fake(rt)->extra, 3);
    // The same name and arguments give a new object each time. With the cube map below that makes
    // the three entries counted, and each of them needs its own release.
    EXPECT_NE(manager.LoadRenderTexture2D("reflections_rt", 512, 256, 1, 7, 3), rt);
    CResource* cube = manager.LoadRenderTextureCubeMap("rt", 128, 0, 1, 2);
    EXPECT_EQ(Fake(cube)->info.width, 128);
    // The cube map call takes a single edge length, which serves as both width and height.
    EXPECT_EQ(Fake(cube)->info.height, 128);
    EXPECT_EQ(manager.GetCount(RES_RENDER_TEXTURES), 3);

    CResource* font = manager.LoadFont(nullptr, "font_game.tga", 24, 24, 14);
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->GetPath(), "base\\textures\\");
    EXPECT_STREQ(font->GetName(), "font_game.tga");
    EXPECT_EQ(manager.LoadFont(nullptr, "FONT_GAME.tga", 24, 24, 14), font);
    // Only the last number changed, from 14 to 12. The name and the cell values together identify
    // a font, so one image can back several fonts.
    EXPECT_NE(manager.LoadFont(nullptr, "font_game.tga", 24, 24, 12), font);
    EXPECT_STREQ(manager.LoadFont("fonts\\", "f.tga", 8, 8, 8)->GetPath(), "fonts\\");
}

TEST_F(ResourceTest, NextTextureFlagsGoToTheNextCreated2DTexture)
{
    // Before any call the first 2D texture is compressible only.
    CResource* first = manager.LoadTexture2D(nullptr, "1.tga", false);
    EXPECT_EQ(Fake(first)->imageFlags[0], true);
    EXPECT_EQ(Fake(first)->imageFlags[1], false);
    EXPECT_EQ(Fake(first)->imageFlags[2], false);
    // The first texture used up the initial flags, so this one starts with none. The flags apply
    // to one creation and are not a lasting setting.
    CResource* second = manager.LoadTexture2D(nullptr, "2.tga", false);
    EXPECT_FALSE(Fake(second)->imageFlags[0]);

    manager.SetNextTextureFlags(true, false, true);
    // Neither a find nor another loader takes them.
    manager.LoadTexture2D(nullptr, "1.tga", false);
    manager.CreateTexture2D("blank", 4, 4, 1);
    manager.LoadCubeMap(nullptr, "c.tga", 1);
    // The three calls before this were a find, an empty texture and a cube map. The flags waited
    // through all of them and reach this load in argument order: true, false, true.
    CResource* font = manager.LoadTexture2D(nullptr, "font.tga", true);
    EXPECT_TRUE(Fake(font)->imageFlags[0]);
    EXPECT_FALSE(Fake(font)->imageFlags[1]);
    EXPECT_TRUE(Fake(font)->imageFlags[2]);
    EXPECT_FALSE(Fake(manager.LoadTexture2D(nullptr, "3.tga", false))->imageFlags[2]);

    // A failed load has still created the texture and used them up; a light map clears them.
    manager.SetNextTextureFlags(false, true, false);
    Factory(RES_TEXTURES).failing.insert("bad.tga");
    EXPECT_EQ(manager.LoadTexture2D(nullptr, "bad.tga", false), nullptr);
    // The request that failed did carry the normal-map flag, and the next texture no longer has
    // it. After a failed load the flags must be set again before another try.
    EXPECT_TRUE(Factory(RES_TEXTURES).requests.back().normalMap);
    EXPECT_FALSE(Fake(manager.LoadTexture2D(nullptr, "4.tga", false))->imageFlags[1]);
    manager.SetNextTextureFlags(false, true, false);
    ASSERT_NE(manager.CreateLightMap(4, 4, false), nullptr);
    EXPECT_FALSE(Fake(manager.LoadTexture2D(nullptr, "5.tga", false))->imageFlags[1]);
}

TEST_F(ResourceTest, FirstLightMapClearsTheInitialFlags)
{
    // The flags in force before any call to SetNextTextureFlags are also dropped by a light map.
    // The first texture then lacks the flag it would otherwise have had.
    ASSERT_NE(manager.CreateLightMap(4, 4, false), nullptr);
    EXPECT_FALSE(Fake(manager.LoadTexture2D(nullptr, "1.tga", false))->imageFlags[0]);
}

TEST_F(ResourceTest, TextureFiltersFollowTheVariablesAndSkipForcedLinear)
{
    // The three variables are created before the first load, because a texture receives its filter
    // from them at that moment.
    CVar* filterVar = core.varSystem.CreateVar("gl_texturefilter", "Trilinear", 0, nullptr);
    core.varSystem.CreateVar("gl_anisotropic", "1", 0, nullptr);
    core.varSystem.CreateVar("gl_anisotropy", "8", 0, nullptr);
    ASSERT_NE(filterVar, nullptr);

    CResource* trilinear = manager.LoadTexture2D(nullptr, "t.tga", false);
    TextureFilterSettings filter = Fake(trilinear)->filter;
    EXPECT_EQ(filter.minFilter, RES_GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(filter.magFilter, RES_GL_LINEAR);
    EXPECT_TRUE(filter.anisotropic);
    EXPECT_EQ(filter.anisotropy, 4.0f); // the hardware's maximum
    EXPECT_FALSE(filter.forcedLinear);

    // The last argument asks for forced linear filtering, which overrides all three variables: no
    // mipmap filter and no anisotropy, although both are switched on here.
    CResource* linear = manager.LoadTexture2D(nullptr, "font.tga", true);
    filter = Fake(linear)->filter;
    EXPECT_EQ(filter.minFilter, RES_GL_LINEAR);
    EXPECT_EQ(filter.magFilter, RES_GL_LINEAR);
    EXPECT_FALSE(filter.anisotropic);
    EXPECT_TRUE(filter.forcedLinear);

    struct
    {
        const char* value;
        int min;
        int mag;
    } rows[] = {
        {"nearest", RES_GL_NEAREST, RES_GL_NEAREST},
        {"Linear", RES_GL_LINEAR, RES_GL_LINEAR},
        {"BILINEAR", RES_GL_LINEAR_MIPMAP_NEAREST, RES_GL_LINEAR},
        {"Anisotropic", RES_GL_LINEAR_MIPMAP_NEAREST, RES_GL_LINEAR},
        {"", RES_GL_LINEAR_MIPMAP_NEAREST, RES_GL_LINEAR},
    };
    // Each value makes its own texture name, so every pass creates a cube map with the current
    // setting instead of finding the one before. Values without a table entry, such as
    // "Anisotropic" and the empty text, end up with the bilinear pair.
    for (const auto& row : rows)
    {
        core.varSystem.SetVar("gl_texturefilter", row.value);
        std::string name = std::string("r_") + row.value;
        CResource* texture = manager.LoadCubeMap(nullptr, name.c_str(), 1);
        EXPECT_EQ(Fake(texture)->filter.minFilter, row.min) << row.value;
        EXPECT_EQ(Fake(texture)->filter.magFilter, row.mag) << row.value;
    }
    EXPECT_EQ(FindTextureFilterEntry("Nearest"), &g_TextureFilterTable[0]);
    EXPECT_EQ(FindTextureFilterEntry("Anisotropic"), nullptr);

    // A change re-filters every texture except the forced-linear ones.
    manager.SetTextureFilter(RES_GL_NEAREST, RES_GL_NEAREST, false, 16.0f);
    EXPECT_EQ(Fake(trilinear)->filter.minFilter, RES_GL_NEAREST);
    // The requested 16 is cut to the maximum of 4 and stored even though anisotropic filtering is
    // switched off by the same call.
    EXPECT_EQ(Fake(trilinear)->filter.anisotropy, 4.0f);
    EXPECT_FALSE(Fake(trilinear)->filter.anisotropic);
    EXPECT_EQ(Fake(linear)->filter.minFilter, RES_GL_LINEAR);
    EXPECT_TRUE(Fake(linear)->filter.forcedLinear);
}

TEST_F(ResourceTest, TypedReleasesUnbindFirstEvenForNull)
{
    CResource* texture = manager.LoadTexture2D(nullptr, "t.tga", false);
    manager.ReleaseTexture(nullptr);
    manager.ReleaseTexture(texture);
    // Two calls give two unbinds, though one passed null. Passing null is thus a way to unbind
    // without releasing anything.
    EXPECT_EQ(Factory(RES_TEXTURES).unbinds, 2);
    EXPECT_EQ(manager.GetCount(RES_TEXTURES), 0);

    CResource* vertex = manager.LoadVertexProgram(nullptr, "v.vpr", VPRType_ARB, 0);
    CResource* fragment = manager.LoadFragmentProgram(nullptr, "f.fpr", FPRType_ARB);
    manager.ReleaseVertexProgram(vertex);
    manager.ReleaseFragmentProgram(fragment);
    manager.ReleaseFragmentProgram(nullptr);
    EXPECT_EQ(Factory(RES_VERTEX_PROGRAMS).unbinds, 1);
    EXPECT_EQ(Factory(RES_FRAGMENT_PROGRAMS).unbinds, 2);
    EXPECT_EQ(FakeResource::live, 0);
}

TEST_F(ResourceTest, WholeKindUnloadAndReloadKeepEveryHoldersObject)
{
    CResource* a = manager.LoadTexture2D(nullptr, "a.tga", false);
    CResource* heldTwice = manager.LoadTexture2D(nullptr, "b.tga", false);
    manager.LoadTexture2D(nullptr, "b.tga", false);
    CResource* rt = manager.LoadRenderTexture2D("rt", 64, 64, 0, 0, 0);
    CResource* map = manager.CreateLightMap(16, 16, false);
    CResource* font = manager.LoadFont(nullptr, "font.tga", 8, 8, 8);
    CResource* vertex = manager.LoadVertexProgram(nullptr, "v.vpr", 0, 0);
    CResource* fragment = manager.LoadFragmentProgram(nullptr, "f.fpr", 0);
    CResource* sound = manager.LoadSound(nullptr, "s.wav");
    CResource* music = manager.LoadMusic(nullptr, "m.ogg");
    CResource* all[] = {a, heldTwice, rt, map, font, vertex, fragment, sound, music};

    // Unloading ignores the reference counts and keeps the objects. This one call also covers the
    // render texture and the light map, which have lists of their own but no unload call here.
    manager.UnloadTextures();
    manager.UnloadFonts();
    manager.UnloadVertexPrograms();
    manager.UnloadFragmentPrograms();
    manager.UnloadSoundsAndMusic();
    for (CResource* resource : all)
    {
        EXPECT_FALSE(resource->IsLoaded()) << resource->GetName();
    }
    // Nine distinct objects: the second load of b.tga was a find and added none. Had unloading
    // deleted any of them, the pointers in the array would be dangling.
    EXPECT_EQ(FakeResource::live, 9);

    // A member that fails to reload stays unloaded; the others go on.
    Fake(a)->failLoad = true;
    manager.ReloadTextures();
    manager.ReloadFonts();
    manager.ReloadVertexPrograms();
    manager.ReloadFragmentPrograms();
    manager.ReloadSoundsAndMusic();
    EXPECT_FALSE(a->IsLoaded());
    for (CResource* resource : all)
    {
        // Two are left out: a was told to fail, and the light map waits for the variable that is
        // created further down.
        if (resource != a && resource != map)
        {
            EXPECT_TRUE(resource->IsLoaded()) << resource->GetName();
        }
    }
    // Light maps come back only while light mapping is on.
    EXPECT_FALSE(map->IsLoaded());
    core.varSystem.CreateVar("r_lightmapping", "1", 0, nullptr);
    manager.ReloadTextures();
    EXPECT_TRUE(map->IsLoaded());

    // Same objects, same counts, still listed: every holder's pointer stays good.
    EXPECT_EQ(heldTwice->refCount, 2);
    EXPECT_EQ(manager.LoadTexture2D(nullptr, "b.tga", false), heldTwice);
    EXPECT_TRUE(Listed(RES_TEXTURES, a));
    EXPECT_TRUE(Listed(RES_LIGHTMAPS, map));
    EXPECT_EQ(manager.LoadSound(nullptr, "s.wav"), sound);
    EXPECT_EQ(FakeResource::live, 9);
}

TEST_F(ResourceTest, UnloadAllLeavesSkeletalModelsAnimsAndObjectsLoaded)
{
    CResource* texture = manager.LoadTexture2D(nullptr, "t.tga", false);
    CResource* skeletal = manager.LoadSkeletalModel(nullptr, "hero");
    CResource* keyframe = manager.LoadKeyframeModel(nullptr, "bird");
    CResource* still = manager.LoadStaticModel(nullptr, "rock", 0);
    CResource* object = manager.LoadObjectResource(nullptr, "o.path");
    CResource* sound = manager.LoadSound(nullptr, "s.wav");
    CResource* map = manager.CreateLightMap(4, 4, true);
    // The data goes, the objects stay: all seven are still alive afterwards. A holder of an
    // unloaded resource keeps a valid pointer but must expect IsLoaded to be false.
    manager.UnloadAll();
    EXPECT_FALSE(texture->IsLoaded());
    EXPECT_FALSE(keyframe->IsLoaded());
    EXPECT_FALSE(still->IsLoaded());
    EXPECT_FALSE(sound->IsLoaded());
    EXPECT_FALSE(map->IsLoaded());
    EXPECT_TRUE(skeletal->IsLoaded());
    EXPECT_TRUE(object->IsLoaded());
    EXPECT_EQ(FakeResource::live, 7);
}

TEST_F(ResourceTest, UnloadUnreferencedFreesModelsBeforeTheirTextures)
{
    // With the default at 0, a release leaves resources listed at count 0, which gives
    // UnloadUnreferenced something to collect.
    manager.unloadDefault = 0;
    CResource* skin = manager.LoadTexture2D(nullptr, "skin.tga", false);
    CResource* model = manager.LoadSkeletalModel(nullptr, "hero");
    // The model holds its texture and gives it back when it unloads.
    Fake(model)->onUnload = [this, skin] { manager.ReleaseTexture(skin); };
    // The model falls to 0 but stays loaded, so its hook has not run and the skin is still at 1.
    // Nothing about the skin alone says yet that it can go.
    manager.Release(model);
    CResource* held = manager.LoadSound(nullptr, "held.wav");
    CResource* map = manager.CreateLightMap(8, 8, false);
    // A light map starts at count 0 with id 0 and the flag clear, so by its count it looks
    // unreferenced from the start. The collection must pass over its list.
    EXPECT_EQ(map->refCount, 0);
    EXPECT_EQ(map->id, 0);
    EXPECT_EQ(map->unloadWhenUnreferenced, 0);

    // Unloading the model runs the hook, which takes the skin from 1 to 0. As textures come after
    // models, the same call frees the skin; the other way round it would stay listed until the
    // next call.
    manager.UnloadUnreferenced();
    EXPECT_EQ(manager.GetCount(RES_SKELETAL_MODELS), 0);
    EXPECT_EQ(manager.GetCount(RES_TEXTURES), 0);
    EXPECT_TRUE(Listed(RES_SOUNDS, held));
    EXPECT_TRUE(Listed(RES_LIGHTMAPS, map));
    // The last four events run from the unload of the model to the deletion of the skin, which
    // pins the order of the two kinds.
    EXPECT_EQ(events[events.size() - 4], "unload hero.cmdl");
    EXPECT_EQ(events.back(), "delete skin.tga");

    // Light maps are deleted only through DeleteLightMap, whatever their count.
    manager.Release(map);
    EXPECT_TRUE(Listed(RES_LIGHTMAPS, map));
    manager.DeleteLightMap(nullptr);
    manager.DeleteLightMap(map);
    EXPECT_EQ(manager.GetCount(RES_LIGHTMAPS), 0);
    // Only the held sound remains.
    EXPECT_EQ(FakeResource::live, 1);
}

TEST_F(ResourceTest, ShutdownDeletesAllButLightMapsAndRemovesTheCommands)
{
    manager.Init();
    EXPECT_NE(core.cmdSystem.FindCommand("texturelist"), nullptr);
    EXPECT_NE(core.cmdSystem.FindCommand("resmgrunloadres"), nullptr);
    manager.LoadTexture2D(nullptr, "t.tga", false);
    // The second reference is never released. Shutdown deletes the texture anyway, and just once,
    // so pointers still held elsewhere are dangling after it.
    manager.LoadTexture2D(nullptr, "t.tga", false);
    manager.LoadTextureAnim2D("anim");
    manager.LoadSkeletalModel(nullptr, "hero");
    manager.LoadObjectResource(nullptr, "o.path");
    manager.LoadMusic(nullptr, "m.ogg");
    CResource* map = manager.CreateLightMap(4, 4, false);
    manager.Shutdown();
    EXPECT_EQ(FakeResource::live, 1);
    EXPECT_TRUE(Listed(RES_LIGHTMAPS, map));
    // The bound stops short of the light map list, the one that Shutdown leaves filled.
    for (int list = 0; list < RES_LIGHTMAPS; ++list)
        EXPECT_EQ(manager.GetCount(list), 0) << list;
    EXPECT_EQ(core.cmdSystem.FindCommand("texturelist"), nullptr);
    EXPECT_EQ(core.cmdSystem.FindCommand("resmgrstats"), nullptr);
    // Object resources go first, then fonts, sounds, music, models, anims, textures.
    std::vector<std::string> deletes;
    // Keeps only the deletions, since unload events are mixed in. Searching backwards from
    // position 0 can match only at the start of the text, so it works as a prefix test.
    for (const std::string& e : events)
        if (e.rfind("delete ", 0) == 0)
            deletes.push_back(e);
    // The order goes by kind and not by load: o.path was loaded before m.ogg and is deleted before
    // it, while t.tga was loaded first and goes last. Models must go before the textures they may
    // hold.
    EXPECT_EQ(deletes,
              (std::vector<std::string>{"delete o.path", "delete m.ogg", "delete hero.cmdl",
                                        "delete anim", "delete t.tga"}));
    // Init again after a shutdown (an engine-kind switch) works.
    EXPECT_TRUE(manager.Init());
    EXPECT_NE(core.cmdSystem.FindCommand("texturelist"), nullptr);
    manager.Shutdown();
}

TEST_F(ResourceTest, FindersWithoutReferences)
{
    CResource* music = manager.LoadMusic(nullptr, "theme.ogg");
    Fake(music)->info.musicId = 5;
    EXPECT_EQ(manager.FindMusicById(5), music);
    EXPECT_EQ(manager.FindMusicById(6), nullptr);
    // The finders return a pointer without taking a reference, so their result must not be passed
    // to Release.
    EXPECT_EQ(music->refCount, 1);
    EXPECT_EQ(manager.FindByName(RES_MUSIC, "THEME.ogg", true), music);
    // Cleared by hand to separate the two searches: with true as the last argument only shared
    // resources count, with false private ones are found too.
    music->shared = 0;
    EXPECT_EQ(manager.FindByName(RES_MUSIC, "theme.ogg", true), nullptr);
    EXPECT_EQ(manager.FindByName(RES_MUSIC, "theme.ogg", false), music);
    // RES_LIST_COUNT is one past the last list. An index out of range and a null name both give
    // null instead of reading outside the lists.
    EXPECT_EQ(manager.FindByName(RES_LIST_COUNT, "theme.ogg", false), nullptr);
    EXPECT_EQ(manager.FindByName(RES_MUSIC, nullptr, false), nullptr);
}

TEST_F(ResourceTest, ResourcesLiveInTheirKindsHashTable)
{
    CResource* texture = manager.LoadTexture2D(nullptr, "rock.tga", false);
    const CHashTable& table = manager.GetList(RES_TEXTURES).table;
    EXPECT_EQ(texture->table, &table);
    CStrNode* link = table.Find("rock.tga");
    ASSERT_NE(link, nullptr);
    // The table stores the resource as its CHashNode base, and that part may lie at a different
    // address than the whole object. The cast makes both sides the same pointer type before they
    // are compared.
    EXPECT_EQ(link->ptr, static_cast<CHashNode*>(texture));
    // Renaming moves it to its new bucket.
    texture->SetName("stone.tga");
    EXPECT_EQ(table.Find("rock.tga"), nullptr);
    EXPECT_NE(table.Find("stone.tga"), nullptr);
    // The find uses the new name in another spelling, so the rename also replaced the folded key.
    // A changed name under the old key would make this load create a duplicate.
    EXPECT_EQ(manager.LoadTexture2D(nullptr, "Stone.tga", false), texture);
}

TEST_F(ResourceTest, ManyNamesAreFoundInEverySpellingAndListedInLoadOrder)
{
    // Names that differ in a few digits share hash sums, so buckets hold many of them.
    std::vector<CResource*> loaded;
    for (int i = 0; i < 3000; ++i)
    {
        // The number i keeps all names distinct, while i % 7 spreads them over seven folders: 700
        // goes to Level0, 701 to Level1 and 699 to Level6. The names spelled out at the end of the
        // test rely on this.
        std::string name = "Level" + std::to_string(i % 7) + "\\Rock_" + std::to_string(i) + ".tga";
        loaded.push_back(manager.LoadTexture2D(nullptr, name.c_str(), false));
        ASSERT_NE(loaded.back(), nullptr);
    }
    for (int i = 0; i < 3000; ++i)
    {
        std::string asked = "level" + std::to_string(i % 7) + "/ROCK_" + std::to_string(i) + ".TGA";
        ASSERT_EQ(manager.FindByName(RES_TEXTURES, asked.c_str(), true), loaded[i]) << asked;
    }
    // The numbers stop at 2999, so this name was never loaded, although it closely resembles many
    // that were. The next line asks for 200 characters, far beyond the longest storable name, and
    // must also simply miss.
    EXPECT_EQ(manager.FindByName(RES_TEXTURES, "level0\\rock_3000.tga", false), nullptr);
    EXPECT_EQ(manager.FindByName(RES_TEXTURES, Repeat('a', 200).c_str(), false), nullptr);
    // The table is keyed by the folded name; the resource keeps its spelling.
    EXPECT_NE(manager.GetList(RES_TEXTURES).table.Find("level3\\rock_3.tga"), nullptr);
    EXPECT_STREQ(loaded[3]->GetName(), "Level3\\Rock_3.tga");

    size_t position = 0;
    // The list keeps load order independently of the buckets. The final count shows that the walk
    // ended neither early nor late.
    for (CNode* n = manager.GetList(RES_TEXTURES).GetHead(); n; n = n->GetNext(), ++position)
        ASSERT_EQ(n, static_cast<CNode*>(loaded[position]));
    EXPECT_EQ(position, loaded.size());

    // A released name leaves its bucket; the names beside it stay found.
    manager.Release(loaded[700]);
    // The release removed the only reference and deleted the texture, so loaded[700] is dangling
    // and is not used again.
    EXPECT_EQ(manager.FindByName(RES_TEXTURES, "level0\\rock_700.tga", false), nullptr);
    EXPECT_EQ(manager.FindByName(RES_TEXTURES, "level1\\rock_701.tga", false), loaded[701]);
    EXPECT_EQ(manager.LoadTexture2D(nullptr, "LEVEL6\\rock_699.tga", false), loaded[699]);
}

TEST_F(ResourceTest, OfTwoEqualNamesTheOlderIsFound)
{
    manager.SetCacheMode(false, true);
    CResource* older = manager.LoadSound(nullptr, "sub\\step.wav");
    // The lookup is on again but ignores the private sound, so a shared one is created whose
    // folded name is the same. The table now holds two entries under one key.
    CResource* newer = manager.LoadSound(nullptr, "SUB/Step.wav");
    ASSERT_NE(older, nullptr);
    ASSERT_NE(newer, older);
    EXPECT_EQ(manager.FindByName(RES_SOUNDS, "sub/step.wav", false), older);
    // The older is private: a shared lookup skips it.
    EXPECT_EQ(manager.FindByName(RES_SOUNDS, "sub/step.wav", true), newer);
    // A font is found by its name and its cells together.
    CResource* small = manager.LoadFont(nullptr, "Mono", 8, 8, 8);
    CResource* large = manager.LoadFont(nullptr, "mono", 16, 16, 16);
    EXPECT_NE(small, large);
    // The smaller font has the same folded name and was listed first. The search must go on past a
    // name whose cells do not match, or this call would create a third font.
    EXPECT_EQ(manager.LoadFont(nullptr, "MONO", 16, 16, 16), large);
    EXPECT_EQ(manager.LoadFont(nullptr, "MONO", 8, 8, 8), small);
}
