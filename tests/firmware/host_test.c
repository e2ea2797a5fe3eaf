/* Runs the example firmware's drivers on the build machine, for what the
 * emulator does not model (RCC, FLASH, ADC1, TIM1, TIM2, GPIO, AFIO, IWDG):
 * each register is a word of memory that this test sets up and reads back,
 * and the test plays the hardware in every wait (drivers/wait.h). Built with
 * -DHOST_TEST from the example's own sources; prints one line a check, and
 * exits with 1 when one failed. The expected values are worked out by hand
 * from RM0008 for the crystals of the boards below. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "config.h"
#include "drivers/adc.h"
#include "drivers/clock.h"
#include "drivers/stm32f103.h"
#include "drivers/timers/capture.h"
#include "drivers/timers/pwm.h"
#include "drivers/uart.h"
#include "lib/fixmath.h"

void control_init(void);
void control_step(void);

/* The registers: address and value, in the order first touched. */
static struct {
  unsigned address;
  unsigned value;
} registers[256];
static unsigned register_count;

volatile unsigned* host_register(unsigned address) {
  for (unsigned n = 0; n < register_count; ++n)
    if (registers[n].address == address) return &registers[n].value;
  if (register_count == sizeof registers / sizeof registers[0]) {
    fprintf(stderr, "too many registers\n");
    _Exit(2);
  }
  registers[register_count].address = address;
  registers[register_count].value = 0;
  return &registers[register_count++].value;
}

/* How the hardware answers a wait: it comes (the bits waited for are set),
 * it never comes, or the register is read as it stands. */
enum answer { COMES, NEVER, AS_IS };
static struct {
  volatile unsigned* reg;
  unsigned mask;
  enum answer answer;
} rules[8];
static unsigned rule_count;

static void answer(volatile unsigned* reg, unsigned mask, enum answer how) {
  rules[rule_count].reg = reg;
  rules[rule_count].mask = mask;
  rules[rule_count++].answer = how;
}

/* USART1's bytes: each TXE wait finds the byte before it in DR. */
#define NO_BYTE 0xFFFFFFFFu
static unsigned char sent[256];
static unsigned sent_count;

static void take_sent_byte(void) {
  if (USART1_DR != NO_BYTE && sent_count < sizeof sent) sent[sent_count++] = (unsigned char)USART1_DR;
  USART1_DR = NO_BYTE;
}

int wait_for(volatile unsigned* reg, unsigned mask, unsigned value, unsigned microseconds) {
  (void)microseconds;
  if (reg == &USART1_SR && mask == USART_SR_TXE) take_sent_byte();
  for (unsigned n = 0; n < rule_count; ++n) {
    if (rules[n].reg != reg || rules[n].mask != mask) continue;
    if (rules[n].answer == NEVER) return 0;
    if (rules[n].answer == AS_IS) return (*reg & mask) == value;
  }
  *reg = (*reg & ~mask) | value;
  return 1;
}

void wait_time(unsigned microseconds) { (void)microseconds; }

/* FLASH.ASM is Arm code: this writes what it writes. */
void flash_init(unsigned wait_states) { FLASH_ACR = (wait_states & 7u) | FLASH_ACR_PRFTBE; }

/* lib/fixmath.S is Arm code: the same, rounded and saturated. */
int q15_mul(int a, int b) {
  int product = (a * b + (1 << (Q15_FRACTION_BITS - 1))) >> Q15_FRACTION_BITS;
  return product > 32767 ? 32767 : product < -32768 ? -32768 : product;
}

/* A part out of reset: every register 0, but what the test presets. */
static void reset(void) {
  register_count = rule_count = sent_count = 0;
  USART1_DR = NO_BYTE;
}

static int failures;

static void check(const char* what, unsigned got, unsigned expected) {
  if (got == expected) {
    printf("ok %s\n", what);
  } else {
    printf("FAILED %s: 0x%X, expected 0x%X\n", what, got, expected);
    ++failures;
  }
}

#define FIELD(value, shift, bits) (((value) >> (shift)) & ((1u << (bits)) - 1u))

/* What the crystal gives, by hand from RM0008: the PLL's multiplier code
 * (the multiplier less 2), the flash's wait states, APB1's divider code. */
#if HSE_CLOCK_HZ == 8000000 && PLL_CLOCK_HZ == 72000000
#define EXPECTED_PLLMUL_CODE 7u /* x9 */
#define EXPECTED_WAIT_STATES 2u
#define EXPECTED_PPRE1 4u      /* /2: 36 MHz */
#define EXPECTED_BRR 625u      /* 72 MHz / 115200 */
#define EXPECTED_ADCPRE 2u     /* /6: 12 MHz */
#define EXPECTED_TIM2_PSC 71u  /* 72 MHz timer clock (twice APB1's 36) to 1 MHz */
#define EXPECTED_PWM_ARR 3599u /* 72 MHz / 20 kHz */
#elif HSE_CLOCK_HZ == 12000000 && PLL_CLOCK_HZ == 48000000
#define EXPECTED_PLLMUL_CODE 2u /* x4 */
#define EXPECTED_WAIT_STATES 1u
#define EXPECTED_PPRE1 4u      /* /2: 24 MHz */
#define EXPECTED_BRR 417u      /* 48 MHz / 115200 = 416.7 */
#define EXPECTED_ADCPRE 1u     /* /4: 12 MHz */
#define EXPECTED_TIM2_PSC 47u  /* 48 MHz timer clock to 1 MHz */
#define EXPECTED_PWM_ARR 2399u /* 48 MHz / 20 kHz */
#elif HSE_CLOCK_HZ == 12000000 && PLL_CLOCK_HZ == 24000000
#define EXPECTED_PLLMUL_CODE 0u /* x2 */
#define EXPECTED_WAIT_STATES 0u
#define EXPECTED_PPRE1 0u      /* undivided: 24 MHz */
#define EXPECTED_BRR 208u      /* 24 MHz / 115200 = 208.3 */
#define EXPECTED_ADCPRE 0u     /* /2: 12 MHz */
#define EXPECTED_TIM2_PSC 23u  /* APB1 undivided: the timers at 24 MHz */
#define EXPECTED_PWM_ARR 1199u /* 24 MHz / 20 kHz */
#else
#error "no expected values for this crystal"
#endif

static void drivers_init(void) {
  clock_init();
  uart_init(UART_BAUD);
  adc_init();
  pwm_init(PWM_HZ);
  capture_init();
}

static void test_crystal(void) {
  reset();
  AFIO_MAPR = 7u << 24; /* SWJ_CFG reads as anything */
  drivers_init();
  check("crystal: PLL multiplier", FIELD(RCC_CFGR, RCC_CFGR_PLLMUL_SHIFT, 4), EXPECTED_PLLMUL_CODE);
  check("crystal: PLL from the crystal", RCC_CFGR & RCC_CFGR_PLLSRC_HSE, RCC_CFGR_PLLSRC_HSE);
  check("crystal: system clock from the PLL", RCC_CFGR & RCC_CFGR_SW_MASK, RCC_CFGR_SW_PLL);
  check("crystal: AHB undivided", FIELD(RCC_CFGR, 4, 4), 0);
  check("crystal: APB1 divider", FIELD(RCC_CFGR, RCC_CFGR_PPRE1_SHIFT, 3), EXPECTED_PPRE1);
  check("crystal: APB2 undivided", FIELD(RCC_CFGR, RCC_CFGR_PPRE2_SHIFT, 3), 0);
  check("crystal: flash wait states", FLASH_ACR & 7u, EXPECTED_WAIT_STATES);
  check("crystal: clock security on", RCC_CR & RCC_CR_CSSON, RCC_CR_CSSON);
  check("crystal: USART1 divisor", USART1_BRR, EXPECTED_BRR);
  check("crystal: ADC prescaler", FIELD(RCC_CFGR, RCC_CFGR_ADCPRE_SHIFT, 2), EXPECTED_ADCPRE);
  check("crystal: TIM1 prescaler", TIM1_PSC, 0);
  check("crystal: TIM1 period", TIM1_ARR, EXPECTED_PWM_ARR);
  check("crystal: TIM2 a tick a microsecond", TIM2_PSC, EXPECTED_TIM2_PSC);
  check("USART1 remapped", AFIO_MAPR & AFIO_MAPR_USART1_REMAP, AFIO_MAPR_USART1_REMAP);
  check("SWJ_CFG written, not kept from a read", AFIO_MAPR & AFIO_MAPR_SWJ_CFG_MASK, AFIO_MAPR_SWJ_CFG_FULL);
  check("speed sensor: input with pull", GPIO_CRL(GPIOA_BASE) & 0xFu, 0x8u);
  check("speed sensor: pulled up", GPIO_BSRR(GPIOA_BASE) & 1u, 1u);
  check("speed sensor: input filter", FIELD(TIM2_CCMR1, TIM_CCMR1_IC1F_SHIFT, 4), 0xCu);
  check("outputs on after the PWM's set-up", TIM1_BDTR & TIM_BDTR_MOE, TIM_BDTR_MOE);

  pwm_set(0, Q15_ONE / 2);
  check("half duty", TIM1_CCR(0), (EXPECTED_PWM_ARR + 1) / 2);
  pwm_set(1, Q15_ONE);
  check("full duty is ARR", TIM1_CCR(1), EXPECTED_PWM_ARR);
  pwm_set(2, 0xFFFFFFFFu);
  check("more than full duty is ARR", TIM1_CCR(2), EXPECTED_PWM_ARR);
}

static void test_internal_oscillator(void) {
  reset();
  answer(&RCC_CR, RCC_CR_HSERDY, NEVER);
  drivers_init();
  check("HSI: system clock from HSI", RCC_CFGR & RCC_CFGR_SW_MASK, RCC_CFGR_SW_HSI);
  check("HSI: crystal, PLL and clock security off", RCC_CR & (RCC_CR_HSEON | RCC_CR_PLLON | RCC_CR_CSSON), 0);
  check("HSI: buses undivided", FIELD(RCC_CFGR, 4, 10), 0);
  check("HSI: no flash wait states", FLASH_ACR & 7u, 0);
  check("HSI: USART1 divisor", USART1_BRR, 69);                              /* 8 MHz / 115200 = 69.4 */
  check("HSI: ADC prescaler", FIELD(RCC_CFGR, RCC_CFGR_ADCPRE_SHIFT, 2), 0); /* /2: 4 MHz */
  check("HSI: TIM1 period", TIM1_ARR, 399);                                  /* 8 MHz / 20 kHz */
  check("HSI: TIM2 a tick a microsecond", TIM2_PSC, 7);

  /* The PLL locks but the switch to it never comes: HSI, and its wait states. */
  reset();
  answer(&RCC_CFGR, RCC_CFGR_SWS_MASK, AS_IS);
  RCC_CFGR = RCC_CFGR_SWS_HSI;
  clock_init();
  check("failed switch: HSI", RCC_CFGR & RCC_CFGR_SW_MASK, RCC_CFGR_SW_HSI);
  check("failed switch: no flash wait states", FLASH_ACR & 7u, 0);
  check("failed switch: said so", clocks.crystal, 0);
}

static void test_adc(void) {
  reset();
  drivers_init();
  ADC1_DR = 1234;
  check("a conversion", adc_read(CURRENT_ADC_CHANNEL), 1234);
  /* A conversion that never ends, with EOC left set from before. */
  answer(&ADC1_SR, ADC_SR_EOC, AS_IS);
  ADC1_SR = ADC_SR_EOC;
  check("no stale conversion", adc_read(CURRENT_ADC_CHANNEL), ADC_NO_VALUE);

  reset();
  clock_init();
  answer(&ADC1_CR2, ADC_CR2_CAL, NEVER);
  check("a calibration that does not end", (unsigned)adc_init(), 0);
}

/* The speed sensor's edges, as TIM2's interrupt sees them. */
static void tim2_interrupt(unsigned status, unsigned count) {
  TIM2_SR = status;
  TIM2_CCR1 = count;
  TIM2_IRQHandler();
}

static void test_capture(void) {
  reset();
  drivers_init();
  check("no edge yet", capture_period(), CAPTURE_NO_EDGE);
  tim2_interrupt(TIM_SR_CC1IF, 100);
  check("one edge is no period", capture_period(), CAPTURE_NO_EDGE);
  tim2_interrupt(TIM_SR_UIF, 0);
  /* An edge just after the second overflow, which is still pending. */
  tim2_interrupt(TIM_SR_CC1IF | TIM_SR_UIF, 5);
  check("edge with the overflow pending", capture_period(), 2u * 65536u + 5u - 100u);
  tim2_interrupt(TIM_SR_CC1IF, 200);
  check("the next edge", capture_period(), 195);
  for (unsigned n = 1; n < CAPTURE_TIMEOUT_OVERFLOWS; ++n) tim2_interrupt(TIM_SR_UIF, 0);
  check("15 overflows without an edge", capture_period(), 195);
  tim2_interrupt(TIM_SR_UIF, 0);
  check("the 16th: standing", capture_period(), CAPTURE_NO_EDGE);
  tim2_interrupt(TIM_SR_CC1IF, 40000);
  check("the first edge after: no period yet", capture_period(), CAPTURE_NO_EDGE);
  tim2_interrupt(TIM_SR_CC1IF, 50000);
  check("then a period again", capture_period(), 10000);
}

static unsigned crc16_ccitt_false(const unsigned char* data, unsigned length) {
  unsigned crc = 0xFFFF;
  while (length--) {
    crc ^= (unsigned)*data++ << 8;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1) & 0xFFFF;
  }
  return crc;
}

/* One round of the main loop's frame: sent[] from `from` on. */
static void check_frame(const char* what, unsigned from, unsigned status) {
  take_sent_byte();
  check(what, sent_count - from, 11);
  const unsigned char* frame = sent + from;
  check("frame: start", frame[0], 0xA5);
  check(what, frame[2], status);
  check("frame: CRC", (unsigned)frame[9] << 8 | frame[10], crc16_ccitt_false(frame, 9));
}

static void test_main_loop(void) {
  reset();
  answer(&ADC1_CR2, ADC_CR2_CAL, NEVER);
  control_init();
  check("debug halt stops TIM1 and the watchdog",
        DBGMCU_CR & (DBGMCU_CR_DBG_TIM1_STOP | DBGMCU_CR_DBG_IWDG_STOP),
        DBGMCU_CR_DBG_TIM1_STOP | DBGMCU_CR_DBG_IWDG_STOP);
  check("watchdog: prescaler", IWDG_PR, 0);  /* 40 kHz / 4 */
  check("watchdog: reload", IWDG_RLR, 2499); /* 250 ms */
  check("watchdog: started", IWDG_KR, IWDG_KEY_REFRESH);
  IWDG_KR = 0;
  sent_count = 0;
  control_step();
  check("watchdog: refreshed each round", IWDG_KR, IWDG_KEY_REFRESH);
  check_frame("frame: status of a failed calibration", 0, 0x02);

  /* The crystal stops: the NMI turns the phases off, keeps the rest of
   * BDTR, clears its flag, and the next frames say so, at HSI's rate. */
  TIM1_BDTR = TIM_BDTR_MOE | 0x12u;
  NMI_Handler();
  check("NMI: phases off", TIM1_BDTR, 0x12u);
  check("NMI: flag cleared", RCC_CIR, RCC_CIR_CSSC);
  unsigned from = sent_count;
  control_step();
  check("after the crystal stopped: USART1 at HSI's divisor", USART1_BRR, 69);
  check_frame("frame: status on HSI", from, 0x03);
}

int main(void) {
  test_crystal();
  test_internal_oscillator();
  test_adc();
  test_capture();
  test_main_loop();
  return failures ? 1 : 0;
}
