/* The stack, sized in config.h; the reset handler sets it up. */
#include "../config.h"

	.section .bss
	.balign 8
	.globl stack_bottom
stack_bottom:
	.space STACK_SIZE
	.globl stack_top
stack_top:
