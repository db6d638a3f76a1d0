// maptool <file.map> [<out.map>]: loads a map through a map handler whose world holds
// sectors, prints the engine's lines and the world's statistics on standard output and
// exits 0, or 1 when the load (or the save to <out.map>) failed.
#include "SectorWorld.h"

#include "common/OutputDevice.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
class StdoutConsole : public CConsole
{
public:
    bool Init() override { return true; }
    void Shutdown() override {}
    void Tick(float) override {}
    void Clear() override {}
    void WriteLine(const char* line) override { std::fputs(line, stdout); }
};

// A system path in the engine's form, which uses \ as its separator.
std::string EngineForm(const char* path)
{
    std::string out(path);
    for (char& c : out)
        if (c == '/')
            c = '\\';
    return out;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::fprintf(stderr, "usage: maptool <file.map> [<out.map>]\n");
        return 1;
    }
    StdoutConsole console;
    g_Console = &console;
    std::string path = EngineForm(argv[1]);
    std::string folder;
    std::string name = path;
    size_t slash = path.rfind('\\');
    if (slash != std::string::npos)
    {
        folder = path.substr(0, slash + 1);
        name = path.substr(slash + 1);
    }
    int status = 0;
    {
        SectorMapHandler handler;
        if (!handler.LoadMap(folder.c_str(), name.c_str(), false))
            status = 1;
        else
        {
            handler.GetWorld()->PrintStats();
            if (argc == 3 && !handler.SaveMap(EngineForm(argv[2]).c_str()))
                status = 1;
        }
        handler.CloseMap();
    }
    std::fflush(stdout);
    g_Console = nullptr;
    return status;
}
