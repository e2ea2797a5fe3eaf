/* The board's settings, shared by the C and the assembler sources: macros
 * only. The sources that use a setting check at compile time that the part
 * and the fan can take it. The stack's size is in startup/linker.ld. */
#ifndef CONFIG_H
#define CONFIG_H

/* Clocks */
#define HSE_CLOCK_HZ 8000000  /* the board's crystal: 4 to 16 MHz, a whole number of MHz */
#define PLL_CLOCK_HZ 72000000 /* the system clock from it: a whole multiple, x2 to x16, 16 to 72 MHz */
#define HSI_CLOCK_HZ 8000000  /* the part's own RC oscillator: the clock when the crystal fails */
/* HSI's error over the board's 0 to 70 degrees C: -1.3 % to +2 % (the
 * datasheet's ACC_HSI). From -40 to 105 degrees C it is 25, and the UART's
 * budget then fails on HSI at every rate: the example's page says what can. */
#define HSI_DRIFT_PERMILLE 20

/* The frames */
#define UART_BAUD 57600
/* The share of the receiver's tolerance left to the other end's clock: a
 * USB serial adapter with a crystal is well within 1 %. */
#define UART_PEER_ERROR_PERMILLE 10

/* The fan: a 4-wire PC fan, its PWM input at 21 to 28 kHz */
#define FAN_PWM_HZ 25000
#define FAN_PULSES_PER_REVOLUTION 2 /* the tachometer's pulses a revolution */
/* Faster than any fan this board drives: a tachometer period shorter than
 * this speed's is noise, not a speed. */
#define FAN_MAX_RPM 10000
/* A fan that gives no tachometer pulse for this long, from power-up or from
 * its last pulse, has stalled, and runs at full speed. */
#define FAN_STALL_MS 3000

/* The fan curve: the duty for a temperature, in tenths of a degree C and
 * in tenths of a percent. Below the first point, the first duty; above the
 * last, the last; in between, on the line between the two points. The
 * temperatures rise from point to point and the duties never fall; none is
 * under FAN_MIN_DUTY_PERMILLE, the fan's own minimum (its data sheet's):
 * below it a fan runs at its minimum speed, or stops (the 4-wire fan
 * standard's type C). */
#define FAN_MIN_DUTY_PERMILLE 200
#define FAN_CURVE_1_DECI_C 250
#define FAN_CURVE_1_PERMILLE 200
#define FAN_CURVE_2_DECI_C 400
#define FAN_CURVE_2_PERMILLE 400
#define FAN_CURVE_3_DECI_C 550
#define FAN_CURVE_3_PERMILLE 800
#define FAN_CURVE_4_DECI_C 700
#define FAN_CURVE_4_PERMILLE 1000

/* The thermistor's divider: NTC_SERIES_OHMS from VDDA (3.3 V, the ADC's
 * reference) to the ADC pin, the NTC from the pin to ground. lib/ntc.c's
 * table is for these values. */
#define NTC_SERIES_OHMS 10000
#define NTC_R25_OHMS 10000 /* the NTC at 25 degrees C */
#define NTC_BETA_K 3950    /* its B constant, 25/85 degrees C */

/* The main loop: a reading, the duty and a frame every LOOP_PERIOD_MS; the
 * watchdog resets the part when it stops coming round. */
#define LOOP_PERIOD_MS 100
#define WATCHDOG_TIMEOUT_MS 500

/* The board's wiring: each pin's function, here and nowhere else
 * (RM0008 section 9.3, the alternate functions; the datasheet's pinout). */
#define PIN_FAN_PWM GPIO_PIN(A, 8) /* TIM1_CH1, 5 V tolerant: the fan pulls its input up to 5 V */
#define PIN_FAN_BREAK \
  GPIO_PIN(B, 12) /* TIM1_BKIN, pulled up: held low, it releases the fan's pin until reset */
#define PIN_FAN_TACH GPIO_PIN(A, 0) /* TIM2_CH1: the tachometer, pulled up to 3.3 V: PA0 takes no 5 V */
#define PIN_NTC GPIO_PIN(A, 1)      /* ADC12_IN1: the thermistor's divider */
#define NTC_ADC_CHANNEL 1           /* the ADC channel of PIN_NTC */
#define PIN_UART_TX GPIO_PIN(A, 9)  /* USART1_TX */
#define PIN_UART_RX GPIO_PIN(A, 10) /* USART1_RX */

#endif
