// links: tnh_bindings
// Arbitrary bytes as an object file of objectsdir, loaded by the editor's script
// functions twice: as a .path into a selected path, and as a .ipol into a light's range
// curve chosen as the edited curve. Each load fails (a path is left without way points)
// or loads; either way the path or curve stays usable: a point or key can be added, it
// saves, and what it saved loads again with the same number of points or keys.
#include "../support/CaptureConsole.h"

#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/FileManager.h"
#include "common/Ipol.h"
#include "common/VarSystem.h"
#include "editor/Editor.h"
#include "world/Path.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// The Editor package's functions, as its table registers them.
bool lEd_PathAdd();
bool lEd_PathLoad(const char* name);
bool lEd_PathSave(const char* name);
bool lEd_PathAddPoint();
bool lEd_AddPointLight();
bool lEd_LightEditRangeIpol();
bool lEd_IpolLoad(const char* name);
bool lEd_IpolSave(const char* name);
bool lEd_IpolAddKey();
int lEd_IpolGetNumKeys();

namespace
{
struct Systems
{
    CCmdSystem cmdSystem;
    CVarSystem varSystem;
    CCmdBuffer cmdBuffer;
    CaptureConsole console;
    CFileManager files;
    CEditor editor;
    std::string base;
    CPath* path = nullptr;
    CWorldObject* light = nullptr;

    Systems()
    {
        g_CmdSystem = &cmdSystem;
        g_VarSystem = &varSystem;
        g_CmdBuffer = &cmdBuffer;
        char pattern[] = "/tmp/tnh-fuzz-editorfiles-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made)
            std::abort();
        base = made;
        for (const char* folder : {"/bin", "/maps", "/objects"})
            if (mkdir((base + folder).c_str(), 0700) != 0)
                std::abort();
        g_FileManager = &files;
        std::string program = base + "/bin/tnh";
        for (char& c : program)
            if (c == '/')
                c = '\\';
        if (!files.Init(program.c_str()) || !editor.Init() || !editor.NewMap())
            std::abort();
        g_Editor = &editor;
        if (!lEd_AddPointLight())
            std::abort();
        light = editor.GetSelectedObject();
        if (!lEd_PathAdd())
            std::abort();
        path = static_cast<CPath*>(editor.GetSelectedObject());
        // The folder goes when the program ends.
        static std::string folder = base;
        std::atexit([] { std::filesystem::remove_all(folder); });
    }

    void Write(const char* name, const uint8_t* data, size_t size) const
    {
        FILE* f = std::fopen((base + "/objects/" + name).c_str(), "wb");
        if (!f || (size > 0 && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0)
            std::abort();
    }
};

[[noreturn]] void Fail(const Systems& s, const char* what)
{
    std::fprintf(stderr, "%s\n%s", what, s.console.text.c_str());
    std::abort();
}

void CheckPath(Systems& s, bool loaded)
{
    CPath* path = s.path;
    if (!loaded && path->GetPointCount() != 0)
        Fail(s, "a failed path load left way points");
    if (path->posIpol.numKeys != path->rotIpol.numKeys)
        Fail(s, "positions and rotations differ in number");
    for (int i = 0; i < path->GetPointCount(); ++i)
    {
        float time;
        vector3 position;
        quaternion rotation;
        path->GetPoint(i, time, position, rotation);
    }
    const int count = path->GetPointCount();
    if (!lEd_PathAddPoint() || path->GetPointCount() != count + 1)
        Fail(s, "no way point could be added");
    if (!lEd_PathSave("out"))
        Fail(s, "the path did not save");
    if (!lEd_PathLoad("out") || path->GetPointCount() != count + 1)
        Fail(s, "the saved path did not load the same way points");
}

void CheckCurve(Systems& s)
{
    CIpol* curve = s.editor.GetEditedIpol();
    if (!curve)
        Fail(s, "the edited curve went");
    for (float t : {-1.0f, 0.0f, 0.5f, 3.0f, 1e9f})
        curve->Evaluate(t);
    const int keys = lEd_IpolGetNumKeys();
    if (!lEd_IpolAddKey())
        Fail(s, "no key could be added");
    const bool added = curve->numComponents >= 1 && curve->numComponents <= 4;
    if (lEd_IpolGetNumKeys() != keys + (added ? 1 : 0))
        Fail(s, "the key count is wrong after adding a key");
    if (!lEd_IpolSave("out"))
        Fail(s, "the curve did not save");
    const int saved = lEd_IpolGetNumKeys();
    if (!lEd_IpolLoad("out") || lEd_IpolGetNumKeys() != saved)
        Fail(s, "the saved curve did not load the same keys");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Systems* systems = new Systems;
    Systems& s = *systems;
    if (size > (1u << 20))
        return 0;
    s.console.text.clear();

    s.Write("in.path", data, size);
    s.editor.SelectObject(s.path);
    CheckPath(s, lEd_PathLoad("in"));

    s.Write("in.ipol", data, size);
    s.editor.SelectObject(s.light);
    if (!lEd_LightEditRangeIpol())
        Fail(s, "the light's range curve was not chosen");
    lEd_IpolLoad("in");
    CheckCurve(s);
    // The curve starts afresh for the next input.
    s.editor.GetEditedIpol()->Clear();
    s.editor.GetEditedIpol()->numComponents = 1;
    return 0;
}
