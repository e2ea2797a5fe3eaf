/* USART1 on PA9 (TX), eight data bits, no parity, one stop bit; sends by polling. */
#include "uart.h"

#include "../config.h"
#include "stm32f103.h"

void uart_init(unsigned baud) {
  RCC_APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_USART1EN;
  /* PA9: alternate function push-pull, 50 MHz */
  GPIOA_CRH = (GPIOA_CRH & ~(0xFu << 4)) | (0xBu << 4);
  USART1_BRR = (CPU_CLOCK_HZ + baud / 2) / baud;
  USART1_CR1 = USART_CR1_UE | USART_CR1_TE;
}

void uart_put(unsigned char byte) {
  while (!(USART1_SR & USART_SR_TXE)) {
  }
  USART1_DR = byte;
}

void uart_write(const unsigned char* data, unsigned length) {
  while (length--) uart_put(*data++);
}
