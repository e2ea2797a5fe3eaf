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

/* The shortest period a fan gives, at FAN_MAX_RPM: an edge sooner than
 * that after the last is noise (a bounce, a spike that passed the filter),
 * and neither a speed nor a sign of life. */
#define SHORTEST_PERIOD_US (60000000u / FAN_PULSES_PER_REVOLUTION / FAN_MAX_RPM)
/* The input filter below takes 8 samples at fDTS/32, where fDTS is a
 * quarter of the timer's clock: 1,024 of its cycles, 14 us on the crystal,
 * 128 us on HSI. It must be well within the half of the shortest period
 * that a pulse is low. */
#define FILTER_TIMER_CYCLES (8u * 32u * 4u)
_Static_assert(FILTER_TIMER_CYCLES * 1000000ull / HSI_CLOCK_HZ * 4u <= SHORTEST_PERIOD_US,
               "FAN_MAX_RPM: too fast for the tachometer's input filter on HSI");

static volatile unsigned period = CAPTURE_NO_EDGE;
static volatile unsigned edges;
static volatile unsigned time_base; /* counts the changes of tick, which the NMI makes */
static unsigned overflows;          /* the counter's upper 16 bits */
static unsigned last_edge;          /* when the last edge came, in microseconds */
static unsigned timing;             /* 1 once an edge has come since the last standstill */
static unsigned idle;               /* overflows since the last edge */

void capture_set_clock(void) {
  time_base = time_base + 1u;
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
  /* CC1 is an input, mapped on TI1, with the input filter: a new level
   * must hold for 8 samples at fDTS/32 (IC1F 1111, section 15.4.7), and
   * fDTS is a quarter of the timer's clock (CKD 10, section 15.4.1). */
  TIM2_CCMR1 = TIM_CCMR1_CC1S_TI1 | (0xFu << TIM_CCMR1_IC1F_SHIFT);
  TIM2_CCER = TIM_CCER_CC1E | TIM_CCER_CC1P; /* the falling edges, when the collector pulls */
  capture_set_clock();
  TIM2_SR = 0; /* and forget the flag the update set */
  TIM2_DIER = TIM_DIER_CC1IE | TIM_DIER_UIE;
  TIM2_CR1 = TIM_CR1_CKD_4 | TIM_CR1_CEN;
}

unsigned capture_period(void) { return period; }
unsigned capture_edges(void) { return edges; }

void TIM2_IRQHandler(void) {
  /* The NMI may change the tick while this runs: an edge read before then
   * is of the old time base, and must time nothing in the new. */
  const unsigned base = time_base;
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
    /* Sooner after the last edge than a fan's shortest period: noise (a
     * bounce, a spike that passed the filter), which gives no period and is
     * no sign of life. The next edge is timed from it, so that noise faster
     * than a fan never gives a period, nor life to a fan that stopped. */
    const int noise = timing && !overcaptured && edge - last_edge < SHORTEST_PERIOD_US;
    if (overcaptured) {
      /* An edge came while the one before was still unread: the time since
       * the last edge read spans two periods or more. Time from this one. */
      TIM2_SR = ~TIM_SR_CC1OF; /* the flags clear where 0 is written */
    } else if (timing && !noise) {
      period = edge - last_edge;
    }
    last_edge = edge;
    timing = 1;
    idle = 0;
    if (!noise) edges = edges + 1u;
  }
  if (status & TIM_SR_UIF) {
    TIM2_SR = ~TIM_SR_UIF;
    overflows = (overflows + 1) & 0xFFFFu;
    if (idle < CAPTURE_TIMEOUT_OVERFLOWS && ++idle == CAPTURE_TIMEOUT_OVERFLOWS) {
      timing = 0;
      period = CAPTURE_NO_EDGE;
    }
  }
  /* Looked at after every write above: a change of tick before it undoes
   * them here, one after it comes last and clears them itself. */
  if (time_base != base) {
    timing = 0;
    period = CAPTURE_NO_EDGE;
  }
}
