/* Pins: GPIO_PIN(B, 6) names PB6, and gpio_mode sets what it does. Ports are
 * 0x400 apart, so a pin is its port's address plus its number. */
#ifndef GPIO_H
#define GPIO_H

#include "stm32f103.h"

#define GPIO_PIN(port, n) (GPIO##port##_BASE + (n))

/* CNF and MODE of a pin (RM0008 section 9.2.1) */
#define GPIO_ANALOG 0x0u
#define GPIO_INPUT_FLOATING 0x4u
#define GPIO_INPUT_PULL_UP 0x18u       /* CNF 10, pulled as its output bit says: the 0x10 sets it */
#define GPIO_ALTERNATE_PUSH_PULL 0xBu  /* 50 MHz */
#define GPIO_ALTERNATE_OPEN_DRAIN 0xEu /* 2 MHz: the pin pulls low, or lets go */

/* Turns the pin's port on and sets the pin's mode. */
static inline void gpio_mode(unsigned pin, unsigned mode) {
  const unsigned port = pin & ~0x3FFu;
  const unsigned n = pin & 0xFu;
  RCC_APB2ENR |= RCC_APB2ENR_IOPAEN << ((port - GPIOA_BASE) >> 10);
  if (mode & 0x10u) GPIO_BSRR(port) = 1u << n; /* pull up rather than down */
  volatile unsigned* config = n < 8 ? &GPIO_CRL(port) : &GPIO_CRH(port);
  const unsigned shift = (n & 7u) * 4u;
  *config = (*config & ~(0xFu << shift)) | ((mode & 0xFu) << shift);
}

#endif
