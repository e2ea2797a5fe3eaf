/* Board settings, shared by the C and the assembler sources: macros only.
 * drivers/clock.c, drivers/uart.c and drivers/timers/pwm.c check at compile
 * time that the part can take them. The stack's size is in startup/linker.ld. */
#ifndef CONFIG_H
#define CONFIG_H

#define HSE_CLOCK_HZ 8000000  /* the board's crystal: 4 to 16 MHz */
#define PLL_CLOCK_HZ 72000000 /* the system clock from it: a whole multiple, x2 to x16, at most 72 MHz */
#define HSI_CLOCK_HZ 8000000  /* the part's own RC oscillator, used when the crystal does not start */
#define HSI_DRIFT_PERMILLE 25 /* HSI's error over -40 to 105 degrees C (the datasheet's ACC_HSI) */
#define UART_BAUD 115200
#define PWM_HZ 20000
#define PWM_CHANNELS 3          /* one for each phase of the motor */
#define WATCHDOG_TIMEOUT_MS 250 /* the main loop must come round within this */

/* The board's wiring: each pin's function, here and nowhere else
 * (RM0008 section 9.3, the alternate functions and their remapping). */
#define PIN_CURRENT_SENSE GPIO_PIN(A, 1) /* ADC12_IN1: the phase current */
#define CURRENT_ADC_CHANNEL 1            /* the ADC channel of PIN_CURRENT_SENSE */
#define PIN_SPEED_SENSOR GPIO_PIN(A, 0)  /* TIM2_CH1: the speed sensor's edges */
#define PIN_PWM_PHASE_1 GPIO_PIN(A, 8)   /* TIM1_CH1 */
#define PIN_PWM_PHASE_2 GPIO_PIN(A, 9)   /* TIM1_CH2 */
#define PIN_PWM_PHASE_3 GPIO_PIN(A, 10)  /* TIM1_CH3 */
#define PIN_UART_TX GPIO_PIN(B, 6)       /* USART1_TX, remapped off PA9, where TIM1_CH2 is */
#define PIN_UART_RX GPIO_PIN(B, 7)       /* USART1_RX, remapped with it */

#endif
