/* Edge-aligned PWM: one period for all channels, a duty cycle for each. */
#include "pwm.h"

#include "../../config.h"

static unsigned period_ticks;
static unsigned duty[PWM_CHANNELS];

void pwm_init(unsigned period) { period_ticks = period; }

void pwm_set(unsigned channel, unsigned value) {
  if (channel < PWM_CHANNELS) duty[channel] = value < period_ticks ? value : period_ticks;
}
