/* The system clock (RM0008 section 7.2), from config.h's settings: the
 * crystal through the PLL. The crystal may not start (a broken or missing
 * part, or an emulator), so each step has a time limit; past it, the part
 * stays on its internal oscillator and says so in clocks. */
#include "clock.h"

#include "../config.h"
#include "../lib/flash.h"
#include "stm32f103.h"
#include "wait.h"

#define HSE_STARTUP_US 100000 /* what the crystal may take to start */
#define PLL_LOCK_US 2000      /* ten times the PLL's lock time */
#define SWITCH_US 1000        /* the switch takes a few cycles of each clock */

/* What the part can take (section 7.2 and the datasheet): a setting it
 * cannot is a build error here, not a part that runs out of its limits. */
#define PLL_MULTIPLIER (PLL_CLOCK_HZ / HSE_CLOCK_HZ)
#define SYSCLK_MAX_HZ 72000000
#define APB1_MAX_HZ 36000000
_Static_assert(HSE_CLOCK_HZ >= 4000000 && HSE_CLOCK_HZ <= 16000000,
               "HSE_CLOCK_HZ: the crystal must be 4 to 16 MHz");
_Static_assert(PLL_CLOCK_HZ % HSE_CLOCK_HZ == 0, "PLL_CLOCK_HZ is not a whole multiple of HSE_CLOCK_HZ");
_Static_assert(PLL_MULTIPLIER >= 2 && PLL_MULTIPLIER <= 16, "the PLL multiplies by 2 to 16");
_Static_assert(PLL_CLOCK_HZ <= SYSCLK_MAX_HZ, "PLL_CLOCK_HZ: the part runs at 72 MHz at most");

/* AHB and APB2 undivided; APB1 halved when the clock is above its 36 MHz.
 * Timers on a divided bus run at twice its clock (section 7.2). */
#define APB1_DIVIDER (PLL_CLOCK_HZ > APB1_MAX_HZ ? 2 : 1)
_Static_assert(PLL_CLOCK_HZ / APB1_DIVIDER <= APB1_MAX_HZ, "APB1 would run above 36 MHz");
#define PPRE1_CODE (APB1_DIVIDER == 1 ? 0u : 4u) /* 4: divided by 2 */

/* The internal oscillator, every bus undivided: from reset, and the fallback. */
#define INTERNAL_CLOCKS \
  { HSI_CLOCK_HZ, HSI_CLOCK_HZ, HSI_CLOCK_HZ, HSI_CLOCK_HZ, HSI_CLOCK_HZ, 0 }

volatile struct clocks clocks = INTERNAL_CLOCKS;

/* The flash's wait states for a clock (section 3.3.3): 0 up to 24 MHz, 1 up
 * to 48 MHz, 2 above. */
static unsigned flash_wait_states(unsigned hz) { return hz <= 24000000u ? 0u : hz <= 48000000u ? 1u : 2u; }

static int start_crystal(void) {
  RCC_CR |= RCC_CR_HSEON;
  if (!wait_for(&RCC_CR, RCC_CR_HSERDY, RCC_CR_HSERDY, HSE_STARTUP_US)) return 0;
  RCC_CFGR = ((PLL_MULTIPLIER - 2u) << RCC_CFGR_PLLMUL_SHIFT) | RCC_CFGR_PLLSRC_HSE |
             (PPRE1_CODE << RCC_CFGR_PPRE1_SHIFT);
  RCC_CR |= RCC_CR_PLLON;
  if (!wait_for(&RCC_CR, RCC_CR_PLLRDY, RCC_CR_PLLRDY, PLL_LOCK_US)) return 0;
  flash_init(flash_wait_states(PLL_CLOCK_HZ)); /* before the clock goes up */
  RCC_CFGR |= RCC_CFGR_SW_PLL;
  if (!wait_for(&RCC_CFGR, RCC_CFGR_SWS_MASK, RCC_CFGR_SWS_PLL, SWITCH_US)) return 0;
  /* From here, a crystal that stops switches the part to HSI and raises the NMI (section 7.2.7). */
  RCC_CR |= RCC_CR_CSSON;
  return 1;
}

void clock_init(void) {
  if (start_crystal()) {
    clocks = (struct clocks){PLL_CLOCK_HZ,
                             PLL_CLOCK_HZ / APB1_DIVIDER,
                             PLL_CLOCK_HZ,
                             PLL_CLOCK_HZ,
                             PLL_CLOCK_HZ / APB1_DIVIDER * (APB1_DIVIDER == 1 ? 1 : 2),
                             1};
    return;
  }
  /* Back to the internal oscillator, every bus undivided, crystal and PLL off. */
  RCC_CFGR &= ~RCC_CFGR_SW_MASK;
  wait_for(&RCC_CFGR, RCC_CFGR_SWS_MASK, RCC_CFGR_SWS_HSI, SWITCH_US);
  RCC_CR &= ~(RCC_CR_PLLON | RCC_CR_HSEON | RCC_CR_CSSON);
  RCC_CFGR = RCC_CFGR_SW_HSI;
  flash_init(flash_wait_states(HSI_CLOCK_HZ));
  clocks = (struct clocks)INTERNAL_CLOCKS;
}

/* The clock security system found the crystal stopped: the part already
 * runs on HSI. The phases go off first; the flag is cleared, or the NMI
 * would come again at once. */
void NMI_Handler(void) {
  TIM1_BDTR &= ~TIM_BDTR_MOE;
  RCC_CIR = RCC_CIR_CSSC;
  clocks = (struct clocks)INTERNAL_CLOCKS;
}
