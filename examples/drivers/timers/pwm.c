/* TIM1 channel 1: the fan's PWM input, edge-aligned, from TIM1's clock as it
 * runs. The fan pulls its input up (to 5 V at most) and reads a high input,
 * or none, as full speed: the pin is open-drain, so it only pulls low or
 * lets go, and the duty is the time it lets go. */
#include "pwm.h"

#include "../../config.h"
#include "../clock.h"
#include "../gpio.h"
#include "../stm32f103.h"

/* TIM1_CH1 is PA8 without a remap (RM0008 section 9.3.7): another pin
 * would be an output that no timer drives. */
_Static_assert(PIN_FAN_PWM == GPIO_PIN(A, 8), "PIN_FAN_PWM: this driver drives TIM1_CH1, which is PA8");

/* A 4-wire fan takes 21 to 28 kHz. Duty in steps of 0.5 % at least on
 * either clock, and full duty a compare value above the 16-bit ARR. */
#define PWM_MIN_TICKS 200u
_Static_assert(FAN_PWM_HZ >= 21000 && FAN_PWM_HZ <= 28000, "FAN_PWM_HZ: a 4-wire fan takes 21 to 28 kHz");
_Static_assert(HSI_CLOCK_HZ / FAN_PWM_HZ >= PWM_MIN_TICKS, "FAN_PWM_HZ: too fast for steps of 0.5 % on HSI");
_Static_assert(PLL_CLOCK_HZ / FAN_PWM_HZ < 0xFFFFu, "FAN_PWM_HZ: too slow for the 16-bit counter of TIM1");

static unsigned period_ticks = 1; /* ARR + 1 */
static volatile unsigned duty = PWM_FULL;
static volatile unsigned held; /* 1 after pwm_hold_full */

static void set_compare(void) {
  /* At PWM_FULL, one past ARR: the output then never goes low (section 14.3.10). */
  TIM1_CCR1 = (period_ticks * duty + PWM_FULL / 2) / PWM_FULL;
}

void pwm_set_clock(void) {
  period_ticks = (clocks.tim1_hz + FAN_PWM_HZ / 2) / FAN_PWM_HZ;
  TIM1_ARR = period_ticks - 1u;
  set_compare();
}

void pwm_init(void) {
  RCC_APB2ENR |= RCC_APB2ENR_TIM1EN;
  TIM1_PSC = 0;
  pwm_set_clock();
  /* PWM mode 1 with preload: high from the start of a period to the compare. */
  TIM1_CCMR1 = TIM_CCMR1_OC1M_PWM1 | TIM_CCMR1_OC1PE;
  TIM1_CCER = TIM_CCER_CC1E; /* active high: the duty is the time high */
  /* With MOE clear (a debugger's halt clears it, section 31.16.3), the
   * output takes its idle level, high: the pin lets go, full speed. */
  TIM1_CR2 = TIM_CR2_OIS1;
  TIM1_EGR = TIM_EGR_UG; /* ARR, the compare and PSC take effect */
  TIM1_CR1 = TIM_CR1_ARPE | TIM_CR1_CEN;
  TIM1_BDTR = TIM_BDTR_OSSI | TIM_BDTR_MOE;
  /* The pin last, once the timer drives full speed. */
  gpio_mode(PIN_FAN_PWM, GPIO_ALTERNATE_OPEN_DRAIN);
}

void pwm_set(unsigned permille) {
  duty = permille > PWM_FULL ? PWM_FULL : permille;
  set_compare();
  /* Looked at after the compare is written: a hold that came before or
   * while it was written is kept, one that comes later writes last. */
  if (held) pwm_hold_full();
}

void pwm_hold_full(void) {
  held = 1;
  duty = PWM_FULL;
  set_compare();
}
