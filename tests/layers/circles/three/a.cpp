// Counts n down around the circle A, B, C; A(4) ends in B(0), giving 1.
int B(int n);
int A(int n) { return n > 0 ? B(n - 1) : 0; }
