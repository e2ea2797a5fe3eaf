/* The vector table, which the linker script puts at the start of flash: the
 * initial stack pointer, then the address of each handler. A handler that no
 * source defines is the default handler. Plain assembler. */
	.syntax unified
	.cpu cortex-m3
	.thumb

	.section .isr_vector, "a", %progbits
	.balign 4
	.globl vectors
	.type vectors, %object
vectors:
	.word stack_top
	.word reset_handler
	.word nmi_handler
	.word hard_fault_handler
	.word mem_manage_handler
	.word bus_fault_handler
	.word usage_fault_handler
	.word 0, 0, 0, 0
	.word svc_handler
	.word debug_monitor_handler
	.word 0
	.word pendsv_handler
	.word systick_handler
	/* the STM32F103's interrupts 0 to 27, then TIM2's */
	.rept 28
	.word default_handler
	.endr
	.word tim2_handler
	.size vectors, . - vectors

	/* Any interrupt that no source handles ends here, where a debugger finds it. */
	.text
	.type default_handler, %function
	.thumb_func
default_handler:
	b default_handler
	.size default_handler, . - default_handler

	.macro default name
	.weak \name
	.thumb_set \name, default_handler
	.endm
	default nmi_handler
	default hard_fault_handler
	default mem_manage_handler
	default bus_fault_handler
	default usage_fault_handler
	default svc_handler
	default debug_monitor_handler
	default pendsv_handler
	default systick_handler
	default tim2_handler
