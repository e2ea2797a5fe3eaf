#ifndef CLOCK_H
#define CLOCK_H

/* The clocks the part runs on: the drivers take their divisors from here.
 * Before clock_init, and after the crystal failed, the internal 8 MHz
 * (HSI) through the bus dividers as set. */
struct clocks {
  unsigned sysclk_hz; /* the core */
  unsigned hclk_hz;   /* AHB */
  unsigned pclk1_hz;  /* APB1: TIM2 to TIM4, USART2 and 3, the watchdog's registers */
  unsigned pclk2_hz;  /* APB2: GPIO, ADC1, TIM1, USART1 */
  unsigned tim1_hz;   /* the timers on APB2: twice pclk2 when APB2 is divided */
  unsigned tim2_hz;   /* the timers on APB1: twice pclk1 when APB1 is divided */
  unsigned crystal;   /* 1 while the system clock comes from the crystal */
  unsigned changes;   /* how often the record changed since reset */
};
extern volatile struct clocks clocks;

/* The longest clock_init can take: the crystal's start, the PLL's lock, and
 * a switch each way. */
#define CLOCK_INIT_MAX_US (HSE_STARTUP_US + PLL_LOCK_US + 2 * SWITCH_US)
#define HSE_STARTUP_US 100000 /* what the crystal may take to start */
#define PLL_LOCK_US 2000      /* ten times the PLL's lock time */
#define SWITCH_US 1000        /* the switch takes a few cycles of each clock */

/* The crystal through the PLL at PLL_CLOCK_HZ, with the flash's wait states
 * and the bus dividers that clock needs, when the crystal starts within its
 * start-up time; else HSI. Returns either way. Then, and only then, the
 * clock security system watches the crystal. */
void clock_init(void);

/* For the clock security system's NMI: the crystal stopped, and the part
 * has switched to HSI on its own (section 7.2.7). Clears the NMI's flag and
 * records the clocks the part now runs on. */
void clock_lost_crystal(void);

#endif
