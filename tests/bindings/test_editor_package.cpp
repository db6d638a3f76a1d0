// The Editor package in the script host: opened for the editor kind only, its file lists
// pattern by pattern, and the map, camera and edit mode as the editor scripts reach them.
#include "CoreFixture.h"

#include "editor/Editor.h"
#include "editor/EditorEntity.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
class EditorPackage : public CoreTest
{
protected:
    EditorPackage()
    {
        engine.kind = 2;
        script.InitVM("editor");
    }
    ~EditorPackage() override
    {
        if (editorReady)
            editor.Shutdown();
        g_Editor = nullptr;
    }
    void StartEditor()
    {
        dir.MakeDir("maps");
        // Init registers the commands "lEd_MapNew" runs.
        ASSERT_TRUE(editor.Init());
        g_Editor = &editor;
        editorReady = true;
    }

    CEditor editor;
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
    EXPECT_EQ(Run("assert(type(lEd_MapLoad) == 'function' and EdMode_Light == 3)"
                  "assert(EntCLSV_ClientOnly == 2 and EdEntDraw_ClientModel == 4)"),
              "");
    for (const char* kind : {"game", "dedicated"})
    {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(script.InitVM(kind));
        EXPECT_EQ(Run("assert(lEd_MapLoad == nil and lEd_GetTextureList == nil)"
                      "assert(EdMode_World == nil and EntCLSV_Both == nil)"),
                  "");
    }
}

TEST_F(EditorPackage, FileListsGoPatternByPatternAndStartEmpty)
{
    dir.MakeDir("textures");
    dir.MakeDir("maps");
    for (const char* name : {"b.tga", "z.ptx", "c.dds", "a.tga", "a.ptx", "notes.txt"})
        dir.WriteFile(std::string("textures/") + name, "x");
    // A folder is no file to offer.
    dir.MakeDir("textures/folder.png");
    dir.WriteFile("maps/room.map", "x");
    ASSERT_EQ(Run(LIST_NAMES), "");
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
    EXPECT_NE(console.text.find("Loading map 'hall'..."), std::string::npos) << console.text;
}

TEST_F(EditorPackage, SheetsWithoutAMapChangeNothing)
{
    ASSERT_NO_FATAL_FAILURE(StartEditor());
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
    EXPECT_FALSE(editor.IsMapOpen());
}

// Entities by id as the editor's scripts make and place them; unknown ids and missing
// arguments change nothing, and key capture and the map build answer without a map.
TEST_F(EditorPackage, EntitiesByIdKeyCaptureAndTheMapBuildFromScripts)
{
    ASSERT_NO_FATAL_FAILURE(StartEditor());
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
    ASSERT_EQ(selected->GetType(), WorldObj_Entity);
    const auto* entity = static_cast<const CEditorEntity*>(selected);
    EXPECT_EQ(entity->clsvType, 2);
    EXPECT_EQ(entity->edDrawColor.r, 1.0f);
    EXPECT_EQ(entity->edDrawColor.g, 0.0f);
    EXPECT_EQ(entity->edDrawColor.b, 1.0f);
    EXPECT_EQ(std::string(entity->tagName), std::string(47, 't'));
    EXPECT_EQ(Run("lEd_EntDestroy(entity) assert(lEd_ObjGetType() == 0)"), "");
    EXPECT_EQ(editor.GetSelectedObject(), nullptr);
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
    EXPECT_EQ(Run("assert(lEd_GenLightMaps(0) == -1)"
                  "lEd_CancelGenLightMaps()"
                  "assert(lEd_GetLightmappingProgress() == 0)"
                  "assert(lEd_IsGenLightmapsDone() == false)"),
              "");
    EXPECT_TRUE(editor.GetLightMapper().IsCancelled());
    EXPECT_EQ(editor.GetLightMapper().GetWorld(), nullptr);
}
