/* Q15 fixed point: a number from -1 to 1 - 2^-15, held as an integer from
 * -32768 to 32767 that is 2^15 times it. Shared with the assembler sources. */
#ifndef FIXMATH_H
#define FIXMATH_H

#define Q15_FRACTION_BITS 15
#define Q15_ONE (1 << Q15_FRACTION_BITS) /* 1, one past the largest Q15 number */
#define Q15_MAX (Q15_ONE - 1)

#ifndef __ASSEMBLER__
/* a * b in Q15, rounded to the nearest Q15 number, halves upwards (toward
 * +infinity: 1.5 ulp gives 2, -1.5 ulp gives -1), then saturated: -1 * -1
 * gives 32767. */
int q15_mul(int a, int b);
#endif

#endif
