/* Preprocessed assembler: ZERO is the preprocessor's. */
#define ZERO 0
	.section .rodata
	.globl cpp_zero
cpp_zero:
	.long ZERO
	.section .note.GNU-stack,"",%progbits
