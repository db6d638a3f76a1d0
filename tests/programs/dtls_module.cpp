// A module with thread-local data of its own: loaded at run time, each thread's block of
// it is allocated on the thread's first use (dynamic TLS), as a GL driver's is.
thread_local char tnh_dtls_block[48];

extern "C" char* DtlsBlock()
{
    return tnh_dtls_block;
}
