// C returns 1 only if the linker binds Hook to the weak definition.
int Hook();
int C() { return Hook(); }
