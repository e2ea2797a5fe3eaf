/* TIM1: edge-aligned PWM on channels 1 to 3, one for each phase of the motor,
 * its period from TIM1's clock as it runs. */
#include "pwm.h"

#include "../../config.h"
#include "../../lib/fixmath.h"
#include "../clock.h"
#include "../gpio.h"
#include "../stm32f103.h"

/* Duty in steps of 1 % at least, on either clock; the prescaler takes any
 * period that is longer than the 16-bit counter. */
#define PWM_MIN_TICKS 100u
_Static_assert(PWM_HZ > 0 && HSI_CLOCK_HZ / PWM_HZ >= PWM_MIN_TICKS && PLL_CLOCK_HZ / PWM_HZ >= PWM_MIN_TICKS,
               "PWM_HZ: too fast for steps of 1 % of duty");
_Static_assert(PLL_CLOCK_HZ / PWM_HZ / 65536u < 65536u, "PWM_HZ: too slow for TIM1's prescaler");

static unsigned period_ticks; /* ARR + 1 */

void pwm_init(unsigned frequency_hz) {
  RCC_APB2ENR |= RCC_APB2ENR_TIM1EN;
  const unsigned ticks = clocks.tim1_hz / frequency_hz;
  const unsigned prescaler = (ticks + 0xFFFFu) / 0x10000u; /* the counter holds 65,536 ticks */
  period_ticks = ticks / prescaler;
  TIM1_PSC = prescaler - 1;
  TIM1_ARR = period_ticks - 1;
  for (unsigned channel = 0; channel < PWM_CHANNELS; ++channel) TIM1_CCR(channel) = 0;
  /* PWM mode 1 with preload on channels 1 to 3 */
  TIM1_CCMR1 = (6u << 4) | (1u << 3) | (6u << 12) | (1u << 11);
  TIM1_CCMR2 = (6u << 4) | (1u << 3);
  TIM1_CCER = (1u << 0) | (1u << 4) | (1u << 8);
  TIM1_EGR = TIM_EGR_UG;
  TIM1_CR1 = TIM_CR1_ARPE | TIM_CR1_CEN;
  /* The pins last, with every duty at 0, then the outputs on. */
  gpio_mode(PIN_PWM_PHASE_1, GPIO_ALTERNATE_PUSH_PULL);
  gpio_mode(PIN_PWM_PHASE_2, GPIO_ALTERNATE_PUSH_PULL);
  gpio_mode(PIN_PWM_PHASE_3, GPIO_ALTERNATE_PUSH_PULL);
  TIM1_BDTR = TIM_BDTR_MOE;
}

void pwm_set(unsigned channel, unsigned duty_q15) {
  if (channel >= PWM_CHANNELS) return;
  if (duty_q15 > Q15_ONE) duty_q15 = Q15_ONE; /* so the product stays in 32 bits */
  unsigned compare = (period_ticks * duty_q15) >> Q15_FRACTION_BITS;
  if (compare > period_ticks - 1) compare = period_ticks - 1; /* at most ARR, which CCR's 16 bits hold */
  TIM1_CCR(channel) = compare;
}
