#include "platform/NvParse.h"

namespace platform
{
namespace
{
const char* g_errors[2] = {nullptr, nullptr};
}

void NvParse(const char*)
{
    g_errors[0] = "register combiner scripts are not supported on this system";
    g_errors[1] = nullptr;
}

const char* const* NvParseErrors()
{
    return g_errors;
}
} // namespace platform
