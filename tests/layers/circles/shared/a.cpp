/*
 * A squares B's 173 and adds Counted's 4, giving 29933.
 */
#include "shared.h"

int B();
int A() { return Sum(Square(B()), Counted()); }
