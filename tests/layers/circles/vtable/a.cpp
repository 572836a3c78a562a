/*
 * Corners needs Made from b.cpp, while Make there needs the vtable emitted here.
 */
#include "shape.h"

int Made();
Shape::~Shape() = default;
int Shape::Corners() const { return Made(); }
