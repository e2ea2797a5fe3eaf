#ifndef UART_H
#define UART_H

#include "../config.h"

/* The longest a byte can take, twice: 10 bits at UART_BAUD, slowed by the
 * crystal's divisor on HSI, as for a byte written between the clock security
 * system's switch to HSI and its NMI, which sets the divisor again (at
 * 57600 baud and 72 MHz, 3.1 ms). A transmitter that is not ready after
 * that is not coming. */
#define UART_BYTE_MAX_US \
  (2u * 10u * 1000000u / UART_BAUD * ((PLL_CLOCK_HZ + HSI_CLOCK_HZ - 1) / HSI_CLOCK_HZ))

/* USART1 at UART_BAUD, transmitting. */
void uart_init(void);
/* Its divisor again, from the clock the part now runs on. */
void uart_set_clock(void);
/* Returns 0 when the transmitter did not take a byte in time. */
int uart_write(const unsigned char* data, unsigned length);

#endif
