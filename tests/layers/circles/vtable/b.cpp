#include "shape.h"

// Uses nothing of a.cpp but the vtable its constructor stores.
Shape* Make() { return new Shape; }
int Made() { return 3; }
