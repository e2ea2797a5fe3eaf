#ifndef UART_H
#define UART_H

/* A byte takes 174 us at 57600 baud; a transmitter that is not ready after
 * several bytes' time is not coming. */
#define UART_BYTE_MAX_US 1000

/* USART1 at UART_BAUD, transmitting. */
void uart_init(void);
/* Its divisor again, from the clock the part now runs on. */
void uart_set_clock(void);
/* Returns 0 when the transmitter did not take a byte in time. */
int uart_write(const unsigned char* data, unsigned length);

#endif
