/* USART1 on PB6 (TX), remapped, eight data bits, no parity, one stop bit;
 * sends by polling. Its baud divisor comes from APB2's clock as it runs. */
#include "uart.h"

#include "../config.h"
#include "clock.h"
#include "gpio.h"
#include "stm32f103.h"
#include "wait.h"

/* A byte takes 87 us at 115200 baud; a transmitter that is not ready after
 * ten bytes' time is not coming. */
#define TXE_US 1000

void uart_init(unsigned baud) {
  RCC_APB2ENR |= RCC_APB2ENR_AFIOEN | RCC_APB2ENR_USART1EN;
  AFIO_MAPR |= AFIO_MAPR_USART1_REMAP;
  gpio_mode(PIN_UART_TX, GPIO_ALTERNATE_PUSH_PULL);
  gpio_mode(PIN_UART_RX, GPIO_INPUT_FLOATING);
  USART1_BRR = (clocks.pclk2_hz + baud / 2) / baud;
  USART1_CR1 = USART_CR1_UE | USART_CR1_TE;
}

int uart_put(unsigned char byte) {
  if (!wait_for(&USART1_SR, USART_SR_TXE, USART_SR_TXE, TXE_US)) return 0;
  USART1_DR = byte;
  return 1;
}

int uart_write(const unsigned char* data, unsigned length) {
  while (length--)
    if (!uart_put(*data++)) return 0;
  return 1;
}
