// The material sheets in the editor kind as the editor's scripts use them: the layered
// fog's material in the shipped room with its shader made by the shipped shader script,
// the sky's when there is none, and a model's material whose texture a script changes
// before the model is saved again.
#include "RunTree.h"

#include "common/ResourceFactory.h"
#include "gfx/Material.h"
#include "misc/ModelResource.h"
#include "misc/StaticModelResource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace
{
// Each step logs a line of its own key and a value, which the test below looks up by that key, so
// a new step needs a key not yet used. The sheet p and the name list are filled again by call
// after call, and a value has to be logged before the next fill. The assert on
// lEd_ModelEditorBegin ends the script when it fails, so the later keys are then missing from the
// log. The closing loop takes the list's nodes out and deletes them one at a time.
const char* const kScript = R"(
function owned(o) tolua.takeownership(o) return o end
function L(s) lCore_Log(s) end
function Names(list)
    local names = {}
    local node = list:GetHead()
    while node do
        names[#names + 1] = tolua.cast(node, 'CStrNode'):GetName()
        node = node:GetNext()
    end
    return table.concat(names, ',')
end

L("room " .. tostring(lEd_MapLoad("room")))
local p = owned(CObjectProperties:new())
lEd_EditSkyMat()
L("nosky " .. tostring(lEd_ObjHasMaterial()) .. " " .. tostring(lEd_GetMatProperties(p)))
lEd_GetGlobalWorldObjsProperties(p)
p:SetValB("Layered Fog", "bEnabled", true)
lEd_SetGlobalWorldObjsProperties(p)
lEd_EditLayeredFogMat()
local list = owned(CStrList:new())
lEd_GetMatShaderTechniqueList(list)
L("fog " .. tostring(lEd_GetMatShaderName()) .. " " .. Names(list) .. " " ..
  tostring(lEd_GetMatShaderDefaultTechniqueName()))
lEd_GetMatShaderProperties(p)
local v = p:GetValVec4("Shader Constants", "FogParams")
L(string.format("sheet %d %d %g", p:GetPropertiesNum(), p:GetValI("Shader", "Techniques"), v.w))
p:SetValVec4("Shader Constants", "FogParams", owned(vector4:new(1, 2, 3, 4)))
L("setconst " .. tostring(lEd_SetMatShaderProperties(p)))
lEd_GetMatShaderProperties(p)
v = p:GetValVec4("Shader Constants", "FogParams")
L(string.format("const %g %g %g %g", v.x, v.y, v.z, v.w))
L("tech " .. tostring(lEd_GetMatTechniqueProperties("fog", p)) .. " " .. p:GetPropertiesNum() ..
  " " .. p:GetValS("Pass 1", "VProgConst 0") .. " " .. p:GetValS("Pass 1", "VProgConst 1") ..
  " " .. p:GetValS("Pass 1", "VProgConst 2"))

assert(lEd_ModelEditorBegin())
L("model " .. tostring(lEd_ModelLoad("quad.smdl")))
lEd_ModelEditMaterial(0)
lEd_GetMatProperties(p)
L("mat " .. p:GetValS("Material", "Shader") .. " " .. p:GetValI("Material", "TextureLayers"))
lEd_GetMatTexList(list)
L("layers " .. Names(list))
function Layer(tag)
    lEd_GetMatTexProperties("Base Texture", p)
    L(tag .. " " .. p:GetValS("General", "Texture kind") .. "|" .. p:GetValS("General", "Name") ..
      "|" .. p:GetValI("Size", "Width") .. "|" .. p:GetValI("Size", "Height"))
end
Layer("before")
L("settex " .. tostring(lEd_SetMatTexture2d("BASE texture", "room_floor.tga")))
Layer("after")
L("saved " .. tostring(lEd_ModelSave("copy")))
L("noshader " .. tostring(lEd_SetMatShader("NONE")) .. " " .. tostring(lEd_GetMatShaderName()))
lEd_ModelEditorEnd()
L("gone " .. tostring(lEd_ObjHasMaterial()))
while list:GetHead() do list:RemHead():delete() end
)";

// The value after the script's "Script: <prefix>" line, empty when it is missing.
std::string Line(const std::string& log, const std::string& prefix)
{
    // The space after the prefix makes the key match as a whole word, and "Script: " before it
    // keeps "const" from being found inside "setconst". From "Script: sheet 4 1 1" the key "sheet"
    // gives "4 1 1".
    const std::string wanted = "Script: " + prefix + " ";
    const size_t at = log.find(wanted);
    if (at == std::string::npos)
        return {};
    // For a last line without a newline, end is npos; the length is then larger than what is left
    // and substr stops at the end of the log.
    const size_t end = log.find('\n', at);
    return log.substr(at + wanted.size(), end - at - wanted.size());
}

// A model of one quad whose one material has a 2D layer "Base Texture".
bool WriteModel(const std::string& path)
{
    auto* mesh = new CSMDLMesh;
    mesh->vertexCount = 4;
    mesh->indexCount = 6;
    // The corners run round the unit square in the plane z = 0: (0,0), (1,0), (1,1), (0,1). The
    // texture coordinates repeat x and y, and the triangles 0 1 2 and 0 2 3 share the diagonal
    // from corner 0 to corner 2.
    mesh->positions = new float[12]{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    mesh->texCoords = new float[8]{0, 0, 1, 0, 1, 1, 0, 1};
    mesh->indices = new uint16_t[6]{0, 1, 2, 0, 2, 3};
    CMDLSubMesh* sub = mesh->CreateSubMesh();
    sub->materialIndex = 0;
    sub->indexCount = 6;
    // The sub-mesh gets an array of its own with the same six indices, so it covers the whole
    // mesh.
    sub->indices = new uint16_t[6]{0, 1, 2, 0, 2, 3};
    for (int c = 0; c < 3; ++c)
        mesh->boundsMax[c] = 1;
    // The resource leaves its materials to whoever made them.
    CMaterial material;
    // Declared after the material, so it is destroyed first and never holds a pointer to a
    // material that is gone.
    CStaticModelResource model;
    model.meshes.Push(mesh);
    material.SetName("quad");
    // Setting a layer does not switch it on; that takes the second call. If either fails, nothing
    // is saved and the test stops at its ASSERT.
    if (!material.SetTextureLayer(0, TK_Texture2D, "room_box.tga", "Base Texture", 0, 0, 0) ||
        !material.EnableTextureLayer(0, true))
        return false;
    model.materials.Push(&material);
    return model.Save(path.c_str());
}

// Reads the 16-bit little-endian number at an offset of a TGA header, where the width is at 12 and
// the height at 14. The casts to uint8_t keep bytes above 127 from turning negative: 0x80 0x02
// gives 128 + 2 * 256 = 640. Data too short for the two fields gives -1.
int TgaSide(const std::string& tga, int at)
{
    return tga.size() > 16 ? uint8_t(tga[at]) | uint8_t(tga[at + 1]) << 8 : -1;
}

TEST(EditorMaterialRunTest, FogSkyAndModelMaterialsFromAScript)
{
    RunTree tree;
    tree.Write("scripts/materials.lua", kScript);
    // Nothing here reads this file; it puts something into models/ before WriteModel saves there
    // by plain path.
    tree.Write("models/keep.txt", "");
    ASSERT_TRUE(WriteModel(tree.Root() + "/models/quad.smdl"));
    // The program runs as a separate process in editor mode, executes the script and exits, so
    // what the script saw is known here only through the log and the saved model.
    RunResult r = tree.Run({"-set", "vid_fullscreen", "0", "-set", "vid_res", "640x480", "-set",
                            "engine", "editor", "-set", "show_fps", "0", "-wait", "execscript",
                            "materials.lua", "-wait", "wait", "exit"});
    const std::string log = tree.Read("bin/tnh.log");
    // The exit status and the map load are ASSERTs because the later values mean nothing without
    // them. The rest are EXPECTs, so one run shows all the differing values, each with the log.
    ASSERT_EQ(r.status, 0) << r.err << log;
    ASSERT_EQ(Line(log, "room"), "true") << log;
    // Without a sky there is no material while nothing is selected.
    EXPECT_EQ(Line(log, "nosky"), "false false") << log;
    // In order: the shader's name, its technique names joined by commas, and the default
    // technique. One technique makes all the list, hence "fog" twice.
    EXPECT_EQ(Line(log, "fog"), "LayeredFog fog fog") << log;
    EXPECT_EQ(Line(log, "sheet"), "4 1 1") << log;
    EXPECT_EQ(Line(log, "setconst"), "true") << log;
    // The script fills the sheet again from the shader between setting the constant and reading
    // it.
    EXPECT_EQ(Line(log, "const"), "1 2 3 4") << log;
    EXPECT_EQ(Line(log, "tech"), "true 3 FogParams FogColorAndDensity CameraDensity") << log;

    const std::string box = tree.Read("textures/room_box.tga");
    const std::string floor = tree.Read("textures/room_floor.tga");
    EXPECT_EQ(Line(log, "model"), "true") << log;
    // The quad's material was given no shader, which the sheet shows as the word "none", and the
    // one layer WriteModel enabled.
    EXPECT_EQ(Line(log, "mat"), "none 1") << log;
    EXPECT_EQ(Line(log, "layers"), "Base Texture") << log;
    // The expected size comes from the header of the shipped texture itself, so no picture size is
    // written into the test.
    EXPECT_EQ(Line(log, "before"), "2D Texture|room_box.tga|" + std::to_string(TgaSide(box, 12)) +
                                       "|" + std::to_string(TgaSide(box, 14)))
        << log;
    // The script asks for "BASE texture" while the layer is called "Base Texture": layer names are
    // matched without regard to case.
    EXPECT_EQ(Line(log, "settex"), "true") << log;
    EXPECT_EQ(Line(log, "after"), "2D Texture|room_floor.tga|" +
                                      std::to_string(TgaSide(floor, 12)) + "|" +
                                      std::to_string(TgaSide(floor, 14)))
        << log;
    EXPECT_EQ(Line(log, "saved"), "true") << log;
    // "NONE" is accepted as the name for no shader, and the shader's name is nil afterwards. The
    // script does this after the save, so it has no part in the file compared below.
    EXPECT_EQ(Line(log, "noshader"), "true nil") << log;
    // Leaving the model editor leaves no material to work on, although the fog's was chosen before
    // the model was opened.
    EXPECT_EQ(Line(log, "gone"), "false") << log;

    // The saved model is the loaded one but for the texture's name.
    std::string expected = tree.Read("models/quad.smdl");
    const size_t at = expected.find("room_box.tga");
    ASSERT_NE(at, std::string::npos);
    // The old name must occur just once, or the single replacement below would not account for the
    // whole difference.
    ASSERT_EQ(expected.find("room_box.tga", at + 1), std::string::npos);
    // 12 is the length of "room_box.tga". The new name has 14 characters, so the copy has to be
    // exactly two bytes longer, with the bytes on both sides unchanged.
    expected.replace(at, 12, "room_floor.tga");
    EXPECT_EQ(tree.Read("models/copy.smdl"), expected);
}
} // namespace
