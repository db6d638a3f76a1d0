// Engine objects that scripts hold: the script bindings, above every library, hand
// scripts boxes of engine objects they do not own. So that no box outlives its object,
// the destructor of every base class of a kind scripts may hold (windows, UI objects,
// property lists and their enums, curves, world objects) calls ForgetBoundObject with its
// own storage; the bindings install the forgetter when their runtime first opens, and it
// makes every box inside that storage read as null in every script state before the
// memory can be reused. Without the bindings the call is one test of a null pointer, and
// with them an object no script has boxed costs one lookup by address. Main thread only.
#pragma once

#include <cstddef>

using BoundObjectForgetter = void (*)(const void* object, std::size_t size);

// Null removes the forgetter.
void SetBoundObjectForgetter(BoundObjectForgetter forgetter);

extern BoundObjectForgetter g_BoundObjectForgetter;

inline void ForgetBoundObject(const void* object, std::size_t size)
{
    if (g_BoundObjectForgetter)
        g_BoundObjectForgetter(object, size);
}
