#ifndef FIXMATH_H
#define FIXMATH_H

/* a * b in Q15 (both from -32768 to 32767, that is -1 to 1 - 2^-15), rounded
 * to the nearest Q15 number, halves upwards (toward +infinity: 1.5 ulp gives
 * 2, -1.5 ulp gives -1), then saturated: -1 * -1 gives 32767. */
int q15_mul(int a, int b);

#endif
