// Its vtable is emitted beside its first out-of-line virtual function, in
// a.cpp, weak on ELF all the same.
struct Shape {
  virtual ~Shape();
  virtual int Corners() const;
};
