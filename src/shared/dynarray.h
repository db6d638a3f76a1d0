// dynarray: the growable array template of the shared folder, for plain items
// (pointers, ints, 16-bit indices, vectors). Capacity grows by growFactor (the engine
// uses 1.0, so every append beyond the capacity reallocates to exactly the new count);
// a failed growth leaves the array as it was. The array owns its items' storage, not
// what pointer items point at.
#pragma once

#include "common/Messages.h"

#include <new>

template <typename T> class dynarray
{
public:
    explicit dynarray(float factor = 1.0f) : growFactor(factor) {}
    dynarray(const dynarray&) = delete;
    dynarray& operator=(const dynarray&) = delete;
    ~dynarray() { Free(); }

    // Room for `extra` more items; false (array unchanged) when allocation fails.
    bool Grow(int extra)
    {
        int newCapacity = capacity == 0 ? 2 : static_cast<int>(growFactor * capacity);
        if (newCapacity < count + extra)
            newCapacity = count + extra;
        return Reallocate(newCapacity);
    }

    // Appends; false when the array is full and cannot grow.
    bool Push(const T& item)
    {
        if (count == capacity && !Grow(1))
            return false;
        items[count++] = item;
        return true;
    }

    // Drops the items and makes room for exactly n; false for n = 0.
    bool Allocate(int n)
    {
        Free();
        if (n <= 0)
            return false;
        items = new (std::nothrow) T[n];
        if (!items)
        {
            FatalError(FATAL_OUT_OF_MEMORY, "shared/dynarray", __LINE__);
            return false;
        }
        capacity = n;
        return true;
    }

    // Shrinks the storage to exactly the items held; false when there are none.
    bool Compact()
    {
        if (count == 0)
            return false;
        if (!Reallocate(count))
        {
            FatalError(FATAL_OUT_OF_MEMORY, "shared/dynarray", __LINE__);
            return false;
        }
        return true;
    }

    void Free()
    {
        delete[] items;
        items = nullptr;
        capacity = 0;
        count = 0;
    }

    void Clear() { count = 0; }
    int GetCount() const { return count; }
    int GetCapacity() const { return capacity; }
    T& operator[](int index) { return items[index]; }
    const T& operator[](int index) const { return items[index]; }

    int capacity = 0;
    int count = 0;
    T* items = nullptr;
    float growFactor;

private:
    bool Reallocate(int newCapacity)
    {
        T* grown = new (std::nothrow) T[newCapacity];
        if (!grown)
            return false;
        for (int i = 0; i < count; ++i)
            grown[i] = items[i];
        delete[] items;
        items = grown;
        capacity = newCapacity;
        return true;
    }
};
