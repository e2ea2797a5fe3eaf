/* The system clock (RM0008 section 7.2). The crystal may not start (a broken
 * or missing part, or an emulator), so each step has a time limit; past it,
 * the part stays on its internal oscillator and says so in clocks. */
#include "clock.h"

#include "../config.h"
#include "../lib/flash.h"
#include "stm32f103.h"
#include "wait.h"

#define HSE_STARTUP_US 100000 /* what the crystal may take to start */
#define PLL_LOCK_US 2000      /* ten times the PLL's lock time */
#define SWITCH_US 1000        /* the switch takes a few cycles of each clock */

/* The internal oscillator, every bus undivided: from reset, and the fallback. */
#define INTERNAL_CLOCKS \
  { HSI_CLOCK_HZ, HSI_CLOCK_HZ, HSI_CLOCK_HZ, HSI_CLOCK_HZ, HSI_CLOCK_HZ, 0 }

struct clocks clocks = INTERNAL_CLOCKS;

static int start_crystal(void) {
  RCC_CR |= RCC_CR_HSEON;
  if (!wait_for(&RCC_CR, RCC_CR_HSERDY, RCC_CR_HSERDY, HSE_STARTUP_US)) return 0;
  /* PLL from the crystal, times 9; APB1 at half the clock, as it must stay
   * at 36 MHz or less; AHB and APB2 undivided */
  RCC_CFGR = RCC_CFGR_PLLMUL9 | RCC_CFGR_PLLSRC_HSE | RCC_CFGR_PPRE1_DIV2;
  RCC_CR |= RCC_CR_PLLON;
  if (!wait_for(&RCC_CR, RCC_CR_PLLRDY, RCC_CR_PLLRDY, PLL_LOCK_US)) return 0;
  RCC_CFGR |= RCC_CFGR_SW_PLL;
  return wait_for(&RCC_CFGR, RCC_CFGR_SWS_MASK, RCC_CFGR_SWS_PLL, SWITCH_US);
}

void clock_init(void) {
  flash_init(); /* the wait states for 72 MHz: more than 8 MHz needs, never too few */
  if (start_crystal()) {
    clocks = (struct clocks){PLL_CLOCK_HZ, PLL_CLOCK_HZ / 2, PLL_CLOCK_HZ, PLL_CLOCK_HZ, PLL_CLOCK_HZ, 1};
    return;
  }
  /* Back to the internal oscillator, every bus undivided, crystal and PLL off. */
  RCC_CFGR &= ~RCC_CFGR_SW_MASK;
  wait_for(&RCC_CFGR, RCC_CFGR_SWS_MASK, RCC_CFGR_SWS_HSI, SWITCH_US);
  RCC_CR &= ~(RCC_CR_PLLON | RCC_CR_HSEON);
  RCC_CFGR = RCC_CFGR_SW_HSI;
  clocks = (struct clocks)INTERNAL_CLOCKS;
}
