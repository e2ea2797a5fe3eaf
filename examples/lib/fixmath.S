/* Q15 constants for the fixed-point helpers. Preprocessed: it uses a macro. */
#define Q15(x) ((x) * 32768)

	.section .rodata
	.balign 2
	.globl q15_half
q15_half:
	.short Q15(1) / 2
	.globl q15_quarter
q15_quarter:
	.short Q15(1) / 4
