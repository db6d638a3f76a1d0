// The Editor package in the script host: opened for the editor kind only, its file lists
// pattern by pattern, and the map, camera and edit mode as the editor scripts reach them.
#include "CoreFixture.h"

#include "../world/SystemMemoryDevice.h"

#include "common/Camera.h"
#include "common/ResourceManager.h"
#include "common/StoreBuffer.h"
#include "misc/ModelResource.h"
#include "misc/StaticModelResource.h"

#include "editor/Editor.h"
#include "editor/EditorEntity.h"
#include "gfx/Material.h"
#include "world/Entity.h"
#include "world/Model.h"
#include "world/Path.h"
#include "world/TransController.h"
#include "editor/WorldEditor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// Runs each test against a script VM of the editor kind. The editor object exists from the start
// but stays unstarted until a test calls StartEditor, so a test can also check what the script
// functions answer while g_Editor is null.
class EditorPackage : public CoreTest
{
protected:
    EditorPackage()
    {
        // The kind goes in before InitVM, so the engine already reports it while the VM opens its
        // packages.
        engine.kind = 2;
        script.InitVM("editor");
    }
    // Shutdown depends on editorReady, because a test may never start the editor, or Init may have
    // failed. g_Editor is cleared in either case: the editor is a member and dies with the
    // fixture, and the global pointer must not outlive it.
    ~EditorPackage() override
    {
        if (editorReady)
            editor.Shutdown();
        g_Editor = nullptr;
    }
    // An ASSERT in a helper leaves just the helper, not the test that called it, which is why
    // callers wrap this in ASSERT_NO_FATAL_FAILURE. When Init fails, g_Editor stays null and
    // editorReady false, so the destructor skips Shutdown.
    void StartEditor()
    {
        dir.MakeDir("maps");
        // Init registers the commands "lEd_MapNew" runs.
        ASSERT_TRUE(editor.Init());
        g_Editor = &editor;
        editorReady = true;
    }

    CEditor editor;
    // True between a successful Init and the matching Shutdown. A derived fixture that shuts the
    // editor down itself must reset it, or the base destructor would do so a second time.
    bool editorReady = false;
};

// The names a list holds, in order, joined by spaces.
const char* const LIST_NAMES = R"(
    function Names(list)
        local names = {}
        local node = list:GetHead()
        while node do
            names[#names + 1] = tolua.cast(node, 'CStrNode'):GetName()
            node = node:GetNext()
        end
        return table.concat(names, ' ')
    end
)";
} // namespace

TEST_F(EditorPackage, OpensInTheEditorKindOnly)
{
    // The numbers are pinned along with the names, so a reordered enum fails here even if the
    // names still exist. An empty result from Run means the script reached its end with its
    // asserts held.
    EXPECT_EQ(Run("assert(type(lEd_MapLoad) == 'function' and EdMode_Light == 3)"
                  "assert(EntCLSV_ClientOnly == 2 and EdEntDraw_ClientModel == 4)"),
              "");
    for (const char* kind : {"game", "dedicated"})
    {
        SCOPED_TRACE(kind);
        // The same script object is opened again as another kind, so this also shows that nothing
        // of the editor's VM from the fixture's constructor is left over. ASSERT stops the test
        // here, since the checks below need a VM.
        ASSERT_TRUE(script.InitVM(kind));
        // Reading an undefined global gives nil in Lua and raises no error, so comparing with nil
        // is enough to prove that the functions and constants are absent.
        EXPECT_EQ(Run("assert(lEd_MapLoad == nil and lEd_GetTextureList == nil)"
                      "assert(EdMode_World == nil and EntCLSV_Both == nil)"),
                  "");
    }
}

TEST_F(EditorPackage, FileListsGoPatternByPatternAndStartEmpty)
{
    // StartEditor is not called in this test, so the lists have to work from the folders alone
    // while g_Editor is null. That is also why the maps folder is made by hand here.
    dir.MakeDir("textures");
    dir.MakeDir("maps");
    // Written in an order that matches neither the alphabet nor the expected grouping, with two
    // files each for .ptx and .tga. A list in plain directory or name order would therefore fail,
    // and notes.txt fits none of the wanted endings.
    for (const char* name : {"b.tga", "z.ptx", "c.dds", "a.tga", "a.ptx", "notes.txt"})
        dir.WriteFile(std::string("textures/") + name, "x");
    // A folder is no file to offer.
    dir.MakeDir("textures/folder.png");
    // The content is no real map. Listing must go by the file name and not open the file.
    dir.WriteFile("maps/room.map", "x");
    ASSERT_EQ(Run(LIST_NAMES), "");
    // The match fixes the order of the endings but leaves the order inside one ending open, since
    // %a takes any letter: "z.ptx a.ptx c.dds b.tga a.tga" passes just as "a.ptx z.ptx c.dds a.tga
    // b.tga" does. The anchors at both ends make an extra name, such as folder.png, a failure.
    EXPECT_EQ(Run(R"(
        local list = CStrList:new()
        assert(lEd_GetTextureList(list) == true)
        local first = Names(list)
        -- Every .ptx before every .dds before every .tga, whatever the names.
        assert(first:match('^%a%.ptx %a%.ptx c%.dds %a%.tga %a%.tga$'), first)
        -- A second call empties the list first.
        assert(lEd_GetTextureList(list) == true)
        assert(Names(list) == first, Names(list))
        assert(lEd_GetMapList(list) == true and Names(list) == 'room.map', Names(list))
        -- A folder without matches: an empty list, and true.
        assert(lEd_GetSoundList(list) == true and list:GetHead() == nil)
        assert(lEd_GetModelList(nil) == false)
        list:delete()
    )"),
              "");
}

TEST_F(EditorPackage, MapCameraAndEditModeFromScripts)
{
    ASSERT_NO_FATAL_FAILURE(StartEditor());
    // The camera height tells the states apart: 0 before a map, 35 after lEd_MapNew, 10 after
    // lEd_MapLoad. GameEditor_DestroyEntities is a global the editor calls back, and the test
    // wants a rise over closedBefore because earlier steps may have counted too. The three sizes
    // differ so that swapped axes would show. Vectors made with new are deleted by hand, right
    // after the sheet was given them, so the sheet must not depend on them afterwards.
    EXPECT_EQ(Run(R"(
        closed = 0
        function GameEditor_DestroyEntities() closed = closed + 1 end
        assert(lEd_MapIsOpen() == false and lEd_MapGetName() == '')
        assert(lEd_GetEditMode() == EdMode_None)
        -- World mode needs a map: still true, and no mode.
        assert(lEd_SetEditMode(EdMode_World) == true and lEd_GetEditMode() == EdMode_None)
        local p, d = lEd_GetCameraPosition(), lEd_GetCameraDirection()
        assert(p.x == 0 and p.y == 0 and p.z == 0 and d.x == 0 and d.y == 0 and d.z == -1)
        -- The model editor's mode needs no map.
        assert(lEd_SetEditMode(EdMode_Model) == true and lEd_GetEditMode() == EdMode_Model)

        assert(lEd_MapNew() == true)
        assert(lEd_MapIsOpen() and lEd_MapGetName() == 'untitled')
        assert(lEd_GetEditMode() == EdMode_World)
        p = lEd_GetCameraPosition()
        assert(p.x == 0 and p.y == 35 and p.z == 0, p.y)
        -- nil loads nothing and keeps the open map.
        assert(lEd_MapLoad(nil) == false and lEd_MapIsOpen() and lEd_MapGetName() == 'untitled')
        assert(lEd_MapSave(nil) == false)

        local props = CObjectProperties:new()
        lEd_MapGetProperties(props)
        props:SetValI('Map', 'Difficulty3 Play Time', 600)
        props:SetValS('Map', 'Map Title', 'Hall')
        local wanted = vector3:new(3000, 2000, 4000)
        props:SetValVec3('World', 'Size', wanted)
        wanted:delete()
        lEd_MapSetProperties(props)
        assert(lEd_MapSave('hall') == true and lEd_MapGetName() == 'hall')
        local closedBefore = closed
        assert(lEd_MapLoad('hall') == true and closed > closedBefore)
        p = lEd_GetCameraPosition()
        assert(p.x == 0 and p.y == 10 and p.z == 0, p.y)
        lEd_MapGetProperties(props)
        assert(props:GetValI('Map', 'Difficulty3 Play Time') == 600)
        assert(props:GetValI('Map', 'Difficulty0 Play Time') == -1)
        assert(props:GetValS('Map', 'Map Title') == 'Hall')
        local size = props:GetValVec3('World', 'Size')
        assert(size.x == 3000 and size.y == 2000 and size.z == 4000, size.x)

        lEd_SectorGetProperties(props)
        assert(props:GetValS('Sector', 'Name') == 'GlobalWorldSector')
        local ambient = color4:new(0.5, 0.25, 0, 1)
        props:SetValColor('Sector', 'AmbientColor', ambient)
        ambient:delete()
        lEd_SectorSetProperties(props)
        lEd_SectorGetProperties(props)
        assert(props:GetValColor('Sector', 'AmbientColor').g == 0.25)
        props:delete()
    )"),
              "");
    // The message goes to the console and not to the script, so it is looked for from C++. The
    // quoted name shows that the argument of lEd_MapLoad arrived unchanged.
    EXPECT_NE(console.text.find("Loading map 'hall'..."), std::string::npos) << console.text;
}

TEST_F(EditorPackage, SheetsWithoutAMapChangeNothing)
{
    ASSERT_NO_FATAL_FAILURE(StartEditor());
    // The sheet starts with one property, so a count of 0 proves that the map and sector getters
    // empty it even when there is no map to fill it from. The sky sheet is different: it does get
    // its rows, and writing true and then reading false again shows that the setter stored
    // nothing.
    EXPECT_EQ(Run(R"(
        local props = CObjectProperties:new()
        props:AddI('Map', 'Difficulty0 Play Time', 5, 1)
        lEd_MapGetProperties(props)
        lEd_MapSetProperties(props)
        lEd_SectorGetProperties(props)
        assert(props:GetPropertiesNum() == 0)
        lEd_GetGlobalWorldObjsProperties(props)
        assert(props:GetValB('Sky', 'bEnabled') == false)
        props:SetValB('Sky', 'bEnabled', true)
        lEd_SetGlobalWorldObjsProperties(props)
        lEd_GetGlobalWorldObjsProperties(props)
        assert(props:GetValB('Sky', 'bEnabled') == false)
        props:delete()
    )"),
              "");
    // The setters must not open a map as a side effect of being given values.
    EXPECT_FALSE(editor.IsMapOpen());
}

// Entities by id as the editor's scripts make and place them; unknown ids and missing
// arguments change nothing, and key capture and the map build answer without a map.
TEST_F(EditorPackage, EntitiesByIdKeyCaptureAndTheMapBuildFromScripts)
{
    ASSERT_NO_FATAL_FAILURE(StartEditor());
    // With one entity made, id + 1 serves as the unknown id. The vector back still holds (4, 5, 6)
    // when it is passed with that id, so a 4 afterwards shows that neither the (9, 9, 9) nor a
    // zero was written to it. The id is left in the global entity, because locals end with the
    // chunk and a later Run needs it.
    EXPECT_EQ(Run(R"(
        assert(lEd_EntCreate('door') == 0, 'no map')
        assert(lEd_MapBuild('hall') == false and lEd_MapBuild(nil) == false)
        assert(lEd_MapNew() == true)
        assert(lEd_EntCreate(nil) == 0)
        local id = lEd_EntCreate('door')
        assert(id > 0)
        assert(lEd_ObjGetType() == 5 and lEd_ObjEntityGetId() == id)
        local at = vector3:new(4, 5, 6)
        lEd_EntSetPos(id, at)
        local back = vector3:new(0, 0, 0)
        lEd_EntGetPos(id, back)
        assert(back.x == 4 and back.y == 5 and back.z == 6)
        lEd_EntSetPos(id, nil)
        local far = vector3:new(9, 9, 9)
        lEd_EntSetPos(id + 1, far)
        far:delete()
        lEd_EntGetPos(id + 1, back)
        assert(back.x == 4, 'an unknown id writes nothing')
        local turn = vector3:new(0, 90, 0)
        lEd_EntSetRot(id, turn)
        turn:delete()
        lEd_EntGetRot(id, back)
        assert(math.abs(back.y - 90) < 0.01, back.y)
        lEd_EntSetClientServerType(id, EntCLSV_ClientOnly)
        lEd_EntSetEdDrawType(id, EdEntDraw_Box)
        local magenta = color4:new(1, 0, 1, 1)
        lEd_EntSetEdDrawColor(id, magenta)
        magenta:delete()
        lEd_EntSetEdDrawColor(id, nil)
        lEd_EntSetEdDrawSize(id, 8)
        lEd_EntSetTagName(id, string.rep('t', 60))
        lEd_EntSetEventName(id, nil)
        assert(lEd_EntInsertIntoWorld(id) == true)
        assert(lEd_EntInsertIntoWorld(id + 1) == false)
        lEd_EntDestroy(id + 1)
        assert(lEd_GetKeyBinding() == false)
        lEd_SetKeyBinding(true)
        assert(lEd_GetKeyBinding() == true)
        lEd_SetKeyBinding(false)
        at:delete()
        back:delete()
        entity = id
    )"),
              "");
    // The entity made last is still the selection.
    CWorldObject* selected = editor.GetSelectedObject();
    ASSERT_NE(selected, nullptr);
    // The static_cast below checks nothing at run time, so the type has to be settled first.
    ASSERT_EQ(selected->GetType(), WorldObj_Entity);
    const auto* entity = static_cast<const CEditorEntity*>(selected);
    // EntCLSV_ClientOnly is 2, the value the first test of this file pins.
    EXPECT_EQ(entity->clsvType, 2);
    // The script set magenta and then passed nil as the colour. Finding (1, 0, 1) here shows that
    // the nil call left the earlier colour alone.
    EXPECT_EQ(entity->edDrawColor.r, 1.0f);
    EXPECT_EQ(entity->edDrawColor.g, 0.0f);
    EXPECT_EQ(entity->edDrawColor.b, 1.0f);
    // Sixty letters went in and 47 come back: a name that is too long is cut, not refused.
    EXPECT_EQ(std::string(entity->tagName), std::string(47, 't'));
    // The entity being destroyed is also the selected one, so the selection has to end with it and
    // the type falls back to 0.
    EXPECT_EQ(Run("lEd_EntDestroy(entity) assert(lEd_ObjGetType() == 0)"), "");
    // The script function might answer 0 on its own account. This looks at the editor's pointer
    // itself, which would otherwise lead to a destroyed object.
    EXPECT_EQ(editor.GetSelectedObject(), nullptr);
}

// Placing, saving, going to, listing, hiding, selecting and deleting world objects from
// a script, on a new map.
TEST_F(EditorPackage, ObjectsArePlacedSavedListedFoundAndDeletedFromScripts)
{
    // Billboards are saved below this folder, so it has to exist before the script calls
    // lEd_ObjSave.
    dir.MakeDir("objects");
    ASSERT_NO_FATAL_FAILURE(StartEditor());
    // Lua globals belong to one VM and the fixture opens a fresh one for each test, so the helper
    // is defined again wherever it is used.
    ASSERT_EQ(Run(LIST_NAMES), "");
    // The names, then the nodes freed with the list.
    ASSERT_EQ(Run(R"(
        function Free(list)
            local names = Names(list)
            while list:GetHead() do list:RemHead():delete() end
            list:delete()
            return names
        end
    )"),
              "");
    // Going to a light puts the camera above and behind it, looking down at 45 degrees. The light
    // stands at (0, 35, -10) and the camera ends at (0, 55.5, 10.5), which is 20.5 up and 20.5
    // back, with the direction (0, -0.7071, -0.7071) leading to the light again. Upper-case names
    // must find the same objects. The names gathered in lightName, lights, all and left are
    // globals so that the checks after this script can read them.
    EXPECT_EQ(Run(R"(
        assert(lEd_AddPointLight() == false, 'no map')
        assert(lEd_MapNew() == true)
        assert(lEd_AddPointLight() == true)
        assert(lEd_ObjGetType() == WorldObj_Light)
        assert(lEd_ObjCanDelete() == true and lEd_ObjCanSave() == false)
        assert(lEd_ObjSave('lamp') == false)
        local list = CStrList:new()
        assert(lEd_ObjGetLightsList(list) == true)
        lightName = Names(list)
        Free(list)
        lEd_ObjGoto(lightName, WorldObj_Light)
        local at = lEd_GetCameraPosition()
        assert(at.x == 0 and math.abs(at.y - 55.5) < 1e-4 and math.abs(at.z - 10.5) < 1e-4,
               at.x .. ' ' .. at.y .. ' ' .. at.z)
        local look = lEd_GetCameraDirection()
        assert(math.abs(look.x) < 1e-4 and math.abs(look.y + 0.7071) < 1e-3 and
               math.abs(look.z + 0.7071) < 1e-3)
        lEd_ObjGoto(nil, WorldObj_Light)
        assert(lEd_AddPointLight() == true)
        list = CStrList:new()
        lEd_ObjGetLightsList(list)
        lEd_ObjGetLightsList(list)
        lights = Free(list)
        assert(lEd_ObjHideByName(lightName, WorldObj_Light) == true)
        assert(lEd_ObjHideByName('nolight', WorldObj_Light) == false)
        assert(lEd_ObjHideByName(nil, WorldObj_Light) == false)
        assert(lEd_ObjUnhideByName(string.upper(lightName), WorldObj_Light) == true)
        assert(lEd_AddBillboard() == true)
        assert(lEd_ObjGetType() == WorldObj_Billboard and lEd_ObjCanSave() == true)
        assert(lEd_ObjSave('spark') == true)
        assert(lEd_ObjSave('../spark') == false)
        list = CStrList:new()
        lEd_ObjGetAllWorldObjectsList(list)
        all = Free(list)
        assert(lEd_ObjSelectByName(string.upper(lightName), 0) == true)
        assert(lEd_ObjGetType() == WorldObj_Light)
        assert(lEd_ObjSelectByName('nothing', 0) == false)
        lEd_ObjDelete()
        assert(lEd_ObjGetType() == 0 and lEd_ObjCanDelete() == false)
        list = CStrList:new()
        lEd_ObjGetLightsList(list)
        left = Free(list)
    )"),
              "");
    // Object lists are added to, unlike the file lists, which are emptied first. Two calls on one
    // list with two lights therefore give four names.
    ASSERT_EQ(Run("assert(lights == 'light0 light1 light0 light1', lights)"), "")
        << "every light twice, in world order";
    // The text "light0 light1" is 6 + 1 + 6 = 13 characters long, so this compares with one pass
    // of the doubled list. A billboard was in the world when the list was taken, yet only the two
    // lights are in it.
    EXPECT_EQ(Run("assert(all == lights:sub(1, 13), all)"), "") << "no billboard";
    // The light selected by name was light0, so lEd_ObjDelete has to remove that one and not the
    // light added last.
    EXPECT_EQ(Run("assert(left == 'light1', left)"), "");
    const std::string file = dir.ReadFile("objects/spark.bbrd");
    // Going through c_str() cuts the text at the first zero byte, which leaves the name that opens
    // the file. The name's length then gives the place of the zero.
    const std::string boardName = file.c_str();
    EXPECT_EQ(boardName.substr(0, 9), "billboard");
    // There has to be data beyond the name and its zero, or the file would hold no record of the
    // billboard. The check also keeps the index used next inside the string.
    ASSERT_GT(file.size(), boardName.size() + 1);
    EXPECT_EQ(file[boardName.size()], '\0');
    // Both refused saves must leave no file: "lamp" was asked for while a light was selected, and
    // "../spark" would have ended up outside the objects folder.
    EXPECT_FALSE(dir.Exists("objects/lamp.bbrd") || dir.Exists("spark.bbrd"));
}

// The sheet of a placed light, and a map of two lights merged into the open map.
TEST_F(EditorPackage, APlacedLightsSheetAndTwoMergedLightsFromScripts)
{
    ASSERT_NO_FATAL_FAILURE(StartEditor());
    ASSERT_EQ(Run(LIST_NAMES), "");
    // A new light is placed 10 units ahead of the camera. The new map's camera is at (0, 35, 0)
    // and looks along (0, 0, -1), which gives (0, 35, -10). The sheet read is that of the second
    // light, which is selected because it was added last. The map is saved but stays open, so the
    // merge that follows meets lights with the very same names.
    EXPECT_EQ(Run(R"(
        assert(lEd_MapNew() == true)
        assert(lEd_AddPointLight() == true and lEd_AddPointLight() == true)
        local props = CObjectProperties:new()
        lEd_ObjGetProperties(props)
        local at = props:GetValVec3('Movement', 'Position')
        assert(at.x == 0 and at.y == 35 and at.z == -10, at.x .. ' ' .. at.y .. ' ' .. at.z)
        assert(lEd_ObjCanConvert() == false and lEd_ObjCanBeAttached() == false)
        assert(lEd_ObjConvertToSkyMesh() == false and lEd_ObjBeginAttach() == false)
        assert(lEd_ObjCanExcludeForLight() == false)
        props:delete()
        assert(lEd_MapSave('two') == true)
    )"),
              "");
    // AddText puts the command in the buffer and Execute runs it, so both are needed before the
    // result can be checked.
    core.cmdBuffer.AddText("merge two");
    core.cmdBuffer.Execute();
    // Two lights were open and the same two come in from the file, so four are expected, and the
    // merge has to rename those that clash. Names are compared in lower case because objects are
    // found by name without regard to case, and two names differing just in case would still
    // collide.
    EXPECT_EQ(Run(R"(
        local list = CStrList:new()
        lEd_ObjGetLightsList(list)
        local names, seen, count = Names(list), {}, 0
        for name in names:gmatch('%S+') do
            assert(not seen[name:lower()], names)
            seen[name:lower()] = true
            count = count + 1
        end
        assert(count == 4, names)
        while list:GetHead() do list:RemHead():delete() end
        list:delete()
    )"),
              "");
}

// The model editor's rows without a model, and the mode they set.
TEST_F(EditorPackage, TheModelEditorWithoutAModelAnswersItsEmptyValues)
{
    ASSERT_NO_FATAL_FAILURE(StartEditor());
    // Counts and durations answer -1 and names answer nil, so a script can tell "no model" from a
    // model with 0 materials. Leaving the model editor returns to world mode here because a map is
    // open.
    EXPECT_EQ(Run(R"(
        assert(lEd_MapNew() == true and lEd_GetEditMode() == EdMode_World)
        assert(lEd_ModelEditorBegin() == true and lEd_GetEditMode() == EdMode_Model)
        assert(lEd_ModelGetType() == 0)
        assert(lEd_ModelGetNumMaterials() == -1 and lEd_ModelGetNumAnimations() == -1)
        assert(lEd_ModelGetAnimationDuration(0) == -1)
        assert(lEd_ModelGetMaterialName(0) == nil and lEd_ModelGetAnimationName(0) == nil)
        assert(lEd_ModelGetFileName() == nil)
        assert(lEd_ModelPlayAnim(0) == false and lEd_ModelStopAnim(0) == false)
        assert(lEd_ModelSave() == false and lEd_ModelSave('copy') == false)
        assert(lEd_ModelLoad('box.obj') == false and lEd_ModelLoad(nil) == false)
        lEd_ModelEditorEnd()
        assert(lEd_GetEditMode() == EdMode_World)
    )"),
              "");
}

namespace
{
// The model editor over a render device in system memory and the model factories.
class EditorModelPackage : public EditorPackage
{
protected:
    // The base constructor has already opened the VM by now. The manager and its factories are put
    // in place before a test can start the editor or load a model.
    EditorModelPackage()
    {
        g_ResourceManager = &manager;
        InstallModelResourceFactories(&manager);
    }
    // The device and the manager are members of this class and are gone before the base destructor
    // runs. The editor is therefore shut down here, while both still exist, and the resources are
    // deleted while the factories and the global pointer are still in place.
    ~EditorModelPackage() override
    {
        if (editorReady)
            editor.Shutdown();
        // Tells the base destructor that the shutdown is done, so that it does not run twice.
        editorReady = false;
        manager.DeleteAll();
        RemoveModelResourceFactories(&manager);
        g_ResourceManager = nullptr;
    }
    // A model of one quad (4 vertices, 6 indices) without a material.
    void WriteQuadModel(const char* name)
    {
        auto* mesh = new CSMDLMesh;
        mesh->vertexCount = 4;
        mesh->indexCount = 6;
        // Four corners of a unit square at z = 0, with three floats each for the positions and two
        // for the texture coordinates, hence 12 and 8. The counts above must agree with these
        // arrays.
        mesh->positions = new float[12]{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
        mesh->texCoords = new float[8]{0, 0, 1, 0, 1, 1, 0, 1};
        // Two triangles, (0, 1, 2) and (0, 2, 3), share the diagonal from corner 0 to corner 2.
        // The one submesh repeats the whole index list, so it covers the entire mesh.
        mesh->indices = new uint16_t[6]{0, 1, 2, 0, 2, 3};
        CMDLSubMesh* sub = mesh->CreateSubMesh();
        // An index of -1 stands for no material. The test that loads this model relies on it when
        // it expects 0 materials.
        sub->materialIndex = -1;
        sub->indexCount = 6;
        sub->indices = new uint16_t[6]{0, 1, 2, 0, 2, 3};
        // The upper corner of the bounds is set by hand and not worked out from the positions, so
        // a change to the quad has to be repeated here.
        for (int c = 0; c < 3; ++c)
            mesh->boundsMax[c] = 1;
        CStaticModelResource model;
        model.meshes.Push(mesh);
        dir.MakeDir("models");
        ASSERT_TRUE(model.Save(dir.EngineJoin(std::string("models\\") + name).c_str()));
    }

    // Declared ahead of the manager on purpose of order: members are destroyed in reverse, so the
    // manager goes first and the device is still there for any resource it releases.
    SystemMemoryDevice device;
    CResourceManager manager;
};
} // namespace

TEST_F(EditorModelPackage, AScriptLoadsSavesAndExportsAStaticModel)
{
    // The model file has to be on disk before the script asks for it. The wrapper is needed
    // because the helper contains an ASSERT of its own.
    ASSERT_NO_FATAL_FAILURE(WriteQuadModel("quad.smdl"));
    ASSERT_NO_FATAL_FAILURE(StartEditor());
    // The model is loaded by its full file name, while lEd_ModelGetFileName answers without the
    // extension. With a static model open the animation count is 0, not the -1 given when there is
    // no model.
    EXPECT_EQ(Run(R"(
        assert(lEd_MapNew() == true)
        assert(lEd_ModelEditorBegin() == true and lEd_GetEditMode() == EdMode_Model)
        assert(lEd_ModelLoad('quad.smdl') == true)
        assert(lEd_ModelGetType() == 8, lEd_ModelGetType())
        assert(lEd_ModelGetFileName() == 'quad', lEd_ModelGetFileName())
        assert(lEd_ModelGetNumMaterials() == 0 and lEd_ModelGetNumAnimations() == 0)
        assert(lEd_ModelPlayAnim(0) == false)
        -- A name reaches the second registration: a file of its own.
        assert(lEd_ModelSave('copy') == true)
        -- No name: the model's own file.
        assert(lEd_ModelSave() == true)
    )"),
              "");
    // Both files were written from the same loaded model, since the script saved it once under a
    // new name and once under its own. They must match byte for byte.
    EXPECT_EQ(dir.ReadFile("models/copy.smdl"), dir.ReadFile("models/quad.smdl"));
    // The edited material: none for a model without materials or an index outside them,
    // the resource's own for its index, and gone with the model.
    EXPECT_EQ(Run("lEd_ModelEditMaterial(0)"), "");
    EXPECT_EQ(editor.GetEditedMaterial(), nullptr);
    // The material list of the resource is reached from C++, because the quad has no material and
    // the script calls used here cannot add one.
    CModelResource* resource = editor.GetOpenModel()->GetModelResource();
    ASSERT_NE(resource, nullptr);
    auto* material = new CMaterial;
    // With a single entry in the list, index 0 becomes valid and index 1 is the first one outside
    // it, which is what the next calls try.
    resource->materials.Push(material);
    EXPECT_EQ(Run("lEd_ModelEditMaterial(0)"), "");
    EXPECT_EQ(editor.GetEditedMaterial(), material);
    // An index outside the list must clear the earlier choice and not keep it.
    EXPECT_EQ(Run("lEd_ModelEditMaterial(1)"), "");
    EXPECT_EQ(editor.GetEditedMaterial(), nullptr);
    // Chosen once more so that there is a pointer to lose when the model editor closes below.
    EXPECT_EQ(Run("lEd_ModelEditMaterial(0)"), "");
    EXPECT_EQ(editor.GetEditedMaterial(), material);
    core.cmdBuffer.AddText("gencm");
    core.cmdBuffer.Execute();
    // The command writes its file next to the model and under the model's name. Just the size is
    // compared, not the content.
    EXPECT_EQ(dir.ReadFile("models/quad.cm").size(), 80u);
    EXPECT_EQ(Run("lEd_ModelEditorEnd() assert(lEd_GetEditMode() == EdMode_World)"
                  "assert(lEd_ModelGetType() == 0)"),
              "");
    // The material belonged to the model's resource, so the editor must not hold on to it once the
    // model is closed.
    EXPECT_EQ(editor.GetEditedMaterial(), nullptr);
}

TEST_F(EditorPackage, LightMapsWithoutAnEditorOrAMapStartNothing)
{
    // No editor at all, then an editor without a map.
    EXPECT_EQ(Run("assert(lEd_GenLightMaps(8) == -1)"
                  "assert(lEd_GetLightmappingProgress() == 0)"
                  "assert(lEd_IsGenLightmapsDone() == false)"
                  "lEd_CancelGenLightMaps()"),
              "");
    StartEditor();
    // The same calls again, now that g_Editor is set, so they get past the check for an editor and
    // have to stop at the absent map. Here the cancel comes before the two queries, and their
    // answers must not change because of it.
    EXPECT_EQ(Run("assert(lEd_GenLightMaps(0) == -1)"
                  "lEd_CancelGenLightMaps()"
                  "assert(lEd_GetLightmappingProgress() == 0)"
                  "assert(lEd_IsGenLightmapsDone() == false)"),
              "");
    // Cancelling is noted by the light mapper even though no run was going on, which proves that
    // the script call reached it.
    EXPECT_TRUE(editor.GetLightMapper().IsCancelled());
    // No world was handed over, so the refused start did not leave the mapper half set up.
    EXPECT_EQ(editor.GetLightMapper().GetWorld(), nullptr);
}

// A path's way points from scripts, the edited path through a follower, and the .path
// file: a refused name and a missing file leave the old file and an empty path.
TEST_F(EditorPackage, PathsAreEditedSavedAndLoadedFromScripts)
{
    dir.MakeDir("objects");
    ASSERT_NO_FATAL_FAILURE(StartEditor());
    // Refused values are told apart from accepted ones by what stays: selecting point 2 of two
    // keeps 1, while -1 is accepted and deselects, and a time scale of 0 keeps 2.5. Saving as
    // "route.path" and loading as "route" must mean the same file. lEd_PathNew empties the path in
    // between, so the two points and the type 3 can only have come from the file. A failed load
    // empties the path as well.
    EXPECT_EQ(Run(R"(
        assert(lEd_PathAddPoint() == false and lEd_PathGetNumPathPoints() == 0)
        assert(lEd_PathGetRepType() == -1 and lEd_PathGetTimeScale() == 0)
        assert(lEd_PathGetSelectedPathPoint() == -1)
        assert(lEd_PathSave('route') == false and lEd_PathLoad('route') == false)
        assert(lEd_MapNew() == true)
        assert(lEd_PathAdd() == true and lEd_ObjGetType() == WorldObj_Path)
        assert(lEd_PathGetNumPathPoints() == 0)
        assert(lEd_PathAddPoint() == true and lEd_PathAddPoint() == true)
        assert(lEd_PathGetNumPathPoints() == 2)
        lEd_PathSelectPathPoint(1)
        assert(lEd_PathGetSelectedPathPoint() == 1)
        lEd_PathSelectPathPoint(2)
        assert(lEd_PathGetSelectedPathPoint() == 1, 'past the points is ignored')
        lEd_PathSelectPathPoint(-1)
        assert(lEd_PathGetSelectedPathPoint() == -1)
        lEd_PathSetTimeScale(2.5)
        lEd_PathSetTimeScale(0)
        assert(lEd_PathGetTimeScale() == 2.5)
        lEd_PathSetRepType(2)
        lEd_PathSetPosIpolType(3)
        lEd_PathSetRotIpolType(0)
        assert(lEd_PathGetRepType() == 2 and lEd_PathGetPosIpolType() == 3 and
               lEd_PathGetRotIpolType() == 0)
        assert(lEd_PathSave('route.path') == true)
        assert(lEd_PathSave('../route') == false and lEd_PathSave(nil) == false)
        lEd_PathNew()
        assert(lEd_PathGetNumPathPoints() == 0 and lEd_PathGetRepType() == 1)
        assert(lEd_PathLoad('route') == true)
        assert(lEd_PathGetNumPathPoints() == 2 and lEd_PathGetPosIpolType() == 3)
        assert(lEd_PathLoad('missing') == false and lEd_PathGetNumPathPoints() == 0)
    )"),
              "");
    // Kept in a variable because the selection moves to another object later, while the path
    // itself stays in the map and is used again. The script has already checked the type that this
    // cast assumes.
    CPath* path = static_cast<CPath*>(editor.GetSelectedObject());
    ASSERT_NE(path, nullptr);
    // The file: the path's name, its zero, then the record with the second point at
    // (0, 0, 2), a step of 2 along the identity rotation's z.
    const std::string file = dir.ReadFile("objects/route.path");
    ASSERT_GT(file.size(), std::strlen(path->name) + 1);
    EXPECT_EQ(std::string(file.c_str()), path->name);
    // The first name is where "../route" would have landed, and the second is what a name given
    // with its extension would become if the extension were added again.
    EXPECT_FALSE(dir.Exists("route.path") || dir.Exists("objects/route.path.path"));
    // The script ended with the failed load of "missing", which left the path empty, so it is
    // loaded again before its points are read.
    ASSERT_EQ(Run("assert(lEd_PathLoad('route') == true)"), "");
    float time = 0.0f;
    vector3 p;
    quaternion q;
    ASSERT_TRUE(path->GetPoint(1, time, p, q));
    // New points follow one another at a distance of 1 in time, so the second one, index 1, sits
    // at 1 and the first at 0.
    EXPECT_EQ(time, 1.0f);
    EXPECT_NEAR(p.x, 0.0f, 1e-5f);
    EXPECT_NEAR(p.y, 0.0f, 1e-5f);
    EXPECT_NEAR(p.z, 2.0f, 1e-5f);
    EXPECT_EQ(q.w, 1.0f);

    // A truncated file leaves no half-read way points behind.
    dir.WriteFile("objects/cut.path", file.substr(0, file.size() - 8));
    // The file is 8 bytes short, so reading fails near its end, after the start was read well, and
    // still the count must be 0. An index past the end deletes nothing. One point is left in the
    // path afterwards, and the follower check further down builds on that.
    EXPECT_EQ(Run(R"(
        assert(lEd_PathLoad('cut') == false and lEd_PathGetNumPathPoints() == 0)
        assert(lEd_PathLoad('route') == true)
        lEd_PathDeletePoint(5)
        assert(lEd_PathGetNumPathPoints() == 2)
        lEd_PathDeletePoint(0)
        assert(lEd_PathGetNumPathPoints() == 1)
    )"),
              "");

    // Without a selected path the path an object follows is the current one.
    CEntity* mover = editor.GetMapWorld()->CreateEntity("mover", true);
    // The entity follows the very path edited so far. Selecting the entity alone does not make
    // that path the edited one; the script has to ask for it with lEd_ObjEditPath.
    auto* follow = new CPathTransController;
    follow->SetPath(path);
    mover->SetTransController(follow, TRANSCTRL_PATH);
    editor.SelectObject(mover);
    // The path still has the one point left by the deletion, and adding one makes 2. That count
    // shows that the follower's own path is edited and not a new, empty one.
    EXPECT_EQ(Run(R"(
        assert(lEd_PathGetNumPathPoints() == 0, 'nothing edited yet')
        assert(lEd_ObjEditPath() == true)
        assert(lEd_PathAddPoint() == true and lEd_PathGetNumPathPoints() == 2)
    )"),
              "");
}

// The path test from a script: only a selected path of two points or more starts it; its
// camera follows the path's points and a second call stops it.
TEST_F(EditorPackage, ThePathTestRunsOnASelectedPathOfTwoPoints)
{
    ASSERT_NO_FATAL_FAILURE(StartEditor());
    // The first call runs without a map and the second on a new map with nothing selected. Neither
    // may raise a script error.
    ASSERT_EQ(Run("lEd_PathTest() assert(lEd_MapNew() == true) lEd_PathTest()"), "");
    EXPECT_FALSE(editor.IsPathTestRunning()) << "nothing selected";
    ASSERT_EQ(Run("assert(lEd_AddPointLight() == true) lEd_PathTest()"), "");
    EXPECT_FALSE(editor.IsPathTestRunning()) << "a light selected";
    // Adding the path also selects it, so this case differs from the one that works just by the
    // number of points.
    ASSERT_EQ(Run("assert(lEd_PathAdd() == true and lEd_PathAddPoint() == true) lEd_PathTest()"),
              "");
    EXPECT_FALSE(editor.IsPathTestRunning()) << "one way point";
    ASSERT_EQ(Run("assert(lEd_PathAddPoint() == true) lEd_PathTest()"), "");
    // ASSERT and not EXPECT, because the camera looked up next exists only while the test runs.
    ASSERT_TRUE(editor.IsPathTestRunning());
    CWorldEditor* map = editor.GetMapWorld();
    CCamera* camera = map->FindCamera("PathTest");
    ASSERT_NE(camera, nullptr);
    // Finding the camera is not enough: the map must also be looking through it.
    EXPECT_EQ(map->activeCamera, camera);

    // Half way between the points (0, 0, 0) and (0, 0, 2), from the path's own place.
    ASSERT_EQ(editor.StepPathTest(0.5f), camera);
    // Way points are relative to the path, so the path's own place is taken off the camera's
    // before comparing.
    vector3 root;
    editor.GetSelectedObject()->GetRootPosition(root);
    const vector3 at = camera->GetEyePoint();
    EXPECT_NEAR(at.x - root.x, 0.0f, 1e-4f);
    EXPECT_NEAR(at.y - root.y, 0.0f, 1e-4f);
    // The points lie at z = 0 and z = 2 with the times 0 and 1, so half a second along gives z =
    // 1.
    EXPECT_NEAR(at.z - root.z, 1.0f, 1e-4f);

    // The same call that starts the test also ends it.
    ASSERT_EQ(Run("lEd_PathTest()"), "");
    EXPECT_FALSE(editor.IsPathTestRunning());
    EXPECT_EQ(map->FindCamera("PathTest"), nullptr);
    // The map must go back to its default camera, or it would go on using the one just removed.
    EXPECT_EQ(map->activeCamera, map->defaultCamera);
}

// The edited curve from scripts: keys by component count, types, the time scale, and
// the .ipol file written exactly as the curve record.
TEST_F(EditorPackage, TheEditedCurveIsChangedSavedAndLoadedFromScripts)
{
    dir.MakeDir("objects");
    ASSERT_NO_FATAL_FAILURE(StartEditor());
    // With no curve chosen the counts and types answer -1 and the time scale 0, so a script can
    // tell this from an empty curve, which has 0 keys.
    ASSERT_EQ(Run(R"(
        assert(lEd_IpolAddKey() == false and lEd_IpolGetNumKeys() == -1)
        assert(lEd_IpolGetRepType() == -1 and lEd_IpolGetIpolType() == -1)
        assert(lEd_IpolGetIpolTimeScale() == 0 and lEd_IpolSave('curve') == false)
        assert(lEd_MapNew() == true)
    )"),
              "");
    CEntity* mover = editor.GetMapWorld()->CreateEntity("mover", true);
    auto* curves = new CIpolTransController;
    mover->SetTransController(curves, TRANSCTRL_IPOL);
    editor.SelectObject(mover);
    // Emptied first so that the key added next is key 0, whatever the controller starts with.
    curves->posIpol.Clear();
    curves->posIpol.AddKey3f(0.0f, 1.0f, 2.0f, 3.0f);
    ASSERT_EQ(Run(R"(
        assert(lEd_ObjEditPosIpol() == true)
        assert(lEd_IpolGetNumKeys() == 1)
        assert(lEd_IpolAddKey() == true and lEd_IpolGetNumKeys() == 2)
    )"),
              "");
    // Filled with values the expected key does not have, so that a read which writes nothing
    // cannot pass.
    float time = -1.0f, a = 1.0f, b = 1.0f, c = 1.0f;
    ASSERT_TRUE(curves->posIpol.GetKey3f(1, time, a, b, c));
    EXPECT_EQ(time, 1.0f);
    // A new key starts at zero and does not repeat the key before it, whose values 1, 2 and 3
    // would add up to 6.
    EXPECT_EQ(a + b + c, 0.0f);

    // A reset takes the keys away and puts both types and the time scale back to 1, but the curve
    // remembers that it had three components. lEd_IpolAddKey depends on that to know what kind of
    // key to add. A time scale of 0 is ignored and leaves 1.
    EXPECT_EQ(Run(R"(
        lEd_IpolReset()
        assert(lEd_IpolGetNumKeys() == 0 and lEd_IpolGetIpolType() == 1 and
               lEd_IpolGetRepType() == 1 and lEd_IpolGetIpolTimeScale() == 1)
        assert(lEd_IpolAddKey() == true and lEd_IpolGetNumKeys() == 1,
               'the component count outlives the keys')
        lEd_IpolSetIpolTimeScale(0)
        assert(lEd_IpolGetIpolTimeScale() == 1)
        lEd_IpolSetIpolType(4)
        lEd_IpolSetRepType(2)
        assert(lEd_IpolGetIpolType() == 4 and lEd_IpolGetRepType() == 2)
    )"),
              "");
    // Reading the key with three components works, which confirms the remembered count. With no
    // key before it, the new one starts at time 0 and not at 1.
    ASSERT_TRUE(curves->posIpol.GetKey3f(0, time, a, b, c));
    EXPECT_EQ(time, 0.0f);
    EXPECT_EQ(a + b + c, 0.0f);
    // A one-component curve: two keys at 0 and 1, saved as the record alone.
    curves->posIpol.Clear();
    // The count changes from three to one here. The script had set the types to 4 and 2, yet the
    // file below holds 1 and 1, so the Clear just before has reset those too.
    curves->posIpol.AddKey1f(0.0f, 0.0f);
    EXPECT_EQ(Run(R"(
        assert(lEd_IpolAddKey() == true and lEd_IpolGetNumKeys() == 2)
        assert(lEd_IpolSave('curve') == true)
        assert(lEd_IpolSave('../curve') == false and lEd_IpolSave(nil) == false)
    )"),
              "");
    // The length is first compared with what the curve itself writes to a buffer, which rules out
    // a name or other extra bytes in front, as .path files have.
    CStoreBuffer expected;
    ASSERT_TRUE(curves->posIpol.Save(&expected));
    const std::string file = dir.ReadFile("objects/curve.ipol");
    ASSERT_EQ(file.size(), static_cast<size_t>(expected.GetLength()));
    // int 1, int 1, float 1.0, int 2 keys, int 1 component, (0, 0), (1, 0).
    const int32_t head[5] = {1, 1, 0x3f800000, 2, 1};
    const float keys[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    // Five integers and four floats give 20 + 16 = 36 bytes. The scale 1.0 is given as its bit
    // pattern, 0x3f800000, so that it fits into the integer array.
    std::string want(reinterpret_cast<const char*>(head), sizeof(head));
    want.append(reinterpret_cast<const char*>(keys), sizeof(keys));
    EXPECT_EQ(file, want);

    // Reset and load give the keys back; a missing or short file fails.
    dir.WriteFile("objects/short.ipol", file.substr(0, 10));
    // Unlike a path, a curve keeps its keys when a load fails: the count is still 2 after
    // "missing" and after the 10-byte file, which ends inside the third header value. Indices 7
    // and -1 delete nothing.
    EXPECT_EQ(Run(R"(
        lEd_IpolReset()
        assert(lEd_IpolLoad('curve.ipol') == true and lEd_IpolGetNumKeys() == 2)
        assert(lEd_IpolLoad('missing') == false and lEd_IpolLoad('short') == false)
        lEd_IpolDeleteKey(7)
        lEd_IpolDeleteKey(-1)
        assert(lEd_IpolGetNumKeys() == 2)
        lEd_IpolDeleteKey(0)
        assert(lEd_IpolGetNumKeys() == 1)
    )"),
              "");
    // The curve goes with its object.
    editor.GetMapWorld()->DestroyEntity(mover);
    // The edited curve lived in the entity's controller. After the entity is destroyed the
    // functions must answer as if nothing had been chosen, or they would reach into freed memory.
    EXPECT_EQ(Run("assert(lEd_IpolGetNumKeys() == -1 and lEd_IpolAddKey() == false)"), "");
}

// The sheets of a way point and of a key: refused past the points and keys (the sheet
// kept), the key's value typed by the curve's component count, and a way point's
// rotation back through its sheet.
TEST_F(EditorPackage, WayPointAndKeySheetsFromScripts)
{
    ASSERT_NO_FATAL_FAILURE(StartEditor());
    // The sheet is a global so that the later scripts in this test can go on using it. Rotations
    // go in as angles and are stored as a quaternion, so they come back with a small tolerance;
    // the cases turn about one axis at a time and then about all three. Index 2 is the first one
    // past the two points, and the sheet must still have its three rows after the refusal.
    ASSERT_EQ(Run(R"(
        assert(lEd_MapNew() == true and lEd_PathAdd() == true)
        props = CObjectProperties:new()
        assert(lEd_PathGetPointProperties(0, props) == false, 'no points')
        lEd_PathAddPoint()
        lEd_PathAddPoint()
        assert(lEd_PathGetPointProperties(1, nil) == false)
        assert(lEd_PathGetPointProperties(1, props) == true)
        assert(props:GetPropertiesNum() == 3 and props:GetValF('Path Point', 'Time') == 1)
        assert(props:GetValVec3('Path Point', 'RelPosition').z == 2)
        for _, r in ipairs({{30, 0, 0}, {0, 45, 0}, {0, 0, -60}, {10, 20, 30}}) do
            props:SetValF('Path Point', 'Time', 1.5)
            local v = vector3:new(r[1], r[2], r[3])
            props:SetValRot('Path Point', 'RelRotation', v)
            v:delete()
            assert(lEd_PathSetPointProperties(1, props) == true)
            assert(lEd_PathGetPointProperties(1, props) == true)
            local got = props:GetValRot('Path Point', 'RelRotation')
            assert(math.abs(got.x - r[1]) < 1e-3 and math.abs(got.y - r[2]) < 1e-3 and
                   math.abs(got.z - r[3]) < 1e-3,
                   r[1] .. ' ' .. r[2] .. ' ' .. r[3] .. ' -> ' .. got.x .. ' ' .. got.y ..
                   ' ' .. got.z)
            assert(props:GetValF('Path Point', 'Time') == 1.5)
        end
        for _, index in ipairs({2, -1}) do
            assert(lEd_PathGetPointProperties(index, props) == false)
            assert(lEd_PathSetPointProperties(index, props) == false)
        end
        assert(props:GetPropertiesNum() == 3, 'a refused index keeps the sheet')
    )"),
              "");

    CEntity* mover = editor.GetMapWorld()->CreateEntity("mover", true);
    auto* curves = new CIpolTransController;
    mover->SetTransController(curves, TRANSCTRL_IPOL);
    editor.SelectObject(mover);
    // The curve is chosen once. The loop below changes its keys from C++, and the script sees each
    // change because the edited curve is that same object.
    ASSERT_EQ(Run("assert(lEd_ObjEditRotIpol() == true)"), "");
    struct Case
    {
        int components;
        const char* read;  // the Lua that gives the value's components as a list
        const char* write; // the Lua that sets the value to 5, 6, 7, 8 as far as it goes
    };
    // Each row pairs a count with the sheet's value type for it, from a plain float to vector4.
    // The small Lua functions called on the spot turn a vector into a list, so that one loop can
    // compare them all.
    const Case cases[] = {
        {1, "{props:GetValF('Key', 'Value')}", "props:SetValF('Key', 'Value', 5)"},
        {2, "(function(v) return {v.x, v.y} end)(props:GetValVec2('Key', 'Value'))",
         "local v = vector2:new(5, 6) props:SetValVec2('Key', 'Value', v) v:delete()"},
        {3, "(function(v) return {v.x, v.y, v.z} end)(props:GetValVec3('Key', 'Value'))",
         "local v = vector3:new(5, 6, 7) props:SetValVec3('Key', 'Value', v) v:delete()"},
        {4, "(function(v) return {v.x, v.y, v.z, v.w} end)(props:GetValVec4('Key', 'Value'))",
         "local v = vector4:new(5, 6, 7, 8) props:SetValVec4('Key', 'Value', v) v:delete()"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.components);
        // Needed before each case, because the one before left its key and its component count in
        // the curve.
        curves->rotIpol.Clear();
        // Values 1, 2, 3, 4 as far as the count goes.
        switch (c.components)
        {
        case 1:
            curves->rotIpol.AddKey1f(0.0f, 1.0f);
            break;
        case 2:
            curves->rotIpol.AddKey2f(0.0f, 1.0f, 2.0f);
            break;
        case 3:
            curves->rotIpol.AddKey3f(0.0f, 1.0f, 2.0f, 3.0f);
            break;
        default:
            curves->rotIpol.AddKey4f(0.0f, 1.0f, 2.0f, 3.0f, 4.0f);
            break;
        }
        // The script is put together around the row's two fragments, and the raw strings break off
        // in mid-expression: the text up to "#got ==" takes the count, and the next piece begins
        // with the closing bracket. Since the values are 1, 2, 3, 4, each must equal its own
        // index. Index 1 is refused because the curve has one key.
        const std::string script = std::string(R"(
            assert(lEd_IpolGetKeyProperties(1, props) == false)
            assert(lEd_IpolGetKeyProperties(0, props) == true)
            assert(props:GetPropertiesNum() == 2 and props:GetValF('Key', 'Time') == 0)
            local got = )") + c.read +
                                   R"(
            assert(#got == )" + std::to_string(c.components) +
                                   R"()
            for i, v in ipairs(got) do assert(v == i, i .. ' ' .. v) end
            props:SetValF('Key', 'Time', 0.5)
            )" + c.write + R"(
            assert(lEd_IpolSetKeyProperties(0, props) == true)
            assert(lEd_IpolSetKeyProperties(1, props) == false)
        )";
        ASSERT_EQ(Run(script), "");
        // Checked before keys[0] is read, and it shows that writing a sheet changes the key in
        // place and does not add one.
        ASSERT_EQ(curves->rotIpol.numKeys, 1);
        EXPECT_EQ(curves->rotIpol.keys[0].time, 0.5f);
        // The script wrote 5, 6, 7, 8 as far as the count goes, so component i must be 5 + i. With
        // three components that is 5, 6 and 7.
        for (int i = 0; i < c.components; ++i)
            EXPECT_EQ(curves->rotIpol.keys[0].value[i], 5.0f + i);
    }
    // The sheet was made with new in the first script and shared by the later ones, so it is freed
    // once, at the end.
    EXPECT_EQ(Run("props:delete()"), "");
}

// The light and billboard curve choosers: each takes only its own kind of selection and
// otherwise keeps the edited curve; the curve goes with its light.
TEST_F(EditorPackage, LightAndBillboardCurvesAreChosenFromTheSelection)
{
    dir.MakeDir("objects");
    ASSERT_NO_FATAL_FAILURE(StartEditor());
    // The key count serves as the mark of the range curve: it is given 2 keys, and another curve
    // is recognised by not having 2. With a billboard selected the light choosers fail and the
    // count stays 2. The loop over boards ends with the rotator, so that is the edited curve from
    // then on.
    EXPECT_EQ(Run(R"(
        lights = {lEd_LightEditRangeIpol, lEd_LightEditDiffColorIpol, lEd_LightEditSpecColorIpol}
        boards = {lEd_BillboardEditTexPannerIpol, lEd_BillboardEditTexRotatorIpol}
        for _, choose in ipairs(lights) do assert(choose() == false, 'no editor map') end
        assert(lEd_MapNew() == true and lEd_AddPointLight() == true)
        for _, choose in ipairs(boards) do assert(choose() == false) end
        assert(lEd_IpolGetNumKeys() == -1, 'nothing chosen yet')
        assert(lEd_LightEditRangeIpol() == true)
        lEd_IpolReset()
        assert(lEd_IpolAddKey() == true and lEd_IpolAddKey() == true)
        assert(lEd_IpolGetNumKeys() == 2)
        assert(lEd_IpolSave('range') == true)
        lEd_IpolReset()
        assert(lEd_IpolLoad('range') == true and lEd_IpolGetNumKeys() == 2)
        lEd_IpolSetIpolTimeScale(0)
        assert(lEd_IpolGetIpolTimeScale() == 1)
        -- The other light curves are other curves.
        assert(lEd_LightEditDiffColorIpol() == true and lEd_IpolGetNumKeys() ~= 2)
        assert(lEd_LightEditRangeIpol() == true and lEd_IpolGetNumKeys() == 2)
        -- A billboard selected: the light choosers fail and the range curve stays.
        assert(lEd_AddBillboard() == true)
        for _, choose in ipairs(lights) do assert(choose() == false) end
        assert(lEd_IpolGetNumKeys() == 2)
        for _, choose in ipairs(boards) do assert(choose() == true) end
        assert(lEd_IpolGetNumKeys() ~= 2, 'the rotator now')
        assert(lEd_LightEditRangeIpol() == false)
    )"),
              "");
    // Types 1 and 1, scale 1.0, two keys of one component at 0 and 1, zero values.
    const int32_t head[5] = {1, 1, 0x3f800000, 2, 1};
    const float keys[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    // The same 36-byte layout as in the test of the edited curve. The range is a single number,
    // hence one component per key.
    std::string want(reinterpret_cast<const char*>(head), sizeof(head));
    want.append(reinterpret_cast<const char*>(keys), sizeof(keys));
    // The file was saved before the later resets and curve changes, so none of those may show in
    // it.
    EXPECT_EQ(dir.ReadFile("objects/range.ipol"), want);

    // The billboard is still selected, so the map's one light is selected again by the name its
    // list gives. Its range curve still has 2 keys, since they belong to the light and not to the
    // selection. Deleting the light must also drop the edited curve, after which saving is
    // refused.
    EXPECT_EQ(Run(R"(
        local list = CStrList:new()
        lEd_ObjGetLightsList(list)
        local name = tolua.cast(list:GetHead(), 'CStrNode'):GetName()
        while list:GetHead() do list:RemHead():delete() end
        list:delete()
        assert(lEd_ObjSelectByName(name, 0) == true)
        assert(lEd_LightEditRangeIpol() == true and lEd_IpolGetNumKeys() == 2)
        lEd_ObjDelete()
        assert(lEd_IpolGetNumKeys() == -1 and lEd_IpolAddKey() == false)
        assert(lEd_IpolSave('range') == false)
    )"),
              "");
}
