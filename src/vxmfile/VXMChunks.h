// The record readers of the VXM chunks, shared by the two files that read them. Each
// reads one record field by field into its object; false when the file ends or is bad.
#pragma once

#include "vxmfile/VXMMesh.h"
#include "vxmfile/VXMReader.h"

#include <vector>

class CList;

bool ReadVXMObjectHeader(VXMReader& r, CVXMObject& object);
bool ReadVXMMesh(VXMReader& r, CVXMMesh& mesh);
bool ReadVXMController(VXMReader& r, CVXMController& controller);
// The motion block: the present byte and, when set, the tag and one motion record.
bool ReadVXMMotionBlock(VXMReader& r, CList& motions);

inline bool ReadVXMElements(VXMReader& r, int32_t* out, size_t n)
{
    return r.Words(out, n);
}
inline bool ReadVXMElements(VXMReader& r, uint32_t* out, size_t n)
{
    return r.Counts(out, n);
}
inline bool ReadVXMElements(VXMReader& r, float* out, size_t n)
{
    return r.Floats(out, n);
}
inline bool ReadVXMElements(VXMReader& r, vector3* out, size_t n)
{
    return r.Vectors(out, n);
}
inline bool ReadVXMElements(VXMReader& r, String* out, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (!r.Text(out[i]))
            return false;
    return true;
}

// n elements into the vector, allocated only once the file can still hold n elements of
// at least minBytes each (what names the array in the message otherwise).
template <typename T>
bool ReadVXMArray(VXMReader& r, std::vector<T>& out, uint64_t n, uint64_t minBytes,
                  const char* what)
{
    if (!r.Fits(n, minBytes, what))
        return false;
    out.resize(size_t(n));
    return n == 0 || ReadVXMElements(r, out.data(), size_t(n));
}
