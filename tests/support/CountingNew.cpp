// Every allocation of the program that links this passes through here, so that a test
// can count those made while it watches (AllocationCount.h). Each form frees with free,
// as each form allocates with malloc. Linked into the counting programs alone, not the
// support library: an archive's operator new would replace the sanitizer's in every one.
#include "AllocationCount.h"

#include <cstdlib>
#include <new>

namespace allocationcount
{
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
} // namespace allocationcount

namespace
{
void* Allocate(std::size_t size)
{
    if (allocationcount::counting.load(std::memory_order_relaxed))
        allocationcount::allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
} // namespace

void* operator new(std::size_t size)
{
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
