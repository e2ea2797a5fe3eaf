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
/* TIM1_BKIN is PB12 without a remap (the same section). */
_Static_assert(PIN_FAN_BREAK == GPIO_PIN(B, 12), "PIN_FAN_BREAK: TIM1's break input, TIM1_BKIN, is PB12");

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
  /* PWM mode 2 with preload, active low: OC1REF is inactive from the start
   * of a period to the compare, and CC1P turns that into high, so the duty
   * is the time high, as in mode 1 active high. The polarity is what counts
   * when the main output goes off (MOE clear: a debugger's halt, section
   * 31.16.3, or a break): with OSSI set the output first takes its inactive
   * level, which is CC1P, then after the dead-time its idle level, OIS1
   * (section 14.4.9, the table of output control bits). Both are high:
   * the pin lets go from the first instant, full speed. */
  TIM1_CCMR1 = TIM_CCMR1_OC1M_PWM2 | TIM_CCMR1_OC1PE;
  TIM1_CCER = TIM_CCER_CC1E | TIM_CCER_CC1P;
  TIM1_CR2 = TIM_CR2_OIS1;
  TIM1_EGR = TIM_EGR_UG; /* ARR, the compare and PSC take effect */
  TIM1_CR1 = TIM_CR1_ARPE | TIM_CR1_CEN;
  /* The break input takes the clock security system's event as well as
   * TIM1_BKIN (section 14.3.12): with BKE set, a crystal that stops clears
   * MOE in hardware, before the NMI's handler runs. BKIN is active low and
   * pulled up, so that a pin left open never breaks; MOE stays clear after
   * a break until reset (AOE clear). */
  gpio_mode(PIN_FAN_BREAK, GPIO_INPUT_PULL_UP);
  TIM1_BDTR = TIM_BDTR_OSSI | TIM_BDTR_BKE | TIM_BDTR_MOE;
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
