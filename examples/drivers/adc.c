/* ADC1, one conversion at a time, started by software (RM0008 section 11). */
#include "adc.h"

#include "../config.h"
#include "clock.h"
#include "gpio.h"
#include "stm32f103.h"
#include "wait.h"

/* ADC12_IN0 to IN7 are PA0 to PA7, IN8 and IN9 PB0 and PB1 (the
 * datasheet's pinout): the channel must be the pin's. */
_Static_assert(NTC_ADC_CHANNEL <= 9 && PIN_NTC == (NTC_ADC_CHANNEL < 8 ? GPIO_PIN(A, NTC_ADC_CHANNEL)
                                                                       : GPIO_PIN(B, NTC_ADC_CHANNEL - 8)),
               "NTC_ADC_CHANNEL: not the ADC channel of PIN_NTC (ADC12_IN0 to IN7 on PA0 to PA7, IN8 and IN9 "
               "on PB0 and PB1)");

/* The ADC's clock, APB2's divided by 2, 4, 6 or 8: the datasheet's fADC,
 * 0.6 to 14 MHz. The prescaler is the smallest that keeps it within. */
#define ADC_CLOCK_MAX_HZ 14000000u
#define ADC_CLOCK_MIN_HZ 600000u
#define ADC_CODE(pclk2)                    \
  ((pclk2) / 2u <= ADC_CLOCK_MAX_HZ   ? 0u \
   : (pclk2) / 4u <= ADC_CLOCK_MAX_HZ ? 1u \
   : (pclk2) / 6u <= ADC_CLOCK_MAX_HZ ? 2u \
                                      : 3u)
#define ADC_CLOCK(pclk2) ((pclk2) / (2u * (ADC_CODE(pclk2) + 1u)))
_Static_assert(ADC_CLOCK(PLL_CLOCK_HZ) <= ADC_CLOCK_MAX_HZ && ADC_CLOCK(PLL_CLOCK_HZ) >= ADC_CLOCK_MIN_HZ,
               "PLL_CLOCK_HZ: no ADC prescaler gives 0.6 to 14 MHz");
_Static_assert(ADC_CLOCK(HSI_CLOCK_HZ) >= ADC_CLOCK_MIN_HZ, "HSI_CLOCK_HZ: the ADC would run below 0.6 MHz");

/* 239.5 cycles of sampling (section 11.6), the longest. The datasheet's
 * largest source resistance for it: RAIN < tS / (fADC CADC ln(2^14)) - RADC,
 * CADC 8 pF and RADC 1 kOhm, at most 14 MHz: 219 kOhm; and RAIN 50 kOhm at
 * most whatever the sampling time (its table of ADC characteristics). The
 * divider's, the two resistors in parallel, is below the series resistor's. */
#define SAMPLE_239_5_CYCLES 7u
#define SAMPLE_HALF_CYCLES 479ull
#define RAIN_MAX_OHMS \
  (SAMPLE_HALF_CYCLES * 1000000000000000ull / (2ull * ADC_CLOCK_MAX_HZ * 8ull * 9704ull) - 1000ull)
#define RAIN_DATASHEET_MAX_OHMS 50000ull
_Static_assert(NTC_SERIES_OHMS <= RAIN_MAX_OHMS && NTC_SERIES_OHMS <= RAIN_DATASHEET_MAX_OHMS,
               "NTC_SERIES_OHMS: more than the 50 kOhm of source resistance that the ADC takes");

/* A read, then a write of RCC_CFGR, once the clock security system
 * watches the crystal: should it switch the part to HSI between the two,
 * the write puts SW back to the PLL. Harmless here: the switch to the PLL
 * waits for it to be ready (section 7.2.6), the clock security system has
 * turned it off, and nothing turns it on again. Firmware that starts the
 * PLL again must set ADCPRE before it turns CSSON on. */
void adc_set_clock(void) {
  RCC_CFGR = (RCC_CFGR & ~RCC_CFGR_ADCPRE_MASK) | (ADC_CODE(clocks.pclk2_hz) << RCC_CFGR_ADCPRE_SHIFT);
}

int adc_init(void) {
  adc_set_clock();
  RCC_APB2ENR |= RCC_APB2ENR_ADC1EN;
  gpio_mode(PIN_NTC, GPIO_ANALOG);
  ADC1_SMPR2 = (ADC1_SMPR2 & ~(7u << (3 * NTC_ADC_CHANNEL))) | (SAMPLE_239_5_CYCLES << (3 * NTC_ADC_CHANNEL));
  /* Power up, and wait tSTAB (1 us) and two ADC cycles; then calibrate
   * (section 11.4): reset the calibration, then run it. */
  ADC1_CR2 = ADC_CR2_ADON;
  wait_time(ADC_POWER_UP_US);
  ADC1_CR2 |= ADC_CR2_RSTCAL;
  int calibrated = wait_for(&ADC1_CR2, ADC_CR2_RSTCAL, 0, ADC_CALIBRATION_US);
  ADC1_CR2 |= ADC_CR2_CAL;
  calibrated &= wait_for(&ADC1_CR2, ADC_CR2_CAL, 0, ADC_CALIBRATION_US);
  ADC1_CR2 = ADC_CR2_ADON | ADC_CR2_EXTSEL_SWSTART | ADC_CR2_EXTTRIG;
  return calibrated;
}

unsigned adc_read(unsigned channel) {
  ADC1_SQR3 = channel & 0x1Fu;
  /* A flag left from before is no sign of this conversion: EOC clears when
   * written with 0 (section 11.12.1), the other flags stay as they are. */
  ADC1_SR = ~ADC_SR_EOC;
  ADC1_CR2 |= ADC_CR2_SWSTART;
  if (!wait_for(&ADC1_SR, ADC_SR_EOC, ADC_SR_EOC, ADC_READ_MAX_US)) return ADC_NO_VALUE;
  return ADC1_DR & 0xFFFu;
}
