/* Transmits through a ring buffer that the UART interrupt empties. */
#include "uart.h"

#include "../config.h"
#include "../lib/ringbuf.h"

static struct ringbuf tx;
static unsigned divisor;

void uart_init(unsigned baud) {
  divisor = CPU_CLOCK_HZ / baud;
  ringbuf_clear(&tx);
}

void uart_put(char c) { ringbuf_put(&tx, (unsigned char)c); }
