/* Flash access control (RM0008 section 3.3.3): the wait states that the
 * caller gives for its clock, and the prefetch buffer. Plain assembler. */
	.syntax unified
	.cpu cortex-m3
	.thumb

	.equ FLASH_ACR, 0x40022000
	.equ FLASH_ACR_LATENCY_MASK, 0x7
	.equ FLASH_ACR_PRFTBE, 0x10

	.text
	.globl flash_init
	.type flash_init, %function
	.thumb_func
flash_init:			/* r0: the wait states */
	and r0, r0, #FLASH_ACR_LATENCY_MASK
	orr r0, r0, #FLASH_ACR_PRFTBE
	ldr r1, =FLASH_ACR
	str r0, [r1]
	bx lr
	.size flash_init, . - flash_init
	.ltorg
