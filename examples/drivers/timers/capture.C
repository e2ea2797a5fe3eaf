/* TIM2 channel 1: times the rising edges of the speed sensor in microseconds,
 * counting the 16-bit counter's overflows for the periods it cannot hold. */
#include "../../config.h"
#include "../clock.h"
#include "../gpio.h"
#include "../stm32f103.h"
#include "capture.h"

static volatile unsigned period = CAPTURE_NO_EDGE;
static unsigned overflows; /* the counter's upper 16 bits */
static unsigned last_edge; /* when the last edge came, in microseconds */
static unsigned timing;    /* 1 once an edge has come since the last standstill */
static unsigned idle;      /* overflows since the last edge */

void capture_init(void) {
  RCC_APB1ENR |= RCC_APB1ENR_TIM2EN;
  /* Pulled up: the sensor's output is an open collector, and a cut wire
   * then reads as no edge rather than as noise. */
  gpio_mode(PIN_SPEED_SENSOR, GPIO_INPUT_PULL_UP);
  TIM2_PSC = clocks.tim2_hz / 1000000u - 1; /* one tick a microsecond */
  TIM2_ARR = 0xFFFFu;
  /* CC1 is an input, mapped on TI1, with the input filter: an edge must
   * hold for 8 samples at a sixteenth of the timer's clock (section
   * 15.4.7), 1.8 us on the crystal, 16 us on HSI, far below a period. */
  TIM2_CCMR1 = 1u | (0xCu << TIM_CCMR1_IC1F_SHIFT);
  TIM2_CCER = 1u;       /* capture on rising edges */
  TIM2_EGR = TIM_EGR_UG; /* the prescaler takes effect at an update: make one now */
  TIM2_SR = 0;           /* and forget the flag it set */
  TIM2_DIER = TIM_DIER_CC1IE | TIM_DIER_UIE;
  NVIC_ISER0 = 1u << TIM2_IRQ;
  TIM2_CR1 = TIM_CR1_CEN;
}

unsigned capture_period(void) { return period; }

void TIM2_IRQHandler(void) {
  const unsigned status = TIM2_SR;
  if (status & TIM_SR_CC1IF) {
    const unsigned count = TIM2_CCR1; /* reading it clears the flag */
    unsigned high = overflows;
    /* An overflow still pending with a small count came before the edge. */
    if ((status & TIM_SR_UIF) && count < 0x8000u) high += 1;
    const unsigned edge = (high << 16) | count;
    if (timing) period = edge - last_edge;
    last_edge = edge;
    timing = 1;
    idle = 0;
  }
  if (status & TIM_SR_UIF) {
    TIM2_SR = ~TIM_SR_UIF; /* the flags clear when written with 0 */
    overflows = (overflows + 1) & 0xFFFFu;
    if (idle < CAPTURE_TIMEOUT_OVERFLOWS && ++idle == CAPTURE_TIMEOUT_OVERFLOWS) {
      timing = 0;
      period = CAPTURE_NO_EDGE;
    }
  }
}
