// Ends with a live thread whose dynamic TLS block starts 16 bytes past a page boundary,
// where the sanitizer runtime's TLS interception takes the 16 bytes before it for a
// header naming the block's place and size: the leak check at exit then scans that
// made-up range and its tracer crashes. GL drivers' threads meet it by chance (their
// blocks come from the allocator); here the threads are made until one does. Exit status
// 0 when the check at exit ran through, 1 when no thread met the offset.
#include <atomic>
#include <cstdint>
#include <cstdio>

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

namespace
{
constexpr int MAX_THREADS = 2000;
using BlockOf = char* (*)();
BlockOf s_blockOf = nullptr;
std::atomic<uintptr_t> s_block{0};

void* Hold(void*)
{
    s_block = reinterpret_cast<uintptr_t>(s_blockOf());
    for (;;)
        pause();
    return nullptr;
}
} // namespace

int main(int argc, char** argv)
{
    void* module = argc > 1 ? dlopen(argv[1], RTLD_NOW) : nullptr;
    if (!module)
    {
        std::fprintf(stderr, "usage: %s <module>: %s\n", argv[0], argc > 1 ? dlerror() : "");
        return 2;
    }
    s_blockOf = reinterpret_cast<BlockOf>(dlsym(module, "DtlsBlock"));
    for (int i = 0; s_blockOf && i < MAX_THREADS; ++i)
    {
        s_block = 0;
        pthread_t thread;
        if (pthread_create(&thread, nullptr, Hold, nullptr) != 0)
            break;
        pthread_detach(thread);
        while (!s_block)
            usleep(100);
        if (s_block % 4096 == 16)
        {
            std::printf("a thread's block at %#lx\n", static_cast<unsigned long>(s_block));
            return 0;
        }
    }
    std::printf("no thread's block at the offset\n");
    return 1;
}
