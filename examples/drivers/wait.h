/* Bounded waits on hardware. Nothing the firmware waits for can hang it:
 * each wait gives up after a time, and its caller has a way on. */
#ifndef WAIT_H
#define WAIT_H

#include "clock.h"

#ifdef HOST_TEST
/* The drivers' tests play the hardware: they decide which waits end in time,
 * and set the bits that were waited for. */
int wait_for(volatile unsigned* reg, unsigned mask, unsigned value, unsigned microseconds);
void wait_time(unsigned microseconds);
#else

/* An iteration of the loops below takes at least 4 cycles, so a wait of n
 * iterations lasts at least what wait_loops gives it (longer with the flash's
 * wait states). */
static inline unsigned wait_loops(unsigned microseconds) {
  return (clocks.sysclk_hz / 1000000u) * microseconds / 4u + 1u;
}

/* Waits until (*reg & mask) == value, for at least the given time. Returns 1
 * when it came, 0 when the time ran out. */
static inline int wait_for(volatile unsigned* reg, unsigned mask, unsigned value, unsigned microseconds) {
  for (unsigned n = wait_loops(microseconds); n; --n)
    if ((*reg & mask) == value) return 1;
  return 0;
}

/* Waits for at least the given time. */
static inline void wait_time(unsigned microseconds) {
  for (volatile unsigned n = wait_loops(microseconds); n; --n) {
  }
}

#endif /* HOST_TEST */

#endif
