/* TIM2 channel 1: times the fan's tachometer pulses in microseconds,
 * counting the 16-bit counter's overflows for the periods it cannot hold. */
#include "../../config.h"
#include "../clock.h"
#include "../gpio.h"
#include "../stm32f103.h"
#include "capture.h"

/* TIM2_CH1 is PA0 without a remap (RM0008 section 9.3.7). */
_Static_assert(PIN_FAN_TACH == GPIO_PIN(A, 0), "PIN_FAN_TACH: this driver times TIM2_CH1, which is PA0");

/* TIM2 runs at the system clock (APB1 halved, the timer doubled), and its
 * prescaler gives one tick a microsecond only from a whole number of MHz. */
_Static_assert(PLL_CLOCK_HZ % 1000000u == 0 && HSI_CLOCK_HZ % 1000000u == 0,
               "PLL_CLOCK_HZ: the tachometer counts microseconds: a whole number of MHz");

static volatile unsigned period = CAPTURE_NO_EDGE;
static volatile unsigned edges;
static unsigned overflows; /* the counter's upper 16 bits */
static unsigned last_edge; /* when the last edge came, in microseconds */
static unsigned timing;    /* 1 once an edge has come since the last standstill */
static unsigned idle;      /* overflows since the last edge */

void capture_set_clock(void) {
  TIM2_PSC = clocks.tim2_hz / 1000000u - 1; /* one tick a microsecond */
  TIM2_EGR = TIM_EGR_UG;                    /* the prescaler takes effect at an update: make one now */
  timing = 0;
  period = CAPTURE_NO_EDGE;
}

void capture_init(void) {
  RCC_APB1ENR |= RCC_APB1ENR_TIM2EN;
  /* The tachometer is an open collector, pulled up to 3.3 V on the board
   * (never to the fan's 12 V), and here too: a cut wire reads as no pulse. */
  gpio_mode(PIN_FAN_TACH, GPIO_INPUT_PULL_UP);
  TIM2_ARR = 0xFFFFu;
  /* CC1 is an input, mapped on TI1, with the input filter: an edge must
   * hold for 8 samples at a sixteenth of the timer's clock (section
   * 15.4.7), 1.8 us on the crystal, 16 us on HSI, far below a period. */
  TIM2_CCMR1 = TIM_CCMR1_CC1S_TI1 | (0xCu << TIM_CCMR1_IC1F_SHIFT);
  TIM2_CCER = TIM_CCER_CC1E | (1u << 1); /* CC1P: the falling edges, when the collector pulls */
  capture_set_clock();
  TIM2_SR = 0; /* and forget the flag the update set */
  TIM2_DIER = TIM_DIER_CC1IE | TIM_DIER_UIE;
  TIM2_CR1 = TIM_CR1_CEN;
}

unsigned capture_period(void) { return period; }
unsigned capture_edges(void) { return edges; }

void TIM2_IRQHandler(void) {
  const unsigned status = TIM2_SR;
  if (status & TIM_SR_CC1IF) {
    const unsigned count = TIM2_CCR1; /* reading it clears CC1IF */
    /* The overcapture flag after the data (section 15.3.5): an edge that
     * came after the status was read and before the data was has set it,
     * and the count read is that edge's. */
    const unsigned overcaptured = TIM2_SR & TIM_SR_CC1OF;
    unsigned high = overflows;
    /* An overflow still pending with a small count came before the edge. */
    if ((status & TIM_SR_UIF) && count < 0x8000u) high += 1;
    const unsigned edge = (high << 16) | count;
    if (overcaptured) {
      /* An edge came while the one before was still unread: the time since
       * the last edge read spans two periods or more. Time from this one. */
      TIM2_SR = ~TIM_SR_CC1OF; /* the flags clear where 0 is written */
    } else if (timing) {
      period = edge - last_edge;
    }
    last_edge = edge;
    timing = 1;
    idle = 0;
    edges = edges + 1u;
  }
  if (status & TIM_SR_UIF) {
    TIM2_SR = ~TIM_SR_UIF;
    overflows = (overflows + 1) & 0xFFFFu;
    if (idle < CAPTURE_TIMEOUT_OVERFLOWS && ++idle == CAPTURE_TIMEOUT_OVERFLOWS) {
      timing = 0;
      period = CAPTURE_NO_EDGE;
    }
  }
}
