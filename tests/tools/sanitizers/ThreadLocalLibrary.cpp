// Loaded at run time by the leak check's test: a thread-local block, which
// each thread that asks for it gets in the library's dynamic TLS.
thread_local char block[48];

extern "C" char* threadLocalBlock()
{
    block[0] = 1;
    return block;
}
