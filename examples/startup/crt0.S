/* Start-up: the stack, sized in config.h, and the reset handler, which copies
 * .data from flash, clears .bss, runs the constructors (.init_array: C++
 * objects with constructors, functions marked constructor) in their order,
 * and calls main. Destructors never run: main does not return. Preprocessed. */
#include "../config.h"

	.syntax unified
	.cpu cortex-m3
	.thumb

	.section .stack, "aw", %nobits
	.balign 8
	.space STACK_SIZE
	.globl stack_top
stack_top:

	.text
	.globl reset_handler
	.type reset_handler, %function
	.thumb_func
reset_handler:
	ldr r0, =_sdata		/* .data: its initial values from flash */
	ldr r1, =_edata
	ldr r2, =_sidata
1:	cmp r0, r1
	bhs 2f
	ldr r3, [r2], #4
	str r3, [r0], #4
	b 1b
2:	ldr r0, =_sbss		/* .bss: zeros */
	ldr r1, =_ebss
	movs r3, #0
3:	cmp r0, r1
	bhs 4f
	str r3, [r0], #4
	b 3b
4:	ldr r4, =__init_array_start	/* the constructors; r4 and r5 survive the calls */
	ldr r5, =__init_array_end
5:	cmp r4, r5
	bhs 6f
	ldr r0, [r4], #4
	blx r0
	b 5b
6:	bl main
7:	b 7b			/* main does not return */
	.size reset_handler, . - reset_handler
	.ltorg
