// Counting the heap allocations a test makes. A program that counts links
// CountingNew.cpp (tests/CMakeLists.txt names those programs), whose operator new adds
// to the count while a count is on.
#pragma once

#include <atomic>

namespace allocationcount
{
extern std::atomic<bool> counting;
extern std::atomic<long> allocations;

// The allocations made while `work` runs.
template <typename Work> long During(Work&& work)
{
    allocations = 0;
    counting = true;
    work();
    counting = false;
    return allocations;
}
} // namespace allocationcount
