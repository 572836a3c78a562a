/*
 * A returns 3: the header's inline takes B's 2 from b.cpp and adds 1.
 */
#include "both.h"

int A() { return ViaHeader(); }
