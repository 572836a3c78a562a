// Closes the circle by calling A again; n shrinks each step, so the recursion ends.
int A(int n);
int C(int n) { return n > 0 ? A(n - 1) : 2; }
