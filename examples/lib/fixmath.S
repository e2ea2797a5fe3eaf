/* Q15 multiplication, rounded and saturated as fixmath.h says. Preprocessed:
 * it takes the fraction bits from fixmath.h. */
#include "fixmath.h"

	.syntax unified
	.cpu cortex-m3
	.thumb

	.text
	.globl q15_mul
	.type q15_mul, %function
	.thumb_func
q15_mul:
	muls r0, r0, r1			/* at most 2^30 in magnitude: no overflow */
	add r0, r0, #(1 << (Q15_FRACTION_BITS - 1))	/* half of the last place: round to nearest */
	asrs r0, r0, #Q15_FRACTION_BITS
	ssat r0, #16, r0
	bx lr
	.size q15_mul, . - q15_mul
