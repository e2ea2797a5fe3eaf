/* Runs parts of the example firmware on the target (QEMU's Cortex-M3) and
 * prints what they give through semihosting, one line a case, for
 * tests/example/firmware_test.py to check: q15_mul on a table of operands, the
 * memory functions of lib/mem.c, whether the reset handler ran the
 * constructors, and the code that the host tests' model stands in for:
 * flash_init (QEMU logs its write to the flash interface, which it does not
 * model), and a wait on SysTick across the counter's wrap and across a
 * change of clock. Built with -fno-builtin, so each call here is a real call. */
#include <stddef.h>

#include "drivers/wait.h"
#include "lib/fixmath.h"
#include "lib/flash.h"

/* The clock record, as clock.c leaves it on the crystal: the core, AHB and
 * APB2 at 72 MHz, APB1 halved, its timers doubled. Each field set, so that a
 * wait scaled from another ends. */
volatile struct clocks clocks = {.sysclk_hz = 72000000u,
                                 .hclk_hz = 72000000u,
                                 .pclk1_hz = 36000000u,
                                 .pclk2_hz = 72000000u,
                                 .tim1_hz = 72000000u,
                                 .tim2_hz = 72000000u,
                                 .crystal = 1u};

/* PM0056 section 4.5.1: SysTick's interrupt when the counter reaches 0. */
#define SYST_TICKINT (1u << 1)

/* Stands in for the clock security system's NMI: at the counter's wrap,
 * the record becomes HSI's, all 8 MHz, as clock_lost_crystal leaves it. */
void SysTick_Handler(void);
void SysTick_Handler(void) {
  clocks.sysclk_hz = clocks.hclk_hz = clocks.pclk1_hz = clocks.pclk2_hz = 8000000u;
  clocks.tim1_hz = clocks.tim2_hz = 8000000u;
  clocks.crystal = 0;
  SYST_CSR = SYST_CSR_CLKSOURCE_CORE | SYST_CSR_ENABLE;
}

void* memcpy(void* to, const void* from, size_t length);
void* memmove(void* to, const void* from, size_t length);
void* memset(void* to, int value, size_t length);
int memcmp(const void* a, const void* b, size_t length);

/* Semihosting (Arm's "Semihosting for AArch32 and AArch64"): SYS_WRITE0
 * prints a string, SYS_CLOCK gives the time in centiseconds, SYS_EXIT ends
 * the emulator. */
static int semihost(int operation, const void* argument) {
  register int r0 __asm__("r0") = operation;
  register const void* r1 __asm__("r1") = argument;
  __asm__ volatile("bkpt 0xab" : "+r"(r0) : "r"(r1) : "memory");
  return r0;
}

static void print(const char* text) { semihost(0x04, text); }

static void print_int(int value) {
  char text[12];
  char* p = text + sizeof text;
  unsigned magnitude = value < 0 ? 0u - (unsigned)value : (unsigned)value;
  *--p = 0;
  do *--p = (char)('0' + magnitude % 10);
  while (magnitude /= 10);
  if (value < 0) *--p = '-';
  print(p);
}

static void check(const char* name, int ok) {
  print(ok ? "ok " : "FAILED ");
  print(name);
  print("\n");
}

/* What the reset handler must leave, whatever RAM held: .bss cleared,
 * .data copied from flash. */
static volatile unsigned zeroed[4];
static volatile unsigned initialised = 0x5EEDu;

static int constructed;
__attribute__((constructor)) static void construct(void) { constructed = 1; }

static const int operands[][2] = {
    {-32768, -32768}, {32767, 32767},  {-32768, 32767}, {1, -1}, {3, 16384},      {-3, 16384},
    {16384, 16384},   {-16384, 16384}, {0, -32768},     {1, 1},  {12345, -23456},
};

int main(void) {
  for (unsigned n = 0; n < sizeof operands / sizeof operands[0]; ++n) {
    print("q15_mul ");
    print_int(operands[n][0]);
    print(" ");
    print_int(operands[n][1]);
    print(" ");
    print_int(q15_mul(operands[n][0], operands[n][1]));
    print("\n");
  }

  check(".bss cleared", zeroed[0] == 0 && zeroed[1] == 0 && zeroed[2] == 0 && zeroed[3] == 0);
  check(".data copied", initialised == 0x5EEDu);
  check("constructors", constructed == 1);

  unsigned char a[16], b[16];
  for (int n = 0; n < 16; ++n) a[n] = (unsigned char)(n + 1);
  check("memset", memset(b, 0xEE, 16) == b && b[0] == 0xEE && b[15] == 0xEE);
  check("memcpy", memcpy(b, a, 16) == b && b[0] == 1 && b[15] == 16);
  check("memcmp equal", memcmp(a, b, 16) == 0);
  b[9] = 0xFF;
  check("memcmp unsigned", memcmp(a, b, 16) < 0 && memcmp(b, a, 16) > 0 && memcmp(a, b, 9) == 0);
  memmove(a + 2, a, 10); /* forward overlap: 1 2 1 2 3 ... 10 */
  check("memmove up", a[0] == 1 && a[1] == 2 && a[2] == 1 && a[11] == 10 && a[12] == 13);
  memmove(a, a + 2, 10); /* and back */
  check("memmove down", a[0] == 1 && a[1] == 2 && a[2] == 3 && a[9] == 10 && a[10] == 9);
  check("zero length", memcpy(b, a, 0) == b && memset(b, 0, 0) == b && memcmp(a, b, 0) == 0);

  /* Two wait states and the prefetch buffer: 0x12 at FLASH_ACR. */
  flash_init(2);
  print("flash_init 2\n");

  /* A wait lasts its time, counted here apart from the wait's own
   * arithmetic: the core's timer's ticks from before to after, at the
   * record's core clock, 72 MHz. Once in the middle of the counter's range,
   * once from just before it wraps from 0 to its top. */
  wait_init();
  while (SYST_CVR < 0x800000u) {
  }
  unsigned before = SYST_CVR;
  wait_time(100000);
  print("wait_time 100000 ticks ");
  print_int((int)((before - SYST_CVR) & 0xFFFFFFu));
  print("\n");
  while (SYST_CVR == 0 || SYST_CVR > 2000u) {
  }
  before = SYST_CVR;
  wait_time(100000);
  print("wait_time 100000 across the wrap ticks ");
  print_int((int)((before - SYST_CVR) & 0xFFFFFFu));
  print("\n");

  /* And across a change of clock: the record drops to 8 MHz at the wrap,
   * 25 ms into the wait, which then counts the rest at 8 MHz. */
  while (SYST_CVR < 1800000u || SYST_CVR > 1810000u) {
  }
  before = SYST_CVR;
  SYST_CSR = SYST_CSR_CLKSOURCE_CORE | SYST_TICKINT | SYST_CSR_ENABLE;
  wait_time(100000);
  const unsigned after = SYST_CVR;
  print("wait_time 100000 across a change of clock from ");
  print_int((int)before);
  print(" ticks ");
  print_int((int)((before - after) & 0xFFFFFFu));
  print("\n");

  /* A wait for what never comes (the emulator has no crystal) gives up,
   * and refreshes no watchdog on the way: only the loop may. */
  check("a wait for what never comes gives up", !wait_for(&RCC_CR, RCC_CR_HSERDY, RCC_CR_HSERDY, 5000u));

  print("end\n");
  static const int application_exit = 0x20026; /* ADP_Stopped_ApplicationExit */
  semihost(0x18, (const void*)application_exit);
  for (;;) {
  }
}
