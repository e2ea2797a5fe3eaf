/* Start-up: the reset handler, which copies .data from flash, clears .bss,
 * runs the constructors (.init_array: C++ objects with constructors,
 * functions marked constructor) in their order, and calls main. Destructors
 * never run: main does not return. The stack is the linker script's. RAM
 * holds what the last run left, or noise after power-up: nothing in .bss may
 * rely on it. Preprocessed. */

	.syntax unified
	.cpu cortex-m3
	.thumb

	.text
	.globl Reset_Handler
	.type Reset_Handler, %function
	.thumb_func
Reset_Handler:
	ldr r0, =0xE000ED14	/* SCB_CCR (PM0056 section 4.4.7): STKALIGN, so that an */
	ldr r1, [r0]		/* exception's frame keeps the stack 8-byte aligned, as */
	orr r1, r1, #0x200	/* C code takes it: the r1p1 core resets with it off */
	str r1, [r0]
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
	.size Reset_Handler, . - Reset_Handler
	.ltorg
