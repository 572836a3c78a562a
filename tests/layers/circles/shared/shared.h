// Compiled into each of its users: defined in all three files, weak on
// ELF, COMDAT on PE.
__attribute__((noinline)) inline int Square(int n) { return n * n; }
template <typename T>
__attribute__((noinline)) T Sum(T a, T b) {
  return a + b;
}
struct Counter {
  virtual ~Counter() = default;
  virtual int Count() const { return Square(2); }
};
__attribute__((noinline)) inline Counter* NewCounter() { return new Counter; }
inline int Counted() {
  const Counter* counter = NewCounter();
  const int count = counter->Count();
  delete counter;
  return count;
}
