/* Flash wait states for each 24 MHz of the clock, read by the start-up code. */
	.section .rodata
	.globl flash_wait_states
flash_wait_states:
	.byte 0, 1, 2
