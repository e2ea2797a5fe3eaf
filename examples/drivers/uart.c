/* USART1 on PA9 (TX), eight data bits, no parity, one stop bit; sends by
 * polling. Its divisor comes from APB2's clock as it runs. */
#include "uart.h"

#include "../config.h"
#include "clock.h"
#include "gpio.h"
#include "stm32f103.h"
#include "wait.h"

/* USART1 without a remap (RM0008 section 9.3.8): TX on PA9, RX on PA10. */
_Static_assert(PIN_UART_TX == GPIO_PIN(A, 9) && PIN_UART_RX == GPIO_PIN(A, 10),
               "PIN_UART_TX, PIN_UART_RX: this driver runs USART1, whose pins are PA9 and PA10");

/* The divisor, rounded to the nearest sixteenth of USARTDIV (section 27.3.4). */
#define DIVISOR(clock_hz) (((clock_hz) + UART_BAUD / 2) / UART_BAUD)
/* How far the rate is off, in thousandths. */
#define ACTUAL_BAUD(clock_hz) ((clock_hz) / DIVISOR(clock_hz))
#define DIFFERENCE(a, b) ((a) > (b) ? (a) - (b) : (b) - (a))
#define ERROR_PERMILLE(clock_hz) \
  ((DIFFERENCE(ACTUAL_BAUD(clock_hz), UART_BAUD) * 1000ull + UART_BAUD - 1) / UART_BAUD)
/* The receiver takes 3.33 % between its clock and the sender's, both ends'
 * errors together: RM0008 section 27.3.5, 8 data bits with a fraction in the
 * divisor, the noise flag counted as an error (3.88 % without it). That is
 * the STM32's own receiver; the frames' receiver is the USB serial
 * adapter's, whose data sheet governs, and which is seldom more tolerant.
 * Ours, the divisor's and the clock's, leaves the other end its share. */
#define RECEIVER_TOLERANCE_PERMILLE 33
#define OUR_SHARE_PERMILLE (RECEIVER_TOLERANCE_PERMILLE - UART_PEER_ERROR_PERMILLE)
/* HSI's drift alone may leave nothing beside the other end's share: then
 * no rate helps (a clock's error is a ratio), and the settings to name are
 * those two. */
_Static_assert(
    HSI_DRIFT_PERMILLE < OUR_SHARE_PERMILLE,
    "HSI_DRIFT_PERMILLE: with UART_PEER_ERROR_PERMILLE for the other end, HSI's drift leaves nothing of "
    "the receiver's tolerance at any UART_BAUD; the example's page says what can help");
_Static_assert(HSI_DRIFT_PERMILLE >= OUR_SHARE_PERMILLE ||
                   ERROR_PERMILLE(HSI_CLOCK_HZ) + HSI_DRIFT_PERMILLE <= OUR_SHARE_PERMILLE,
               "UART_BAUD: too far off on HSI to leave the other end its share of the tolerance");
_Static_assert(ERROR_PERMILLE(PLL_CLOCK_HZ) <= OUR_SHARE_PERMILLE, "UART_BAUD: too far off on the crystal");
_Static_assert(DIVISOR(HSI_CLOCK_HZ) >= 16 && DIVISOR(PLL_CLOCK_HZ) <= 0xFFFF,
               "UART_BAUD: out of the range of the divisor");

void uart_init(void) {
  RCC_APB2ENR |= RCC_APB2ENR_USART1EN;
  gpio_mode(PIN_UART_TX, GPIO_ALTERNATE_PUSH_PULL);
  gpio_mode(PIN_UART_RX, GPIO_INPUT_FLOATING);
  uart_set_clock();
  USART1_CR1 = USART_CR1_UE | USART_CR1_TE;
}

void uart_set_clock(void) { USART1_BRR = DIVISOR(clocks.pclk2_hz); }

int uart_write(const unsigned char* data, unsigned length) {
  while (length--) {
    if (!wait_for(&USART1_SR, USART_SR_TXE, USART_SR_TXE, UART_BYTE_MAX_US)) return 0;
    USART1_DR = *data++;
  }
  return 1;
}
