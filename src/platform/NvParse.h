// The compiler of register-combiner and texture-shader scripts the renderer hands its
// ".nvrc" programs to. These machines have neither the extensions such scripts drive
// nor the compiler, so this layer compiles nothing: every script gives exactly one
// error, and the caller reports it and fails the load.
#pragma once

namespace platform
{
// Compiles the text into the GL state of the display list being built (here: nothing).
void NvParse(const char* text);
// The errors of the last NvParse, ending with a null entry; valid until the next call.
const char* const* NvParseErrors();
} // namespace platform
