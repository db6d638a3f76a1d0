// The PSys package from the editor's scripts: a particle system placed on a new map, its
// emitters and affectors made, named, listed and removed, their sheets read and applied,
// the .psys object file saved and loaded, and every function refusing a selection that
// is no particle system or an index outside the lists.
#include "FXEditorFixture.h"

#include "fx/ParticleAffector.h"
#include "fx/ParticleSystem.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using PSysPackage = FXEditorTest;

// The package's functions and constants exist in the VM kind the fixture starts with, and are
// absent after the VM is started again as either of the other two kinds.
TEST_F(PSysPackage, OpensInTheEditorKindOnlyBeforeTheEditorPackage)
{
    // Explosion is the last affector kind, so 28 also fixes the length of the list: kinds run from
    // 0 to 28.
    EXPECT_EQ(Run("assert(PEmitter_Ring == 5 and PAffector_Explosion == 28)"
                  "assert(type(lPSys_AddParticleSystem) == 'function')"),
              "");
    for (const char* kind : {"game", "dedicated"})
    {
        SCOPED_TRACE(kind);
        // Starting the VM again drops the names of the kind before it, so a nil here tells about
        // the new kind alone.
        ASSERT_TRUE(script.InitVM(kind));
        EXPECT_EQ(Run("assert(lPSys_Load == nil and PEmitter_Point == nil)"), "");
    }
}

// The index and the number in a name are separate. Seven emitters take the indices 0 to 6 and the
// numbers 1 to 7. With the first removed, the next one gets the free index 6 but the number 8, so
// a name is not used twice within a system's life.
TEST_F(PSysPackage, APlacedSystemGetsEmittersOfEveryKindNamedByStemAndNumber)
{
    // A fatal failure inside a helper ends only the helper. This wrapper ends the test as well, so
    // nothing runs without a map.
    ASSERT_NO_FATAL_FAILURE(StartWithNewMap());
    // The kinds are added in order to an empty system, so each returned index equals its kind. The
    // variables names, sheets and systemSheet are left global on purpose, because the later
    // scripts of this test read them.
    ASSERT_EQ(Run(R"(
        assert(lPSys_AddParticleSystem() == 1)
        assert(lEd_ObjGetType() == WorldObj_ParticleSystem)
        local props = owned(CObjectProperties:new())
        lEd_ObjGetProperties(props)
        systemSheet = Sheet(props, 'Particle System')
        names = {}
        sheets = {}
        for kind = 0, 6 do
            assert(lPSys_AddEmitter(kind) == kind, kind)
            names[#names + 1] = lPSys_GetEmitterName(kind)
            assert(lPSys_GetEmitterProperties(kind, props) == true)
            sheets[kind] = Sheet(props)
        end
        assert(lPSys_GetNumEmitters() == 7)
        assert(lPSys_GetEmitterProperties(1, props))
        local area = props:GetValVec3('Area Emitter', 'AreaSize')
        assert(area.x == 25 and area.y == 25 and area.z == 25, area.x)
        names = table.concat(names, ' ')
    )"),
              "");
    EXPECT_EQ(Run("assert(systemSheet == 'Particle System/PSysSize,Particle System/MaxParticles,"
                  "Particle System/DepthSort,Particle System/ParticlesInWorldSpace,"
                  "Particle System/ParticlesOrientation,Particle System/InitialForwardTime',"
                  "systemSheet)"),
              "");
    // The name is a stem for the kind followed by a running number from 1, so kind 5 gives Ring6.
    EXPECT_EQ(Run("assert(names == 'Point1 Box2 Cylinder3 Ellipsoid4 HollowEllipsoid5 Ring6 "
                  "Line7', names)"),
              "");
    // These are the properties shared by every kind. The sheet text lists category and name in
    // order, so a moved, missing or extra property fails the comparison.
    const std::string base = "Object/bHiddenEd,General/Position,General/Direction,"
                             "General/ParticleSize,General/EmissionRate,Color/RangeStart,"
                             "Color/RangeEnd,Emitter/StartTime,Emitter/Angle,Emitter/MinSpeed,"
                             "Emitter/MaxSpeed,Emitter/MinTimeToLive,Emitter/MaxTimeToLive,"
                             "Emitter/DurationMin,Emitter/DurationMax,Emitter/RepeatDelayMin,"
                             "Emitter/RepeatDelayMax";
    // Box, cylinder and ellipsoid add a size. The hollow ellipsoid and the ring add an inner size
    // to that, while the line builds on the shared part alone.
    const std::string area = base + ",Area Emitter/AreaSize";
    const std::string expected[7] = {base,
                                     area,
                                     area,
                                     area,
                                     area + ",Area Emitter/InnerSize",
                                     area + ",Area Emitter/InnerSize",
                                     base +
                                         ",Line/Start,Line/End,Line/Distribution,Line/ConstDist"};
    for (int kind = 0; kind < 7; ++kind)
    {
        SCOPED_TRACE(kind);
        // Long brackets hold the sheet text, so nothing in it has to be escaped for Lua.
        EXPECT_EQ(Run("assert(sheets[" + std::to_string(kind) + "] == [==[" + expected[kind] +
                      "]==], sheets[" + std::to_string(kind) + "])"),
                  "");
    }
    // A removed emitter's number is not given again; the others move up.
    EXPECT_EQ(Run(R"(
        lPSys_RemoveEmitter(0)
        assert(lPSys_GetNumEmitters() == 6 and lPSys_GetEmitterName(0) == 'Box2')
        assert(lPSys_AddEmitter(PEmitter_Point) == 6)
        assert(lPSys_GetEmitterName(6) == 'Point8', lPSys_GetEmitterName(6))
        assert(lPSys_AddEmitter(7) == -1 and lPSys_AddEmitter(-1) == -1)
        assert(lPSys_GetNumEmitters() == 7)
    )"),
              "");
}

// Names and counts are compared with fixed values, but the sheets are compared with those of a
// second system built directly in C++, so the 29 property lists need not be written out here.
TEST_F(PSysPackage, AffectorsOfEveryKindAnswerTheNextIndexWithTheirKindsSheet)
{
    ASSERT_NO_FATAL_FAILURE(StartWithNewMap());
    // All 29 kinds are added in order, and then 29 itself, the first number past the end, must
    // give -1 and leave the count alone.
    ASSERT_EQ(Run(R"(
        assert(lPSys_AddParticleSystem() == 1)
        names = {}
        sheets = {}
        local props = owned(CObjectProperties:new())
        for kind = 0, 28 do
            assert(lPSys_AddAffector(kind) == kind, kind)
            names[kind] = lPSys_GetAffectorName(kind)
            assert(lPSys_GetAffectorProperties(kind, props) == true)
            sheets[kind] = Sheet(props)
        end
        assert(lPSys_GetNumAffectors() == 29)
        assert(lPSys_AddAffector(29) == -1 and lPSys_GetNumAffectors() == 29)
        assert(lPSys_GetAffectorProperties(PAffector_SphereSink, props))
        radius = props:GetValF('Sink', 'SphereRadius')
    )"),
              "");
    // The sheets a system of the same size gives its own affectors.
    CParticleSystem reference;
    // The size has to match that of the placed system, because affector defaults are worked out
    // from it. The sphere radius, for one, is half of 25, the 12.5 checked at the end.
    reference.SetSize(vector3(25, 25, 25));
    // Indexed by kind, so the order must follow the kind numbers. A kind added in the middle
    // shifts all the stems after it.
    const char* const stems[] = {"ColorFader",
                                 "LinearForce",
                                 "PlaneSink",
                                 "BoxSink",
                                 "SphereSink",
                                 "PlaneBounce",
                                 "RectangleBounce",
                                 "SphereBounce",
                                 "PlaneAvoid",
                                 "RectangleAvoid",
                                 "SphereAvoid",
                                 "ParticleSize",
                                 "OrbitPoint",
                                 "OrbitLine",
                                 "SpeedLimit",
                                 "Vortex",
                                 "FollowParticle",
                                 "ParticleGravitate",
                                 "MatchVelocity",
                                 "RandomDisplace",
                                 "RandomAccel",
                                 "RandomVelocity",
                                 "Jet",
                                 "TargetVelocity",
                                 "TargetColor",
                                 "DampVelocity",
                                 "Rotation",
                                 "ParticleSpeed",
                                 "Explosion"};
    for (int kind = 0; kind < 29; ++kind)
    {
        SCOPED_TRACE(stems[kind]);
        // The affector is created inside the reference system, and the test does not delete it;
        // the Reset after the loop clears them all.
        CParticleAffector* affector = reference.CreateAffector(kind);
        ASSERT_NE(affector, nullptr);
        CObjectProperties props;
        affector->GetProperties(&props);
        // Without this, two empty sheets would compare equal and prove nothing.
        ASSERT_GT(props.GetPropertiesNum(), 0);
        const std::string k = std::to_string(kind);
        // Affector numbers start at 1 as well, so kind 0 is ColorFader1 and kind 28 is
        // Explosion29.
        EXPECT_EQ(Run("assert(names[" + k + "] == '" + stems[kind] + std::to_string(kind + 1) +
                      "', names[" + k + "])"),
                  "");
        EXPECT_EQ(
            Run("assert(sheets[" + k + "] == [==[" + Sheet(props) + "]==], sheets[" + k + "])"),
            "");
    }
    reference.Reset();
    // The radius was read by the first script and kept as a global until here.
    EXPECT_EQ(Run("assert(radius == 12.5, radius)"), "");
}

// An edit is a round of three steps: read the sheet into a list, change the list, and apply the
// whole list.
TEST_F(PSysPackage, SheetsAppliedThroughTheFunctionsComeBack)
{
    ASSERT_NO_FATAL_FAILURE(StartWithNewMap());
    // The sheet is read again after each Set, so the values checked come from the system and not
    // from the list just edited. One list serves both the emitter and the affector, since each
    // read fills it anew. A nil list makes the functions answer false.
    EXPECT_EQ(Run(R"(
        assert(lPSys_AddParticleSystem() == 1)
        -- The line emitter has no constant.
        assert(PEmitter_Line == nil and lPSys_AddEmitter(6) == 0)
        assert(lPSys_AddAffector(PAffector_SphereSink) == 0)
        local props = owned(CObjectProperties:new())
        assert(lPSys_GetEmitterProperties(0, props))
        props:SetValF('General', 'EmissionRate', 200)
        props:SetValVec3('Line', 'End', owned(vector3:new(4, 5, 6)))
        assert(lPSys_SetEmitterProperties(0, props) == true)
        assert(lPSys_GetEmitterProperties(0, props))
        assert(props:GetValF('General', 'EmissionRate') == 200)
        assert(props:GetValVec3('Line', 'End').y == 5)
        assert(lPSys_GetAffectorProperties(0, props))
        props:SetValF('Sink', 'SphereRadius', 3)
        assert(lPSys_SetAffectorProperties(0, props) == true)
        assert(lPSys_GetAffectorProperties(0, props))
        assert(props:GetValF('Sink', 'SphereRadius') == 3)
        assert(lPSys_SetEmitterProperties(0, nil) == false)
        assert(lPSys_SetAffectorProperties(0, nil) == false)
        assert(lPSys_GetEmitterProperties(0, nil) == false)
    )"),
              "");
}

// Every function with nothing selected and with a light selected: the failure values,
// lists emptied where the function empties them, and no engine operation.
TEST_F(PSysPackage, EveryFunctionRefusesASelectionThatIsNoParticleSystem)
{
    ASSERT_NO_FATAL_FAILURE(StartWithNewMap());
    // Each row of calls holds a label, a function and the expected answer; a nil answer is simply
    // a missing third entry. The list gets one property before every call, so a getter that failed
    // to empty it is caught. The pattern picks out just the two functions that read a sheet. The
    // system built at the end has one emitter, one affector and a saved file, which the later
    // checks compare against.
    ASSERT_EQ(Run(R"(
        function Refuses(label)
            local props = owned(CObjectProperties:new())
            local calls = {
                {'New', function() return lPSys_New() end, nil},
                {'Reset', function() return lPSys_Reset() end, nil},
                {'Load', function() return lPSys_Load('smoke') end, false},
                {'Save', function() return lPSys_Save('smoke') end, false},
                {'AddEmitter', function() return lPSys_AddEmitter(0) end, -1},
                {'RemoveEmitter', function() return lPSys_RemoveEmitter(0) end, nil},
                {'GetEmitterName', function() return lPSys_GetEmitterName(0) end, nil},
                {'GetNumEmitters', function() return lPSys_GetNumEmitters() end, -1},
                {'AddAffector', function() return lPSys_AddAffector(0) end, -1},
                {'RemoveAffector', function() return lPSys_RemoveAffector(0) end, nil},
                {'GetAffectorName', function() return lPSys_GetAffectorName(0) end, nil},
                {'GetNumAffectors', function() return lPSys_GetNumAffectors() end, -1},
                {'GetEmitterProperties', function() return lPSys_GetEmitterProperties(0, props) end, false},
                {'SetEmitterProperties', function() return lPSys_SetEmitterProperties(0, props) end, false},
                {'GetAffectorProperties', function() return lPSys_GetAffectorProperties(0, props) end, false},
                {'SetAffectorProperties', function() return lPSys_SetAffectorProperties(0, props) end, false},
            }
            for _, c in ipairs(calls) do
                props:AddF('Keep', 'Me', 1, 1)
                local got = c[2]()
                assert(got == c[3], label .. ' ' .. c[1] .. ': ' .. tostring(got))
                if c[1]:match('^Get.*Properties$') then
                    assert(props:GetPropertiesNum() == 0, label .. ' ' .. c[1] .. ' keeps the list')
                end
                props:RemoveAll()
            end
        end
        assert(lPSys_AddParticleSystem() == 1)
        assert(lPSys_AddEmitter(0) == 0 and lPSys_AddAffector(0) == 0)
        assert(lPSys_Save('smoke') == true)
        system = lEd_ObjGetType()
    )"),
              "");
    // The system just placed is the selected object, which is what makes this cast valid. The
    // pointer is kept because the selection changes next while the system stays on the map.
    auto* system = static_cast<CParticleSystem*>(editor.GetSelectedObject());
    const std::string saved = dir.ReadFile("objects/smoke.psys");
    // The first round runs with nothing selected. The second needs an object of the wrong type,
    // and adding a light selects it.
    editor.SelectObject(nullptr);
    EXPECT_EQ(Run("Refuses('nothing')"), "");
    EXPECT_EQ(Run("assert(lEd_AddPointLight() == true) Refuses('light')"), "");
    // The system was never reached, and its file is as it was.
    EXPECT_EQ(system->GetEmitterCount(), 1);
    // AddEmitter and AddAffector would have raised these counts and the Remove calls would have
    // lowered them, so a count of one means none of them reached the system.
    EXPECT_EQ(system->GetAffectorCount(), 1);
    // The refused Save used the same name, so a write that got through would have gone to this
    // very file.
    EXPECT_EQ(dir.ReadFile("objects/smoke.psys"), saved);
}

// With one entry in each list, index 0 alone is valid.
TEST_F(PSysPackage, IndicesOutsideTheListsAnswerFalseOrNilAndChangeNothing)
{
    ASSERT_NO_FATAL_FAILURE(StartWithNewMap());
    // The values take in both edges, -1 and 1, and both far sides. A test against the upper limit
    // alone would let the negative ones through. The Remove functions return nothing, so the
    // counts are what shows that they did no harm. After lPSys_New the lists are empty, and two
    // affectors of the same kind take the indices 0 and 1.
    EXPECT_EQ(Run(R"(
        assert(lPSys_AddParticleSystem() == 1)
        assert(lPSys_AddEmitter(0) == 0 and lPSys_AddAffector(0) == 0)
        local props = owned(CObjectProperties:new())
        for _, i in ipairs({-1, 1, 99, -2147483647}) do
            assert(lPSys_GetEmitterName(i) == nil and lPSys_GetAffectorName(i) == nil, i)
            assert(lPSys_GetEmitterProperties(i, props) == false, i)
            assert(lPSys_SetEmitterProperties(i, props) == false, i)
            assert(lPSys_GetAffectorProperties(i, props) == false, i)
            assert(lPSys_SetAffectorProperties(i, props) == false, i)
            lPSys_RemoveEmitter(i)
            lPSys_RemoveAffector(i)
            assert(lPSys_GetNumEmitters() == 1 and lPSys_GetNumAffectors() == 1, i)
        end
        -- Two affectors on a fresh system: 0, then 1.
        lPSys_New()
        assert(lPSys_AddAffector(PAffector_Jet) == 0 and lPSys_AddAffector(PAffector_Jet) == 1)
    )"),
              "");
}

// The save uses a name with the extension and the load one without it, and both mean
// objects/smoke.psys.
TEST_F(PSysPackage, SavedSystemLoadsBackItsEmittersAndAffectorsKeepingItsPlace)
{
    ASSERT_NO_FATAL_FAILURE(StartWithNewMap());
    // Names joins the emitter names and then the affector names in list order. Comparing that one
    // text before and after the load checks counts, order, kinds and numbers together. Seven
    // emitters and 29 affectors make sure that every kind is written and read.
    ASSERT_EQ(Run(R"(
        assert(lPSys_AddParticleSystem() == 1)
        for kind = 0, 6 do lPSys_AddEmitter(kind) end
        for kind = 0, 28 do lPSys_AddAffector(kind) end
        function Names()
            local out = {}
            for i = 0, lPSys_GetNumEmitters() - 1 do out[#out + 1] = lPSys_GetEmitterName(i) end
            for i = 0, lPSys_GetNumAffectors() - 1 do out[#out + 1] = lPSys_GetAffectorName(i) end
            return table.concat(out, ' ')
        end
        before = Names()
        assert(lPSys_Save('smoke.psys') == true)
        assert(lPSys_Save(nil) == false)
    )"),
              "");
    auto* system = static_cast<CParticleSystem*>(editor.GetSelectedObject());
    const std::string file = dir.ReadFile("objects/smoke.psys");
    const std::string name = system->GetName();
    ASSERT_FALSE(name.empty());
    // Makes sure the file is long enough for the prefix compared next.
    ASSERT_GT(file.size(), name.size() + 1);
    // The file starts with the system's name and a zero byte. The zero is added as a string of
    // length one, because a literal would end at it and add nothing.
    EXPECT_EQ(file.substr(0, name.size() + 1), name + std::string(1, '\0'));
    EXPECT_FALSE(dir.Exists("objects/smoke.psys.psys"));

    // Moved and renumbered after the save: the load keeps where and who the system is.
    const int id = system->GetID();
    // The file was written before this move, so a load that took the position from the file would
    // put the system back.
    system->SetPosition(vector3(7, 8, 9));
    // The system is emptied first, so the names found after the load can only come from the file.
    // Loading a name that has no file answers false and still empties the lists: a failed load
    // does not bring back what was there before it.
    EXPECT_EQ(Run(R"(
        lPSys_New()
        assert(lPSys_GetNumEmitters() == 0 and lPSys_GetNumAffectors() == 0)
        assert(lPSys_Load('smoke') == true)
        assert(Names() == before, Names())
        assert(lPSys_Load('missing') == false)
        assert(lPSys_GetNumEmitters() == 0 and lPSys_GetNumAffectors() == 0)
        assert(lPSys_Load(nil) == false)
    )"),
              "");
    EXPECT_EQ(system->GetID(), id);
    EXPECT_TRUE(system->GetPosition().isequal(vector3(7, 8, 9), 1e-6f));
    EXPECT_EQ(system->GetName(), name);
    // A file cut short fails, leaves no half-read list and a system that still runs.
    dir.WriteFile("objects/cut.psys", file.substr(0, file.size() - 6));
    // The file lacks its last six bytes, so the load gets well into the data before it fails. What
    // was read up to then must be dropped, and the next emitter starts at index 0 again.
    EXPECT_EQ(Run(R"(
        assert(lPSys_Load('cut') == false)
        assert(lPSys_GetNumEmitters() == 0 and lPSys_GetNumAffectors() == 0)
        assert(lPSys_AddEmitter(0) == 0)
    )"),
              "");
    // One step of the simulation with the emitter just added; it passes by finishing.
    system->Update(1000, 0.1f);
}

// A name may lead into a folder below objects but not out of it, and saving and loading have to
// agree on every name.
TEST_F(PSysPackage, ObjectFileNamesStayInsideTheObjectsFolder)
{
    ASSERT_NO_FATAL_FAILURE(StartWithNewMap());
    // The sub-folder is made beforehand, so the one accepted name has a place to be written.
    dir.MakeDir("objects/sub");
    ASSERT_EQ(Run("assert(lPSys_AddParticleSystem() == 1)"), "");
    const std::string longName(300, 'x');
    // The field file is the path where the name would lead if it were followed. Null means that
    // there is no path to look at.
    struct Case
    {
        std::string name;
        bool saved;
        const char* file;
    };
    // The names are pasted into Lua source, so a backslash is escaped twice: four here are two in
    // the script and one in the name. The entry sub/../../smoke goes down one level and up two,
    // which ends beside the objects folder, so a look at its start alone would not catch it.
    const Case cases[] = {
        {"sub\\\\smoke", true, "objects/sub/smoke.psys"},
        {"../smoke", false, "smoke.psys"},
        {"..\\\\smoke", false, "smoke.psys"},
        {"sub/../../smoke", false, "smoke.psys"},
        {"/tmp/smoke", false, nullptr},
        {"c:smoke", false, nullptr},
        {"", false, "objects/.psys"},
        {longName, false, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            Run("assert(lPSys_Save('" + c.name + "') == " + (c.saved ? "true" : "false") + ")"),
            "");
        // The load runs straight after the save of the same name, so the accepted name finds its
        // file and the refused ones must fail again.
        EXPECT_EQ(
            Run("assert(lPSys_Load('" + c.name + "') == " + (c.saved ? "true" : "false") + ")"),
            "");
        // For a refused name this shows that no file was left at the place it points to, beyond
        // the false that was returned.
        if (c.file)
            EXPECT_EQ(dir.Exists(c.file), c.saved);
    }
    // The long name must be refused as a whole. A file named by its first 200 letters would mean
    // that it had been cut to fit and saved under another name.
    EXPECT_FALSE(dir.Exists("objects/" + longName.substr(0, 200) + ".psys"));
}
} // namespace
