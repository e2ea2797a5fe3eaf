/* Motor controller: reads the current, drives the PWM, reports over the UART. */
#include "config.h"
#include "drivers/adc.h"
#include "drivers/timers/pwm.h"
#include "drivers/uart.h"
#include "lib/ringbuf.h"

int main(void) {
  uart_init(UART_BAUD);
  pwm_init(CPU_CLOCK_HZ / 20000);
  for (;;) {
    unsigned current = adc_read(0);
    pwm_set(0, current / 4);
    uart_put((char)(current >> 4));
  }
}
