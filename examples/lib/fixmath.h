#ifndef FIXMATH_H
#define FIXMATH_H

/* a * b in Q15, saturated to the range of a Q15 number. */
int q15_mul(int a, int b);

#endif
