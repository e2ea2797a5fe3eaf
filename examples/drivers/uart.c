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

/* The divisor, rounded to the nearest sixteenth of USARTDIV (section 27.3.4). */
#define DIVISOR(clock_hz, baud) (((clock_hz) + (baud) / 2) / (baud))
/* How far the rate is off, in thousandths. */
#define ACTUAL_BAUD(clock_hz, baud) ((clock_hz) / DIVISOR(clock_hz, baud))
#define DIFFERENCE(a, b) ((a) > (b) ? (a) - (b) : (b) - (a))
#define ERROR_PERMILLE(clock_hz, baud) (DIFFERENCE(ACTUAL_BAUD(clock_hz, baud), baud) * 1000ull / (baud))
/* The receiver takes 3.41 % (section 27.3.5, 8 data bits, a fraction in the
 * divisor): on HSI, the divisor's error and HSI's drift together stay within it. */
#define RECEIVER_TOLERANCE_PERMILLE 34
_Static_assert(ERROR_PERMILLE(HSI_CLOCK_HZ, UART_BAUD) + HSI_DRIFT_PERMILLE <= RECEIVER_TOLERANCE_PERMILLE,
               "UART_BAUD: too far off on HSI for the receiver");
_Static_assert(ERROR_PERMILLE(PLL_CLOCK_HZ, UART_BAUD) <= RECEIVER_TOLERANCE_PERMILLE / 2,
               "UART_BAUD: too far off on the crystal");

void uart_init(unsigned baud) {
  RCC_APB2ENR |= RCC_APB2ENR_AFIOEN | RCC_APB2ENR_USART1EN;
  AFIO_MAPR = (AFIO_MAPR & ~AFIO_MAPR_SWJ_CFG_MASK) | AFIO_MAPR_SWJ_CFG_FULL | AFIO_MAPR_USART1_REMAP;
  gpio_mode(PIN_UART_TX, GPIO_ALTERNATE_PUSH_PULL);
  gpio_mode(PIN_UART_RX, GPIO_INPUT_FLOATING);
  USART1_BRR = DIVISOR(clocks.pclk2_hz, baud);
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
