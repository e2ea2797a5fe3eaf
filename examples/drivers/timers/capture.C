/* TIM2 channel 1, on PA0: times the rising edges of the speed sensor.
 * The interrupt keeps the ticks between the last two rising edges. */
#include "../stm32f103.h"
#include "capture.h"

static volatile unsigned last_edge;
static volatile unsigned period;

void capture_init(void) {
  RCC_APB1ENR |= RCC_APB1ENR_TIM2EN;
  TIM2_PSC = 71;   /* one tick a microsecond */
  TIM2_CCMR1 = 1u; /* CC1 is an input, mapped on TI1 */
  TIM2_CCER = 1u;  /* capture on rising edges */
  TIM2_DIER = TIM_DIER_CC1IE;
  NVIC_ISER0 = 1u << TIM2_IRQ;
  TIM2_CR1 = TIM_CR1_CEN;
}

unsigned capture_period(void) { return period; }

/* Takes the place of the default handler in the vector table. */
void tim2_handler(void);

void tim2_handler(void) {
  if (TIM2_SR & TIM_SR_CC1IF) {
    unsigned edge = TIM2_CCR1; /* reading it clears the flag */
    period = (edge - last_edge) & 0xFFFFu;
    last_edge = edge;
  }
}
