/* Motor controller: reads the phase current, sets the PWM duty from it, and
 * reports current and speed over the UART in small CRC-checked frames. */
#include "config.h"
#include "drivers/adc.h"
#include "drivers/stm32f103.h"
#include "drivers/timers/capture.h"
#include "drivers/timers/pwm.h"
#include "drivers/uart.h"
#include "lib/crc16.h"
#include "lib/fixmath.h"
#include "lib/flash.h"

#define CURRENT_CHANNEL 1 /* PA1 */
#define DUTY_MAX 0x6000   /* 75 % in Q15 */

/* The crystal through the PLL: 8 MHz times 9 gives 72 MHz. */
static void clock_init(void) {
  flash_init();
  RCC_CR |= RCC_CR_HSEON;
  while (!(RCC_CR & RCC_CR_HSERDY)) {
  }
  /* PLL from HSE, times 9; APB1 at half the clock, as it must stay under 36 MHz */
  RCC_CFGR = (7u << 18) | (1u << 16) | (4u << 8);
  RCC_CR |= RCC_CR_PLLON;
  while (!(RCC_CR & RCC_CR_PLLRDY)) {
  }
  RCC_CFGR |= 2u; /* the PLL drives the system clock */
  while (((RCC_CFGR >> 2) & 3u) != 2u) {
  }
}

/* Counts the frames sent; in .data, so the reset handler sets it to 1. */
static unsigned char sequence = 1;

static void report(unsigned current, unsigned period) {
  unsigned char frame[8] = {0xA5,
                            sequence++,
                            (unsigned char)(current >> 8),
                            (unsigned char)current,
                            (unsigned char)(period >> 8),
                            (unsigned char)period};
  unsigned short crc = crc16(frame, 6);
  frame[6] = (unsigned char)(crc >> 8);
  frame[7] = (unsigned char)crc;
  uart_write(frame, sizeof frame);
}

int main(void) {
  clock_init();
  uart_init(UART_BAUD);
  adc_init();
  pwm_init(PWM_HZ);
  capture_init();
  for (;;) {
    unsigned current = adc_read(CURRENT_CHANNEL);
    /* less duty the more current flows: 12-bit reading to Q15, then scaled */
    int duty = q15_mul(DUTY_MAX, 0x7FFF - (int)(current << 3));
    for (unsigned phase = 0; phase < PWM_CHANNELS; ++phase) pwm_set(phase, (unsigned)duty);
    report(current, capture_period());
  }
}
