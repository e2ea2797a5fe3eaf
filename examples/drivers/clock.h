#ifndef CLOCK_H
#define CLOCK_H

/* The clocks the part runs on, as clock_init set them: the drivers take
 * their dividers from here. Before clock_init, and after the crystal failed,
 * the internal 8 MHz. */
struct clocks {
  unsigned sysclk_hz; /* the core and AHB */
  unsigned pclk1_hz;  /* APB1: TIM2 to TIM4, USART2 and 3 */
  unsigned pclk2_hz;  /* APB2: GPIO, ADC, TIM1, USART1 */
  unsigned tim1_hz;   /* the timers on APB2: twice pclk2 when APB2 is divided */
  unsigned tim2_hz;   /* the timers on APB1: twice pclk1 when APB1 is divided */
  unsigned crystal;   /* 1 while the system clock comes from the crystal */
};
extern volatile struct clocks clocks;

/* The crystal through the PLL at PLL_CLOCK_HZ, with the flash's wait states
 * and the bus dividers that clock needs, when the crystal starts within its
 * start-up time; else the internal oscillator. Returns either way. */
void clock_init(void);

/* The clock security system's: the crystal stopped. Turns the phases off. */
void NMI_Handler(void);

#endif
