// Selecting and dragging an entity in the editor kind as a user does it, on an X server of
// the test's own through XTEST (skipped without one). The shipped room is loaded from the
// script; a held key lifts the camera above the box; the script makes an entity as the
// game's editor scripts do, in front of the camera; clicks select it, the sky and the
// ground; drags move it forward and lift it; a saved and reloaded map brings it back
// through the script at the moved place. Every step waits for the script's log line.
#include "EditorRunLog.h"
#include "RunTree.h"
#include "../engine/UIShot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// After the test framework: Xlib's macros would break its headers.
#include "../engine/XTestSession.h"

#include <X11/keysym.h>

using namespace uishot;

namespace
{
const char* const kScript = R"(
function owned(o) tolua.takeownership(o) return o end
function L(s) lCore_Log(s) end
function V(v) return string.format("%.9g %.9g %.9g", v.x, v.y, v.z) end
function Later(frames, line)
    lCore_ExecCmd("wait", string.rep("wait ", frames - 1) .. line, false)
end

-- What the game's editor scripts do for an entity the map brings or the user makes.
props = {}
created = 0
function Game_CreateEntity(class, client)
    local id = lEd_EntCreate(class)
    local p = owned(CObjectProperties:new())
    p:AddS("Entity", "Kind", class)
    props[id] = p
    lGame_SetEntityPropertiesObject(id, p, client)
    lEd_EntSetEdDrawType(id, EdEntDraw_Box)
    lEd_EntSetEdDrawColor(id, owned(color4:new(1.0, 0.0, 1.0, 1.0)))
    lEd_EntSetEdDrawSize(id, 8)
    created = id
    L("create " .. class .. " " .. id)
    return id
end
function Game_UpdateEntityFromPropertiesObject(id, client) end
function Game_UpdateEntityPropertiesObject(id, client) end
function GameEditor_DestroyEntities() end
function GameEditor_UpdateEntityProp(id) L("update " .. id) end

function Object(a) L("object " .. a) end
function Common(a) L("common " .. a) end
lCore_RegisterCmd("toggleworldobjectmenu", "Object")
lCore_RegisterCmd("togglemapcommonmenu", "Common")

-- The camera rises slowly enough to stop soon above the box's top (40).
lCore_SetVariableString("forwardspeed", "40")
above = false
function TickEditor(dt)
    if not above and lEd_GetCameraPosition().y > 48 then
        above = true
        L("above")
    end
end

function Make()
    local eye = lEd_GetCameraPosition()
    local d = lEd_GetCameraDirection()
    local id = Game_CreateEntity("info_marker", false)
    lEd_EntSetPos(id, owned(vector3:new(eye.x + 60 * d.x, eye.y + 60 * d.y, eye.z + 60 * d.z)))
    lEd_EntInsertIntoWorld(id)
    L("made " .. id .. " " .. V(eye) .. " " .. V(d))
end
probes = 0
function Probe()
    probes = probes + 1
    local at = owned(vector3:new(0, 0, 0))
    lEd_EntGetPos(created, at)
    L(string.format("probe %d %d %d %s", probes, lEd_ObjGetType(), lEd_ObjEntityGetId(), V(at)))
end
shots = 0
function Shot()
    shots = shots + 1
    Later(2, "screenshot")
    Later(3, "shotdone " .. shots)
end
function ShotDone(n) L("shot " .. n) end
function Reload()
    L("saved " .. tostring(lEd_MapSave("moved")))
    L("loaded " .. tostring(lEd_MapLoad("moved")))
    Probe()
end
function Finish() L("finish") lCore_ExecCmd("wait", "exit", false) end

-- A button shown on the W key; its click probes the selection and ends the run.
btn = owned(CButton:new())
btn:Create(nil, owned(rect:new(20, 20, 120, 60)), "Btn", 0)
lUI_AddWindow(btn)
lUI_RegisterUICmd(btn, WCMD_CLICKED, 7)
btn:Show(false)
function Window() btn:Show(true) L("window") end
function OnUI(id, name)
    L(string.format("cmd=%d %s", id, name))
    Probe()
    Finish()
end
lUI_RegisterUICmdHandler("OnUI")
for key, name in pairs({e = "Make", p = "Probe", s = "Shot", m = "Reload", w = "Window",
                        q = "Finish"}) do
    lCore_RegisterCmd("ed" .. name, name)
    lCore_ExecCmd("bindkey", key .. " ed" .. name, true)
end
lCore_RegisterCmd("shotdone", "ShotDone")
lCore_ExecCmd("bindkey", "u +moveup", true)
L("room " .. tostring(lEd_MapLoad("room")))
)";

struct Vec
{
    float x = 0, y = 0, z = 0;
};

struct Probe
{
    bool read = false;
    int type = -1, id = -1;
    Vec at;
};

Probe ReadProbe(const std::string& rest)
{
    Probe p;
    p.read = std::sscanf(rest.c_str(), " %d %d %f %f %f", &p.type, &p.id, &p.at.x, &p.at.y,
                         &p.at.z) == 5;
    return p;
}

bool IsMagenta(std::array<int, 3> c)
{
    return c[0] > 180 && c[1] < 60 && c[2] > 180;
}

// The rows [first, last] holding magenta pixels in the band of columns; -1s without any.
std::pair<int, int> MagentaRows(const Shot& shot, int x0, int x1)
{
    int first = -1, last = -1;
    for (int y = 0; y < 480; ++y)
        for (int x = x0; x < x1; ++x)
            if (IsMagenta(shot.At(x, y)))
            {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    return {first, last};
}

int32_t IntAt(const std::string& b, size_t at)
{
    auto u = [&](size_t i) { return uint32_t(uint8_t(b[i])); };
    return int32_t(u(at) | u(at + 1) << 8 | u(at + 2) << 16 | u(at + 3) << 24);
}

// The payload of the map file's lump of that type (after the 232-byte header).
std::string Lump(const std::string& file, int type)
{
    for (size_t at = 232; at + 8 <= file.size();)
    {
        const int32_t kind = IntAt(file, at), size = IntAt(file, at + 4);
        if (size < 0 || at + 8 + size_t(size) > file.size())
            break;
        if (kind == type)
            return file.substr(at + 8, size_t(size));
        at += 8 + size_t(size);
    }
    return {};
}

std::string Bytes(const Vec& v)
{
    std::string out(12, '\0');
    std::memcpy(&out[0], &v.x, 4);
    std::memcpy(&out[4], &v.y, 4);
    std::memcpy(&out[8], &v.z, 4);
    return out;
}

constexpr int LUMP_SERVER_ENTITIES = 3;

TEST(EditorSelectionRunTest, AnEntityIsSelectedDraggedSavedAndBroughtBackAsTheUserWorks)
{
    xtest::Session session;
    if (session.Missing())
        GTEST_SKIP() << session.Missing();
    ASSERT_EQ(session.Broken(), nullptr) << session.Broken();

    RunTree tree;
    tree.Write("scripts/edselect.lua", kScript);
    RunResult result;
    std::thread program(
        [&]
        {
            result = tree.Run({"-set", "vid_fullscreen", "0", "-set", "vid_res", "640x480", "-set",
                               "engine", "editor", "-set", "show_fps", "0", "-wait", "execscript",
                               "edselect.lua"},
                              nullptr, "", 90);
        });
    LogWatch watch(tree);
    std::string room, above, made, sky, slipped, entity, opened, clicked, beside, object, update,
        moved, lifted, ground, reload;
    room = watch.Wait("room ");
    const bool window = session.FindWindow("Tarnholm : Vethric Voru");
    if (window)
    {
        session.Move(320, 240);
        session.Hold(XK_u, true);
        above = watch.Wait("above");
        session.Hold(XK_u, false);
        // Made where the camera stopped: the key's release went in before it.
        session.Key(XK_e);
        made = watch.Wait("made ");
        // The new entity is selected; a click on the sky clears that.
        session.Click(320, 40);
        session.Key(XK_p);
        sky = watch.Wait("probe 1 ");
        session.Key(XK_s);
        watch.Wait("shot 1");
        // Released a pixel from its press, a click on it picks nothing.
        session.Button(1, true);
        session.Move(321, 240);
        session.Button(1, false);
        session.Key(XK_p);
        slipped = watch.Wait("probe 2 ");
        session.Click(320, 240);
        session.Key(XK_p);
        entity = watch.Wait("probe 3 ");
        session.Key(XK_s);
        watch.Wait("shot 2");
        // A right click where it was pressed, with the entity selected.
        session.Button(3, true);
        session.Button(3, false);
        object = watch.Wait("object ");
        // Twenty pixels upward with the left button, then with the right one.
        session.Button(1, true);
        session.Move(320, 220);
        session.Button(1, false);
        update = watch.Wait("update ");
        session.Key(XK_p);
        moved = watch.Wait("probe 4 ");
        session.Key(XK_s);
        watch.Wait("shot 3");
        session.Button(3, true);
        session.Move(320, 200);
        session.Button(3, false);
        session.Key(XK_p);
        lifted = watch.Wait("probe 5 ");
        session.Key(XK_s);
        watch.Wait("shot 4");
        // The floor below the horizon.
        session.Click(320, 470);
        session.Key(XK_p);
        ground = watch.Wait("probe 6 ");
        session.Key(XK_m);
        reload = watch.Wait("probe 7 ");
        // With the button shown, a click beside it (on the floor, or the box around the
        // camera back at its start) selects nothing; a click on it reaches the handler.
        session.Key(XK_w);
        opened = watch.Wait("window");
        session.Click(320, 470);
        session.Click(70, 40);
        clicked = watch.Wait("cmd=");
        beside = watch.Wait("probe 8 ");
        // A step that never came: the run is ended rather than left to its time limit.
        if (watch.Lost())
            session.Key(XK_q);
    }
    program.join();

    const std::string log = tree.Read("bin/tnh.log");
    ASSERT_TRUE(window) << log;
    EXPECT_EQ(result.status, 0) << result.err << log;
    EXPECT_EQ(room, "true\n") << log;
    ASSERT_FALSE(above.empty()) << log;

    int id = 0;
    Vec eye, dir;
    ASSERT_EQ(std::sscanf(made.c_str(), "%d %f %f %f %f %f %f", &id, &eye.x, &eye.y, &eye.z, &dir.x,
                          &dir.y, &dir.z),
              7)
        << log;
    EXPECT_GT(id, 0);
    EXPECT_GT(eye.y, 48.0f) << "the camera stays above the box's top";
    // The camera looks along the floor: the entity stands level with it.
    EXPECT_NEAR(dir.y, 0.0f, 1e-4f);
    const Vec start{eye.x + 60 * dir.x, eye.y + 60 * dir.y, eye.z + 60 * dir.z};

    Probe p = ReadProbe(sky);
    ASSERT_TRUE(p.read) << log;
    EXPECT_EQ(p.type, 0) << "the sky selects nothing";
    EXPECT_EQ(p.id, 0);
    p = ReadProbe(slipped);
    ASSERT_TRUE(p.read) << log;
    EXPECT_EQ(p.type, 0) << "released a pixel away";
    p = ReadProbe(entity);
    ASSERT_TRUE(p.read) << log;
    EXPECT_EQ(p.type, 5);
    EXPECT_EQ(p.id, id);
    EXPECT_EQ(object, "show\n") << log;
    EXPECT_EQ(update, std::to_string(id) + "\n") << log;

    // A left drag of 20 pixels up: 2 units along the view; a right one: 2 units up.
    p = ReadProbe(moved);
    ASSERT_TRUE(p.read) << log;
    const Vec forward{start.x + 2 * dir.x, start.y, start.z + 2 * dir.z};
    EXPECT_NEAR(p.at.x, forward.x, 1e-3f);
    EXPECT_NEAR(p.at.y, forward.y, 1e-3f);
    EXPECT_NEAR(p.at.z, forward.z, 1e-3f);
    p = ReadProbe(lifted);
    ASSERT_TRUE(p.read) << log;
    const Vec last = p.at;
    EXPECT_NEAR(last.x, forward.x, 1e-3f);
    EXPECT_NEAR(last.y, forward.y + 2, 1e-3f);
    EXPECT_NEAR(last.z, forward.z, 1e-3f);
    size_t updates = 0;
    for (size_t at = log.find("Script: update "); at != std::string::npos;
         at = log.find("Script: update ", at + 1))
        ++updates;
    EXPECT_EQ(updates, 2u) << log;

    p = ReadProbe(ground);
    ASSERT_TRUE(p.read) << log;
    EXPECT_EQ(p.type, 1) << "the floor's static mesh, through its mesh handle";
    EXPECT_EQ(p.id, 0);

    // Saved and loaded: the script made it again, at the place the drags left it.
    EXPECT_NE(log.find("Script: saved true\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Script: loaded true\n"), std::string::npos) << log;
    p = ReadProbe(reload);
    ASSERT_TRUE(p.read) << log;
    EXPECT_EQ(p.at.x, last.x);
    EXPECT_EQ(p.at.y, last.y);
    EXPECT_EQ(p.at.z, last.z);
    const size_t second = log.find("Script: create info_marker ", log.find("Script: saved"));
    EXPECT_NE(second, std::string::npos) << log;
    const std::string lump = Lump(tree.Read("maps/moved.map"), LUMP_SERVER_ENTITIES);
    EXPECT_NE(lump.find("info_marker"), std::string::npos);
    EXPECT_NE(lump.find(Bytes(last)), std::string::npos) << "the moved position is saved";

    EXPECT_EQ(opened, "\n") << log;
    EXPECT_EQ(clicked, "7 Btn\n") << log;
    p = ReadProbe(beside);
    ASSERT_TRUE(p.read) << log;
    EXPECT_EQ(p.type, 0) << "a click beside the shown window selects nothing";

    // Unselected the box is filled in its colour at the centre; selected it is drawn in
    // lines, the centre showing the sky behind; lifted, its outline stands higher.
    const Shot filled{tree.Read("screenshots/screenshot00.tga")};
    const Shot lines{tree.Read("screenshots/screenshot01.tga")};
    const Shot before{tree.Read("screenshots/screenshot02.tga")};
    const Shot after{tree.Read("screenshots/screenshot03.tga")};
    ASSERT_TRUE(filled.Valid() && lines.Valid() && before.Valid() && after.Valid()) << log;
    EXPECT_TRUE(IsMagenta(filled.At(320, 240)));
    EXPECT_TRUE(IsMagenta(filled.At(325, 235)));
    EXPECT_FALSE(IsMagenta(lines.At(320, 240)));
    EXPECT_TRUE(IsBlack(lines.At(320, 240)));
    // The outline runs along the filled box's top and bottom edges.
    const auto box = MagentaRows(filled, 300, 340);
    const auto outline = MagentaRows(lines, 300, 340);
    EXPECT_LT(box.first, 230);
    EXPECT_GT(box.second, 250);
    EXPECT_NEAR(outline.first, box.first, 1);
    EXPECT_NEAR(outline.second, box.second, 1);
    const auto low = MagentaRows(before, 300, 340);
    const auto high = MagentaRows(after, 300, 340);
    ASSERT_GE(low.first, 0);
    ASSERT_GE(high.first, 0);
    EXPECT_LE(high.first, low.first - 3);
    EXPECT_LE(high.second, low.second - 3);
}
} // namespace
