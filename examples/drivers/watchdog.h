/* The independent watchdog (RM0008 section 19): resets the part when the
 * main loop stops coming round, on its own oscillator (LSI), so a stopped
 * clock stops nothing. Once started it cannot be stopped. */
#ifndef WATCHDOG_H
#define WATCHDOG_H

#include "../config.h"
#include "stm32f103.h"
#include "wait.h"

/* LSI counts at 40 kHz divided by 4 << IWDG_PR into a 12-bit reload: the
 * smallest divider that holds the timeout. */
#define WATCHDOG_TICKS(pr) (LSI_CLOCK_HZ / (4u << (pr)) * WATCHDOG_TIMEOUT_MS / 1000u)
#define WATCHDOG_PR                  \
  (WATCHDOG_TICKS(0) <= 4096u   ? 0u \
   : WATCHDOG_TICKS(1) <= 4096u ? 1u \
   : WATCHDOG_TICKS(2) <= 4096u ? 2u \
   : WATCHDOG_TICKS(3) <= 4096u ? 3u \
   : WATCHDOG_TICKS(4) <= 4096u ? 4u \
   : WATCHDOG_TICKS(5) <= 4096u ? 5u \
                                : 6u)
_Static_assert(WATCHDOG_TICKS(WATCHDOG_PR) >= 1u && WATCHDOG_TICKS(WATCHDOG_PR) <= 4096u,
               "WATCHDOG_TIMEOUT_MS: the watchdog takes 1 ms to 26 s");
/* LSI runs at 30 to 60 kHz (the datasheet's fLSI), so the timeout is two
 * thirds to four thirds of the one set: the loop must come round within
 * the shorter. */
#define WATCHDOG_SHORTEST_MS (WATCHDOG_TIMEOUT_MS * 2u / 3u)
#define IWDG_UPDATE_US 1000 /* the new values cross to LSI's clock in 5 of its cycles */
#define WATCHDOG_START_MAX_US IWDG_UPDATE_US

/* Starts LSI and the watchdog, then sets its divider and reload: the keys
 * in the manual's order (section 19.3). */
static inline void watchdog_start(void) {
  IWDG_KR = IWDG_KEY_START;
  IWDG_KR = IWDG_KEY_ACCESS;
  IWDG_PR = WATCHDOG_PR;
  IWDG_RLR = WATCHDOG_TICKS(WATCHDOG_PR) - 1u;
  wait_for(&IWDG_SR, 3u, 0u, IWDG_UPDATE_US);
  IWDG_KR = IWDG_KEY_REFRESH;
}

static inline void watchdog_refresh(void) { IWDG_KR = IWDG_KEY_REFRESH; }

#endif
