/* Flash access control: two wait states and the prefetch buffer, which the
 * flash needs before the clock goes above 48 MHz. Plain assembler. */
	.syntax unified
	.cpu cortex-m3
	.thumb

	.equ FLASH_ACR, 0x40022000
	.equ FLASH_ACR_PRFTBE, 0x10
	.equ FLASH_ACR_LATENCY_2, 0x2

	.text
	.globl flash_init
	.type flash_init, %function
	.thumb_func
flash_init:
	ldr r0, =FLASH_ACR
	movs r1, #(FLASH_ACR_PRFTBE | FLASH_ACR_LATENCY_2)
	str r1, [r0]
	bx lr
	.size flash_init, . - flash_init
	.ltorg
