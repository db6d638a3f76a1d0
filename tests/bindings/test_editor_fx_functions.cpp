// The FX editor's functions from the editor's scripts: an FX system placed on a new map,
// its stages, stage objects and affectors built and edited, played and stopped, the .fx
// object file saved and loaded, the edited system standing in for the selected one, and
// every function refusing a missing system, stage, object or affector.
#include "FXEditorFixture.h"

#include "misc/StaticModelResource.h"

#include "fx/FXObjectAffector.h"
#include "fx/FXSystem.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using EditorFXFunctions = FXEditorTest;

// The properties shared by stage objects, in sheet order. A light adds its own after them, so this
// text is compared with the start of the sheet only.
const char* const STAGE_OBJECT_SHEET =
    "Object/Name,Object/Position,Object/Rotation,Object/Delay Enable,Object/Delay Disable,"
    "Object/Duration,Object/IgnoreAffectors,Object/EnabledByEvent,Velocity/Direction,"
    "Velocity/Angle,Velocity/MinSpeed,Velocity/MaxSpeed,Events/EventName,Events/TagName,"
    "Events/OnDisable,OnTrigger/DerivePos,OnTrigger/DeriveRot";

// Builds one stage through the scripts, compares its sheets and names with C++ references, then
// saves, reloads and damages the file. The steps build on each other, so their order matters.
TEST_F(EditorFXFunctions, AStageWithALightAndAffectorsOfEveryKindIsSavedAndLoaded)
{
    // A fatal assertion inside a helper returns only from that helper; this wrapper makes the test
    // stop too. The other tests here start the same way.
    ASSERT_NO_FATAL_FAILURE(StartWithNewMap());
    // names, sheets, stageSheet and objectSheet are Lua globals so that the later Run calls can
    // read them. Adding an affector returns its index, which equals the kind here because the
    // stage starts without affectors and kinds 0 to 11 are added in order. Kinds 12 and -1 return
    // -1 and add nothing, so the count stays at 12.
    ASSERT_EQ(Run(R"(
        assert(lEd_FXSysAdd() == true and lEd_ObjGetType() == WorldObj_FXSystem)
        assert(lEd_FXSysGetStagesCount() == 0 and lEd_FXSysGetActiveStage() == -1)
        assert(lEd_FXSysAddStage() == true and lEd_FXSysSetActiveStage(0) == true)
        assert(lEd_FXSysGetActiveStage() == 0)
        assert(lEd_FXSysStageAddLight() == true)
        names = {}
        sheets = {}
        local props = owned(CObjectProperties:new())
        for kind = 0, 11 do
            assert(lEd_FXSysStageAddAffector(kind) == kind, kind)
            names[kind] = lEd_FXSysStageGetAffectorName(kind)
            assert(lEd_FXSysStageGetAffectorProperties(kind, props) == true)
            sheets[kind] = Sheet(props)
        end
        assert(lEd_FXSysStageAddAffector(12) == -1 and lEd_FXSysStageAddAffector(-1) == -1)
        assert(lEd_FXSysStageGetNumAffectors() == 12)
        assert(lEd_FXSysGetStagesCount() == 1 and lEd_FXSysStageGetObjectsCount() == 1)
        assert(lEd_FXSysGetStageProperties(0, props) == true)
        stageSheet = Sheet(props)
        assert(props:GetValI('FXStage', 'Objects') == 1)
        assert(lEd_FXSysStageGetObjectProperties(0, props) == true)
        objectSheet = Sheet(props)
        lightName = lEd_FXSysStageGetObjectName(0)
        assert(lEd_FXSysStageGetObjectName(1) == nil and lEd_FXSysStageGetObjectName(-1) == nil)
        assert(lEd_FXSysStageGetObjectProperties(1, props) == false)
        assert(lEd_FXSysSave('boom') == true)
    )"),
              "");
    EXPECT_EQ(Run("assert(stageSheet == 'FXStage/Objects,FXStage/Duration,FXStage/Delay', "
                  "stageSheet)"),
              "");
    // The long brackets let the sheet text stand in the script without escapes. Only as many
    // characters as the expected text has are compared.
    EXPECT_EQ(Run(std::string("assert(objectSheet:sub(1, #[==[") + STAGE_OBJECT_SHEET +
                  "]==]) == [==[" + STAGE_OBJECT_SHEET + "]==], objectSheet)"),
              "");
    for (int kind = 0; kind < 12; ++kind)
    {
        SCOPED_TRACE(kind);
        // A second affector of the same kind, made without the editor, supplies the expected
        // sheet, so new properties need no change in this test. The caller owns it and deletes it
        // below.
        CFXObjectAffector* reference = NewFXObjectAffector(kind);
        ASSERT_NE(reference, nullptr);
        CObjectProperties props;
        reference->GetProperties(&props);
        delete reference;
        // Two empty sheets would compare equal, so the reference has to hold at least one
        // property.
        ASSERT_GT(props.GetPropertiesNum(), 0);
        const std::string k = std::to_string(kind);
        // The number in a name is one higher than the index: the affector at index 0 ends in 1 and
        // the one at index 11 ends in 12.
        EXPECT_EQ(Run("assert(names[" + k + "] == '" + FXObjectAffectorStem(kind) +
                      std::to_string(kind + 1) + "', names[" + k + "])"),
                  "");
        EXPECT_EQ(
            Run("assert(sheets[" + k + "] == [==[" + Sheet(props) + "]==], sheets[" + k + "])"),
            "");
    }

    // The cast relies on the FX system still being selected since lEd_FXSysAdd, whose object type
    // the first script asserted.
    auto* system = static_cast<CFXSystemObject*>(editor.GetSelectedObject());
    const std::string name = system->GetName();
    const std::string file = dir.ReadFile("objects/boom.fx");
    // The file must be longer than the name and its end mark, or the prefix compared next would
    // not be whole.
    ASSERT_GT(file.size(), name.size() + 1);
    // The file starts with the object's name and a zero byte. The zero is built as a one-character
    // string because a literal "\0" would be read as empty text.
    EXPECT_EQ(file.substr(0, name.size() + 1), name + std::string(1, '\0'));
    const int id = system->GetID();
    // The system is moved after saving, so its position now differs from the one it was saved at.
    // Loading must bring back the stages and leave this position, the id and the name alone.
    system->SetPosition(vector3(1, 2, 3));
    // The file name works with its extension here and without it further down. Loading a missing
    // file returns false and also leaves the system with no stages, so a failed load does not keep
    // the earlier content.
    EXPECT_EQ(Run(R"(
        lEd_FXSysNew()
        assert(lEd_FXSysGetStagesCount() == 0 and lEd_FXSysStageGetObjectsCount() == -1)
        assert(lEd_FXSysLoad('boom.fx') == true)
        assert(lEd_FXSysGetStagesCount() == 1)
        assert(lEd_FXSysSetActiveStage(0) == true)
        assert(lEd_FXSysStageGetObjectsCount() == 1 and lEd_FXSysStageGetNumAffectors() == 12)
        assert(lEd_FXSysStageGetAffectorName(11) == names[11])
        assert(lEd_FXSysLoad('missing') == false and lEd_FXSysGetStagesCount() == 0)
        assert(lEd_FXSysLoad(nil) == false)
    )"),
              "");
    EXPECT_EQ(system->GetID(), id);
    EXPECT_EQ(system->GetName(), name);
    EXPECT_TRUE(system->GetPosition().isequal(vector3(1, 2, 3), 1e-6f));
    // A file cut inside the stage fails and leaves no stage behind.
    dir.WriteFile("objects/cut.fx", file.substr(0, file.size() - 5));
    // The cut file had a readable beginning, so a stage may already be under construction when the
    // data ends; the count of 0 shows that it is not kept.
    EXPECT_EQ(Run("assert(lEd_FXSysLoad('cut') == false and lEd_FXSysGetStagesCount() == 0)"), "");

    // Saving needs the FX system selected: with a light nothing is written.
    EXPECT_EQ(Run("assert(lEd_AddPointLight() == true)"
                  "assert(lEd_FXSysSave('other') == false and lEd_FXSysSave(nil) == false)"),
              "");
    // The return value alone would not show whether a file had been started, so the folder is
    // checked as well.
    EXPECT_FALSE(dir.Exists("objects/other.fx"));
    EXPECT_NE(console.text.find("No FX System selected.\n"), std::string::npos);
}

TEST_F(EditorFXFunctions, StagePropertiesApplyOnlyWhatWasModified)
{
    ASSERT_NO_FATAL_FAILURE(StartWithNewMap());
    // Apply reads a fresh sheet, changes only the values it is given, writes the sheet back and
    // reads it again. A nil argument leaves that property unmodified. The result is the duration
    // and the delay as the stage now holds them, joined by a space.
    ASSERT_EQ(Run(R"(
        assert(lEd_FXSysAdd() and lEd_FXSysAddStage())
        props = owned(CObjectProperties:new())
        function Apply(duration, delay)
            assert(lEd_FXSysGetStageProperties(0, props))
            if duration then props:SetValF('FXStage', 'Duration', duration) end
            if delay then props:SetValF('FXStage', 'Delay', delay) end
            assert(lEd_FXSysSetStageProperties(0, props) == true)
            assert(lEd_FXSysGetStageProperties(0, props))
            return props:GetValF('FXStage', 'Duration') .. ' ' .. props:GetValF('FXStage', 'Delay')
        end
    )"),
              "");
    struct Case
    {
        const char *duration, *delay, *expected;
    };
    // The rows run on one stage, so each expected value includes what earlier rows left. Duration
    // -5 is stored as -1, and the next row changes only the delay, giving "-1 0.75". A duration of
    // 0 stays 0, while a delay of -2 becomes 0. The last row sets nothing and must change nothing.
    const Case cases[] = {
        {"2.5", "nil", "2.5 0"}, {"-5", "nil", "-1 0"}, {"nil", "0.75", "-1 0.75"},
        {"0", "nil", "0 0.75"},  {"nil", "-2", "0 0"},  {"nil", "nil", "0 0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.duration) + " " + c.delay);
        // The values are pasted into the script as source, so the text "nil" turns into a real nil
        // and "2.5" into a number.
        EXPECT_EQ(Run(std::string("local got = Apply(") + c.duration + ", " + c.delay +
                      ") assert(got == '" + c.expected + "', got)"),
                  "");
    }
    // With one stage, 1 is the first index past the end and -1 the first before the start. A
    // missing sheet is refused as well, even with a valid index.
    EXPECT_EQ(Run(R"(
        assert(lEd_FXSysGetStageProperties(1, props) == false)
        assert(lEd_FXSysSetStageProperties(-1, props) == false)
        assert(lEd_FXSysGetStageProperties(0, nil) == false)
        assert(lEd_FXSysSetStageProperties(0, nil) == false)
    )"),
              "");
}

TEST_F(EditorFXFunctions, PlayPlayStageStopAndIsPlaying)
{
    ASSERT_NO_FATAL_FAILURE(StartWithNewMap());
    ASSERT_EQ(Run("assert(lEd_FXSysAdd())"), "");
    // The result is kept as script text because it is pasted into an assert. The playing state is
    // checked after every call, also after those that fail.
    struct Case
    {
        const char *call, *result;
        bool playing;
    };
    // In order, on one system.
    const Case cases[] = {
        {"lEd_FXSysPlay()", "true", false}, // no stages: nothing to play
        {"lEd_FXSysAddStage()", "true", false},     {"lEd_FXSysAddStage()", "true", false},
        {"lEd_FXSysPlay()", "true", true},          {"lEd_FXSysStop()", "true", false},
        {"lEd_FXSysPlayStage(1)", "true", true},    {"lEd_FXSysStop()", "true", false},
        {"lEd_FXSysPlayStage(2)", "false", false},  {"lEd_FXSysPlayStage(-1)", "false", false},
        {"lEd_FXSysPlay()", "true", true},          {"lEd_FXSysDeleteStage(0)", "true", true},
        {"lEd_FXSysDeleteStage(0)", "true", false}, {"lEd_FXSysDeleteStage(0)", "false", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(Run(std::string("local got = ") + c.call + " assert(got == " + c.result +
                      ", tostring(got)) assert(lEd_FXSysIsPlaying() == " +
                      (c.playing ? "true" : "false") + ")"),
                  "");
    }
    EXPECT_EQ(Run("assert(lEd_FXSysGetStagesCount() == 0)"), "");
}

TEST_F(EditorFXFunctions, StageObjectsAreDeletedTheLastTakingTheFreePlace)
{
    ASSERT_NO_FATAL_FAILURE(StartWithNewMap());
    // The light, the billboard and the particle system have indices 0, 1 and 2. Deleting 0 moves
    // the particle system from 2 to 0 and leaves the billboard at 1, so an index kept from before
    // a delete may name another object or none. Indices 3 and -1 are refused and the count stays
    // at 3. Removing an affector works the same way but reports nothing, so the script reads the
    // count to see what happened. Resetting object 2 fails because only two are left.
    EXPECT_EQ(Run(R"(
        assert(lEd_FXSysAdd() and lEd_FXSysAddStage() and lEd_FXSysSetActiveStage(0))
        assert(lEd_FXSysStageAddLight() and lEd_FXSysStageAddBillboard())
        assert(lEd_FXSysStageAddParticleSystem())
        local light = lEd_FXSysStageGetObjectName(0)
        local psys = lEd_FXSysStageGetObjectName(2)
        assert(light and psys and light ~= psys)
        assert(lEd_FXSysStageDeleteObject(3) == false and lEd_FXSysStageDeleteObject(-1) == false)
        assert(lEd_FXSysStageGetObjectsCount() == 3)
        assert(lEd_FXSysStageDeleteObject(0) == true)
        assert(lEd_FXSysStageGetObjectsCount() == 2)
        assert(lEd_FXSysStageGetObjectName(0) == psys, lEd_FXSysStageGetObjectName(0))
        local props = owned(CObjectProperties:new())
        assert(lEd_FXSysGetStageProperties(0, props) and props:GetValI('FXStage', 'Objects') == 2)
        -- The same for affectors.
        for kind = 0, 2 do lEd_FXSysStageAddAffector(kind) end
        local last = lEd_FXSysStageGetAffectorName(2)
        lEd_FXSysStageRemoveAffector(3)
        lEd_FXSysStageRemoveAffector(-1)
        assert(lEd_FXSysStageGetNumAffectors() == 3)
        lEd_FXSysStageRemoveAffector(0)
        assert(lEd_FXSysStageGetNumAffectors() == 2 and lEd_FXSysStageGetAffectorName(0) == last)
        assert(lEd_FXSysStageResetObject(0) == true and lEd_FXSysStageResetObject(2) == false)
        assert(lEd_FXSysRecalcBBox() == true)
    )"),
              "");
}

TEST_F(EditorFXFunctions, StageObjectSheetsRoundTrip)
{
    ASSERT_NO_FATAL_FAILURE(StartWithNewMap());
    // The affector is of kind 8 but gets index 0, the first free place; later calls take the
    // index, not the kind. After each set the sheet is fetched again, so the asserts see what the
    // object reports. A nil sheet and the index 1, which no affector has, are refused.
    EXPECT_EQ(Run(R"(
        assert(lEd_FXSysAdd() and lEd_FXSysAddStage() and lEd_FXSysSetActiveStage(0))
        assert(lEd_FXSysStageAddLight())
        assert(lEd_FXSysStageAddAffector(8) == 0)
        local props = owned(CObjectProperties:new())
        assert(lEd_FXSysStageGetObjectProperties(0, props))
        props:SetValS('Object', 'Name', 'spark')
        props:SetValVec3('Object', 'Position', owned(vector3:new(1, 2, 3)))
        props:SetValF('Velocity', 'MaxSpeed', 4)
        assert(lEd_FXSysStageSetObjectProperties(0, props) == true)
        assert(lEd_FXSysStageGetObjectProperties(0, props))
        assert(props:GetValS('Object', 'Name') == 'spark')
        assert(props:GetValVec3('Object', 'Position').z == 3)
        assert(props:GetValF('Velocity', 'MaxSpeed') == 4)
        assert(lEd_FXSysStageSetObjectProperties(0, nil) == false)
        assert(lEd_FXSysStageGetAffectorProperties(0, props))
        props:SetValF('Sink', 'SphereRadius', 6)
        assert(lEd_FXSysStageSetAffectorProperties(0, props) == true)
        assert(lEd_FXSysStageGetAffectorProperties(0, props))
        assert(props:GetValF('Sink', 'SphereRadius') == 6, props:GetValF('Sink', 'SphereRadius'))
        assert(lEd_FXSysStageSetAffectorProperties(1, props) == false)
        assert(lEd_FXSysStageGetAffectorProperties(1, props) == false)
        assert(lEd_FXSysStageGetAffectorProperties(0, nil) == false)
    )"),
              "");
}

// A chosen stage object is selected; deleting it, its stage or every stage leaves no
// selection behind.
TEST_F(EditorFXFunctions, ASelectedStageObjectIsLetGoWhenItIsDeleted)
{
    ASSERT_NO_FATAL_FAILURE(StartWithNewMap());
    // lEd_ObjEditFXSys comes first so that the stage functions still reach the system once a light
    // is selected in its place. Build empties the system before filling it, which lets it be
    // called again and again. The billboard gets index 0 and the light index 1, and the light is
    // the one selected.
    ASSERT_EQ(Run(R"(
        assert(lEd_FXSysAdd() and lEd_ObjEditFXSys())
        function Build()
            lEd_FXSysNew()
            assert(lEd_FXSysAddStage() and lEd_FXSysSetActiveStage(0))
            assert(lEd_FXSysStageAddBillboard() and lEd_FXSysStageAddLight())
            assert(lEd_FXSysStageSelectObject(1) == true)
            assert(lEd_ObjGetType() == WorldObj_Light)
        end
    )"),
              "");
    struct Case
    {
        const char* remove;
        int typeAfter;
    };
    // The same call is made twice on purpose. The first removes the billboard, and the light moves
    // from index 1 to 0 and stays selected. The second removes the light itself, so the type falls
    // to 0.
    const Case cases[] = {
        {"lEd_FXSysStageDeleteObject(0)", 3}, // another object: the light stays selected
        {"lEd_FXSysStageDeleteObject(0)", 0}, // the light, now at index 0
    };
    // Built once for both rows, since the second needs the state the first one leaves.
    EXPECT_EQ(Run("Build()"), "");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.remove);
        EXPECT_EQ(Run(std::string(c.remove) + " assert(lEd_ObjGetType() == " +
                      std::to_string(c.typeAfter) + ", lEd_ObjGetType())"),
                  "");
    }
    // Each of these removes the light along with its stage, so the scene has to be built again for
    // each.
    for (const char* remove : {"lEd_FXSysDeleteStage(0)", "lEd_FXSysNew()"})
    {
        SCOPED_TRACE(remove);
        EXPECT_EQ(Run(std::string("Build() ") + remove + " assert(lEd_ObjGetType() == 0)"), "");
    }
    // Asks the editor itself, since the scripts see only a type number; the selection must be null
    // and not point at a deleted light.
    EXPECT_EQ(editor.GetSelection(), nullptr);
}

// The edited FX system serves while another object is selected; loading and saving
// still need it selected.
TEST_F(EditorFXFunctions, TheEditedSystemStandsInForTheSelectedOneButNotForFiles)
{
    ASSERT_NO_FATAL_FAILURE(StartWithNewMap());
    // Adding the light takes the selection away from the system, yet playing and counting still
    // reach it through the edited object. Loading 'chosen' is refused although the file exists,
    // and the stage count stays at 1: the refusal comes before the stages are cleared, unlike the
    // load of a missing file into a selected system.
    EXPECT_EQ(Run(R"(
        assert(lEd_FXSysAdd() and lEd_FXSysAddStage() and lEd_FXSysSave('chosen'))
        assert(lEd_ObjEditFXSys() == true)
        assert(lEd_AddPointLight() and lEd_ObjGetType() == WorldObj_Light)
        assert(lEd_FXSysPlay() == true and lEd_FXSysIsPlaying() == true)
        assert(lEd_FXSysGetStagesCount() == 1)
        assert(lEd_FXSysLoad('chosen') == false and lEd_FXSysSave('chosen') == false)
        assert(lEd_FXSysGetStagesCount() == 1)
    )"),
              "");
}

// Every function without an FX system (nothing selected, a light selected), then with
// one but without an active stage: the failure values and no engine operation.
TEST_F(EditorFXFunctions, EveryFunctionRefusesAMissingSystemOrStage)
{
    ASSERT_NO_FATAL_FAILURE(StartWithNewMap());
    // Each entry holds a label, a call and the value expected on refusal. The setup leaves one
    // stage, one light, one affector and a saved file, so an operation that went through by
    // mistake would have something to change. The tables and Refuses are globals for the later
    // scripts, and props, though local, stays alive through the functions that use it.
    ASSERT_EQ(Run(R"(
        local props = owned(CObjectProperties:new())
        systemCalls = {
            {'New', function() return lEd_FXSysNew() end, nil},
            {'Load', function() return lEd_FXSysLoad('boom') end, false},
            {'Save', function() return lEd_FXSysSave('boom') end, false},
            {'RecalcBBox', function() return lEd_FXSysRecalcBBox() end, false},
            {'Play', function() return lEd_FXSysPlay() end, false},
            {'PlayStage', function() return lEd_FXSysPlayStage(0) end, false},
            {'Stop', function() return lEd_FXSysStop() end, false},
            {'IsPlaying', function() return lEd_FXSysIsPlaying() end, false},
            {'AddStage', function() return lEd_FXSysAddStage() end, false},
            {'DeleteStage', function() return lEd_FXSysDeleteStage(0) end, false},
            {'GetStageProperties', function() return lEd_FXSysGetStageProperties(0, props) end, false},
            {'SetStageProperties', function() return lEd_FXSysSetStageProperties(0, props) end, false},
            {'GetStagesCount', function() return lEd_FXSysGetStagesCount() end, -1},
            {'GetActiveStage', function() return lEd_FXSysGetActiveStage() end, -1},
            {'SetActiveStage', function() return lEd_FXSysSetActiveStage(0) end, false},
        }
        stageCalls = {
            {'AddLight', function() return lEd_FXSysStageAddLight() end, false},
            {'AddParticleSystem', function() return lEd_FXSysStageAddParticleSystem() end, false},
            {'AddBillboard', function() return lEd_FXSysStageAddBillboard() end, false},
            {'AddModel', function() return lEd_FXSysStageAddModel('quad.smdl') end, false},
            {'SelectObject', function() return lEd_FXSysStageSelectObject(0) end, false},
            {'ResetObject', function() return lEd_FXSysStageResetObject(0) end, false},
            {'DeleteObject', function() return lEd_FXSysStageDeleteObject(0) end, false},
            {'GetObjectsCount', function() return lEd_FXSysStageGetObjectsCount() end, -1},
            {'GetObjectProperties', function() return lEd_FXSysStageGetObjectProperties(0, props) end, false},
            {'SetObjectProperties', function() return lEd_FXSysStageSetObjectProperties(0, props) end, false},
            {'GetObjectName', function() return lEd_FXSysStageGetObjectName(0) end, nil},
            {'AddAffector', function() return lEd_FXSysStageAddAffector(0) end, -1},
            {'RemoveAffector', function() return lEd_FXSysStageRemoveAffector(0) end, nil},
            {'GetAffectorName', function() return lEd_FXSysStageGetAffectorName(0) end, nil},
            {'GetNumAffectors', function() return lEd_FXSysStageGetNumAffectors() end, -1},
            {'GetAffectorProperties', function() return lEd_FXSysStageGetAffectorProperties(0, props) end, false},
            {'SetAffectorProperties', function() return lEd_FXSysStageSetAffectorProperties(0, props) end, false},
        }
        function Refuses(label, calls)
            for _, c in ipairs(calls) do
                local got = c[2]()
                assert(got == c[3], label .. ' ' .. c[1] .. ': ' .. tostring(got))
            end
        end
        assert(lEd_FXSysAdd() and lEd_FXSysAddStage() and lEd_FXSysSetActiveStage(0))
        assert(lEd_FXSysStageAddLight() and lEd_FXSysStageAddAffector(0) == 0)
        assert(lEd_FXSysSave('boom'))
    )"),
              "");
    // The pointer is taken while the system is still selected, because the selection is dropped
    // two lines further down and the counts are read through it later.
    auto* system = static_cast<CFXSystemObject*>(editor.GetSelectedObject());
    const std::string saved = dir.ReadFile("objects/boom.fx");
    editor.SelectObject(nullptr);
    EXPECT_EQ(Run("Refuses('nothing', systemCalls) Refuses('nothing', stageCalls)"), "");
    // The new light becomes the selection. No system was chosen for editing in this test, so
    // nothing stands in for the selected one.
    EXPECT_EQ(Run("assert(lEd_AddPointLight())"
                  "Refuses('light', systemCalls) Refuses('light', stageCalls)"),
              "");
    // Some of the calls, such as New and RemoveAffector, return nothing either way, so only these
    // counts show that they did nothing.
    EXPECT_EQ(system->GetStageCount(), 1);
    EXPECT_EQ(system->GetStage(0)->GetObjectCount(), 1);
    EXPECT_EQ(system->GetStage(0)->GetAffectorCount(), 1);
    // The refused Save used this same file name, so unchanged content shows that it wrote nothing.
    EXPECT_EQ(dir.ReadFile("objects/boom.fx"), saved);
    // A system without an active stage: the stage functions refuse, indices too.
    editor.SelectObject(system);
    // Stage 0 is still active after the system was deselected and selected again. Indices 1 and -2
    // are refused and leave it active, while -1 is accepted and means no active stage. The stage
    // calls then fail although the stage and its contents exist.
    EXPECT_EQ(Run(R"(
        assert(lEd_FXSysSetActiveStage(1) == false and lEd_FXSysGetActiveStage() == 0)
        assert(lEd_FXSysSetActiveStage(-2) == false and lEd_FXSysGetActiveStage() == 0)
        assert(lEd_FXSysSetActiveStage(-1) == true and lEd_FXSysGetActiveStage() == -1)
        Refuses('no stage', stageCalls)
    )"),
              "");
    // Index 0 was valid for both the light and the affector, so the delete calls had a target; the
    // missing active stage alone must have stopped them.
    EXPECT_EQ(system->GetStage(0)->GetObjectCount(), 1);
    EXPECT_EQ(system->GetStage(0)->GetAffectorCount(), 1);
}

// Adds a way to write model files to the FX editor fixture, so the tests need no model from
// outside.
class EditorFXModels : public EditorFXFunctions
{
protected:
    // A model of one quad without a material.
    void WriteQuadModel(const char* name)
    {
        // The mesh is handed to the model by Push, and the arrays are stored in the mesh and its
        // submesh, so nothing is deleted here.
        auto* mesh = new CSMDLMesh;
        mesh->vertexCount = 4;
        mesh->indexCount = 6;
        // Four vertices with three coordinates each make a unit square in the plane z = 0. The
        // array sizes here and below must agree with vertexCount and indexCount.
        mesh->positions = new float[12]{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
        mesh->texCoords = new float[8]{0, 0, 1, 0, 1, 1, 0, 1};
        // Two triangles, 0 1 2 and 0 2 3, share the diagonal from vertex 0 to vertex 2, which
        // gives the six indices.
        mesh->indices = new uint16_t[6]{0, 1, 2, 0, 2, 3};
        CMDLSubMesh* sub = mesh->CreateSubMesh();
        // An index of -1 stands for no material, so the model needs no other file.
        sub->materialIndex = -1;
        sub->indexCount = 6;
        // The submesh gets an array of its own with the same indices and does not share the one of
        // the mesh.
        sub->indices = new uint16_t[6]{0, 1, 2, 0, 2, 3};
        for (int c = 0; c < 3; ++c)
            mesh->boundsMax[c] = 1;
        CStaticModelResource model;
        model.meshes.Push(mesh);
        dir.MakeDir("models");
        // The folder has to exist before the save. The assertion returns only from this helper, so
        // callers wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(model.Save(dir.EngineJoin(std::string("models\\") + name).c_str()));
    }
};

TEST_F(EditorFXModels, ModelsComeByTheirExtension)
{
    ASSERT_NO_FATAL_FAILURE(WriteQuadModel("quad.smdl"));
    // The same quad is written under the second extension, so the refusal of 'quad.cmdl' below
    // cannot come from a missing file.
    ASSERT_NO_FATAL_FAILURE(WriteQuadModel("quad.cmdl"));
    ASSERT_NO_FATAL_FAILURE(StartWithNewMap());
    ASSERT_EQ(Run("assert(lEd_FXSysAdd() and lEd_FXSysAddStage() and lEd_FXSysSetActiveStage(0))"),
              "");
    struct Case
    {
        const char* name;
        bool made;
    };
    // Upper case makes no difference, neither for the extension nor for finding the file. A known
    // file under another extension, a name without one, a path that leaves the folder and nil are
    // refused.
    const Case cases[] = {
        {"'quad.smdl'", true}, {"'QUAD.SMDL'", true}, {"'quad.cmdl'", false},
        {"'quad.txt'", false}, {"'quad'", false},     {"'../models/quad.smdl'", false},
        {"nil", false},
    };
    // Follows the number of objects the stage should hold: 2 after the first two rows, and still 2
    // after the refused ones. The key-frame model at the end makes it 3.
    int count = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        count += c.made ? 1 : 0;
        // The count is checked along with the result, so a call that returned false but still
        // added an object would be noticed.
        EXPECT_EQ(Run(std::string("assert(lEd_FXSysStageAddModel(") + c.name +
                      ") == " + (c.made ? "true" : "false") +
                      ") assert(lEd_FXSysStageGetObjectsCount() == " + std::to_string(count) + ")"),
                  "");
    }
    // A key-frame model goes by its extension too (the world makes one without a file).
    EXPECT_EQ(Run("assert(lEd_FXSysStageAddModel('spin.kmdl') == true)"
                  "assert(lEd_FXSysStageGetObjectsCount() == 3)"
                  "assert(lEd_FXSysStageAddModel('missing.smdl') == false)"),
              "");
}
} // namespace
