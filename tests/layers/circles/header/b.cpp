// Twice needs a.cpp, whose A comes back here for B, closing the circle.
int A();
int B() { return 2; }
int Twice() { return A() * 2; }
