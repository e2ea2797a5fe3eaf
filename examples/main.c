/* A 4-wire fan's controller: reads the temperature, sets the fan's duty from
 * the fan curve in config.h, times the fan's tachometer, and reports all
 * three over the UART in small CRC-checked frames. Whatever fails, the fan
 * runs at full speed: the fan's own state for an input nobody drives. */
#include "config.h"
#include "drivers/adc.h"
#include "drivers/clock.h"
#include "drivers/stm32f103.h"
#include "drivers/timers/capture.h"
#include "drivers/timers/pwm.h"
#include "drivers/uart.h"
#include "drivers/wait.h"
#include "drivers/watchdog.h"
#include "lib/crc16.h"
#include "lib/fixmath.h"
#include "lib/ntc.h"

/* The status byte of a frame, one bit each. */
#define STATUS_ON_HSI 0x01u           /* the crystal did not start, or stopped: the part runs on HSI */
#define STATUS_ADC_UNCALIBRATED 0x02u /* the ADC's calibration did not end */
#define STATUS_STALLED 0x04u          /* no tachometer pulse for FAN_STALL_MS: the fan runs at full speed */
/* The last reset's cause, from RCC_CSR: one of these, the first that applies. */
#define STATUS_RESET_WATCHDOG 0x10u
#define STATUS_RESET_SOFTWARE 0x20u
#define STATUS_RESET_PIN 0x40u
#define STATUS_RESET_POWER 0x80u

#define FRAME_LENGTH 11u
#define NO_TEMPERATURE 0x8000u /* the frame's temperature when there is no reading */

/* The watchdog against the loop: a round is the loop's period, a
 * conversion and a frame, and must come within the watchdog's shortest
 * timeout; so must each part of the start between two refreshes. */
#define LOOP_WORK_MAX_US (ADC_READ_MAX_US + FRAME_LENGTH * UART_BYTE_MAX_US)
_Static_assert(LOOP_PERIOD_MS * 1000u + LOOP_WORK_MAX_US < WATCHDOG_SHORTEST_MS * 1000u,
               "WATCHDOG_TIMEOUT_MS: too short for LOOP_PERIOD_MS, as LSI may run 50 % fast");
_Static_assert(WATCHDOG_START_MAX_US + CLOCK_INIT_MAX_US < WATCHDOG_SHORTEST_MS * 1000u,
               "WATCHDOG_TIMEOUT_MS: too short for the start of the clock");
_Static_assert(ADC_INIT_MAX_US + LOOP_WORK_MAX_US < WATCHDOG_SHORTEST_MS * 1000u,
               "WATCHDOG_TIMEOUT_MS: too short for the start of the drivers");
#define STALL_ROUNDS (FAN_STALL_MS / LOOP_PERIOD_MS)
/* A start, after a reset or a stall: full duty until the fan's first pulse
 * and for this long after it, so that a fan that starts only at a higher
 * duty than the curve's gets started for real. Our choice: it is as long as
 * the start-up boost that Intel's 4-wire PWM fan standard lets a fan give
 * its own motor, so a fan that does has ended it by then. */
#define FAN_START_MS 2000u
#define START_ROUNDS (FAN_START_MS / LOOP_PERIOD_MS)
_Static_assert(STALL_ROUNDS >= 2, "FAN_STALL_MS: at least two periods of the loop");

/* The fan curve's points, checked: rising temperatures within the
 * thermistor's table, duties that never fall, none below the minimum. */
#define CURVE_POINT_OK(t, d) \
  ((t) >= NTC_MIN_DECI_C && (t) <= NTC_MAX_DECI_C && (d) >= FAN_MIN_DUTY_PERMILLE && (d) <= 1000)
_Static_assert(FAN_MIN_DUTY_PERMILLE >= 0 && FAN_MIN_DUTY_PERMILLE <= 1000,
               "FAN_MIN_DUTY_PERMILLE: 0 to 1000");
_Static_assert(
    CURVE_POINT_OK(FAN_CURVE_1_DECI_C, FAN_CURVE_1_PERMILLE) &&
        CURVE_POINT_OK(FAN_CURVE_2_DECI_C, FAN_CURVE_2_PERMILLE) &&
        CURVE_POINT_OK(FAN_CURVE_3_DECI_C, FAN_CURVE_3_PERMILLE) &&
        CURVE_POINT_OK(FAN_CURVE_4_DECI_C, FAN_CURVE_4_PERMILLE),
    "the fan curve: a point outside -40 to 120 degrees C, or a duty below the minimum or above 1000");
_Static_assert(FAN_CURVE_1_DECI_C < FAN_CURVE_2_DECI_C && FAN_CURVE_2_DECI_C < FAN_CURVE_3_DECI_C &&
                   FAN_CURVE_3_DECI_C < FAN_CURVE_4_DECI_C,
               "the fan curve: the temperatures must rise from point to point");
_Static_assert(FAN_CURVE_1_PERMILLE <= FAN_CURVE_2_PERMILLE && FAN_CURVE_2_PERMILLE <= FAN_CURVE_3_PERMILLE &&
                   FAN_CURVE_3_PERMILLE <= FAN_CURVE_4_PERMILLE,
               "the fan curve: a duty falls as the temperature rises");

static const struct {
  int deci_c;
  int permille;
} curve[] = {{FAN_CURVE_1_DECI_C, FAN_CURVE_1_PERMILLE},
             {FAN_CURVE_2_DECI_C, FAN_CURVE_2_PERMILLE},
             {FAN_CURVE_3_DECI_C, FAN_CURVE_3_PERMILLE},
             {FAN_CURVE_4_DECI_C, FAN_CURVE_4_PERMILLE}};
#define CURVE_POINTS (sizeof curve / sizeof curve[0])

static unsigned fan_curve(int deci_c) {
  if (deci_c <= curve[0].deci_c) return (unsigned)curve[0].permille;
  for (unsigned n = 1; n < CURVE_POINTS; ++n) {
    if (deci_c > curve[n].deci_c) continue;
    const int fraction =
        ((deci_c - curve[n - 1].deci_c) << Q15_FRACTION_BITS) / (curve[n].deci_c - curve[n - 1].deci_c);
    return (unsigned)(curve[n - 1].permille + q15_mul(curve[n].permille - curve[n - 1].permille, fraction));
  }
  return (unsigned)curve[CURVE_POINTS - 1].permille;
}

/* In .data, so the reset handler sets them: the frames sent, from 1, and
 * the rounds of full duty still owed to the fan's start, counted from its
 * first pulse, so that every reset starts the fan as a stall's end does. */
static unsigned char sequence = 1;
static unsigned start_rounds = START_ROUNDS;
/* In .bss, so the reset handler clears them. */
static unsigned char status;           /* the bits that stay until reset */
static unsigned applied_changes;       /* the clock record the divisors were last set for */
static volatile unsigned lost_crystal; /* set by the NMI: full speed until reset */
static unsigned last_edges;            /* the tachometer's edges at the last round */
static unsigned quiet_rounds;          /* rounds since an edge came, up to STALL_ROUNDS */

/* A frame: 0xA5, the sequence number, the status byte, the temperature in
 * tenths of a degree C (signed), the duty in tenths of a percent, the speed
 * in revolutions a minute, each 16 bits, big-endian, then the
 * CRC-16/CCITT-FALSE of the nine bytes before it. */
static void report(unsigned char frame_status, unsigned temperature, unsigned duty, unsigned rpm) {
  unsigned char frame[FRAME_LENGTH] = {0xA5,
                                       sequence++,
                                       frame_status,
                                       (unsigned char)(temperature >> 8),
                                       (unsigned char)temperature,
                                       (unsigned char)(duty >> 8),
                                       (unsigned char)duty,
                                       (unsigned char)(rpm >> 8),
                                       (unsigned char)rpm};
  const unsigned short crc = crc16(frame, 9);
  frame[9] = (unsigned char)(crc >> 8);
  frame[10] = (unsigned char)crc;
  uart_write(frame, sizeof frame);
}

/* The cause of the reset just past, from the flags RCC_CSR kept, which are
 * then cleared for the next (RM0008 section 7.3.10). A power-up sets the
 * pin's flag too, so power comes before the pin. */
static unsigned char reset_cause(void) {
  const unsigned csr = RCC_CSR;
  RCC_CSR = csr | RCC_CSR_RMVF;
  if (csr & (RCC_CSR_IWDGRSTF | RCC_CSR_WWDGRSTF)) return STATUS_RESET_WATCHDOG;
  if (csr & RCC_CSR_SFTRSTF) return STATUS_RESET_SOFTWARE;
  if (csr & RCC_CSR_PORRSTF) return STATUS_RESET_POWER;
  if (csr & RCC_CSR_PINRSTF) return STATUS_RESET_PIN;
  return 0;
}

static void set_priority(unsigned irq, unsigned priority) {
  const unsigned shift = (irq & 3u) * 8u;
  NVIC_IPR(irq) = (NVIC_IPR(irq) & ~(0xFFu << shift)) | (priority << shift);
}

/* Every divisor taken from a clock, set again for the clocks the part runs on. */
static void set_clocks(void) {
  uart_set_clock();
  adc_set_clock();
  pwm_set_clock();
  capture_set_clock();
}

/* The start and one round of the loop, apart for the firmware's tests. */
void control_init(void);
void control_step(void);

void control_init(void) {
  /* A debugger's halt stops the watchdog, and TIM1, whose output then
   * takes its idle level: the fan at full speed. */
  DBGMCU_CR |= DBGMCU_CR_DBG_TIM1_STOP | DBGMCU_CR_DBG_IWDG_STOP;
  wait_init();
  watchdog_start(); /* before anything that could hang */
  status = reset_cause();
  clock_init();
  watchdog_refresh();
  /* A clock security event from here on sets every divisor in the NMI, and
   * once more in the loop, should it have come in the midst of a driver's. */
  applied_changes = clocks.changes;
  uart_init();
  if (!adc_init()) status |= STATUS_ADC_UNCALIBRATED;
  pwm_init();
  capture_init();
  /* The NMI is above all of these; the tachometer's capture above the UART,
   * should a source give the UART an interrupt. */
  set_priority(TIM2_IRQ, 0x40u);
  set_priority(USART1_IRQ, 0x80u);
  NVIC_ISER(TIM2_IRQ) = 1u << (TIM2_IRQ & 31u);
}

void control_step(void) {
  watchdog_refresh();
  const unsigned changes = clocks.changes;
  if (changes != applied_changes) {
    applied_changes = changes;
    set_clocks();
  }
  const unsigned edges = capture_edges();
  if (edges != last_edges) {
    last_edges = edges;
    quiet_rounds = 0;
  } else if (quiet_rounds < STALL_ROUNDS) {
    ++quiet_rounds;
  }
  const int stalled = quiet_rounds >= STALL_ROUNDS;
  if (stalled)
    start_rounds = START_ROUNDS;
  else if (start_rounds > 0 && edges > 0)
    --start_rounds;

  /* An ADC whose calibration never ended gives no reading to trust. */
  const unsigned reading = status & STATUS_ADC_UNCALIBRATED ? ADC_NO_VALUE : adc_read(NTC_ADC_CHANNEL);
  const int temperature = reading == ADC_NO_VALUE ? NTC_NO_READING : ntc_temperature(reading);
  const unsigned duty = lost_crystal || stalled || start_rounds > 0 || temperature == NTC_NO_READING
                            ? PWM_FULL
                            : fan_curve(temperature);
  pwm_set(duty);

  const unsigned period = capture_period();
  unsigned rpm = 0;
  if (!stalled && period != CAPTURE_NO_EDGE && period > 0) {
    rpm = 60000000u / FAN_PULSES_PER_REVOLUTION / period;
    if (rpm > 0xFFFFu) rpm = 0xFFFFu;
  }
  unsigned char frame_status = status;
  if (!clocks.crystal) frame_status |= STATUS_ON_HSI;
  if (stalled) frame_status |= STATUS_STALLED;
  report(frame_status, temperature == NTC_NO_READING ? NO_TEMPERATURE : (unsigned)temperature & 0xFFFFu, duty,
         rpm);
  wait_time(LOOP_PERIOD_MS * 1000u);
}

/* The clock security system found the crystal stopped: the part already
 * runs on HSI. The fan goes to full speed first, and stays there; then
 * every divisor follows the clock, so the frames still arrive. */
void NMI_Handler(void);
void NMI_Handler(void) {
  pwm_hold_full();
  lost_crystal = 1;
  clock_lost_crystal();
  set_clocks();
}

int main(void) {
  control_init();
  for (;;) control_step();
}
