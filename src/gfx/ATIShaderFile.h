// The engine's ".fsh" text form of an ATI fragment shader: a sequence of
// GL_ATI_fragment_shader calls, read statement by statement and replayed between
// glBeginFragmentShaderATI and glEndFragmentShaderATI (which the caller issues).
//
// Reading, byte by byte:
//   - NUL, tab, newline and blank are dropped wherever they stand, inside names too;
//   - '#' starts a comment to the end of its line and drops what the statement had
//     collected so far;
//   - ';' ends a statement, whose text is split at '(', ')' and ',' (runs of separators
//     give no empty token): token 0 is its name (compared ignoring case), the rest its
//     arguments (compared exactly with the GL names);
//   - a statement holds at most 1023 bytes; what follows the last ';' is ignored.
// Statements, with their token counts including the name:
//   glPassTexCoordATI 4, glSampleMapATI 4, glColorFragmentOp1/2/3ATI 8/11/14,
//   glAlphaFragmentOp1/2/3ATI 7/10/13, END any (accepted, reading goes on).
// Each argument of an op is three tokens: source, replicate, modifier. The three bit
// lists (destination mask, destination modifier, argument modifier) are "GL_NONE" or up
// to three names joined by '|': more parts give 0, an unknown part adds nothing. Every
// other token must be a name of its class.
//
// A statement succeeds when its token count is right, every token parses and glGetError
// reports nothing after its call. Reading stops with failure at a failing statement, an
// unknown name, an empty statement or an over-long one, and with success at the end.
// The calls go through g_GL, so tests and fuzzing record them without a context.
#pragma once

#include <cstddef>

bool RunATIFragmentShaderText(const char* text, size_t length);
