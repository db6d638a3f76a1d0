// CTexturePacker: places rectangles without overlap into a texture of a given largest
// size and reports the extent used. Every mesh holds one; the light mapper adds one
// square cell per triangle and packs them into its light map.
//
// Pack sorts a copy of the list by area, largest first, and inserts each rectangle into
// a binary tree of free space (the strip below a placed rectangle as wide as it, and
// everything right of it at full height). The sort is a fixed quicksort that never moves
// an item of equal area ahead of its pivot, so the placement of equal cells is the same
// on every run; the list itself keeps its order, because cell i belongs to triangle i.
#pragma once

#include "shared/dynarray.h"

#include <cstdint>

class CTexturePacker
{
public:
    struct Rect
    {
        uint32_t x = 0, y = 0; // set by Pack
        uint32_t width = 0, height = 0;
    };

    CTexturePacker() = default;
    virtual ~CTexturePacker();
    CTexturePacker(const CTexturePacker&) = delete;
    CTexturePacker& operator=(const CTexturePacker&) = delete;

    // False when the rectangle cannot be allocated or listed.
    bool AddRect(uint32_t width, uint32_t height);
    // In: the largest size; out: the extent used (as far as it got on failure). False
    // when a rectangle does not fit.
    bool Pack(uint32_t& width, uint32_t& height);
    // Deletes every rectangle; the list's storage stays.
    void Clear();

    int GetCount() const { return count; }
    const Rect& GetRect(int i) const { return *rects[i]; }

private:
    bool Append(Rect* rect);

    int capacity = 0;
    int count = 0;
    Rect** rects = nullptr;
};
