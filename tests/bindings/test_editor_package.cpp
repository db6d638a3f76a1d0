// The Editor package in the script host: opened for the editor kind only, its file lists
// pattern by pattern, and the map, camera and edit mode as the editor scripts reach them.
#include "CoreFixture.h"

#include "editor/Editor.h"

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
