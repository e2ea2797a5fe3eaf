/* Motor controller: reads the phase current, sets the PWM duty from it, and
 * reports current and speed over the UART in small CRC-checked frames. */
#include "config.h"
#include "drivers/adc.h"
#include "drivers/clock.h"
#include "drivers/timers/capture.h"
#include "drivers/timers/pwm.h"
#include "drivers/uart.h"
#include "lib/crc16.h"
#include "lib/fixmath.h"

#define DUTY_MAX 0x6000 /* 75 % in Q15 */

/* Counts the frames sent; in .data, so the reset handler sets it to 1. */
static unsigned char sequence = 1;

/* A frame: 0xA5, the sequence number, the current (16 bits), the period in
 * microseconds (32 bits), all big-endian, then their CRC-16/CCITT-FALSE. */
static void report(unsigned current, unsigned period) {
  unsigned char frame[10] = {0xA5,
                             sequence++,
                             (unsigned char)(current >> 8),
                             (unsigned char)current,
                             (unsigned char)(period >> 24),
                             (unsigned char)(period >> 16),
                             (unsigned char)(period >> 8),
                             (unsigned char)period};
  unsigned short crc = crc16(frame, 8);
  frame[8] = (unsigned char)(crc >> 8);
  frame[9] = (unsigned char)crc;
  uart_write(frame, sizeof frame);
}

int main(void) {
  clock_init();
  uart_init(UART_BAUD);
  adc_init();
  pwm_init(PWM_HZ);
  capture_init();
  for (;;) {
    unsigned current = adc_read(CURRENT_ADC_CHANNEL);
    /* Less duty the more current flows: 12-bit reading to Q15, then scaled.
     * Without a reading, the phases stay off. */
    int duty = current == ADC_NO_VALUE ? 0 : q15_mul(DUTY_MAX, 0x7FFF - (int)(current << 3));
    for (unsigned phase = 0; phase < PWM_CHANNELS; ++phase) pwm_set(phase, (unsigned)duty);
    report(current, capture_period());
  }
}
