#ifndef UART_H
#define UART_H

void uart_init(unsigned baud);
/* Each returns 0 when the transmitter did not take a byte in time. */
int uart_put(unsigned char byte);
int uart_write(const unsigned char* data, unsigned length);

#endif
