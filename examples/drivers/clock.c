/* The system clock (RM0008 section 7.2), from config.h's settings: the
 * crystal through the PLL. The crystal may not start (a broken or missing
 * part, or an emulator), so each step has a time limit; past it, the part
 * stays on its internal oscillator and says so in clocks. */
#include "clock.h"

#include "../config.h"
#include "../lib/flash.h"
#include "stm32f103.h"
#include "wait.h"

/* What the part can take (section 7.2 and the datasheet): a setting it
 * cannot is a build error here, not a part that runs out of its limits. */
#define PLL_MULTIPLIER (PLL_CLOCK_HZ / HSE_CLOCK_HZ)
#define SYSCLK_MAX_HZ 72000000
#define PLL_OUTPUT_MIN_HZ 16000000 /* the datasheet's fPLL_OUT: 16 to 72 MHz */
#define APB1_MAX_HZ 36000000
_Static_assert(HSE_CLOCK_HZ >= 4000000 && HSE_CLOCK_HZ <= 16000000,
               "HSE_CLOCK_HZ: the crystal must be 4 to 16 MHz");
_Static_assert(PLL_CLOCK_HZ % HSE_CLOCK_HZ == 0, "PLL_CLOCK_HZ is not a whole multiple of HSE_CLOCK_HZ");
_Static_assert(PLL_MULTIPLIER >= 2 && PLL_MULTIPLIER <= 16, "the PLL multiplies by 2 to 16");
_Static_assert(PLL_CLOCK_HZ <= SYSCLK_MAX_HZ, "PLL_CLOCK_HZ: the part runs at 72 MHz at most");
_Static_assert(PLL_CLOCK_HZ >= PLL_OUTPUT_MIN_HZ, "PLL_CLOCK_HZ: the output of the PLL is 16 MHz at least");

/* AHB and APB2 undivided; APB1 halved when the clock is above its 36 MHz. */
#define APB1_DIVIDER (PLL_CLOCK_HZ > APB1_MAX_HZ ? 2 : 1)
_Static_assert(PLL_CLOCK_HZ / APB1_DIVIDER <= APB1_MAX_HZ, "APB1 would run above 36 MHz");
#define PPRE1_CODE (APB1_DIVIDER == 1 ? 0u : 4u) /* 4: divided by 2 */

volatile struct clocks clocks = {
    HSI_CLOCK_HZ, HSI_CLOCK_HZ, HSI_CLOCK_HZ, HSI_CLOCK_HZ, HSI_CLOCK_HZ, HSI_CLOCK_HZ, 0, 0};

/* The flash's wait states for a clock (section 3.3.3): 0 up to 24 MHz, 1 up
 * to 48 MHz, 2 above. */
static unsigned flash_wait_states(unsigned hz) { return hz <= 24000000u ? 0u : hz <= 48000000u ? 1u : 2u; }

/* A bus prescaler's code to its divider (section 7.3.2): AHB's 4 bits, 8
 * and up dividing by 2, 4, ... 512 (skipping 32); an APB's 3 bits, 4 and up
 * dividing by 2 to 16. */
static unsigned ahb_divider(unsigned code) {
  return code < 8u ? 1u : code < 12u ? 2u << (code - 8u) : 4u << (code - 8u);
}
static unsigned apb_divider(unsigned code) { return code < 4u ? 1u : 2u << (code - 4u); }

/* The record, from the system clock and the dividers as RCC_CFGR has them,
 * on either path: a timer on a divided APB runs at twice that bus's clock. */
static void record(unsigned sysclk_hz, unsigned crystal) {
  const unsigned cfgr = RCC_CFGR;
  const unsigned hclk = sysclk_hz / ahb_divider((cfgr >> RCC_CFGR_HPRE_SHIFT) & 15u);
  const unsigned apb1 = apb_divider((cfgr >> RCC_CFGR_PPRE1_SHIFT) & 7u);
  const unsigned apb2 = apb_divider((cfgr >> RCC_CFGR_PPRE2_SHIFT) & 7u);
  clocks.sysclk_hz = sysclk_hz;
  clocks.hclk_hz = hclk;
  clocks.pclk1_hz = hclk / apb1;
  clocks.pclk2_hz = hclk / apb2;
  clocks.tim1_hz = hclk / apb2 * (apb2 == 1u ? 1u : 2u);
  clocks.tim2_hz = hclk / apb1 * (apb1 == 1u ? 1u : 2u);
  clocks.crystal = crystal;
  clocks.changes += 1u;
}

static int start_crystal(void) {
  RCC_CR |= RCC_CR_HSEON;
  if (!wait_for(&RCC_CR, RCC_CR_HSERDY, RCC_CR_HSERDY, HSE_STARTUP_US)) return 0;
  /* The PLL takes its source and multiplier only while it is off. */
  RCC_CFGR = ((PLL_MULTIPLIER - 2u) << RCC_CFGR_PLLMUL_SHIFT) | RCC_CFGR_PLLSRC_HSE |
             (PPRE1_CODE << RCC_CFGR_PPRE1_SHIFT);
  RCC_CR |= RCC_CR_PLLON;
  if (!wait_for(&RCC_CR, RCC_CR_PLLRDY, RCC_CR_PLLRDY, PLL_LOCK_US)) return 0;
  flash_init(flash_wait_states(PLL_CLOCK_HZ)); /* before the clock goes up */
  RCC_CFGR |= RCC_CFGR_SW_PLL;
  return wait_for(&RCC_CFGR, RCC_CFGR_SWS_MASK, RCC_CFGR_SWS_PLL, SWITCH_US);
}

void clock_init(void) {
  if (start_crystal()) {
    record(PLL_CLOCK_HZ, 1);
    /* From here, a crystal that stops switches the part to HSI and raises
     * the NMI (section 7.2.7), whose handler finds the record written. */
    RCC_CR |= RCC_CR_CSSON;
    return;
  }
  /* Back to the internal oscillator, every bus undivided, crystal and PLL
   * off; the wait states go down once the clock has. */
  RCC_CFGR &= ~RCC_CFGR_SW_MASK;
  wait_for(&RCC_CFGR, RCC_CFGR_SWS_MASK, RCC_CFGR_SWS_HSI, SWITCH_US);
  RCC_CR &= ~(RCC_CR_PLLON | RCC_CR_HSEON);
  RCC_CFGR = RCC_CFGR_SW_HSI;
  flash_init(flash_wait_states(HSI_CLOCK_HZ));
  record(HSI_CLOCK_HZ, 0);
}

void clock_lost_crystal(void) {
  RCC_CIR = RCC_CIR_CSSC; /* or the NMI would come again at once */
  record(HSI_CLOCK_HZ, 0);
}
