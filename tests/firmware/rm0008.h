/* The registers of the STM32F103 that the model answers for, written from
 * the reference manual (RM0008) and the Cortex-M3's (PM0056) for the model
 * alone: the model does not take the firmware's drivers/stm32f103.h, so a
 * wrong address or bit there meets the part as the manual has it, and a
 * test fails. */
#ifndef RM0008_H
#define RM0008_H

volatile unsigned* host_register(unsigned address);
#define REG(address) (*host_register(address))

/* Reset and clock control: section 7.3, offsets from 0x40021000 */
#define RCC_CR REG(0x40021000u)
#define RCC_CFGR REG(0x40021004u)
#define RCC_CIR REG(0x40021008u)
#define RCC_APB2ENR REG(0x40021018u)
#define RCC_APB1ENR REG(0x4002101Cu)
#define RCC_CSR REG(0x40021024u)
/* RCC_CR, section 7.3.1 */
#define RCC_CR_HSEON (1u << 16)
#define RCC_CR_HSERDY (1u << 17)
#define RCC_CR_CSSON (1u << 19)
#define RCC_CR_PLLON (1u << 24)
#define RCC_CR_PLLRDY (1u << 25)
/* RCC_CFGR, section 7.3.2: SW bits 1:0, SWS 3:2, PLLSRC 16, PLLMUL 21:18 */
#define RCC_CFGR_SW_MASK (3u << 0)
#define RCC_CFGR_SWS_MASK (3u << 2)
#define RCC_CFGR_PLLSRC_HSE (1u << 16)
#define RCC_CFGR_PLLMUL_SHIFT 18 /* the multiplier less 2 */
/* RCC_CIR, section 7.3.3 */
#define RCC_CIR_CSSF (1u << 7)
#define RCC_CIR_CSSC (1u << 23)
/* RCC_APB2ENR and RCC_APB1ENR, sections 7.3.7 and 7.3.8 */
#define RCC_APB2ENR_IOPAEN (1u << 2)
#define RCC_APB2ENR_ADC1EN (1u << 9)
#define RCC_APB2ENR_TIM1EN (1u << 11)
#define RCC_APB2ENR_USART1EN (1u << 14)
#define RCC_APB1ENR_TIM2EN (1u << 0)
/* RCC_CSR, section 7.3.10: RMVF, then the reset flags, each set by the
 * reset it names, from PINRSTF at bit 26 to LPWRRSTF at bit 31 */
#define RCC_CSR_RMVF (1u << 24)
#define RCC_CSR_PINRSTF (1u << 26)
#define RCC_CSR_PORRSTF (1u << 27)
#define RCC_CSR_SFTRSTF (1u << 28)
#define RCC_CSR_IWDGRSTF (1u << 29)
#define RCC_CSR_WWDGRSTF (1u << 30)
#define RCC_CSR_LPWRRSTF (1u << 31)

/* Flash access control, section 3.3.3 */
#define FLASH_ACR REG(0x40022000u)
#define FLASH_ACR_PRFTBE (1u << 4)

/* GPIO ports, section 9.2, and the memory map of section 3.3 */
#define GPIOA_BASE 0x40010800u
#define GPIOB_BASE 0x40010C00u
#define GPIO_CRL(base) REG((base) + 0x00u)
#define GPIO_CRH(base) REG((base) + 0x04u)
#define GPIO_ODR(base) REG((base) + 0x0Cu)
#define GPIO_BSRR(base) REG((base) + 0x10u)

/* USART1, section 27.6 */
#define USART1_SR REG(0x40013800u)
#define USART1_DR REG(0x40013804u)
#define USART1_BRR REG(0x40013808u)
#define USART1_CR1 REG(0x4001380Cu)
#define USART_SR_TXE (1u << 7)
#define USART_CR1_TE (1u << 3)
#define USART_CR1_UE (1u << 13)

/* ADC1, section 11.12: CR2's ADON 0, CAL 2, RSTCAL 3, EXTTRIG 20, SWSTART 22 */
#define ADC1_SR REG(0x40012400u)
#define ADC1_CR2 REG(0x40012408u)
#define ADC1_SMPR2 REG(0x40012410u)
#define ADC1_SQR3 REG(0x40012434u)
#define ADC1_DR REG(0x4001244Cu)
#define ADC_SR_EOC (1u << 1)
#define ADC_CR2_ADON (1u << 0)
#define ADC_CR2_CAL (1u << 2)
#define ADC_CR2_RSTCAL (1u << 3)
#define ADC_CR2_EXTTRIG (1u << 20)
#define ADC_CR2_SWSTART (1u << 22)

/* TIM1, the advanced timer, section 14.4 */
#define TIM1_CR1 REG(0x40012C00u)
#define TIM1_CR2 REG(0x40012C04u)
#define TIM1_EGR REG(0x40012C14u)
#define TIM1_CCMR1 REG(0x40012C18u)
#define TIM1_CCER REG(0x40012C20u)
#define TIM1_PSC REG(0x40012C28u)
#define TIM1_ARR REG(0x40012C2Cu)
#define TIM1_CCR1 REG(0x40012C34u)
#define TIM1_BDTR REG(0x40012C44u)
#define TIM_CR2_OIS1 (1u << 8)
/* TIM1_BDTR, section 14.4.18: OSSI 10, BKE 12, BKP 13, AOE 14, MOE 15 */
#define TIM_BDTR_OSSI (1u << 10)
#define TIM_BDTR_BKE (1u << 12)
#define TIM_BDTR_BKP (1u << 13)
#define TIM_BDTR_MOE (1u << 15)

/* TIM2, a general-purpose timer, section 15.4; the bits both timers share */
#define TIM2_CR1 REG(0x40000000u)
#define TIM2_DIER REG(0x4000000Cu)
#define TIM2_SR REG(0x40000010u)
#define TIM2_EGR REG(0x40000014u)
#define TIM2_CCMR1 REG(0x40000018u)
#define TIM2_CCER REG(0x40000020u)
#define TIM2_PSC REG(0x40000028u)
#define TIM2_ARR REG(0x4000002Cu)
#define TIM2_CCR1 REG(0x40000034u)
#define TIM_CR1_CEN (1u << 0)
#define TIM_CR1_ARPE (1u << 7)
#define TIM_CR1_CKD_SHIFT 8 /* tDTS: 00 one, 01 two, 10 four of the timer's clock cycles */
#define TIM_SR_UIF (1u << 0)
#define TIM_SR_CC1IF (1u << 1)
#define TIM_SR_CC1OF (1u << 9)
#define TIM_EGR_UG (1u << 0)
#define TIM_CCER_CC1E (1u << 0)
#define TIM_CCER_CC1P (1u << 1)
#define TIM_CCMR1_OC1PE (1u << 3)

/* The independent watchdog, section 19.4, and its keys (19.3.2); LSI's
 * typical frequency, from the datasheet */
#define IWDG_KR REG(0x40003000u)
#define IWDG_PR REG(0x40003004u)
#define IWDG_RLR REG(0x40003008u)
#define IWDG_SR REG(0x4000300Cu) /* PVU and RVU: 1 while a new value crosses over */
#define IWDG_KEY_ACCESS 0x5555u
#define IWDG_KEY_REFRESH 0xAAAAu
#define IWDG_KEY_START 0xCCCCu
#define LSI_CLOCK_HZ 40000u

/* DBGMCU_CR, section 31.16.3: DBG_IWDG_STOP bit 8, DBG_TIM1_STOP bit 10 */
#define DBGMCU_CR REG(0xE0042004u)
#define DBGMCU_CR_DBG_IWDG_STOP (1u << 8)
#define DBGMCU_CR_DBG_TIM1_STOP (1u << 10)

/* The NVIC (PM0056 section 4.3) and TIM2's interrupt (RM0008 table 63) */
#define NVIC_ISER(n) REG(0xE000E100u + 4u * ((n) >> 5))
#define NVIC_IPR(n) REG(0xE000E400u + ((n) & ~3u))
#define TIM2_IRQ 28

#endif
