// cairo 1.16 keeps one small buffer (768 bytes) of its CFF font subsetting
// unfreed for every PDF file it finishes. It is cairo's own and cannot be
// freed from outside, so the leak checker of the sanitizer build is told to
// ignore allocations made inside cairo, without listing what it ignored.
extern "C" const char* __lsan_default_suppressions() { return "leak:libcairo.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
