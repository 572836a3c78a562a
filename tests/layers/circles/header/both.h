// Each user of the inline calls what it calls.
int B();
__attribute__((noinline)) inline int ViaHeader() { return B() + 1; }
