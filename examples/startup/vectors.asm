/* The vector table: the initial stack, then the handlers. */
	.section .rodata
	.balign 4
	.globl vectors
vectors:
	.long stack_top
	.long main
