/* Time, and bounded waits on hardware. Nothing the firmware waits for can
 * hang it: each wait gives up after a time, and its caller has a way on.
 * Time is the core's timer (SysTick) counting the core's clock, so a wait
 * lasts what it says, whatever the flash's wait states, and follows the
 * clock when the clock security system changes it. */
#ifndef WAIT_H
#define WAIT_H

#include "clock.h"
#include "stm32f103.h"

/* Starts the core's timer, free-running over its 24 bits: the first thing
 * the firmware does, as every wait needs it. */
static inline void wait_init(void) {
  SYST_RVR = 0xFFFFFFu;
  SYST_CVR = 0;
  SYST_CSR = SYST_CSR_CLKSOURCE_CORE | SYST_CSR_ENABLE;
}

#ifdef HOST_TEST
/* The firmware's tests run the waits in their model of the part, where
 * time passes and the hardware answers as the manual says. */
int wait_for(volatile unsigned* reg, unsigned mask, unsigned value, unsigned microseconds);
void wait_time(unsigned microseconds);
#else

/* Waits until (*reg & mask) == value, for the given time at most (and at
 * least, when it does not come). Returns 1 when it came, 0 when the time ran
 * out. The timer counts down; its cycles become microseconds at the clock
 * the part runs on. */
static inline int wait_for(volatile unsigned* reg, unsigned mask, unsigned value, unsigned microseconds) {
  unsigned last = SYST_CVR;
  unsigned cycles = 0;
  for (;;) {
    if ((*reg & mask) == value) return 1;
    const unsigned now = SYST_CVR;
    const unsigned per_us = clocks.sysclk_hz / 1000000u;
    cycles += (last - now) & 0xFFFFFFu;
    last = now;
    if (cycles >= per_us) {
      const unsigned us = cycles / per_us;
      if (us >= microseconds) return 0;
      microseconds -= us;
      cycles -= us * per_us;
    }
  }
}

/* Waits for the given time: for a value that no register's bits masked by
 * 0 ever have. */
static inline void wait_time(unsigned microseconds) { wait_for(&SYST_CVR, 0u, 1u, microseconds); }

#endif /* HOST_TEST */

#endif
