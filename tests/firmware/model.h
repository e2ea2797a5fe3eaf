/* A model of the STM32F103's peripherals that the example firmware uses, for
 * its tests on the build machine: the firmware, built with -DHOST_TEST, asks
 * the model for each register it touches (drivers/stm32f103.h), and the
 * model answers as the part would, by the rules of the reference manual
 * (RM0008) and the datasheet, with time passing as the firmware runs and
 * waits. A rule the firmware breaks is reported, by its section, and
 * counts as a failure. */
#ifndef MODEL_H
#define MODEL_H

/* What caused the reset, as RCC_CSR's flags keep it: any of these together. */
enum reset_cause {
  RESET_PIN = 1,
  RESET_POWER = 2,
  RESET_SOFTWARE = 4,
  RESET_WATCHDOG = 8,
  RESET_WINDOW_WATCHDOG = 16,
  RESET_LOW_POWER = 32
};

/* The board as the example's page wires it, not as config.h says: a Blue
 * Pill's 8 MHz crystal (unless the build names another), and the
 * thermistor's divider, 10 kOhm from VDDA to the ADC pin and an NTC of
 * 10 kOhm at 25 degrees C, B 3950, from the pin to ground. */
#ifndef BOARD_HSE_HZ
#define BOARD_HSE_HZ 8000000.0
#endif
#define BOARD_SERIES_OHMS 10000.0
#define BOARD_NTC_R25_OHMS 10000.0
#define BOARD_NTC_BETA_K 3950.0

/* The part out of reset, every register at its reset value, and the board:
 * a crystal that starts after hse_startup_us (0: none at all), LSI at
 * lsi_hz, and what caused the reset. */
struct board {
  unsigned hse_startup_us;
  unsigned lsi_hz;
  unsigned resets; /* enum reset_cause */
  int calibration_never_ends;
};
void model_reset(const struct board* board);

/* The test's view of the part */
double model_now_us(void);
void model_run_us(double microseconds);              /* time passes, the interrupts are taken */
void model_crystal_stops(void);                      /* now */
void model_crystal_stops_at_access(unsigned access); /* at the firmware's nth register access from now */
/* Inside that access: after its read, before its write lands, as inside a
 * read-modify-write. */
void model_crystal_stops_inside_access(unsigned access);
int model_nmi_raised(void); /* 1 once the clock security system raised the NMI since reset */
unsigned model_accesses(void);
/* The NTC's divider: the ADC pin's voltage as a fraction of VDDA. */
void model_set_adc_input(unsigned channel, double fraction_of_vdda);
/* Tachometer pulses: from now on, a falling edge every period_us (0: none),
 * each pulse low for a quarter of the period. */
void model_set_tach_period(double period_us);
/* Spikes on the tachometer's line: from now on one every every_us (0:
 * none), each width_us long, a falling edge where the filter lets it through. */
void model_set_tach_noise(double every_us, double width_us);
/* Interrupts are not taken until this much time has passed, as under a
 * long critical section: edges then pile up in the capture. */
void model_block_interrupts_us(double microseconds);
/* A glitch on the tachometer now: its line at the other level for us, then
 * back (low between pulses, high in a pulse's bounce); a falling edge when
 * the input filter lets it through. */
void model_tach_glitch(double us);
/* One tachometer edge, right after the firmware's nth register access from now. */
void model_edge_after_access(unsigned access);
/* From now on no conversion of the ADC ends. */
void model_adc_stops_converting(void);

struct clock_tree {
  unsigned sysclk, hclk, pclk1, pclk2, tim1, tim2, adc;
  int from_crystal; /* SYSCLK from the PLL on the crystal */
};
struct clock_tree model_clocks(void);

/* What the fan sees on its PWM input: the frequency of the timer that
 * drives it, and the share of the time it is high (pulled up by the fan: the
 * pin lets go); when the timer's output goes off, the lower of the levels it
 * passes through. */
struct fan_input {
  double hz;
  double high;
};
struct fan_input model_fan_input(int debugger_halted);
/* The fan's input at the last clock security event, as the hardware left it
 * before the NMI's handler ran. */
double model_fan_high_at_crystal_stop(void);
double model_uart_baud(void);
unsigned model_uart_bytes(unsigned char* to, unsigned size); /* what reached the TX pin, then forgotten */
double model_watchdog_timeout_ms(void);                      /* at the board's LSI; 0 when it does not run */
int model_watchdog_runs_at_halt(void); /* 1 when a debugger's halt would let the watchdog reset the part */
int model_watchdog_reset(void);        /* 1 once the watchdog has reset the part */
unsigned model_nvic_priority(unsigned irq);
int model_nvic_enabled(unsigned irq);
unsigned model_csr_flags(void);
int model_tach_pulled_up(void);

/* The rules broken since model_reset, one line each on standard output. */
unsigned model_rules_broken(void);

#endif
