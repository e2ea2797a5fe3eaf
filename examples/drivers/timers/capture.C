/* Input capture: the period of the encoder signal, in timer ticks. */
#include "pwm.h"

static unsigned last_edge;
static unsigned period;

void capture_edge(unsigned ticks);

void capture_edge(unsigned ticks) {
  period = ticks - last_edge;
  last_edge = ticks;
}

unsigned capture_period(void) { return period; }
