// Zero or a negative n stops here with 1; otherwise C takes n - 1.
int C(int n);
int B(int n) { return n > 0 ? C(n - 1) : 1; }
