/* Motor controller: reads the phase current, sets the PWM duty from it, and
 * reports current and speed over the UART in small CRC-checked frames. */
#include "config.h"
#include "drivers/adc.h"
#include "drivers/clock.h"
#include "drivers/stm32f103.h"
#include "drivers/timers/capture.h"
#include "drivers/timers/pwm.h"
#include "drivers/uart.h"
#include "drivers/watchdog.h"
#include "lib/crc16.h"
#include "lib/fixmath.h"

#define DUTY_MAX (Q15_ONE / 4 * 3) /* 75 % */

/* The status byte of a frame: what went wrong since reset, one bit each. */
#define STATUS_ON_HSI 0x01u           /* the crystal did not start, or stopped: the part runs on HSI */
#define STATUS_ADC_UNCALIBRATED 0x02u /* the ADC's calibration did not end */

/* Counts the frames sent; in .data, so the reset handler sets it to 1. */
static unsigned char sequence = 1;
/* In .bss, so the reset handler clears it; bits are only ever added. */
static unsigned char status;
static unsigned uart_clock_hz; /* the clock the UART's divisor was set for */

/* A frame: 0xA5, the sequence number, the status byte, the current (16
 * bits), the period in microseconds (32 bits), all big-endian, then the
 * CRC-16/CCITT-FALSE of the nine bytes before it. */
static void report(unsigned current, unsigned period) {
  unsigned char frame[11] = {0xA5,
                             sequence++,
                             status,
                             (unsigned char)(current >> 8),
                             (unsigned char)current,
                             (unsigned char)(period >> 24),
                             (unsigned char)(period >> 16),
                             (unsigned char)(period >> 8),
                             (unsigned char)period};
  unsigned short crc = crc16(frame, 9);
  frame[9] = (unsigned char)(crc >> 8);
  frame[10] = (unsigned char)crc;
  uart_write(frame, sizeof frame);
}

/* The start and one round of the loop, apart for the drivers' tests. */
void control_init(void);
void control_step(void);

void control_init(void) {
  /* A debugger's halt stops the phases' timer, and the watchdog with it. */
  DBGMCU_CR |= DBGMCU_CR_DBG_TIM1_STOP | DBGMCU_CR_DBG_IWDG_STOP;
  clock_init();
  uart_init(UART_BAUD);
  uart_clock_hz = clocks.pclk2_hz;
  if (!adc_init()) status |= STATUS_ADC_UNCALIBRATED;
  pwm_init(PWM_HZ);
  capture_init();
  watchdog_start();
}

void control_step(void) {
  watchdog_refresh();
  if (!clocks.crystal) status |= STATUS_ON_HSI;
  /* The crystal stopped while running (NMI_Handler turned the phases off):
   * the UART's divisor follows the clock, so the frames still arrive. */
  if (clocks.pclk2_hz != uart_clock_hz) {
    uart_init(UART_BAUD);
    uart_clock_hz = clocks.pclk2_hz;
  }
  unsigned current = adc_read(CURRENT_ADC_CHANNEL);
  /* Less duty the more current flows: 12-bit reading to Q15, then scaled.
   * Without a reading, the phases stay off. */
  int duty =
      current == ADC_NO_VALUE ? 0 : q15_mul(DUTY_MAX, Q15_MAX - (int)(current << (Q15_FRACTION_BITS - 12)));
  for (unsigned phase = 0; phase < PWM_CHANNELS; ++phase) pwm_set(phase, (unsigned)duty);
  report(current, capture_period());
}

int main(void) {
  control_init();
  for (;;) control_step();
}
