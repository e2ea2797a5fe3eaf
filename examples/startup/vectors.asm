/* The vector table, which the linker script puts at the start of flash: the
 * initial stack pointer, then the address of each handler: the Cortex-M3's
 * own, then the 43 interrupts of a medium-density STM32F103 (RM0008 section
 * 10.1.2, table 63). Each handler is a weak alias of the default handler, so
 * a source overrides one by defining a function of its name (tim2_handler,
 * say, in capture.C). Plain assembler. */
	.syntax unified
	.cpu cortex-m3
	.thumb

	/* A vector of the table, and its handler's weak alias. */
	.macro handler name
	.word \name
	.weak \name
	.thumb_set \name, default_handler
	.endm

	.section .isr_vector, "a", %progbits
	.balign 4
	.globl vectors
	.type vectors, %object
vectors:
	.word stack_top
	.word reset_handler
	handler nmi_handler
	handler hard_fault_handler
	handler mem_manage_handler
	handler bus_fault_handler
	handler usage_fault_handler
	.word 0, 0, 0, 0
	handler svc_handler
	handler debug_monitor_handler
	.word 0
	handler pendsv_handler
	handler systick_handler
	handler wwdg_handler	/* 0 */
	handler pvd_handler	/* 1 */
	handler tamper_handler	/* 2 */
	handler rtc_handler	/* 3 */
	handler flash_handler	/* 4 */
	handler rcc_handler	/* 5 */
	handler exti0_handler	/* 6 */
	handler exti1_handler	/* 7 */
	handler exti2_handler	/* 8 */
	handler exti3_handler	/* 9 */
	handler exti4_handler	/* 10 */
	handler dma1_channel1_handler	/* 11 */
	handler dma1_channel2_handler	/* 12 */
	handler dma1_channel3_handler	/* 13 */
	handler dma1_channel4_handler	/* 14 */
	handler dma1_channel5_handler	/* 15 */
	handler dma1_channel6_handler	/* 16 */
	handler dma1_channel7_handler	/* 17 */
	handler adc1_2_handler	/* 18 */
	handler usb_hp_can_tx_handler	/* 19 */
	handler usb_lp_can_rx0_handler	/* 20 */
	handler can_rx1_handler	/* 21 */
	handler can_sce_handler	/* 22 */
	handler exti9_5_handler	/* 23 */
	handler tim1_brk_handler	/* 24 */
	handler tim1_up_handler	/* 25 */
	handler tim1_trg_com_handler	/* 26 */
	handler tim1_cc_handler	/* 27 */
	handler tim2_handler	/* 28 */
	handler tim3_handler	/* 29 */
	handler tim4_handler	/* 30 */
	handler i2c1_ev_handler	/* 31 */
	handler i2c1_er_handler	/* 32 */
	handler i2c2_ev_handler	/* 33 */
	handler i2c2_er_handler	/* 34 */
	handler spi1_handler	/* 35 */
	handler spi2_handler	/* 36 */
	handler usart1_handler	/* 37 */
	handler usart2_handler	/* 38 */
	handler usart3_handler	/* 39 */
	handler exti15_10_handler	/* 40 */
	handler rtc_alarm_handler	/* 41 */
	handler usb_wakeup_handler	/* 42 */
	.size vectors, . - vectors

	/* Any interrupt that no source handles ends here, where a debugger finds it. */
	.text
	.type default_handler, %function
	.thumb_func
default_handler:
	b default_handler
	.size default_handler, . - default_handler
