// CPointerArray: a growable array of pointers it does not own. Growth is by a fixed
// step, or with step 0 by an eighth of the length (at least 4, at most 1,024 slots),
// so long arrays do not reallocate on every append. Shrinking keeps the storage.
#pragma once

class CPointerArray
{
public:
    static constexpr int MIN_AUTO_STEP = 4;
    static constexpr int MAX_AUTO_STEP = 1024;

    CPointerArray() = default;
    CPointerArray(const CPointerArray&) = delete;
    CPointerArray& operator=(const CPointerArray&) = delete;
    ~CPointerArray() { delete[] data; }

    // Sets the length to n (new slots null); a step other than -1 becomes growStep.
    // False, with the array unchanged, when the storage cannot grow.
    bool Resize(int n, int step = -1);
    // Stores p at the index, growing the array to index + 1 first when needed.
    bool Put(int index, void* p);
    // Removes n elements at the index and moves the rest down.
    void Remove(int index, int n);

    void* Get(int index) const { return index >= 0 && index < length ? data[index] : nullptr; }
    int GetLength() const { return length; }
    int GetCapacity() const { return capacity; }

    void** data = nullptr;
    int length = 0;
    int capacity = 0;
    int growStep = 0;
};
