#ifndef UART_H
#define UART_H

void uart_init(unsigned baud);
void uart_put(unsigned char byte);
void uart_write(const unsigned char* data, unsigned length);

#endif
