/* ADC1, one conversion at a time, started by software (RM0008 section 11). */
#include "adc.h"

#include "../config.h"
#include "clock.h"
#include "gpio.h"
#include "stm32f103.h"
#include "wait.h"

#define ADC_CLOCK_MAX_HZ 14000000u /* section 11.1: at most 14 MHz */
#define ADC_STAB_US 1              /* the datasheet's power-up time, tSTAB */
#define CALIBRATION_US 1000        /* calibration takes 83 ADC cycles, under 21 us at 4 MHz */
#define CONVERSION_US 100          /* 84 ADC cycles here: 21 us at the slowest clock */
/* 71.5 cycles of sampling (section 11.6): time for the current-sense
 * amplifier's output to charge the sampling capacitor. */
#define SAMPLE_71_5_CYCLES 6u

/* The smallest prescaler of APB2's clock (2, 4, 6 or 8) that keeps the ADC
 * within its limit: /6, 12 MHz, on the crystal; /2, 4 MHz, on the internal
 * oscillator. */
static void set_adc_clock(void) {
  unsigned code = 0;
  while (code < 3 && clocks.pclk2_hz / (2u * (code + 1)) > ADC_CLOCK_MAX_HZ) ++code;
  RCC_CFGR = (RCC_CFGR & ~RCC_CFGR_ADCPRE_MASK) | (code << RCC_CFGR_ADCPRE_SHIFT);
}

int adc_init(void) {
  set_adc_clock();
  RCC_APB2ENR |= RCC_APB2ENR_ADC1EN;
  gpio_mode(PIN_CURRENT_SENSE, GPIO_ANALOG);
  ADC1_SMPR2 =
      (ADC1_SMPR2 & ~(7u << (3 * CURRENT_ADC_CHANNEL))) | (SAMPLE_71_5_CYCLES << (3 * CURRENT_ADC_CHANNEL));
  /* Power up, then calibrate (section 11.4): reset the calibration, then run it. */
  ADC1_CR2 = ADC_CR2_ADON;
  wait_time(ADC_STAB_US);
  ADC1_CR2 |= ADC_CR2_RSTCAL;
  int calibrated = wait_for(&ADC1_CR2, ADC_CR2_RSTCAL, 0, CALIBRATION_US);
  ADC1_CR2 |= ADC_CR2_CAL;
  calibrated &= wait_for(&ADC1_CR2, ADC_CR2_CAL, 0, CALIBRATION_US);
  ADC1_CR2 = ADC_CR2_ADON | ADC_CR2_EXTSEL_SWSTART | ADC_CR2_EXTTRIG;
  return calibrated;
}

unsigned adc_read(unsigned channel) {
  ADC1_SQR3 = channel & 0x1Fu;
  /* A flag left from before is no sign of this conversion: EOC clears when
   * written with 0 (section 11.12.1), the other flags stay as they are. */
  ADC1_SR = ~ADC_SR_EOC;
  ADC1_CR2 |= ADC_CR2_SWSTART;
  if (!wait_for(&ADC1_SR, ADC_SR_EOC, ADC_SR_EOC, CONVERSION_US)) return ADC_NO_VALUE;
  return ADC1_DR & 0xFFFu;
}
