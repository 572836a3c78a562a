// Being weak, this Hook gives way to a strong definition at link time.
__attribute__((weak)) int Hook() { return 1; }
