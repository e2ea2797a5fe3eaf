/* ADC1, one conversion at a time, started by software. */
#include "adc.h"

#include "stm32f103.h"

void adc_init(void) {
  RCC_APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_ADC1EN;
  GPIOA_CRL &= ~(0xFu << 4); /* PA1: analog input */
  ADC1_CR2 = ADC_CR2_ADON | ADC_CR2_EXTSEL_SWSTART | ADC_CR2_EXTTRIG;
}

unsigned adc_read(unsigned channel) {
  ADC1_SQR3 = channel & 0x1Fu;
  ADC1_CR2 |= ADC_CR2_SWSTART;
  while (!(ADC1_SR & ADC_SR_EOC)) {
  }
  return ADC1_DR & 0xFFFu;
}
