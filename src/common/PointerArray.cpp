/*
 * Manages the storage of an array of untyped pointers. Put calls Resize for an index past the end,
 * and Resize frees, allocates, grows or reuses the storage. Any successful Resize may move or free
 * the data, so a pointer to a slot must not be kept across it.
 */
#include "common/PointerArray.h"

#include <cstring>
#include <new>

bool CPointerArray::Resize(int n, int step)
{
    if (step != -1)
        growStep = step;
    if (n < 0)
        return false;
    if (n == 0)
    {
        delete[] data;
        data = nullptr;
        capacity = 0;
        length = 0;
        return true;
    }
    if (!data)
    {
        data = new (std::nothrow) void*[n]();
        if (!data)
            return false;
        capacity = n;
        length = n;
        return true;
    }
    if (n > capacity)
    {
        int increment = growStep;
        if (increment == 0)
        {
            // With length and capacity both 100 the step is 100 / 8 = 12, giving 112 slots; a
            // request beyond that gets exactly its own size.
            increment = length / 8;
            if (increment < MIN_AUTO_STEP)
                increment = MIN_AUTO_STEP;
            if (increment > MAX_AUTO_STEP)
                increment = MAX_AUTO_STEP;
        }
        int newCapacity = capacity + increment;
        if (newCapacity < n)
            newCapacity = n;
        void** grown = new (std::nothrow) void*[newCapacity];
        if (!grown)
            return false;
        std::memcpy(grown, data, sizeof(void*) * length);
        for (int i = length; i < newCapacity; ++i)
            grown[i] = nullptr;
        delete[] data;
        data = grown;
        capacity = newCapacity;
    }
    else
    {
        // Shrinking and Remove leave old pointers above the length, so slots coming back into use
        // are nulled.
        for (int i = length; i < n; ++i)
            data[i] = nullptr;
    }
    length = n;
    return true;
}

bool CPointerArray::Put(int index, void* p)
{
    if (index < 0)
        return false;
    if (index >= length && !Resize(index + 1))
        return false;
    data[index] = p;
    return true;
}

void CPointerArray::Remove(int index, int n)
{
    if (index < 0 || index >= length || n <= 0)
        return;
    if (n > length - index)
        n = length - index;
    // The ranges can overlap, hence memmove: with length 10, index 2 and n 3, five pointers move
    // from 5 to 2.
    std::memmove(data + index, data + index + n, sizeof(void*) * (length - index - n));
    length -= n;
}
