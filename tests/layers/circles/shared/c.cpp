/*
 * The chain from A ends here, calling neither other file: 9 + 4 = 13.
 */
#include "shared.h"

int C() { return Sum(Square(3), Counted()); }
