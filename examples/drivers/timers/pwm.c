/* TIM1: edge-aligned PWM on channels 1 to 3, one for each phase of the motor. */
#include "pwm.h"

#include "../../config.h"
#include "../stm32f103.h"

static unsigned period_ticks;

void pwm_init(unsigned frequency_hz) {
  RCC_APB2ENR |= RCC_APB2ENR_TIM1EN;
  period_ticks = CPU_CLOCK_HZ / frequency_hz;
  TIM1_PSC = 0;
  TIM1_ARR = period_ticks - 1;
  /* PWM mode 1 with preload on channels 1 to 3 */
  TIM1_CCMR1 = (6u << 4) | (1u << 3) | (6u << 12) | (1u << 11);
  TIM1_CCMR2 = (6u << 4) | (1u << 3);
  TIM1_CCER = (1u << 0) | (1u << 4) | (1u << 8);
  TIM1_BDTR = TIM_BDTR_MOE;
  TIM1_EGR = TIM_EGR_UG;
  TIM1_CR1 = TIM_CR1_ARPE | TIM_CR1_CEN;
}

void pwm_set(unsigned channel, unsigned duty_q15) {
  if (channel < PWM_CHANNELS) TIM1_CCR(channel) = (period_ticks * duty_q15) >> Q15_BITS;
}
