/*
 * B squares C's 13 and adds 4, giving 173 for A.
 */
#include "shared.h"

int C();
int B() { return Sum(Square(C()), Counted()); }
