/* TIM1: edge-aligned PWM on channels 1 to 3, one for each phase of the motor,
 * its period from TIM1's clock as it runs. */
#include "pwm.h"

#include "../../config.h"
#include "../clock.h"
#include "../gpio.h"
#include "../stm32f103.h"

static unsigned period_ticks;

void pwm_init(unsigned frequency_hz) {
  RCC_APB2ENR |= RCC_APB2ENR_TIM1EN;
  period_ticks = clocks.tim1_hz / frequency_hz;
  TIM1_PSC = 0;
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
  if (channel < PWM_CHANNELS) TIM1_CCR(channel) = (period_ticks * duty_q15) >> Q15_BITS;
}
