/* Runs the example firmware on the build machine against the model of the
 * part (model.c): its start, its loop, its interrupt and its NMI, and checks
 * what the hardware would then do: the clock tree, what the fan sees on its
 * PWM input, the UART's baud rate, the watchdog's timeout, and the frames
 * the UART sends. Built with -DHOST_TEST from the example's own sources;
 * prints one line a check, and exits with 1 when a check failed or the
 * firmware broke one of the model's rules. */
#define _DEFAULT_SOURCE /* fork, mmap */
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "config.h"
#include "drivers/clock.h"
#include "drivers/timers/capture.h"
#include "drivers/wait.h"
#include "drivers/watchdog.h"
#include "lib/ntc.h"
#include "model.h"

void control_init(void);
void control_step(void);

/* Each case runs from reset: in a process of its own, so that the
 * firmware's variables start as the reset handler leaves them. The counts
 * are shared. */
static struct shared {
  unsigned failures;
  unsigned char scratch[4096]; /* what a case hands back to the one that started it */
} * shared;

/* The sequence number the next frame must carry: 1 after reset, then up by
 * one, 255 followed by 0. */
static unsigned next_sequence = 1;

static int begin_case(void) {
  fflush(stdout);
  pid_t pid = fork();
  if (pid < 0) {
    perror("fork");
    exit(2);
  }
  if (pid == 0) {
    next_sequence = 1; /* the case starts from reset */
    return 0;
  }
  int status;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    printf("FAILED a case ended with status 0x%X\n", status);
    ++shared->failures;
  }
  return -1;
}

static int end_case(int unused) {
  (void)unused;
  fflush(stdout);
  _exit(0);
}

/* CASE { ... }: the block, in a process of its own. */
#define CASE for (int child_ = begin_case(); child_ >= 0; child_ = end_case(child_))

static void check(const char* what, int ok, const char* format, ...) {
  if (ok) {
    printf("ok %s\n", what);
    return;
  }
  ++shared->failures;
  printf("FAILED %s: ", what);
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
  printf("\n");
}

static void check_near(const char* what, double got, double expected, double tolerance) {
  check(what, fabs(got - expected) <= tolerance, "%.4f, expected %.4f within %.4f", got, expected, tolerance);
}

static void no_rule_broken(const char* what) {
  unsigned n = model_rules_broken();
  check(what, n == 0, "%u of the manual's rules broken (above)", n);
}

/* ---- the board ---- */
static const struct board crystal = {2000, 40000, 0, 0}; /* the crystal starts in 2 ms */

/* The NTC's divider at a temperature, as a fraction of VDDA: the physics,
 * not the firmware's table. */
static double divider_at(double degrees_c) {
  double r = BOARD_NTC_R25_OHMS * exp(BOARD_NTC_BETA_K * (1.0 / (degrees_c + 273.15) - 1.0 / 298.15));
  return r / (r + BOARD_SERIES_OHMS);
}

static void start(const struct board* board, double degrees_c) {
  model_reset(board);
  model_set_adc_input(NTC_ADC_CHANNEL, divider_at(degrees_c));
  control_init();
}

/* ---- the frames, as a receiver reads them off the TX pin ---- */
struct frame {
  unsigned sequence, status, duty, rpm;
  int temperature;
};

static unsigned crc16_ccitt_false(const unsigned char* data, unsigned length) {
  unsigned crc = 0xFFFF;
  while (length--) {
    crc ^= (unsigned)*data++ << 8;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1) & 0xFFFF;
  }
  return crc;
}

/* The last frame sent since the last call; each must be whole and right,
 * and numbered on from the one before. */
static struct frame last_frame(const char* what) {
  unsigned char bytes[4096];
  unsigned n = model_uart_bytes(bytes, sizeof bytes);
  struct frame f = {0, 0, 0, 0, 0};
  int whole = n >= 11 && n % 11 == 0;
  for (unsigned at = 0; whole && at < n; at += 11) {
    const unsigned char* b = bytes + at;
    whole = b[0] == 0xA5 && crc16_ccitt_false(b, 9) == ((unsigned)b[9] << 8 | b[10]) && b[1] == next_sequence;
    next_sequence = (b[1] + 1u) & 0xFFu;
    f.sequence = b[1];
    f.status = b[2];
    f.temperature = (short)(b[3] << 8 | b[4]);
    f.duty = (unsigned)b[5] << 8 | b[6];
    f.rpm = (unsigned)b[7] << 8 | b[8];
  }
  check(what, whole, "%u bytes, not whole frames each with its start, CRC and the next sequence number", n);
  return f;
}

static struct frame rounds(unsigned count, const char* what) {
  for (unsigned n = 0; n < count; ++n) control_step();
  return last_frame(what);
}

/* Rounds of the loop until the model's clock reads `us` since reset; the last frame. */
static struct frame rounds_until(double us, const char* what) {
  while (model_now_us() < us) control_step();
  return last_frame(what);
}

/* A fan's start, after a reset or a stall, as the page gives it: full duty
 * until its first pulse and for 2 s after it. */
#define START_US 2000000.0
#define ROUND_US (LOOP_PERIOD_MS * 1000.0)
/* Rounds until a start is over, with the pulses already coming; the last frame. */
static struct frame past_the_start(const char* what) {
  return rounds_until(model_now_us() + START_US + 2 * ROUND_US, what);
}

/* The clocks the firmware recorded against those the part runs on. */
static int record_matches(const struct clock_tree* t) {
  return clocks.sysclk_hz == t->sysclk && clocks.hclk_hz == t->hclk && clocks.pclk1_hz == t->pclk1 &&
         clocks.pclk2_hz == t->pclk2 && clocks.tim1_hz == t->tim1 && clocks.tim2_hz == t->tim2 &&
         clocks.crystal == (unsigned)t->from_crystal;
}

static void record_is_right(const char* what) {
  struct clock_tree t = model_clocks();
  check(what, record_matches(&t),
        "recorded %u/%u/%u/%u/%u/%u crystal %u, the part runs at %u/%u/%u/%u/%u/%u crystal %d",
        clocks.sysclk_hz, clocks.hclk_hz, clocks.pclk1_hz, clocks.pclk2_hz, clocks.tim1_hz, clocks.tim2_hz,
        clocks.crystal, t.sysclk, t.hclk, t.pclk1, t.pclk2, t.tim1, t.tim2, t.from_crystal);
}

/* What every setting must give, on either clock. */
static void drivers_are_right(const char* path) {
  char what[160];
  struct clock_tree t = model_clocks();
  snprintf(what, sizeof what, "%s: APB1 within 36 MHz, the ADC within 0.6 to 14 MHz", path);
  check(what, t.pclk1 <= 36000000u && t.adc <= 14000000u && t.adc >= 600000u, "APB1 %u, ADC %u", t.pclk1,
        t.adc);
  snprintf(what, sizeof what, "%s: the clock record", path);
  record_is_right(what);
  /* RM0008 27.3.5: an STM32 receiver takes 3.33 % from both ends together
   * (8 data bits, a fractional divisor, the noise flag an error). */
  snprintf(what, sizeof what, "%s: the baud rate within our share of the receiver's tolerance", path);
  double drift = t.from_crystal ? 0 : HSI_DRIFT_PERMILLE / 1000.0;
  double error = fabs(model_uart_baud() / UART_BAUD - 1);
  check(what, error + drift <= 0.0333 - UART_PEER_ERROR_PERMILLE / 1000.0, "%.0f baud", model_uart_baud());
  snprintf(what, sizeof what, "%s: the fan's PWM at 25 kHz, in the fan's 21 to 28 kHz", path);
  check_near(what, model_fan_input(0).hz, FAN_PWM_HZ, FAN_PWM_HZ * 0.005);
}

static void test_start(void) {
  /* The board's crystal, a slow one within its 100 ms, one that never
   * starts, one too slow to count. */
  static const struct {
    const char* name;
    struct board board;
    int from_crystal;
  } cases[] = {{"crystal", {2000, 40000, 0, 0}, 1},
               {"a crystal that takes 90 ms", {90000, 40000, 0, 0}, 1},
               {"no crystal", {0, 40000, 0, 0}, 0},
               {"a crystal slower than its 100 ms", {150000, 40000, 0, 0}, 0}};
  for (unsigned n = 0; n < sizeof cases / sizeof cases[0]; ++n) CASE {
      char what[160];
      const char* name = cases[n].name;
      model_reset(&cases[n].board);
      snprintf(what, sizeof what, "%s: out of reset the fan's input is released: full speed", name);
      check(what, model_fan_input(0).high == 1.0, "%.3f", model_fan_input(0).high);
      model_set_adc_input(NTC_ADC_CHANNEL, divider_at(20));
      control_init();
      struct clock_tree t = model_clocks();
      snprintf(what, sizeof what, "%s: the system clock", name);
      check(what,
            t.sysclk == (cases[n].from_crystal ? PLL_CLOCK_HZ : 8000000u) &&
                t.from_crystal == cases[n].from_crystal,
            "%u Hz, from the crystal %d", t.sysclk, t.from_crystal);
      snprintf(what, sizeof what, "%s: AHB and APB2 at the system clock", name);
      check(what, t.hclk == t.sysclk && t.pclk2 == t.sysclk, "%u, %u", t.hclk, t.pclk2);
      drivers_are_right(name);
      snprintf(what, sizeof what, "%s: full speed until the first reading", name);
      check(what, model_fan_input(0).high == 1.0, "%.3f", model_fan_input(0).high);
      snprintf(what, sizeof what, "%s: the frame says which clock", name);
      struct frame f = rounds(1, "frames");
      check(what, (f.status & 0x01u) == (cases[n].from_crystal ? 0u : 0x01u), "status 0x%02X", f.status);
      snprintf(what, sizeof what, "%s: no rule broken", name);
      no_rule_broken(what);
    }
  CASE {
    start(&crystal, 20);
    check("the tachometer's input pulled up", model_tach_pulled_up(), "");
    check("the capture's interrupt enabled", model_nvic_enabled(28), "");
    check("the capture's interrupt above the UART's", model_nvic_priority(28) < model_nvic_priority(37),
          "%u, %u", model_nvic_priority(28), model_nvic_priority(37));
    check_near("the watchdog's timeout at 40 kHz (ms)", model_watchdog_timeout_ms(), WATCHDOG_TIMEOUT_MS,
               WATCHDOG_TIMEOUT_MS * 0.01);
  }
  CASE {
    /* From the start on, before clock_init: the values the watchdog takes
     * only at its next reload are in force once watchdog_start returns. */
    model_reset(&crystal);
    wait_init();
    watchdog_start();
    check_near("the watchdog's timeout in force as watchdog_start returns (ms)", model_watchdog_timeout_ms(),
               WATCHDOG_TIMEOUT_MS, WATCHDOG_TIMEOUT_MS * 0.01);
  }
}

/* The duty the curve gives at a temperature, from config.h's points. */
static double curve_at(double deci_c) {
  const double t[] = {FAN_CURVE_1_DECI_C, FAN_CURVE_2_DECI_C, FAN_CURVE_3_DECI_C, FAN_CURVE_4_DECI_C};
  const double d[] = {FAN_CURVE_1_PERMILLE, FAN_CURVE_2_PERMILLE, FAN_CURVE_3_PERMILLE, FAN_CURVE_4_PERMILLE};
  if (deci_c <= t[0]) return d[0];
  for (int n = 1; n < 4; ++n)
    if (deci_c <= t[n]) return d[n - 1] + (d[n] - d[n - 1]) * (deci_c - t[n - 1]) / (t[n] - t[n - 1]);
  return d[3];
}

static void test_temperature_and_duty(void) {
  CASE {
    /* Every point of the table against the NTC's own formula: at the
     * reading of each ten degrees from -40 to 120 degrees C, that very
     * temperature. */
    int found = 0, at = 0, read = 0;
    for (int deci_c = NTC_MIN_DECI_C; deci_c <= NTC_MAX_DECI_C; deci_c += 100) {
      unsigned reading = (unsigned)lround(4096.0 * divider_at(deci_c / 10.0));
      if (!found && ntc_temperature(reading) != deci_c) {
        found = 1;
        at = deci_c;
        read = ntc_temperature(reading);
      }
    }
    check("the table's points as the NTC's formula gives them", !found, "at %d.%d C, %d.%d C", at / 10,
          abs(at % 10), read / 10, abs(read % 10));
  }
  CASE {
    /* Temperatures across the table and the curve: the reading within half
     * a degree from 0 to 100 degrees C (a degree outside), and the fan's
     * input high for the curve's share of the time. */
    static const double temperatures[] = {-35, -10, 0, 20, 25, 32.5, 40, 47.5, 50, 63, 70, 85, 110};
    start(&crystal, 20);
    model_set_tach_period(20000);
    past_the_start("frames");
    for (unsigned n = 0; n < sizeof temperatures / sizeof temperatures[0]; ++n) {
      char what[120];
      const double degrees = temperatures[n];
      model_set_adc_input(NTC_ADC_CHANNEL, divider_at(degrees));
      struct frame f = rounds(1, "frames");
      snprintf(what, sizeof what, "%.1f degrees C: the frame's temperature", degrees);
      check_near(what, f.temperature, degrees * 10, degrees >= 0 && degrees <= 100 ? 5 : 10);
      double expected = curve_at(degrees * 10);
      snprintf(what, sizeof what, "%.1f degrees C: the frame's duty", degrees);
      check_near(what, f.duty, expected, 2 + fabs(curve_at(degrees * 10 + 5) - expected));
      snprintf(what, sizeof what, "%.1f degrees C: what the fan sees", degrees);
      check_near(what, model_fan_input(0).high, f.duty / 1000.0, 0.004);
    }
    /* No reading: an open thermistor (the pin at VDDA), a shorted one. */
    static const struct {
      const char* what;
      double input;
    } faults[] = {{"an open thermistor", 1.0}, {"a shorted thermistor", 0.0}};
    for (unsigned n = 0; n < 2; ++n) {
      char what[120];
      model_set_adc_input(NTC_ADC_CHANNEL, divider_at(30));
      rounds(1, "frames");
      model_set_adc_input(NTC_ADC_CHANNEL, faults[n].input);
      struct frame f = rounds(1, "frames");
      snprintf(what, sizeof what, "%s: no temperature, full speed", faults[n].what);
      check(what, f.temperature == -32768 && f.duty == 1000 && model_fan_input(0).high == 1.0,
            "temperature %d, duty %u, the fan's input high %.3f", f.temperature, f.duty,
            model_fan_input(0).high);
    }
    /* A conversion that never ends: no stale reading, but none at all. */
    model_set_adc_input(NTC_ADC_CHANNEL, divider_at(30));
    rounds(1, "frames");
    model_adc_stops_converting();
    struct frame f = rounds(1, "frames");
    check("a conversion that never ends: no temperature, full speed",
          f.temperature == -32768 && f.duty == 1000, "temperature %d, duty %u", f.temperature, f.duty);
    no_rule_broken("temperatures: no rule broken");
  }
}

static void test_tachometer(void) {
  static const struct {
    double period_us;
    unsigned rpm;
  } speeds[] = {{20000, 1500}, {5000, 6000}, {200000, 150}};
  for (unsigned n = 0; n < 3; ++n) CASE {
      char what[120];
      start(&crystal, 30);
      model_set_tach_period(speeds[n].period_us);
      struct frame f = rounds(6, "frames");
      snprintf(what, sizeof what, "pulses every %.0f us: %u rpm", speeds[n].period_us, speeds[n].rpm);
      check(what, f.rpm >= speeds[n].rpm - 1 && f.rpm <= speeds[n].rpm + 1 && !(f.status & 0x04u),
            "%u rpm, status 0x%02X", f.rpm, f.status);
    }
  CASE {
    /* The interrupt held off for two pulses: the capture overran, and the
     * time across the missed edge is no period. */
    start(&crystal, 30);
    model_set_tach_period(20000);
    rounds(3, "frames");
    /* What the capture gives, every millisecond from before the hold-off
     * to well after it: the period, or no period, never two. */
    int doubled = 0;
    model_block_interrupts_us(45000);
    for (unsigned ms = 0; ms < 100; ++ms) {
      model_run_us(1000);
      unsigned period = capture_period();
      if (period != CAPTURE_NO_EDGE && (period < 19998 || period > 20002)) doubled = (int)period;
    }
    check("a missed edge is no period", !doubled, "read a period of %d us", doubled);
    /* And the capture goes on measuring: a new speed after it reads as such. */
    model_set_tach_period(10000);
    struct frame after = rounds(3, "frames");
    check("after a missed edge, the speed again", after.rpm >= 2999 && after.rpm <= 3001, "%u rpm",
          after.rpm);
    no_rule_broken("a missed edge: no rule broken");
  }
  CASE {
    /* An edge right after the interrupt read the status, while the capture
     * before it was still unread: it overwrites the data before the
     * interrupt reads it. The time from the edge before is then no period
     * (it spans two), and none reads longer than one. */
    start(&crystal, 30);
    model_set_tach_period(20000);
    rounds(3, "frames");
    model_block_interrupts_us(20000); /* an edge waits, unread */
    model_run_us(19000);
    model_edge_after_access(1); /* the interrupt's first access: its read of the status */
    unsigned longest = 0;
    for (unsigned ms = 0; ms < 100; ++ms) {
      model_run_us(1000);
      unsigned period = capture_period();
      if (period != CAPTURE_NO_EDGE && period > longest) longest = period;
    }
    check("an edge between the status and the data read is no doubled period", longest <= 20002,
          "read a period of %u us", longest);
    no_rule_broken("an edge inside the capture's reads: no rule broken");
  }
  CASE {
    /* Longer than 256 of the counter's overflows (16.8 s) and than 256
     * frames: every frame gives the speed, none 0 rpm where the count of
     * overflows wraps, and the frames' numbers wrap from 255 to 0. */
    start(&crystal, 30);
    model_set_tach_period(20000);
    rounds(3, "frames");
    unsigned slowest = 0xFFFFFFFFu, fastest = 0;
    for (unsigned n = 0; n < 26000 / LOOP_PERIOD_MS; ++n) {
      struct frame f = rounds(1, "frames");
      if (f.rpm < slowest) slowest = f.rpm;
      if (f.rpm > fastest) fastest = f.rpm;
    }
    check("26 s of pulses: the speed in every frame", slowest >= 1499 && fastest <= 1501, "%u to %u rpm",
          slowest, fastest);
  }
  /* Glitches of 10 us between the pulses: the input filter (14 us on the
   * crystal, 128 us on HSI) keeps them out. */
  for (unsigned on_hsi = 0; on_hsi < 2; ++on_hsi) CASE {
      struct board board = crystal;
      if (on_hsi) board.hse_startup_us = 0;
      start(&board, 30);
      model_set_tach_period(20000);
      rounds(3, "frames");
      unsigned before = capture_edges();
      for (unsigned n = 0; n < 5; ++n) {
        model_run_us(5000);
        model_tach_glitch(10.0);
      }
      check(on_hsi ? "on HSI, glitches of 10 us are no edges" : "glitches of 10 us are no edges",
            capture_edges() - before <= 2, "%u edges in 25 ms of 20 ms pulses", capture_edges() - before);
    }
  CASE {
    /* Bounces after each falling edge: one of 3 us, 5 us after it, which
     * the filter stops; one of 20 us, 20 us after it, which passes the
     * filter and is too soon for a fan: the speed read is the pulses'
     * (the next period timed from the bounce, 40 us short). */
    start(&crystal, 30);
    model_set_tach_period(20000);
    rounds(3, "frames");
    model_set_tach_period(20000); /* edges at 20 ms from now, and every 20 ms after */
    const double first_edge = model_now_us() + 20000;
    unsigned shortest = 0xFFFFFFFFu, longest = 0;
    for (unsigned n = 0; n < 10; ++n) {
      const double edge = first_edge + 20000.0 * n;
      if (n == 1)
        shortest = 0xFFFFFFFFu, longest = 0; /* the first is timed from the edge before the new ones */
      model_run_us(edge + 5 - model_now_us());
      model_tach_glitch(3.0);
      model_run_us(edge + 20 - model_now_us());
      model_tach_glitch(20.0);
      model_run_us(edge + 2000 - model_now_us());
      const unsigned period = capture_period();
      if (period < shortest) shortest = period;
      if (period != CAPTURE_NO_EDGE && period > longest) longest = period;
    }
    check("bounces after each pulse: the pulses' period", shortest >= 19975 && longest <= 20002,
          "%u to %u us", shortest, longest);
    struct frame f = rounds(3, "frames");
    check("noise after each pulse: the pulses' speed", f.rpm == 1500, "%u rpm", f.rpm);
    /* The fan stops; spikes of 50 us every 2 ms, faster than any fan, are
     * no life. */
    model_set_tach_period(0);
    model_set_tach_noise(2000, 50);
    f = rounds_until(model_now_us() + FAN_STALL_MS * 1000.0 + 2 * ROUND_US, "frames");
    check("a stopped fan with noise: stalled, full speed", (f.status & 0x04u) && f.duty == 1000,
          "status 0x%02X, duty %u", f.status, f.duty);
  }
  CASE {
    /* The fan stops: the frames say 0 rpm within about a second (the
     * capture's timeout), long before the stall. */
    start(&crystal, 30);
    model_set_tach_period(20000);
    past_the_start("frames");
    model_set_tach_period(0);
    const double stopped = model_now_us();
    struct frame f = rounds_until(stopped + 800000, "frames");
    check("a fan that stops: its speed until the timeout", f.rpm == 1500, "%u rpm", f.rpm);
    f = rounds_until(stopped + 1050000 + 2 * ROUND_US, "frames");
    check("a fan that stops: 0 rpm after about a second, not stalled yet", f.rpm == 0 && !(f.status & 0x04u),
          "%u rpm, status 0x%02X", f.rpm, f.status);
  }
  /* An edge between the interrupt's read of the status and its write of
   * it: kept, whichever of the interrupt's accesses it follows. */
  unsigned* lost = (unsigned*)shared->scratch;
  lost[0] = lost[1] = 0;
  for (unsigned access = 1; access <= 16; ++access) CASE {
      start(&crystal, 30);
      rounds(1, "frames");
      model_run_us(70000); /* no pulses: an overflow, and its interrupt */
      unsigned before = capture_edges(), accesses = model_accesses();
      model_run_us(70000);
      unsigned in_interrupt = model_accesses() - accesses;
      if (access <= in_interrupt) {
        model_edge_after_access(access);
        model_run_us(70000);
        if (capture_edges() != before + 1) lost[0] = access;
        ++lost[1];
      }
    }
  check("an edge during the interrupt is not lost", lost[0] == 0 && lost[1] >= 2,
        "lost after access %u of %u", lost[0], lost[1]);
}

static void test_stall(void) {
  /* In the part's time, as the page says: FAN_STALL_MS from power-up or
   * from the last pulse, give or take two rounds of the loop. */
  const double stall_us = FAN_STALL_MS * 1000.0, round_us = ROUND_US;
  CASE {
    start(&crystal, 30);
    struct frame f = rounds_until(stall_us - 2 * round_us, "frames");
    check("no pulse yet, within the stall time: the start's full duty, no stall",
          !(f.status & 0x04u) && f.duty == 1000, "status 0x%02X, duty %u", f.status, f.duty);
    f = rounds_until(stall_us + 2 * round_us, "frames");
    check("no pulse for the stall time: stalled, full speed",
          (f.status & 0x04u) && f.duty == 1000 && f.rpm == 0, "status 0x%02X, duty %u, %u rpm", f.status,
          f.duty, f.rpm);
    check("stalled: the fan's input high all the time", model_fan_input(0).high == 1.0, "%.3f",
          model_fan_input(0).high);
    /* Pulses again: full duty for the fan's start, 2 s, then the curve. */
    model_set_tach_period(20000);
    const double back = model_now_us();
    f = rounds_until(back + 2000000.0 - 2 * round_us, "frames");
    check("pulses again: full duty for the fan's start",
          !(f.status & 0x04u) && f.duty == 1000 && f.rpm == 1500, "status 0x%02X, duty %u, %u rpm", f.status,
          f.duty, f.rpm);
    f = rounds_until(back + 2000000.0 + 2 * round_us, "frames");
    check("then the curve again", !(f.status & 0x04u) && f.duty < 1000 && f.rpm == 1500,
          "status 0x%02X, duty %u, %u rpm", f.status, f.duty, f.rpm);
    /* Running, then the fan stops. */
    model_set_tach_period(0);
    const double stopped = model_now_us();
    f = rounds_until(stopped + stall_us - 2 * round_us, "frames");
    check("a fan that stops: no stall within its time", !(f.status & 0x04u), "status 0x%02X", f.status);
    f = rounds_until(stopped + stall_us + 2 * round_us, "frames");
    check("a fan that stops: stalled once its time is up", (f.status & 0x04u) && f.duty == 1000,
          "status 0x%02X, duty %u", f.status, f.duty);
    no_rule_broken("stall: no rule broken");
  }
  CASE {
    /* A fan that stops below 30 % and starts only at full duty, on a curve
     * that asks for less: each start, at power-up and after each stall,
     * gets full duty until 2 s after its first pulse, not one round of it. */
    start(&crystal, 20);
    double kick_start = -1, shortest_kick = 1e9;
    int running = 0;
    while (model_now_us() < 12e6) {
      const double high = model_fan_input(0).high;
      if (high == 1.0 && kick_start < 0) kick_start = model_now_us();
      if (high < 1.0 && kick_start >= 0) {
        if (model_now_us() - kick_start < shortest_kick) shortest_kick = model_now_us() - kick_start;
        kick_start = -1;
      }
      const int spins = running ? high >= 0.30 : high == 1.0;
      if (spins != running) model_set_tach_period(spins ? 20000 : 0);
      running = spins;
      control_step();
    }
    check("a fan that stops below 30 %: each start 2 s of full duty at least", shortest_kick >= 2e6,
          "%.0f ms", shortest_kick / 1000);
  }
}

/* What the part does after a run: the outcome two runs must share. */
struct outcome {
  struct clock_tree tree;
  double fan_hz, fan_high, baud;
  unsigned status, rpm, rules_broken;
};

static struct outcome outcome_after(unsigned extra_rounds) {
  struct outcome o;
  memset(&o, 0, sizeof o);
  struct frame f = rounds(extra_rounds, "frames");
  o.tree = model_clocks();
  o.fan_hz = model_fan_input(0).hz;
  o.fan_high = model_fan_input(0).high;
  o.baud = model_uart_baud();
  o.status = f.status;
  o.rpm = f.rpm;
  o.rules_broken = model_rules_broken();
  return o;
}

static int same(const struct outcome* a, const struct outcome* b) {
  return memcmp(&a->tree, &b->tree, sizeof a->tree) == 0 && fabs(a->fan_hz - b->fan_hz) < 1 &&
         a->fan_high == b->fan_high && fabs(a->baud - b->baud) < 1 && a->status == b->status &&
         a->rpm == b->rpm && a->rules_broken == b->rules_broken;
}

static void test_clock_security(void) {
  CASE {
    start(&crystal, 30);
    model_set_tach_period(20000);
    struct frame f = past_the_start("frames");
    check("on the crystal, at 30 degrees C, the fan below full speed", f.duty < 1000, "duty %u", f.duty);
    model_crystal_stops();
    check("the crystal stops: the hardware releases the fan's pin before the NMI's handler runs",
          model_fan_high_at_crystal_stop() == 1.0, "%.3f", model_fan_high_at_crystal_stop());
    check("the crystal stops: at once full speed", model_fan_input(0).high == 1.0, "%.3f",
          model_fan_input(0).high);
    drivers_are_right("after the NMI");
    f = rounds(6, "frames");
    check("after the NMI: on HSI, said so, the speed read right, full speed still",
          (f.status & 0x01u) && f.rpm == 1500 && f.duty == 1000 && model_fan_input(0).high == 1.0,
          "status 0x%02X, %u rpm, duty %u", f.status, f.rpm, f.duty);
    no_rule_broken("clock security: no rule broken");
  }

  /* The same event at each access of the start and the first round, and
   * inside each (between a read-modify-write's read and its write), from
   * when the clock security system is on, as the model says: full speed
   * at once, the record right, and the same end as one after them. */
  struct sweep {
    struct outcome expected;
    unsigned accesses, taken, differ, first_differ, slow, first_slow, wrong, first_wrong;
  }* sweep = (struct sweep*)shared->scratch;
  memset(sweep, 0, sizeof *sweep);
  CASE {
    start(&crystal, 30);
    model_set_tach_period(20000);
    control_step();
    sweep->accesses = model_accesses();
    model_crystal_stops();
    sweep->expected = outcome_after(6);
  }
  for (unsigned k = 1; k <= 2 * sweep->accesses; ++k) CASE {
      const unsigned access = (k + 1) / 2;
      model_reset(&crystal);
      model_set_adc_input(NTC_ADC_CHANNEL, divider_at(30));
      model_set_tach_period(20000);
      if (k % 2)
        model_crystal_stops_at_access(access);
      else
        model_crystal_stops_inside_access(access);
      control_init();
      control_step();
      if (model_nmi_raised()) {
        ++sweep->taken;
        if (model_fan_input(0).high != 1.0) {
          if (!sweep->slow) sweep->first_slow = k;
          ++sweep->slow;
        }
        struct clock_tree t = model_clocks();
        if (!record_matches(&t)) {
          if (!sweep->wrong) sweep->first_wrong = k;
          ++sweep->wrong;
        }
        struct outcome got = outcome_after(6);
        if (!same(&got, &sweep->expected)) {
          if (!sweep->differ) sweep->first_differ = k;
          ++sweep->differ;
        }
      }
    }
  check("a clock security event at or inside any access once it is on: full speed at once",
        sweep->taken > 100 && !sweep->slow,
        "%u of %u events left the fan below full speed, the first at %s %u", sweep->slow, sweep->taken,
        sweep->first_slow % 2 ? "access" : "inside access", (sweep->first_slow + 1) / 2);
  check(
      "a clock security event at or inside any access once it is on: the clock record right after the round",
      !sweep->wrong, "%u of %u events left it wrong, the first at %s %u", sweep->wrong, sweep->taken,
      sweep->first_wrong % 2 ? "access" : "inside access", (sweep->first_wrong + 1) / 2);
  check("a clock security event at or inside any access once it is on ends as one after the start",
        !sweep->differ, "%u of %u events ended otherwise, the first at %s %u", sweep->differ, sweep->taken,
        sweep->first_differ % 2 ? "access" : "inside access", (sweep->first_differ + 1) / 2);

  /* A crystal failure while the capture's interrupt runs, at and inside
   * each of its accesses: the NMI's new tick comes between the edge's time
   * and its use, and no period then read mixes the two time bases. */
  struct {
    unsigned events, wrong, first_wrong, period;
  }* during = (void*)shared->scratch;
  memset(during, 0, sizeof *during);
  for (unsigned k = 1; k <= 2 * 16; ++k) CASE {
      start(&crystal, 30);
      model_set_tach_period(20000);
      rounds(2, "frames");
      model_set_tach_period(20000); /* the next edge 20 ms from now */
      model_run_us(19990);
      if (k % 2)
        model_crystal_stops_at_access((k + 1) / 2);
      else
        model_crystal_stops_inside_access((k + 1) / 2);
      for (unsigned ms = 0; ms < 100 && !model_nmi_raised(); ++ms) model_run_us(1000);
      if (model_nmi_raised()) {
        ++during->events;
        for (unsigned ms = 0; ms < 100; ++ms) {
          model_run_us(1000);
          const unsigned period = capture_period();
          if (period != CAPTURE_NO_EDGE && (period < 19998 || period > 20002)) {
            if (!during->wrong) during->first_wrong = k, during->period = period;
            ++during->wrong;
            break;
          }
        }
      }
    }
  check("a crystal failure during a capture: no period across the change of tick",
        during->events >= 20 && !during->wrong,
        "%u of %u events read a wrong period, the first %u us at %s %u", during->wrong, during->events,
        during->period, during->first_wrong % 2 ? "access" : "inside access", (during->first_wrong + 1) / 2);
}

/* What the page says the device does, for the test of the settings as
 * shipped to compare with the page's figures: one line "figure NAME VALUE"
 * each. */
static void test_figures(void) {
  CASE {
    start(&crystal, 20);
    model_set_tach_period(20000);
    struct frame f = past_the_start("frames");
    printf("figure system_clock_hz %u\n", model_clocks().sysclk);
    printf("figure baud %.0f\n", model_uart_baud());
    printf("figure pwm_hz %.0f\n", model_fan_input(0).hz);
    const double from = model_now_us();
    const unsigned first = f.sequence;
    f = rounds_until(from + 10e6, "frames");
    printf("figure frames_a_second %.2f\n", ((f.sequence - first) & 0xFFu) * 1e6 / (model_now_us() - from));
    static const int degrees[] = {20, 40, 55, 80};
    for (unsigned n = 0; n < sizeof degrees / sizeof degrees[0]; ++n) {
      model_set_adc_input(NTC_ADC_CHANNEL, divider_at(degrees[n]));
      printf("figure duty_permille_at_%dC %u\n", degrees[n], rounds(1, "frames").duty);
    }
  }
}

static void test_watchdog(void) {
  /* LSI at its fastest, 60 kHz, and at its slowest, 30 kHz: the loop comes
   * round in time, from the longest start (no crystal). */
  static const unsigned lsi[] = {60000, 30000};
  for (unsigned n = 0; n < 2; ++n) CASE {
      char what[120];
      struct board board = {0, lsi[n], 0, 0};
      start(&board, 30);
      rounds(50, "frames");
      snprintf(what, sizeof what, "LSI at %u Hz: the loop keeps the watchdog from resetting", lsi[n]);
      check(what, !model_watchdog_reset(), "it reset the part");
    }
  CASE {
    struct board fast = {2000, 60000, 0, 0};
    start(&fast, 30);
    rounds(3, "frames");
    model_run_us(WATCHDOG_TIMEOUT_MS * 1000.0); /* the loop hangs */
    check("a hung loop: the watchdog resets the part", model_watchdog_reset(), "it did not");
  }
}

static void test_safe_states(void) {
  CASE {
    start(&crystal, 30);
    model_set_tach_period(20000);
    past_the_start("frames");
    check("running below full speed", model_fan_input(0).high < 1.0, "%.3f", model_fan_input(0).high);
    check("a debugger's halt: released from its first instant, full speed", model_fan_input(1).high == 1.0,
          "%.3f", model_fan_input(1).high);
    check("a debugger's halt: the watchdog stops with the core", !model_watchdog_runs_at_halt(), "");
  }
}

static void test_reset_cause(void) {
  static const struct {
    const char* what;
    unsigned flags;
    unsigned status;
  } cases[] = {{"the watchdog", RESET_WATCHDOG | RESET_PIN, 0x10},
               {"the window watchdog", RESET_WINDOW_WATCHDOG | RESET_PIN, 0x10},
               {"software", RESET_SOFTWARE | RESET_PIN, 0x20},
               {"the reset pin", RESET_PIN, 0x40},
               {"power-up", RESET_POWER | RESET_PIN, 0x80},
               {"low power", RESET_LOW_POWER | RESET_PIN, 0x40},
               {"none known", 0, 0}};
  for (unsigned n = 0; n < sizeof cases / sizeof cases[0]; ++n) CASE {
      char what[120];
      struct board board = {2000, 40000, cases[n].flags, 0};
      start(&board, 30);
      model_set_tach_period(20000);
      struct frame f = rounds(2, "frames");
      snprintf(what, sizeof what, "reset by %s: its bit, and the flags cleared", cases[n].what);
      check(what, (f.status & 0xF0u) == cases[n].status && model_csr_flags() == 0,
            "status 0x%02X, flags 0x%08X", f.status, model_csr_flags());
    }
  CASE {
    struct board board = {2000, 40000, 0, 1};
    start(&board, 30);
    model_set_tach_period(20000);
    struct frame f = rounds(2, "frames");
    check("a calibration that never ends: said so, no temperature, full speed",
          f.status == 0x02u && f.temperature == -32768 && f.duty == 1000, "status 0x%02X, %d, duty %u",
          f.status, f.temperature, f.duty);
    no_rule_broken("a calibration that never ends: no rule broken");
  }
}

int main(void) {
  shared = mmap(NULL, sizeof *shared, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) {
    perror("mmap");
    return 2;
  }
  test_start();
  test_temperature_and_duty();
  test_tachometer();
  test_stall();
  test_clock_security();
  test_figures();
  test_watchdog();
  test_safe_states();
  test_reset_cause();
  printf("%u failed\n", shared->failures);
  return shared->failures ? 1 : 0;
}
