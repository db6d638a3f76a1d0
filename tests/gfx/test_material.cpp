// Shaders, techniques, constants and materials without GL: the definition states, the
// technique slots, constants and their record, material layers, the material record and
// every truncation of it.
#include "MaterialFixture.h"
#include "TempDir.h"

#include "gfx/Material.h"
#include "gfx/Shader.h"

#include <cmath>
#include <cstring>

namespace
{
// ---- CShader

TEST(CShaderTest, DefinitionCallsOutOfOrderChangeNothing)
{
    CShader shader;
    EXPECT_TRUE(shader.BeginDefinition());
    // A definition is already open, and a second Begin is refused rather than restarting it.
    EXPECT_FALSE(shader.BeginDefinition());

    // The pointer is used through the rest of the test while other techniques are added, so a
    // technique must keep its address when the list grows.
    CShaderTechnique* first = shader.BeginNewTechnique("lit", 2);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(shader.BeginNewTechnique("other", 1), nullptr); // one is open
    shader.EndTechnique();
    // The refused call asks for 3 passes; the existing technique must keep its 2, as the pass
    // count below shows.
    EXPECT_EQ(shader.BeginNewTechnique("lit", 3), nullptr); // the name exists
    EXPECT_EQ(shader.FindTechnique("lit"), first);
    EXPECT_EQ(first->GetNumPasses(), 2);
    EXPECT_EQ(shader.BeginNewTechnique("none", 0), nullptr);
    EXPECT_EQ(shader.BeginNewTechnique(nullptr, 1), nullptr);
    // Technique names keep their letter case.
    CShaderTechnique* upper = shader.BeginNewTechnique("LIT", 1);
    EXPECT_NE(upper, nullptr);
    EXPECT_NE(upper, first);
    shader.EndTechnique();

    // The first-pass mark goes to the pass that is opened first, not to index 0. Pass 1 is opened
    // before pass 0 here, so pass 1 carries it, and opening pass 0 later does not move it.
    EXPECT_TRUE(first->BeginRenderPass(1));
    EXPECT_FALSE(first->BeginRenderPass(0));
    first->EndRenderPass();
    EXPECT_TRUE(first->BeginRenderPass(0));
    first->EndRenderPass();
    EXPECT_FALSE(first->BeginRenderPass(2));
    EXPECT_FALSE(first->BeginRenderPass(-1));
    EXPECT_EQ(first->GetPass(0)->firstPass, 1);
    EXPECT_EQ(first->GetPass(1)->firstPass, 0);

    ASSERT_TRUE(first->BeginRenderPass(0));
    EXPECT_TRUE(first->SetNumStages(2));
    EXPECT_FALSE(first->SetNumStages(9));
    // Units are limited by the stage count of the pass, so with two stages only 0 and 1 can open.
    // The refused 9 above has left that count at 2.
    EXPECT_FALSE(first->BeginTextureUnit(2));
    EXPECT_FALSE(first->BeginTextureUnit(8));
    EXPECT_TRUE(first->BeginTextureUnit(1));
    EXPECT_FALSE(first->BeginTextureUnit(0)); // a unit is open
    // The angles are given in degrees and stored in radians, so 90 becomes 1.5707963. The call
    // marks unit 1 as having a transform but does not switch the transform on.
    first->Rxyz(90.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(first->GetPass(0)->units[1].rotation[0], 1.5707963f);
    EXPECT_EQ(first->GetPass(0)->units[1].hasTransform, 1);
    EXPECT_EQ(first->GetPass(0)->units[1].transformEnable, 0);
    first->SetColorOpArg1(0x1702, 4);
    // The operation has to be set before its arguments, because setting it clears them: the source
    // given on the line before is 0 afterwards.
    first->SetColorOp(3); // resets the arguments
    EXPECT_EQ(first->GetPass(0)->colorCombiners[1].operation, 3);
    EXPECT_EQ(first->GetPass(0)->colorCombiners[1].source1, 0);
    first->EndTextureUnit();
    first->EndRenderPass();
    // Without an open pass the setters do nothing.
    first->SetDepthFunc(GL_ALWAYS);
    // The depth function still has its initial value, since the setter had no pass to write to.
    EXPECT_EQ(first->GetPass(0)->depthFunction, GL_LESS);
    EXPECT_FALSE(first->SetVertexAttribSource(VAttrib_Normal, VAttribSrc_Normal));

    // An appended pass opens at once and is no first pass.
    EXPECT_NE(shader.BeginAppendTechniqueRenderPass("lit"), nullptr);
    // The technique was defined with 2 passes, so the new one gets index 2. The first-pass mark
    // was given out earlier and stays with pass 1.
    EXPECT_EQ(first->GetNumPasses(), 3);
    EXPECT_EQ(first->GetPass(2)->firstPass, 0);
    EXPECT_EQ(first->OpenPass(), first->GetPass(2));
    EXPECT_EQ(shader.BeginAppendTechniqueRenderPass("lit"), nullptr); // still open
    shader.EndAppendTechniqueRenderPass();
    EXPECT_EQ(shader.BeginAppendTechniqueRenderPass("missing"), nullptr);
    shader.EndDefinition();
}

TEST(CShaderTest, TechniqueSlots)
{
    CShader shader;
    shader.BeginDefinition();
    shader.BeginNewTechnique("a", 1);
    shader.EndTechnique();
    shader.BeginNewTechnique("b", 1);
    shader.EndTechnique();

    EXPECT_TRUE(shader.SetActiveTechnique("a"));
    // An unknown or null name fails and leaves the active technique as it was, which the check on
    // "a" below confirms.
    EXPECT_FALSE(shader.SetActiveTechnique("x"));
    EXPECT_FALSE(shader.SetActiveTechnique(nullptr));
    EXPECT_EQ(shader.GetCurrentTechnique(), shader.FindTechnique("a"));
    EXPECT_TRUE(shader.SetLitTechnique("b"));
    EXPECT_EQ(shader.litTechnique, shader.FindTechnique("b"));
    // Null is a valid way to clear the lit technique and returns true. An unknown name also clears
    // it but returns false, unlike SetActiveTechnique, which keeps its old choice.
    EXPECT_TRUE(shader.SetLitTechnique(nullptr));
    EXPECT_EQ(shader.litTechnique, nullptr);
    shader.SetLitTechnique("b");
    EXPECT_FALSE(shader.SetLitTechnique("unknown"));
    EXPECT_EQ(shader.litTechnique, nullptr);
    // Indices follow the order of definition, and one past the end gives null.
    EXPECT_EQ(shader.GetTechniqueByIndex(1), shader.FindTechnique("b"));
    EXPECT_EQ(shader.GetTechniqueByIndex(2), nullptr);

    // Begin and End must pair up: a second Begin fails until End is called. The pass count comes
    // from the active technique, "a", which has one.
    EXPECT_TRUE(shader.Begin());
    EXPECT_FALSE(shader.Begin());
    EXPECT_EQ(shader.GetNumPasses(), 1);
    shader.End();
    EXPECT_TRUE(shader.Begin());
    shader.End();

    // A new definition clears the old one.
    shader.EndDefinition();
    ASSERT_TRUE(shader.BeginDefinition());
    EXPECT_EQ(shader.FindTechnique("a"), nullptr);
    // The active slot has to be emptied along with the list, or it would still point to a
    // technique of the old definition. With no active technique Begin fails and the pass count is
    // 0.
    EXPECT_EQ(shader.GetCurrentTechnique(), nullptr);
    EXPECT_FALSE(shader.Begin());
    EXPECT_EQ(shader.GetNumPasses(), 0);
}

TEST(CShaderTest, ConstantsByNameAndTheirCurves)
{
    CShader shader;
    EXPECT_TRUE(shader.AddConstant("Tint", 1, 0, 0, 1));
    // Constant names ignore letter case, unlike technique names, so this overwrites the value of
    // "Tint" and adds no second entry.
    EXPECT_TRUE(shader.AddConstant("tint", 0, 1, 0, 1));
    ASSERT_EQ(shader.constants.GetCount(), 1);
    CShaderConstant* tint = shader.FindConstant("TINT");
    ASSERT_NE(tint, nullptr);
    EXPECT_FLOAT_EQ(tint->value[0], 0.0f);
    EXPECT_FLOAT_EQ(tint->value[1], 1.0f);
    // A name of 48 characters is too long and is refused, not cut.
    EXPECT_FALSE(shader.AddConstant(std::string(48, 'n').c_str(), 0, 0, 0, 0));

    CIpol* curve = new CIpol;
    // The two keys make a straight line on which the value equals the time, so the checks can read
    // the time from the value.
    curve->AddKey1f(0.0f, 0.0f);
    curve->AddKey1f(2.0f, 2.0f);
    curve->SetRepType(REPTYPE_ONESHOT);
    // A refused curve stays with the caller, which is why the same pointer can be handed over
    // again on the next line.
    EXPECT_FALSE(shader.AddIpolConstant("Tint", curve, false)); // a plain one has the name
    EXPECT_TRUE(shader.AddIpolConstant("pulse", curve, false));
    EXPECT_EQ(shader.ipolConstantCount, 1);
    shader.TickConstants(0.5f);
    // Ticks add up: two steps of 0.5 bring the time to 1.0 and with it the value to 1.0.
    shader.TickConstants(0.5f);
    CShaderConstant* pulse = shader.FindConstant("pulse");
    EXPECT_NEAR(pulse->value[0], 1.0f, 1e-5);
    shader.ResetConstantTimes();
    EXPECT_FLOAT_EQ(static_cast<CShaderIpolConstant*>(pulse)->time, 0.0f);
    EXPECT_EQ(shader.SetIpolConstantTime("pulse", 1.5f), pulse);
    // Only a curve constant has a time to set, so a plain one gives null even though the name is
    // found.
    EXPECT_EQ(shader.SetIpolConstantTime("Tint", 1.5f), nullptr);
    // A curve over a curve constant replaces (and frees) the old one.
    CIpol* second = new CIpol;
    // The replacement happens inside the existing constant, so the pointer in pulse stays valid
    // and the count stays 1. The first curve must not be used after this.
    second->AddKey1f(0.0f, 7.0f);
    EXPECT_TRUE(shader.AddIpolConstant("pulse", second, false));
    EXPECT_EQ(shader.ipolConstantCount, 1);
    EXPECT_EQ(static_cast<CShaderIpolConstant*>(pulse)->ipol, second);
}

TEST(CShaderTest, ConstantRecord)
{
    CShader shader;
    shader.AddConstant("c", 1, 2, 3, 4);
    CStoreBuffer buffer;
    ASSERT_TRUE(shader.SaveConstants(&buffer));
    // A plain constant takes 26 bytes with the count: 4 for the count, 4 for the kind, 2 for "c"
    // and its end byte, and 16 for four floats.
    EXPECT_EQ(buffer.GetLength(), 26);
    // Integers and floats are stored low byte first: the value 1.0 is 0x3f800000 and appears as 0,
    // 0, 0x80, 0x3f after the name.
    const uint8_t expected[26] = {1,    0, 0, 0, 0,    0, 0, 0,    'c',  0, 0, 0,    0x80,
                                  0x3f, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40, 0, 0, 0x80, 0x40};
    EXPECT_EQ(std::memcmp(buffer.GetData(), expected, 26), 0);

    CIpol* curve = new CIpol;
    curve->AddKey2f(0.0f, 1.0f, 2.0f);
    shader.AddIpolConstant("curve", curve, false);
    buffer.Clear();
    ASSERT_TRUE(shader.SaveConstants(&buffer));
    CShader loaded;
    buffer.SetReadPos(0);
    ASSERT_TRUE(loaded.LoadConstants(&buffer));
    EXPECT_EQ(buffer.GetRemaining(), 0);
    // Saving the loaded shader again and comparing bytes covers every field of the record, the
    // curve included, without a check for each.
    CStoreBuffer again;
    loaded.SaveConstants(&again);
    ASSERT_EQ(again.GetLength(), buffer.GetLength());
    EXPECT_EQ(std::memcmp(again.GetData(), buffer.GetData(), size_t(buffer.GetLength())), 0);

    // Cut anywhere, the record fails; the constants read before the cut stay.
    for (int cut = 0; cut < buffer.GetLength(); ++cut)
    {
        CStoreBuffer part;
        part.WriteData(buffer.GetData(), cut);
        part.SetReadPos(0);
        CShader s;
        EXPECT_FALSE(s.LoadConstants(&part)) << cut;
        // The plain constant is complete once its 26 bytes are there, so from that cut on exactly
        // one constant is kept, although the count in front says two.
        EXPECT_EQ(s.constants.GetCount(), cut >= 26 ? 1 : 0) << cut;
    }
    // An unknown kind, a negative or impossible count, a 48-character name.
    const std::vector<std::vector<uint8_t>> bad = {
        {1, 0, 0, 0, 2, 0, 0, 0, 'c', 0},
        {0xff, 0xff, 0xff, 0xff},
        {0xff, 0xff, 0xff, 0x7f, 0, 0, 0, 0},
    };
    for (const auto& bytes : bad)
    {
        CStoreBuffer part;
        // The first record ends early as well as having kind 2. The second reads as a count of -1,
        // and the third as 2147483647 with only four bytes behind it.
        part.WriteData(bytes.data(), int(bytes.size()));
        part.SetReadPos(0);
        CShader s;
        EXPECT_FALSE(s.LoadConstants(&part));
    }
    // Everything but the name is well formed and complete, so the length of the name is the only
    // thing that can make this record fail.
    CStoreBuffer longName;
    longName.WriteLong(1);
    longName.WriteLong(0);
    longName.WriteString(std::string(48, 'x').c_str());
    for (int i = 0; i < 4; ++i)
        longName.WriteFloat(0.0f);
    longName.SetReadPos(0);
    CShader s;
    EXPECT_FALSE(s.LoadConstants(&longName));
}

// ---- CMaterial

using CMaterialTest = MaterialFixture;

TEST_F(CMaterialTest, LayerDefinitionRules)
{
    CMaterial m;
    // The layer index must be below 32, the kind must not be 0, and the texture name must be given
    // and shorter than 64 characters. An empty name is allowed, as used further down.
    EXPECT_FALSE(m.SetTextureLayer(32, TK_Texture2D, "a.tga", "Base Texture", 0, 0, 0));
    EXPECT_FALSE(m.SetTextureLayer(0, 0, "a.tga", "Base Texture", 0, 0, 0));
    EXPECT_FALSE(m.SetTextureLayer(0, TK_Texture2D, nullptr, "Base Texture", 0, 0, 0));
    EXPECT_FALSE(m.SetTextureLayer(0, TK_Texture2D, std::string(64, 'a').c_str(), "d", 0, 0, 0));

    ASSERT_TRUE(m.SetTextureLayer(3, TK_Texture2D, "wall.tga", "Base Texture", 1, 2, 3));
    ASSERT_TRUE(m.EnableTextureLayer(3, true));
    m.LoadTextures();
    CTexture* loaded = m.GetTextureLayer(3)->texture;
    ASSERT_NE(loaded, nullptr);
    // LoadTextures sets this to the highest enabled layer plus one, so layer 3 alone gives 4, with
    // the unused layers 0 to 2 counted in.
    EXPECT_EQ(m.layersInUse, 4);
    // Same description, empty name, same kind: only the parameters change.
    ASSERT_TRUE(m.SetTextureLayer(3, TK_Texture2D, "", "base texture", 4, 5, 6));
    EXPECT_EQ(m.GetTextureLayer(3)->texture, loaded);
    EXPECT_STREQ(m.GetTextureLayer(3)->textureName, "wall.tga");
    EXPECT_FLOAT_EQ(m.GetTextureLayer(3)->params[2], 6.0f);
    // Another description releases the layer first.
    ASSERT_TRUE(m.SetTextureLayer(3, TK_Texture2D, "bump.tga", "normal map", 0, 0, 0));
    // The layer starts afresh: its texture is gone and it is no longer enabled, so a caller has to
    // enable and load it again. The normal-map mark comes from the description.
    EXPECT_EQ(m.GetTextureLayer(3)->texture, nullptr);
    EXPECT_EQ(m.GetTextureLayer(3)->normalMap, 1);
    EXPECT_EQ(m.GetTextureLayer(3)->enabled, 0);
    EXPECT_EQ(manager.GetCount(RES_TEXTURES), 0); // the last reference went with it

    EXPECT_EQ(m.GetTextureLayerIndexByDesc("NORMAL MAP"), 3);
    EXPECT_EQ(m.GetTextureLayerIndexByDesc("nothing"), -1);
    EXPECT_EQ(m.GetTextureLayerIndexByDesc(nullptr), -1);
    EXPECT_EQ(m.GetTextureLayer(32), nullptr);
    // A layer out of range still gives a vector that can be read, here zero, while GetTextureLayer
    // gives null for one.
    EXPECT_FLOAT_EQ(m.GetLayerRotationCenter(40)[0], 0.0f);
}

TEST_F(CMaterialTest, CubeMapFaceNamesNameTheMap)
{
    CMaterial m;
    ASSERT_TRUE(m.SetTextureLayer(0, TK_CubeMap, "a.tga", "Environment", 0, 0, 0));
    const struct
    {
        const char* given;
        const char* stored;
    } cases[] = {
        {"sky_negz.tga", "sky.tga"},      {"sky.tga", "sky.tga"},  {"sea_posx.png", "sea.png"},
        {"sky_NEGZ.tga", "sky_NEGZ.tga"}, {"night_posy", "night"}, {"_negx.tga", ".tga"},
    };
    for (const auto& c : cases)
    {
        // The face ending is cut out and the extension kept, so "sky_negz.tga" becomes "sky.tga".
        // Only lower-case endings count, a name without an extension works too, and a name that is
        // all ending leaves just ".tga".
        EXPECT_TRUE(m.SetLayerTexture(0, c.given));
        EXPECT_STREQ(m.GetTextureLayer(0)->textureName, c.stored) << c.given;
    }
    // A normalisation map (p2 not 0) keeps the name as given.
    ASSERT_TRUE(m.SetTextureLayer(1, TK_CubeMap, "n", "Normalizer", 64, 1, 0));
    m.SetLayerTexture(1, "sky_negz.tga");
    EXPECT_STREQ(m.GetTextureLayer(1)->textureName, "sky_negz.tga");
}

TEST_F(CMaterialTest, TickEvaluatesOnlyEnabledLayersInUse)
{
    CMaterial m;
    // The descriptions differ, "d0", "d5" and "d7", and the empty texture names are accepted.
    for (int i : {0, 5, 7})
        ASSERT_TRUE(
            m.SetTextureLayer(i, TK_Texture2D, "", ("d" + std::to_string(i)).c_str(), 0, 0, 0));
    m.EnableTextureLayer(0, true);
    m.EnableTextureLayer(5, true);
    m.LoadTextures();
    EXPECT_EQ(m.layersInUse, 6);
    // The count of layers in use was fixed at 6 by LoadTextures, so layer 7 is enabled but stays
    // outside it until the next load.
    m.EnableTextureLayer(7, true); // after LoadTextures: beyond the layers in use
    CIpol* c0 = Curve(1, 0, 0);
    CIpol* c5 = Curve(0, 1, 0);
    CIpol* c7 = Curve(0, 0, 1);
    // The raw pointers are kept by the test so that it can read each curve's value after the tick.
    ASSERT_TRUE(m.SetLayerTranslateIpol(0, c0, false));
    ASSERT_TRUE(m.SetLayerScaleIpol(5, c5, false));
    ASSERT_TRUE(m.SetLayerRotateIpol(7, c7, false));
    EXPECT_FALSE(m.SetLayerRotateIpol(3, nullptr, false)); // layer 3 is not enabled
    m.Tick(0.5f);
    EXPECT_NEAR(c0->value[0], 0.5f, 1e-5);
    EXPECT_NEAR(c5->value[1], 0.5f, 1e-5);
    // The curve of layer 7 has not been evaluated, so its value is still zero. A tick that went by
    // the enabled flag alone would have moved it.
    EXPECT_FLOAT_EQ(c7->value[2], 0.0f);
    EXPECT_FLOAT_EQ(m.clock, 0.5f);
}

TEST_F(CMaterialTest, LightMapLayersLoadWithoutATexture)
{
    CMaterial m;
    ASSERT_TRUE(m.SetTextureLayer(1, TK_LightMap, "lm", "Lightmap", 0, 0, 0));
    m.EnableTextureLayer(1, true);
    // Loading such a layer counts as a success with a null texture and no texture operation, so
    // code that uses a layer's texture cannot take it to be set after a successful load.
    EXPECT_TRUE(m.LoadTextureLayer(1));
    EXPECT_EQ(m.GetTextureLayer(1)->texture, nullptr);
    EXPECT_TRUE(textures.operations.empty());
    console.text.clear();
    // An unknown kind fails and says which texture.
    ASSERT_TRUE(m.SetTextureLayer(2, 55, "odd", "Odd", 0, 0, 0));
    // The kind 55 was accepted when the layer was defined; it is only found to be unknown when the
    // enabled layer is loaded.
    m.EnableTextureLayer(2, true);
    m.LoadTextures();
    EXPECT_NE(console.text.find("Failed to load texture: odd"), std::string::npos);
}

// A record with no shader and no transparency: one layer 0 of kind 2 described "Base
// Texture", written by hand from the layout.
std::vector<uint8_t> BaseTextureRecord()
{
    // The order of these writes is the record layout: the material name, a byte each for
    // transparency and shader, then the layers in index order.
    CStoreBuffer b;
    b.WriteString("stone");
    b.WriteByte(0); // transparency
    b.WriteByte(0); // shader
    b.WriteByte(1);
    b.WriteLong(TK_Texture2D);
    b.WriteString("stone.tga");
    b.WriteString("Base Texture");
    for (int i = 0; i < 3; ++i)
        b.WriteFloat(0.0f);
    b.WriteByte(1);
    b.WriteByte(0);
    b.WriteByte(0);
    b.WriteByte(0);
    b.WriteByte(0);
    b.WriteByte(0);
    // Each unused layer is a single zero byte. The record holds no layer count, so all the slots
    // have to be written, or a load would run out of bytes.
    for (int i = 1; i < MAX_MATERIAL_LAYERS; ++i)
        b.WriteByte(0);
    return std::vector<uint8_t>(b.GetData(), b.GetData() + b.GetLength());
}

TEST_F(CMaterialTest, RecordRoundTripsByteForByte)
{
    std::vector<uint8_t> bytes = BaseTextureRecord();
    CStoreBuffer in;
    CMaterial m;
    ASSERT_TRUE(m.Load(Buffer(bytes, &in)));
    EXPECT_STREQ(m.GetName(), "stone");
    EXPECT_EQ(m.GetTextureLayer(0)->enabled, 1);
    ASSERT_NE(m.GetTextureLayer(0)->texture, nullptr);
    // Loading the record also loads the textures of its enabled layers, and does so once per
    // layer.
    EXPECT_EQ(static_cast<StandInTexture*>(m.GetTextureLayer(0)->texture)->loads, 1);
    CStoreBuffer out;
    ASSERT_TRUE(m.Save(&out));
    // Comparing with the hand-written bytes ties both Save and Load to the layout; a round trip
    // alone would miss a mistake that the two share.
    EXPECT_EQ(Bytes(out), bytes);

    // With curves, a rotation centre and transparency, saved and loaded again.
    m.transparency = 1;
    m.transparencyIpol.AddKey1f(0.0f, 0.25f);
    // The layer must be enabled to take a curve, which it is from the loaded record.
    ASSERT_TRUE(m.SetLayerRotateIpol(0, Curve(0, 0, 90), false));
    ASSERT_TRUE(m.SetLayerRotationCenter(0, 0.5f, 0.5f, 0.0f));
    ASSERT_TRUE(m.SetLayerScaleIpol(0, Curve(2, 2, 1), false));
    out.Clear();
    ASSERT_TRUE(m.Save(&out));
    std::vector<uint8_t> full = Bytes(out);
    CMaterial back;
    CStoreBuffer in2;
    ASSERT_TRUE(back.Load(Buffer(full, &in2)));
    EXPECT_FLOAT_EQ(back.GetTextureLayer(0)->rotationCenter[0], 0.5f);
    ASSERT_NE(back.GetTextureLayer(0)->scaleIpol, nullptr);
    CStoreBuffer out2;
    back.Save(&out2);
    EXPECT_EQ(Bytes(out2), full);

    // Every truncation fails cleanly.
    for (size_t cut = 0; cut < full.size(); ++cut)
    {
        // The fuller record is used so that the cuts also fall inside the curves, the rotation
        // centre and the transparency data. A new material for each cut keeps one failed load from
        // affecting the next.
        std::vector<uint8_t> part(full.begin(), full.begin() + long(cut));
        CStoreBuffer b;
        CMaterial t;
        EXPECT_FALSE(t.Load(Buffer(part, &b))) << cut;
    }
}

TEST_F(CMaterialTest, DirectMaterialsNeverReleaseWhatTheyWereGiven)
{
    CStoreBuffer in;
    CMaterial owner;
    ASSERT_TRUE(owner.Load(Buffer(BaseTextureRecord(), &in)));
    CTexture* texture = owner.GetTextureLayer(0)->texture;
    ASSERT_EQ(texture->refCount, 1);
    {
        CMaterialDirect direct;
        ASSERT_TRUE(direct.SetNumLayers(2));
        // The layer count must stay below 32. The refused call leaves it at 2, so layer 1 can be
        // set and layer 2 cannot.
        EXPECT_FALSE(direct.SetNumLayers(32));
        EXPECT_TRUE(direct.SetLayerTexture(1, texture));
        EXPECT_FALSE(direct.SetLayerTexture(2, texture));
        EXPECT_EQ(direct.GetTextureLayer(1)->texture, texture);
    }
    // The direct material is destroyed at the end of the block and the count is still 1. A release
    // without a matching reference would bring it to 0 while the owner still points to the
    // texture.
    EXPECT_EQ(texture->refCount, 1);
}
} // namespace

namespace
{
TEST_F(CMaterialTest, MatFilesRoundTripAndAFailedSaveSaysSo)
{
    TempDir dir;
    CStoreBuffer in;
    CMaterial m;
    ASSERT_TRUE(m.Load(Buffer(BaseTextureRecord(), &in)));
    std::string path = dir.EngineJoin("stone.mat");
    ASSERT_TRUE(m.SaveFile(path.c_str()));
    // The file is the bare record with nothing added, so its size equals that of the hand-written
    // bytes.
    EXPECT_EQ(dir.ReadFile("stone.mat").size(), BaseTextureRecord().size());
    CMaterial back;
    ASSERT_TRUE(back.LoadFile(path.c_str()));
    EXPECT_STREQ(back.GetTextureLayer(0)->textureName, "stone.tga");

    // A folder that does not exist: nothing written, the reason on the console.
    console.text.clear();
    std::string nowhere = dir.EngineJoin("missing\\stone.mat");
    EXPECT_FALSE(m.SaveFile(nowhere.c_str()));
    // The false result alone gives no reason, so the message is checked too. The console was
    // cleared first, and an older message cannot satisfy the search.
    EXPECT_NE(console.text.find("Couldn't write material file"), std::string::npos);
    EXPECT_FALSE(back.LoadFile(nowhere.c_str()));
    // A record cut short on disk fails to load.
    dir.WriteFile("cut.mat", dir.ReadFile("stone.mat").substr(0, 10));
    // Ten bytes hold the name "stone" with its end byte, the transparency, shader and layer bytes,
    // and one byte of the four-byte kind, so the load runs out in the middle of a number.
    EXPECT_FALSE(back.LoadFile(dir.EngineJoin("cut.mat").c_str()));
}
} // namespace
