// Linked into every program and test of an AddressSanitizer build only: the
// options the runtime starts with (ASAN_OPTIONS, read after these, can still
// change each of them).
//
// intercept_tls_get_addr=0: LeakSanitizer leaves the thread-local blocks of
// libraries loaded at run time (Mesa's driver, which every GL test and the
// program load) out of its scan. The runtime of GCC 12 guesses where such a
// block lies from the two words before it whenever the block starts 16 bytes
// past a page boundary, a layout that glibc stopped using long ago; with
// today's glibc those words are an allocator header, the guessed range
// points nowhere, and the check crashes at exit ("Tracer caught signal 11")
// after the test itself has passed, again and again for a run whose blocks
// land there. Leaving those blocks out can only add reports, never hide one:
// our own thread-locals are in the executable's static block, which is still
// scanned, and what the drivers keep there is theirs (lsan.supp).
// tests/tools/sanitizers/LeakCheckTest.cpp runs the check over such blocks
// with this setting and with the old one, whose crash it shows.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
