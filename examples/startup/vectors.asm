/* The vector table, which the linker script puts at the start of flash: the
 * initial stack pointer, then the address of each handler: the Cortex-M3's
 * own, then the 43 interrupts of a medium-density STM32F103 (RM0008 section
 * 10.1.2, table 63), by the names the vendor's start-up code gives them, so
 * that handlers from its examples land where they should. Each is a weak
 * alias of the default handler: a source overrides one by defining a
 * function of its name (TIM2_IRQHandler, say, in capture.C, or
 * NMI_Handler in main.c). Plain assembler. */
	.syntax unified
	.cpu cortex-m3
	.thumb

	/* The fan's PWM pin, PA8 (config.h's PIN_FAN_PWM): its mode is the low
	 * four bits of GPIOA_CRH (RM0008 section 9.2.2), 4 a floating input. */
	.equ GPIOA_CRH, 0x40010804
	.equ PIN_MODE_MASK, 0xF
	.equ PIN_FLOATING_INPUT, 0x4

	/* A vector of the table, and its handler's weak alias. */
	.macro handler name
	.word \name
	.weak \name
	.thumb_set \name, Default_Handler
	.endm

	.section .isr_vector, "a", %progbits
	.balign 4
	.globl vectors
	.type vectors, %object
vectors:
	.word _estack
	.word Reset_Handler
	handler NMI_Handler
	handler HardFault_Handler
	handler MemManage_Handler
	handler BusFault_Handler
	handler UsageFault_Handler
	.word 0, 0, 0, 0
	handler SVC_Handler
	handler DebugMon_Handler
	.word 0
	handler PendSV_Handler
	handler SysTick_Handler
	handler WWDG_IRQHandler	/* 0 */
	handler PVD_IRQHandler	/* 1 */
	handler TAMPER_IRQHandler	/* 2 */
	handler RTC_IRQHandler	/* 3 */
	handler FLASH_IRQHandler	/* 4 */
	handler RCC_IRQHandler	/* 5 */
	handler EXTI0_IRQHandler	/* 6 */
	handler EXTI1_IRQHandler	/* 7 */
	handler EXTI2_IRQHandler	/* 8 */
	handler EXTI3_IRQHandler	/* 9 */
	handler EXTI4_IRQHandler	/* 10 */
	handler DMA1_Channel1_IRQHandler	/* 11 */
	handler DMA1_Channel2_IRQHandler	/* 12 */
	handler DMA1_Channel3_IRQHandler	/* 13 */
	handler DMA1_Channel4_IRQHandler	/* 14 */
	handler DMA1_Channel5_IRQHandler	/* 15 */
	handler DMA1_Channel6_IRQHandler	/* 16 */
	handler DMA1_Channel7_IRQHandler	/* 17 */
	handler ADC1_2_IRQHandler	/* 18 */
	handler USB_HP_CAN1_TX_IRQHandler	/* 19 */
	handler USB_LP_CAN1_RX0_IRQHandler	/* 20 */
	handler CAN1_RX1_IRQHandler	/* 21 */
	handler CAN1_SCE_IRQHandler	/* 22 */
	handler EXTI9_5_IRQHandler	/* 23 */
	handler TIM1_BRK_IRQHandler	/* 24 */
	handler TIM1_UP_IRQHandler	/* 25 */
	handler TIM1_TRG_COM_IRQHandler	/* 26 */
	handler TIM1_CC_IRQHandler	/* 27 */
	handler TIM2_IRQHandler	/* 28 */
	handler TIM3_IRQHandler	/* 29 */
	handler TIM4_IRQHandler	/* 30 */
	handler I2C1_EV_IRQHandler	/* 31 */
	handler I2C1_ER_IRQHandler	/* 32 */
	handler I2C2_EV_IRQHandler	/* 33 */
	handler I2C2_ER_IRQHandler	/* 34 */
	handler SPI1_IRQHandler	/* 35 */
	handler SPI2_IRQHandler	/* 36 */
	handler USART1_IRQHandler	/* 37 */
	handler USART2_IRQHandler	/* 38 */
	handler USART3_IRQHandler	/* 39 */
	handler EXTI15_10_IRQHandler	/* 40 */
	handler RTC_Alarm_IRQHandler	/* 41 */
	handler USBWakeUp_IRQHandler	/* 42 */
	.size vectors, . - vectors

	/* A fault, or an interrupt that no source handles, ends here, where a
	 * debugger finds it: first the fan's PWM pin goes back to what reset
	 * makes it, a floating input, so the fan pulls its input up and runs at
	 * full speed, whatever the timer does; with no call and no stack, which
	 * may be what failed. Then the watchdog resets the part. */
	.text
	.globl Default_Handler
	.type Default_Handler, %function
	.thumb_func
Default_Handler:
	ldr r0, =GPIOA_CRH
	ldr r1, [r0]
	bic r1, r1, #PIN_MODE_MASK
	orr r1, r1, #PIN_FLOATING_INPUT
	str r1, [r0]
1:	b 1b
	.size Default_Handler, . - Default_Handler
	.ltorg
