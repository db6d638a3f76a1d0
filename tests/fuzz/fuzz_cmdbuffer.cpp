// links: tnh_common
// Arbitrary bytes as command lines: split into lines, queued, tokenized and executed
// with the command and variable systems in place (set, varlist, wait, clearwaitlist,
// exec of files that do not exist), then the wait list flushed and run once more.
#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/Params.h"
#include "common/VarSystem.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CCmdSystem cmdSystem;
    CVarSystem varSystem;
    CCmdBuffer cmdBuffer;
    g_CmdSystem = &cmdSystem;
    g_VarSystem = &varSystem;
    g_CmdBuffer = &cmdBuffer;
    cmdSystem.RegisterSystemCommands();
    varSystem.RegisterSystemCommands();
    varSystem.CreateVar("basedir", "\\nonexistent-fuzz-base\\", CVAR_READONLY, nullptr);

    std::string line;
    for (size_t i = 0; i <= size; ++i)
    {
        if (i == size || data[i] == '\n' || data[i] == 0)
        {
            cmdBuffer.AddText(line.c_str());
            // The tokenizer on its own, with other delimiters too.
            Params params;
            params.SetLine(line.c_str());
            int count = params.Tokenize(" \t,");
            for (int w = 0; w <= count; ++w)
                params.GetParam(w);
            line.clear();
        }
        else
            line += char(data[i]);
    }
    cmdBuffer.Execute();
    cmdSystem.FlushWaitList();
    cmdBuffer.Execute();

    cmdBuffer.Clear();
    cmdSystem.RemoveAll();
    varSystem.RemoveAll();
    g_CmdSystem = nullptr;
    g_VarSystem = nullptr;
    g_CmdBuffer = nullptr;
    return 0;
}
