/* The peripherals' model; model.h says what it is. Each register access of
 * the firmware goes through host_register(), which hands out a cell holding
 * the register's value as the part would read it; whatever the firmware
 * leaves in a cell is a write, applied by the rules at its next access (or
 * when the test looks), so a read-modify-write is a read, then a write.
 * The model cannot tell a write of the value just read from no write at
 * all: for every register here but ADC1_CR2 that makes no difference. */
#include "model.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "rm0008.h"

void TIM2_IRQHandler(void);
void NMI_Handler(void);

#define HSI_HZ 8000000.0
#define GPIO_ALTERNATE_PUSH_PULL 0xBu

/* The registers' addresses, without the model in between. */
#undef REG
#define REG(address) (address)
enum {
  A_RCC_CR = RCC_CR,
  A_RCC_CFGR = RCC_CFGR,
  A_RCC_CIR = RCC_CIR,
  A_RCC_APB2ENR = RCC_APB2ENR,
  A_RCC_APB1ENR = RCC_APB1ENR,
  A_RCC_CSR = RCC_CSR,
  A_FLASH_ACR = FLASH_ACR,
  A_GPIOA_CRL = GPIO_CRL(GPIOA_BASE),
  A_GPIOA_CRH = GPIO_CRH(GPIOA_BASE),
  A_GPIOA_ODR = GPIO_ODR(GPIOA_BASE),
  A_GPIOA_BSRR = GPIO_BSRR(GPIOA_BASE),
  A_GPIOB_CRL = GPIO_CRL(GPIOB_BASE),
  A_GPIOB_CRH = GPIO_CRH(GPIOB_BASE),
  A_GPIOB_ODR = GPIO_ODR(GPIOB_BASE),
  A_GPIOB_BSRR = GPIO_BSRR(GPIOB_BASE),
  A_USART1_SR = USART1_SR,
  A_USART1_DR = USART1_DR,
  A_USART1_BRR = USART1_BRR,
  A_USART1_CR1 = USART1_CR1,
  A_ADC1_SR = ADC1_SR,
  A_ADC1_CR2 = ADC1_CR2,
  A_ADC1_SMPR2 = ADC1_SMPR2,
  A_ADC1_SQR3 = ADC1_SQR3,
  A_ADC1_DR = ADC1_DR,
  A_TIM1_CR1 = TIM1_CR1,
  A_TIM1_CR2 = TIM1_CR2,
  A_TIM1_EGR = TIM1_EGR,
  A_TIM1_CCMR1 = TIM1_CCMR1,
  A_TIM1_CCER = TIM1_CCER,
  A_TIM1_PSC = TIM1_PSC,
  A_TIM1_ARR = TIM1_ARR,
  A_TIM1_CCR1 = TIM1_CCR1,
  A_TIM1_BDTR = TIM1_BDTR,
  A_TIM2_CR1 = TIM2_CR1,
  A_TIM2_DIER = TIM2_DIER,
  A_TIM2_SR = TIM2_SR,
  A_TIM2_EGR = TIM2_EGR,
  A_TIM2_CCMR1 = TIM2_CCMR1,
  A_TIM2_CCER = TIM2_CCER,
  A_TIM2_PSC = TIM2_PSC,
  A_TIM2_ARR = TIM2_ARR,
  A_TIM2_CCR1 = TIM2_CCR1,
  A_IWDG_KR = IWDG_KR,
  A_IWDG_PR = IWDG_PR,
  A_IWDG_RLR = IWDG_RLR,
  A_IWDG_SR = IWDG_SR,
  A_DBGMCU_CR = DBGMCU_CR,
  A_NVIC_ISER0 = NVIC_ISER(0),
  A_NVIC_IPR0 = NVIC_IPR(0),
};
#undef REG
#define REG(address) (*host_register(address))

/* Every register the firmware may touch: its value as stored, found by a
 * hash of its address. */
#define SLOTS 512u
static struct {
  unsigned address;
  unsigned value;
  int used;
} regs[SLOTS];

static unsigned* slot(unsigned address) {
  unsigned n = (address ^ (address >> 9) ^ (address >> 17)) % SLOTS;
  while (regs[n].used && regs[n].address != address) n = (n + 1) % SLOTS;
  if (!regs[n].used) {
    regs[n].used = 1;
    regs[n].address = address;
    regs[n].value = 0;
  }
  return &regs[n].value;
}
#define R(name) (*slot(A_##name))

static struct board board;
static double now;        /* microseconds since reset */
static unsigned accesses; /* the firmware's register accesses since reset */
static unsigned broken;
static const char* last_broken;

static void rule(int holds, const char* what) {
  if (holds) return;
  ++broken;
  if (last_broken != what) printf("RULE BROKEN at %.1f us: %s\n", now, what);
  last_broken = what;
}

/* ---- RCC (RM0008 section 7) ---- */
static double hse_on_at = -1; /* when HSEON was set; -1 while off */
static double pll_on_at = -1; /* when the PLL was switched on with its input ready */
static int crystal_dead;      /* the crystal stopped: it never starts again */
static unsigned sws;          /* the clock the system runs on: 0 HSI, 2 PLL */
static double switch_at = -1; /* when SWS follows a pending SW */
static unsigned switch_to;

static int hse_ready(void) {
  return hse_on_at >= 0 && !crystal_dead && board.hse_startup_us && now >= hse_on_at + board.hse_startup_us;
}
static double pll_input_hz(void) { return (R(RCC_CFGR) & RCC_CFGR_PLLSRC_HSE) ? BOARD_HSE_HZ : HSI_HZ / 2; }
static unsigned pll_multiplier(void) {
  unsigned code = (R(RCC_CFGR) >> RCC_CFGR_PLLMUL_SHIFT) & 15u;
  return code >= 14 ? 16 : code + 2;
}
static int pll_input_ready(void) { return !(R(RCC_CFGR) & RCC_CFGR_PLLSRC_HSE) || hse_ready(); }
/* Section 7.2.3: PLLRDY rises once the PLL runs with its input ready, after its lock time. */
static int pll_ready(void) {
  if (!(R(RCC_CR) & RCC_CR_PLLON)) return 0;
  if (pll_on_at < 0 && pll_input_ready()) pll_on_at = now;
  return pll_on_at >= 0 && pll_input_ready() && now >= pll_on_at + 200;
}
static double sysclk(void) { return sws == 2 ? pll_input_hz() * pll_multiplier() : HSI_HZ; }
static unsigned ahb_div(unsigned code) {
  return code < 8 ? 1 : code < 12 ? 2u << (code - 8) : 4u << (code - 8);
}
static unsigned apb_div(unsigned code) { return code < 4 ? 1 : 2u << (code - 4); }
static double hclk(void) { return sysclk() / ahb_div((R(RCC_CFGR) >> 4) & 15u); }
static unsigned apb1_div(void) { return apb_div((R(RCC_CFGR) >> 8) & 7u); }
static unsigned apb2_div(void) { return apb_div((R(RCC_CFGR) >> 11) & 7u); }
static double pclk1(void) { return hclk() / apb1_div(); }
static double pclk2(void) { return hclk() / apb2_div(); }
/* Section 7.2: a timer on a divided APB runs at twice its clock. */
static double tim1clk(void) { return pclk2() * (apb2_div() == 1 ? 1 : 2); }
static double tim2clk(void) { return pclk1() * (apb1_div() == 1 ? 1 : 2); }
static double adcclk(void) { return pclk2() / (2.0 * (((R(RCC_CFGR) >> 14) & 3u) + 1)); }

static unsigned wait_states_needed(double hz) { return hz <= 24e6 ? 0 : hz <= 48e6 ? 1 : 2; }

static void check_clock_limits(void) {
  rule(sysclk() <= 72e6, "datasheet: SYSCLK at most 72 MHz");
  rule(pclk1() <= 36e6, "RM0008 7.2: APB1 at most 36 MHz");
  /* Section 3.3.3: the latency must cover SYSCLK whenever the clock changes. */
  rule((R(FLASH_ACR) & 7u) >= wait_states_needed(sysclk()),
       "RM0008 3.3.3: the flash latency must be raised before SYSCLK goes up, and lowered only after it went "
       "down");
}

/* Section 7.2.6: SWS follows SW within a few cycles; a switch to a source
 * that is not ready yet stays pending, and comes once it is ready. */
static void settle_switch(void) {
  if (switch_at >= 0 && now >= switch_at) {
    int ready = switch_to == 0 || (switch_to == 2 && pll_ready()) || (switch_to == 1 && hse_ready());
    if (!ready) return;
    switch_at = -1;
    if (switch_to != 1) {
      sws = switch_to;
      check_clock_limits();
    }
  }
}

static int clock_on(unsigned address) {
  unsigned apb2 = R(RCC_APB2ENR), apb1 = R(RCC_APB1ENR);
  if (address >= 0x40010800u && address < 0x40010C00u) return apb2 & RCC_APB2ENR_IOPAEN;
  if (address >= 0x40010C00u && address < 0x40011000u) return apb2 & (RCC_APB2ENR_IOPAEN << 1);
  if (address >= 0x40012400u && address < 0x40012800u) return apb2 & RCC_APB2ENR_ADC1EN;
  if (address >= 0x40012C00u && address < 0x40013000u) return apb2 & RCC_APB2ENR_TIM1EN;
  if (address >= 0x40013800u && address < 0x40013C00u) return apb2 & RCC_APB2ENR_USART1EN;
  if (address >= 0x40000000u && address < 0x40000400u) return apb1 & RCC_APB1ENR_TIM2EN;
  return 1;
}

/* ---- the clock security system (section 7.2.7) ---- */
static unsigned nmi_at_access;
static int nmi_inside;          /* the event before the write of the access before lands */
static int nmi_raised;          /* the part raised the NMI since reset */
static unsigned edge_at_access; /* a tachometer edge just after this access */
static int edge_now;
static int in_handler;

static double fan_high_at_css = -1;
static struct fan_input fan_input(int halted);

static void css_event(void) {
  crystal_dead = 1;
  if (!(R(RCC_CR) & RCC_CR_CSSON) || hse_on_at < 0) return;
  /* Section 14.3.12: the clock failure event is one of TIM1's break
   * sources; with BKE set it clears MOE at once, in hardware. */
  if ((R(RCC_APB2ENR) & RCC_APB2ENR_TIM1EN) && (R(TIM1_BDTR) & TIM_BDTR_BKE)) R(TIM1_BDTR) &= ~TIM_BDTR_MOE;
  /* The part turns the crystal off, the PLL with it when it runs on it,
   * switches to HSI, and raises the NMI. */
  if (R(RCC_CFGR) & RCC_CFGR_PLLSRC_HSE) R(RCC_CR) &= ~RCC_CR_PLLON;
  R(RCC_CR) &= ~(RCC_CR_HSEON | RCC_CR_CSSON);
  hse_on_at = -1;
  pll_on_at = -1;
  sws = 0;
  R(RCC_CFGR) &= ~RCC_CFGR_SW_MASK;
  R(RCC_CIR) |= RCC_CIR_CSSF;
  nmi_raised = 1;
  fan_high_at_css = fan_input(0).high;
  int was = in_handler;
  in_handler = 1;
  NMI_Handler();
  in_handler = was;
  rule(!(R(RCC_CIR) & RCC_CIR_CSSF),
       "RM0008 7.3.3: the NMI must clear CSSF (CSSC), or it comes again at once");
}

/* ---- ADC1 (section 11) ---- */
static double adc_on_at = -1, adc_busy_until = -1, adc_done_at = -1;
static int adc_calibrating, adc_calibrated;
static double adc_input[18];
static unsigned adc_result;
static int adc_stuck; /* no conversion ends */

/* ---- USART1 (section 27) ---- */
static double tx_free_at;
static unsigned char tx_bytes[4096];
static unsigned tx_count;

/* ---- TIM1 and TIM2 (sections 14, 15): the values in force, which
 * preloaded registers take at an update event ---- */
static unsigned tim1_psc, tim1_arr, tim1_ccr;
static unsigned tim2_psc;
static double tim2_count; /* in ticks */
static double tach_period, tach_next;
static double noise_every, noise_width, noise_next; /* spikes on the tachometer's line */
static unsigned tach_edges_seen;                    /* for the capture's prescaler */
static double irq_blocked_until;

/* ---- IWDG (section 19) ---- */
static int iwdg_running, iwdg_access, iwdg_fired;
static unsigned iwdg_pr, iwdg_rlr = 0xFFF;
/* Section 19.3.2: the counter takes PR and RLR when it reloads. */
static unsigned iwdg_pr_loaded, iwdg_rlr_loaded = 0xFFF;
static double iwdg_reload_at, iwdg_busy_until;
static void iwdg_reload(void) {
  iwdg_reload_at = now;
  iwdg_pr_loaded = iwdg_pr;
  iwdg_rlr_loaded = iwdg_rlr;
}
static double iwdg_expiry(void) {
  return iwdg_reload_at + (iwdg_rlr_loaded + 1.0) * (4u << iwdg_pr_loaded) * 1e6 / board.lsi_hz;
}

static void tim1_update(void) {
  tim1_psc = R(TIM1_PSC);
  tim1_arr = R(TIM1_ARR);
  tim1_ccr = R(TIM1_CCR1);
}

/* The value a read gives, with what a read does. */
static void watchdog_first(unsigned address);

static unsigned model_read(unsigned address) {
  watchdog_first(address);
  settle_switch();
  if (!clock_on(address)) return 0; /* section 7.3.7: a peripheral without its clock reads as 0 */
  switch (address) {
    case A_RCC_CR: {
      unsigned v = R(RCC_CR) & ~(RCC_CR_HSERDY | RCC_CR_PLLRDY);
      return v | 3u | (hse_ready() ? RCC_CR_HSERDY : 0) | (pll_ready() ? RCC_CR_PLLRDY : 0);
    }
    case A_RCC_CFGR:
      return (R(RCC_CFGR) & ~RCC_CFGR_SWS_MASK) | (sws << 2);
    case A_RCC_CIR:
      return R(RCC_CIR) & 0xFFFFu; /* the clear bits read 0 */
    case A_RCC_CSR:
      return R(RCC_CSR) & ~RCC_CSR_RMVF;
    case A_USART1_SR:
      return (now >= tx_free_at ? USART_SR_TXE : 0) | 0x40u;
    case A_USART1_DR:
      return 0xFFFF0000u; /* no bytes come in; bits no write has, so that every write shows */
    case A_ADC1_SR:
      if (adc_done_at >= 0 && now >= adc_done_at) {
        R(ADC1_SR) |= ADC_SR_EOC;
        adc_done_at = -1;
      }
      return R(ADC1_SR);
    case A_ADC1_CR2: {
      unsigned v = R(ADC1_CR2);
      if (now >= adc_busy_until) v &= ~(ADC_CR2_CAL | ADC_CR2_RSTCAL);
      return v & ~ADC_CR2_SWSTART;
    }
    case A_ADC1_DR:
      model_read(A_ADC1_SR);
      R(ADC1_SR) &= ~ADC_SR_EOC; /* section 11.12.1: reading DR clears EOC */
      return adc_result;
    case A_TIM1_EGR:
    case A_TIM2_EGR:
    case A_IWDG_KR:
    case A_GPIOA_BSRR:
      return 0; /* write-only */
    case A_TIM2_CCR1:
      R(TIM2_SR) &= ~TIM_SR_CC1IF; /* section 15.4.5: reading CCR1 clears CC1IF */
      return R(TIM2_CCR1);
    case A_IWDG_SR:
      return now < iwdg_busy_until ? 3u : 0u;
    default:
      return *slot(address);
  }
}

/* The page's promise, which section 19.3 makes possible: the watchdog runs
 * before the firmware touches RCC, so that a hang in setting the clocks
 * ends in a reset, not in a part that only a power cycle frees. */
static void watchdog_first(unsigned address) {
  if (address >= 0x40021000u && address < 0x40021400u)
    rule(iwdg_running,
         "RM0008 19.3: start the watchdog before the first RCC access, or a hang there never ends");
}

static void model_write(unsigned address, unsigned value) {
  watchdog_first(address);
  settle_switch();
  if (!clock_on(address)) return; /* and a write to it is lost */
  unsigned old = *slot(address);
  switch (address) {
    case A_RCC_CR: {
      unsigned v = (value & (RCC_CR_HSEON | RCC_CR_CSSON | RCC_CR_PLLON)) | 1u;
      /* Section 7.3.1: neither the crystal nor the PLL stops while the system runs on it. */
      if (sws == 2 && !(v & RCC_CR_PLLON)) v |= RCC_CR_PLLON;
      if (sws == 2 && (R(RCC_CFGR) & RCC_CFGR_PLLSRC_HSE)) v |= RCC_CR_HSEON;
      if ((v & RCC_CR_HSEON) && hse_on_at < 0) hse_on_at = now;
      if (!(v & RCC_CR_HSEON)) hse_on_at = -1;
      if (!(v & RCC_CR_PLLON)) pll_on_at = -1;
      if ((v & RCC_CR_PLLON) && !(old & RCC_CR_PLLON)) {
        double out = pll_input_hz() * pll_multiplier();
        rule(out >= 16e6 && out <= 72e6, "datasheet: the PLL's output must be 16 to 72 MHz");
      }
      R(RCC_CR) = v;
      return;
    }
    case A_RCC_CFGR: {
      unsigned v = value & ~RCC_CFGR_SWS_MASK;
      /* Section 7.3.2: PLLSRC, PLLXTPRE and PLLMUL are written only while the PLL is off. */
      if (R(RCC_CR) & RCC_CR_PLLON) v = (v & ~(0x3Fu << 16)) | (old & (0x3Fu << 16));
      R(RCC_CFGR) = v;
      if ((v & RCC_CFGR_SW_MASK) != (old & RCC_CFGR_SW_MASK) || (v & RCC_CFGR_SW_MASK) != sws) {
        switch_to = v & RCC_CFGR_SW_MASK;
        switch_at = now + 0.5;
      }
      check_clock_limits();
      return;
    }
    case A_RCC_CIR:
      if (value & RCC_CIR_CSSC) R(RCC_CIR) &= ~RCC_CIR_CSSF;
      R(RCC_CIR) = (R(RCC_CIR) & RCC_CIR_CSSF) | (value & 0x1F00u);
      return;
    case A_RCC_CSR:
      if (value & RCC_CSR_RMVF) R(RCC_CSR) &= ~0xFC000000u; /* section 7.3.10 */
      R(RCC_CSR) = (R(RCC_CSR) & ~1u) | (value & 1u);
      return;
    case A_FLASH_ACR:
      R(FLASH_ACR) = value & 0x1Fu;
      check_clock_limits();
      return;
    case A_GPIOA_BSRR:
      /* Section 9.2.5: where a bit is both set and reset, the set wins. */
      R(GPIOA_ODR) = (R(GPIOA_ODR) & ~(value >> 16)) | (value & 0xFFFFu);
      return;
    case A_GPIOB_BSRR:
      R(GPIOB_ODR) = (R(GPIOB_ODR) & ~(value >> 16)) | (value & 0xFFFFu);
      return;
    case A_TIM1_BDTR: {
      /* Section 14.3.12: with BKE set, TIM1_BKIN (PB12, section 9.3.7) at
       * its active level (BKP) clears MOE. An input left floating reads
       * what it picks up: only one pulled to the inactive level is safe. */
      unsigned v = value & 0xFFFFu;
      if (v & TIM_BDTR_BKE) {
        const unsigned pb12 = (R(GPIOB_CRH) >> 16) & 0xFu;
        const unsigned level = (R(GPIOB_ODR) >> 12) & 1u;
        const unsigned active = (v & TIM_BDTR_BKP) ? 1u : 0u;
        rule(pb12 == 0x8u,
             "RM0008 14.3.12: with the break on, TIM1_BKIN (PB12) must be pulled, not left floating");
        if (pb12 == 0x8u && level == active) v &= ~TIM_BDTR_MOE;
      }
      R(TIM1_BDTR) = v;
      return;
    }
    case A_USART1_DR:
      if ((R(USART1_CR1) & (USART_CR1_UE | USART_CR1_TE)) != (USART_CR1_UE | USART_CR1_TE)) return;
      rule(now >= tx_free_at, "RM0008 27.3.2: DR is written only once TXE is set");
      if (R(USART1_BRR) == 0) return;
      /* The byte reaches the pin only through its alternate function (section 9.1.4). */
      if (((R(GPIOA_CRH) >> ((9 - 8) * 4)) & 0xFu) == GPIO_ALTERNATE_PUSH_PULL && tx_count < sizeof tx_bytes)
        tx_bytes[tx_count++] = (unsigned char)value;
      tx_free_at = now + 10.0 * 1e6 / (pclk2() / R(USART1_BRR));
      return;
    case A_ADC1_SR: /* rc_w0 (section 11.12.1): a bit clears only where 0 is written */
      model_read(A_ADC1_SR);
      R(ADC1_SR) &= value | ~0x1Fu;
      return;
    case A_ADC1_CR2: {
      unsigned v = value;
      if (!(old & ADC_CR2_ADON) && (v & ADC_CR2_ADON)) adc_on_at = now; /* power-up: tSTAB */
      if (!(v & ADC_CR2_ADON)) adc_on_at = -1;
      int stable = adc_on_at >= 0 && now >= adc_on_at + 1.0 && now >= adc_on_at + 2e6 / adcclk();
      if ((v & (ADC_CR2_CAL | ADC_CR2_RSTCAL)) & ~old) {
        rule(stable, "RM0008 11.4: calibrate only once the ADC is on, and has been for two ADC clock cycles");
        adc_busy_until = board.calibration_never_ends ? 1e18 : now + 83e6 / adcclk();
        adc_calibrating = (v & ADC_CR2_CAL) != 0;
      }
      if (adc_calibrating && now >= adc_busy_until) adc_calibrated = 1;
      if ((v & ADC_CR2_SWSTART) && (v & ADC_CR2_EXTTRIG) && ((v >> 17) & 7u) == 7u) {
        rule(stable, "RM0008 11.3.1: a conversion needs the ADC powered up for tSTAB first");
        rule(now >= adc_busy_until, "RM0008 11.4: no conversion while the calibration runs");
        rule(adc_calibrated, "RM0008 11.4: convert only after a calibration has ended");
        rule(adcclk() <= 14e6 && adcclk() >= 0.6e6, "datasheet: the ADC's clock must be 0.6 to 14 MHz");
        unsigned channel = R(ADC1_SQR3) & 0x1Fu;
        unsigned smp = channel < 10 ? (R(ADC1_SMPR2) >> (3 * channel)) & 7u : 0;
        /* The datasheet's pinout: ADC12_IN0 to IN7 on PA0 to PA7, IN8 and
         * IN9 on PB0 and PB1; section 9.1.11: a pin the ADC reads is in
         * analog mode (CNF and MODE 0000), its digital input off. */
        if (channel < 10) {
          const unsigned config = channel < 8 ? R(GPIOA_CRL) : R(GPIOB_CRL);
          rule(((config >> (4 * (channel & 7u))) & 0xFu) == 0,
               "RM0008 9.1.11: the ADC's input pin must be in analog mode");
        }
        static const double sample[] = {1.5, 7.5, 13.5, 28.5, 41.5, 55.5, 71.5, 239.5};
        /* Datasheet, the ADC's characteristics: the source resistance the
         * sampling time allows, RAIN < tS / (fADC CADC ln(2^14)) - RADC
         * (CADC 8 pF, RADC 1 kOhm), and 50 kOhm at most. The divider's: the
         * series resistor in parallel with the NTC. */
        const double fraction = adc_input[channel < 18 ? channel : 0];
        const double source_ohms = BOARD_SERIES_OHMS * fraction;
        const double allowed = sample[smp] / (adcclk() * 8e-12 * log(16384.0)) - 1000.0;
        rule(source_ohms <= allowed && source_ohms <= 50000.0,
             "datasheet: the sampling time is too short for the source's resistance (RAIN)");
        if (stable) {
          double code = floor(adc_input[channel < 18 ? channel : 0] * 4096.0);
          adc_result = code > 4095 ? 4095 : code < 0 ? 0 : (unsigned)code;
          if (!adc_stuck) adc_done_at = now + (sample[smp] + 12.5) * 1e6 / adcclk();
        }
      }
      R(ADC1_CR2) = (v & ~(ADC_CR2_CAL | ADC_CR2_RSTCAL | ADC_CR2_SWSTART)) |
                    (now < adc_busy_until ? (old | v) & (ADC_CR2_CAL | ADC_CR2_RSTCAL) : 0);
      return;
    }
    case A_TIM1_EGR:
      if (value & TIM_EGR_UG) tim1_update();
      return;
    case A_TIM1_PSC:
    case A_TIM1_ARR:
    case A_TIM1_CCR1:
      *slot(address) = value & 0xFFFFu;
      /* Without preload, ARR and CCR1 take effect at once (sections 14.3.1, 14.3.10). */
      if (address == A_TIM1_ARR && !(R(TIM1_CR1) & TIM_CR1_ARPE)) tim1_arr = R(TIM1_ARR);
      if (address == A_TIM1_CCR1 && !(R(TIM1_CCMR1) & TIM_CCMR1_OC1PE)) tim1_ccr = R(TIM1_CCR1);
      return;
    case A_TIM2_SR: /* rc_w0 (section 15.4.5) */
      R(TIM2_SR) &= value | ~0x1E5Fu;
      return;
    case A_TIM2_EGR:
      if (value & TIM_EGR_UG) {
        tim2_psc = R(TIM2_PSC);
        tim2_count = 0;
        R(TIM2_SR) |= TIM_SR_UIF;
      }
      return;
    case A_IWDG_KR:
      switch (value & 0xFFFFu) {
        case IWDG_KEY_START:
          /* Section 19.3.2: any key but 0x5555 protects PR and RLR again. */
          iwdg_running = 1;
          iwdg_reload();
          iwdg_access = 0;
          break;
        case IWDG_KEY_REFRESH:
          /* Values still crossing to LSI's clock (PVU, RVU) are not taken yet. */
          if (now >= iwdg_busy_until) {
            iwdg_reload();
          } else {
            iwdg_reload_at = now;
          }
          iwdg_access = 0;
          break;
        case IWDG_KEY_ACCESS:
          iwdg_access = 1;
          break;
        default:
          iwdg_access = 0;
      }
      return;
    case A_IWDG_PR:
    case A_IWDG_RLR:
      /* Section 19.3.2: written only after 0x5555 in KR. */
      if (!iwdg_access) return;
      if (address == A_IWDG_PR)
        iwdg_pr = value & 7u;
      else
        iwdg_rlr = value & 0xFFFu;
      if (iwdg_pr > 6) iwdg_pr = 6;
      iwdg_busy_until = now + 5e6 / board.lsi_hz;
      return;
    case A_NVIC_ISER0:
      R(NVIC_ISER0) |= value; /* a 1 enables; a 0 changes nothing */
      return;
    default:
      *slot(address) = value;
  }
}

/* ---- the cells handed to the firmware ---- */
#define CELLS 64
static struct {
  unsigned address;
  unsigned value; /* what the firmware sees and writes */
  unsigned seen;  /* what it held when handed out, or last written */
  int used;
} cells[CELLS];
static unsigned next_cell;

static void tach_edge(int falling);

static void take_writes(void) {
  /* An edge asked for after an access comes before that access's write. */
  if (edge_now) {
    edge_now = 0;
    tach_edge(1);
    tach_edge(0);
  }
  for (unsigned n = 0; n < CELLS; ++n) {
    if (cells[n].used && cells[n].value != cells[n].seen) {
      cells[n].seen = cells[n].value;
      model_write(cells[n].address, cells[n].value);
    }
  }
}

static void run_to(double until, int interrupts);

volatile unsigned* host_register(unsigned address) {
  /* A few cycles an access, at the clock the core runs on; the write of the
   * access before lands at their end, after what happened meanwhile, as
   * the write of a read-modify-write comes after its read. */
  run_to(now + 4.0 / sysclk() * 1e6, 0);
  if (nmi_at_access && nmi_inside && accesses + 1 == nmi_at_access) {
    /* Inside the access before: after its read, before its write lands,
     * as between the read and the write of a read-modify-write. */
    nmi_at_access = 0;
    css_event();
  }
  take_writes();
  ++accesses;
  if (edge_at_access && accesses == edge_at_access) {
    edge_at_access = 0;
    edge_now = 1;
  }
  if (nmi_at_access && accesses == nmi_at_access) {
    nmi_at_access = 0;
    css_event();
    take_writes();
  }
  unsigned n = next_cell++ % CELLS;
  cells[n].used = 0;
  cells[n].address = address;
  cells[n].seen = cells[n].value = model_read(address);
  cells[n].used = 1;
  return &cells[n].value;
}

static unsigned cell_address(volatile unsigned* reg) {
  for (unsigned n = 0; n < CELLS; ++n)
    if (&cells[n].value == reg) return cells[n].address;
  fprintf(stderr, "model: a wait on something that is no register\n");
  exit(2);
}

/* ---- time ---- */
static int tim2_irq_pending(void) {
  return (R(NVIC_ISER0) & (1u << TIM2_IRQ)) && (R(TIM2_SR) & R(TIM2_DIER) & (TIM_SR_UIF | TIM_SR_CC1IF));
}

static void take_interrupts(void) {
  if (in_handler || now < irq_blocked_until) return;
  for (int guard = 0; guard < 8 && tim2_irq_pending(); ++guard) {
    take_writes();
    in_handler = 1;
    TIM2_IRQHandler();
    take_writes();
    in_handler = 0;
  }
  /* A flag the handler does not clear takes the interrupt again at once,
   * for ever: the run ends here, saying why, instead of at the test's
   * time limit. */
  if (tim2_irq_pending()) {
    rule(0, "RM0008 15.4.5: TIM2's handler must clear the flags it takes, or it runs for ever");
    fflush(stdout);
    _exit(3);
  }
}

static int tach_input_ok(void) {
  /* PA0 an input (MODE 00) with its pull-up (CNF 10, ODR 1), or floating (CNF 01). */
  unsigned mode = R(GPIOA_CRL) & 0xFu;
  return (mode & 3u) == 0 && (mode >> 2) != 0 && (mode >> 2) != 3;
}

/* Section 15.4.7, IC1F: an input must hold its new level for N samples at
 * fSAMPLING before the capture sees the edge; the time that takes, in
 * microseconds. Codes 1 to 3 sample at the timer's clock (fCK_INT), the
 * rest at fDTS divided, and fDTS is the timer's clock divided by CKD's 1,
 * 2 or 4 (section 15.4.1). */
static double tach_filter_us(void) {
  static const struct {
    unsigned divider, samples;
  } filters[16] = {{1, 0}, {1, 2}, {1, 4},  {1, 8},  {2, 6},  {2, 8},  {4, 6},  {4, 8},
                   {8, 6}, {8, 8}, {16, 5}, {16, 6}, {16, 8}, {32, 5}, {32, 6}, {32, 8}};
  const unsigned code = (R(TIM2_CCMR1) >> 4) & 15u;
  const unsigned ckd = (R(TIM2_CR1) >> TIM_CR1_CKD_SHIFT) & 3u;
  rule(ckd != 3, "RM0008 15.4.1: CKD 11 is reserved");
  const double tdts_cycles = code >= 1 && code <= 3 ? 1 : 1u << ckd;
  return filters[code].samples * filters[code].divider * tdts_cycles * 1e6 / tim2clk();
}

/* A tachometer edge: the falling one at `at` when falling. */
static void tach_edge(int falling) {
  unsigned ccer = R(TIM2_CCER);
  if (!(R(RCC_APB1ENR) & RCC_APB1ENR_TIM2EN) || !tach_input_ok()) return;
  if ((R(TIM2_CCMR1) & 3u) != 1u || !(ccer & TIM_CCER_CC1E)) return;
  if (falling != !!(ccer & 2u)) return; /* CC1P: 0 the rising edges, 1 the falling */
  /* Section 15.4.7, IC1PSC: a capture every 1, 2, 4 or 8 edges. */
  if (++tach_edges_seen % (1u << ((R(TIM2_CCMR1) >> 2) & 3u))) return;
  /* Section 15.3.5: a capture while CC1IF is still set is an overcapture. */
  if (R(TIM2_SR) & TIM_SR_CC1IF) R(TIM2_SR) |= TIM_SR_CC1OF;
  R(TIM2_SR) |= TIM_SR_CC1IF;
  R(TIM2_CCR1) = (unsigned)tim2_count;
}

static void tim2_run(double dt) {
  if (!(R(RCC_APB1ENR) & RCC_APB1ENR_TIM2EN) || !(R(TIM2_CR1) & TIM_CR1_CEN)) return;
  tim2_count += dt * tim2clk() / 1e6 / (tim2_psc + 1.0);
  double top = (R(TIM2_ARR) & 0xFFFFu) + 1.0;
  while (tim2_count >= top) {
    tim2_count -= top;
    R(TIM2_SR) |= TIM_SR_UIF;
    tim2_psc = R(TIM2_PSC); /* the prescaler's preload */
  }
}

static void tim1_run(void) {
  /* At each update event, the preloaded values take effect: close enough,
   * at every step of the model's time. */
  if ((R(RCC_APB2ENR) & RCC_APB2ENR_TIM1EN) && (R(TIM1_CR1) & TIM_CR1_CEN)) tim1_update();
}

static void run_to(double until, int interrupts) {
  while (now < until) {
    double step = until - now;
    if (interrupts && step > 20) step = 20;
    double next = now + step;

    /* The tachometer's edges and spikes in this step, in order. */
    for (;;) {
      const int pulse = tach_period > 0 && tach_next <= next;
      const int spike = noise_every > 0 && noise_next <= next;
      if (!pulse && !spike) break;
      if (pulse && (!spike || tach_next <= noise_next)) {
        tim2_run(tach_next - now);
        now = tach_next;
        tach_edge(1);
        tach_edge(0); /* the rising edge a quarter period later counts the same here */
        tach_next += tach_period;
      } else {
        tim2_run(noise_next - now);
        now = noise_next;
        if (noise_width >= tach_filter_us()) tach_edge(1);
        noise_next += noise_every;
      }
      if (interrupts) take_interrupts();
    }
    tim2_run(next - now);
    now = next;
    tim1_run();
    settle_switch();
    if (iwdg_running && !iwdg_fired && now >= iwdg_expiry()) {
      iwdg_fired = 1;
      printf("the watchdog reset the part at %.1f ms\n", now / 1000);
    }
    if (interrupts) take_interrupts();
  }
}

/* ---- what the firmware's waits do here ---- */
int wait_for(volatile unsigned* reg, unsigned mask, unsigned value, unsigned microseconds) {
  unsigned address = cell_address(reg);
  take_writes();
  double end = now + microseconds;
  for (;;) {
    if ((model_read(address) & mask) == value) return 1;
    if (now >= end) return 0;
    run_to(now + 1 < end ? now + 1 : end, 1);
  }
}

void wait_time(unsigned microseconds) {
  take_writes();
  run_to(now + microseconds, 1);
}

/* FLASH.ASM and fixmath.S are Arm code: these do what they do. */
void flash_init(unsigned wait_states) { FLASH_ACR = (wait_states & 7u) | FLASH_ACR_PRFTBE; }
int q15_mul(int a, int b) {
  int product = (a * b + (1 << 14)) >> 15;
  return product > 32767 ? 32767 : product < -32768 ? -32768 : product;
}

/* ---- the test's side ---- */
void model_reset(const struct board* b) {
  board = *b;
  if (!board.lsi_hz) board.lsi_hz = LSI_CLOCK_HZ;
  memset(regs, 0, sizeof regs);
  memset(cells, 0, sizeof cells);
  now = 0;
  accesses = broken = 0;
  last_broken = NULL;
  hse_on_at = pll_on_at = switch_at = -1;
  crystal_dead = 0;
  sws = 0;
  nmi_at_access = edge_at_access = 0;
  nmi_inside = nmi_raised = 0;
  edge_now = 0;
  in_handler = 0;
  adc_on_at = adc_busy_until = adc_done_at = -1;
  adc_calibrating = adc_calibrated = 0;
  adc_stuck = 0;
  fan_high_at_css = -1;
  tach_edges_seen = 0;
  memset(adc_input, 0, sizeof adc_input);
  tx_free_at = 0;
  tx_count = 0;
  tim1_psc = tim1_arr = tim1_ccr = tim2_psc = 0;
  tim2_count = 0;
  tach_period = tach_next = 0;
  noise_every = noise_width = noise_next = 0;
  irq_blocked_until = 0;
  iwdg_running = iwdg_access = iwdg_fired = 0;
  iwdg_pr = iwdg_pr_loaded = 0;
  iwdg_rlr = iwdg_rlr_loaded = 0xFFF;
  iwdg_reload_at = iwdg_busy_until = 0;
  /* The reset values that are not 0 (sections 7.3, 3.3.3, 9.2, 27.6). */
  R(RCC_CR) = 0x83u;
  /* Section 7.3.10: the reset flags, LSI off. */
  static const struct {
    unsigned cause, flag;
  } flags[] = {{RESET_PIN, RCC_CSR_PINRSTF},
               {RESET_POWER, RCC_CSR_PORRSTF},
               {RESET_SOFTWARE, RCC_CSR_SFTRSTF},
               {RESET_WATCHDOG, RCC_CSR_IWDGRSTF},
               {RESET_WINDOW_WATCHDOG, RCC_CSR_WWDGRSTF},
               {RESET_LOW_POWER, RCC_CSR_LPWRRSTF}};
  R(RCC_CSR) = 0;
  for (unsigned n = 0; n < sizeof flags / sizeof flags[0]; ++n)
    if (board.resets & flags[n].cause) R(RCC_CSR) |= flags[n].flag;
  R(FLASH_ACR) = 0x30u;
  R(GPIOA_CRL) = R(GPIOA_CRH) = R(GPIOB_CRL) = R(GPIOB_CRH) = 0x44444444u;
  R(TIM1_ARR) = R(TIM2_ARR) = 0xFFFFu;
  tim1_arr = 0xFFFF;
}

double model_now_us(void) { return now; }
unsigned model_accesses(void) { return accesses; }
void model_run_us(double us) {
  take_writes();
  run_to(now + us, 1);
}
void model_crystal_stops(void) {
  take_writes();
  css_event();
  take_writes();
}
void model_crystal_stops_at_access(unsigned n) {
  nmi_at_access = accesses + n;
  nmi_inside = 0;
}
void model_crystal_stops_inside_access(unsigned n) {
  nmi_at_access = accesses + n + 1;
  nmi_inside = 1;
}
int model_nmi_raised(void) { return nmi_raised; }
void model_set_adc_input(unsigned channel, double fraction) { adc_input[channel] = fraction; }
void model_set_tach_noise(double every_us, double width_us) {
  noise_every = every_us;
  noise_width = width_us;
  noise_next = now + every_us;
}
void model_set_tach_period(double period) {
  tach_period = period;
  tach_next = now + period;
}
void model_block_interrupts_us(double us) { irq_blocked_until = now + us; }
void model_edge_after_access(unsigned n) { edge_at_access = accesses + n; }
void model_adc_stops_converting(void) {
  take_writes();
  adc_stuck = 1;
  adc_done_at = -1;
}
double model_fan_high_at_crystal_stop(void) { return fan_high_at_css; }
void model_tach_glitch(double us) {
  take_writes();
  if (us >= tach_filter_us()) tach_edge(1); /* the filter lets it through */
  take_interrupts();
}

struct clock_tree model_clocks(void) {
  take_writes();
  settle_switch();
  struct clock_tree t = {(unsigned)sysclk(),  (unsigned)hclk(),
                         (unsigned)pclk1(),   (unsigned)pclk2(),
                         (unsigned)tim1clk(), (unsigned)tim2clk(),
                         (unsigned)adcclk(),  sws == 2 && (R(RCC_CFGR) & RCC_CFGR_PLLSRC_HSE)};
  return t;
}

struct fan_input model_fan_input(int halted) {
  take_writes();
  return fan_input(halted);
}

static struct fan_input fan_input(int halted) {
  struct fan_input in = {0, 1.0};
  const unsigned mode = R(GPIOA_CRH) & 0xFu; /* PA8 */
  const unsigned cnf = mode >> 2;
  if ((mode & 3u) == 0) return in; /* an input: the pin lets go, the fan pulls it up */
  /* An output pushing high would meet the fan's pull-up to 5 V: the
   * datasheet's 5 V tolerance holds for an open-drain output, not this. */
  rule(cnf == 1 || cnf == 3, "datasheet: the fan pulls its input up to 5 V: the pin must be open-drain");
  if (cnf == 1) { /* a general-purpose output: as ODR says */
    in.high = (R(GPIOA_ODR) >> 8) & 1u;
    return in;
  }
  /* The alternate function: TIM1_CH1. Table 83: with MOE clear (or a
   * debugger's halt, section 31.16.2), OSSI set gives the idle level, OSSI
   * clear an output the timer no longer drives, at CC1P; so does CC1E clear. */
  const unsigned ccer = R(TIM1_CCER), bdtr = R(TIM1_BDTR);
  const unsigned cc1p = (ccer >> 1) & 1u;
  if (!(R(RCC_APB2ENR) & RCC_APB2ENR_TIM1EN) || !(ccer & TIM_CCER_CC1E)) {
    in.high = cc1p;
    return in;
  }
  const unsigned oc1m = (R(TIM1_CCMR1) >> 4) & 7u;
  const double top = tim1_arr + 1.0;
  if ((oc1m == 6 || oc1m == 7) && (R(TIM1_CR1) & TIM_CR1_CEN)) in.hz = tim1clk() / (tim1_psc + 1.0) / top;
  if (!(bdtr & TIM_BDTR_MOE) || (halted && (R(DBGMCU_CR) & DBGMCU_CR_DBG_TIM1_STOP))) {
    /* In order: at once the inactive level, CC1P; then, the clock running,
     * the idle level OIS1 after the dead-time. The fan sees both. */
    const unsigned ois1 = (R(TIM1_CR2) & TIM_CR2_OIS1) ? 1u : 0u;
    in.high = (bdtr & TIM_BDTR_OSSI) ? (cc1p && ois1) : cc1p;
    return in;
  }
  double ref;
  if (oc1m == 6 || oc1m == 7) {
    ref = tim1_ccr >= top ? 1.0 : tim1_ccr / top;
    if (oc1m == 7) ref = 1.0 - ref;
  } else {
    ref = oc1m == 5 ? 1.0 : 0.0; /* forced high, or inactive */
  }
  in.high = cc1p ? 1.0 - ref : ref;
  if (in.hz == 0) in.high = in.high >= 1.0 ? 1.0 : 0.0; /* a stopped counter holds its level */
  return in;
}

double model_uart_baud(void) {
  take_writes();
  unsigned brr = R(USART1_BRR);
  return brr ? pclk2() / brr : 0;
}

unsigned model_uart_bytes(unsigned char* to, unsigned size) {
  take_writes();
  unsigned n = tx_count < size ? tx_count : size;
  memcpy(to, tx_bytes, n);
  tx_count = 0;
  return n;
}

double model_watchdog_timeout_ms(void) {
  take_writes();
  return iwdg_running ? (iwdg_rlr_loaded + 1.0) * (4u << iwdg_pr_loaded) * 1e3 / board.lsi_hz : 0;
}
int model_watchdog_reset(void) { return iwdg_fired; }
/* Section 31.16.3: DBG_IWDG_STOP stops the watchdog's counter while the core is halted. */
int model_watchdog_runs_at_halt(void) {
  take_writes();
  return iwdg_running && !(R(DBGMCU_CR) & DBGMCU_CR_DBG_IWDG_STOP);
}
unsigned model_nvic_priority(unsigned irq) {
  take_writes();
  return (*slot(A_NVIC_IPR0 + (irq & ~3u)) >> ((irq & 3u) * 8)) & 0xF0u;
}
int model_nvic_enabled(unsigned irq) {
  take_writes();
  return irq < 32 && (R(NVIC_ISER0) >> irq) & 1u;
}
unsigned model_csr_flags(void) {
  take_writes();
  return R(RCC_CSR) & 0xFC000000u;
}
int model_tach_pulled_up(void) {
  take_writes();
  return (R(GPIOA_CRL) & 0xFu) == 0x8u && (R(GPIOA_ODR) & 1u);
}
unsigned model_rules_broken(void) {
  take_writes();
  return broken;
}
