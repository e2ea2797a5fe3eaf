/* The registers of the STM32F103 that the firmware touches, at their
 * addresses in the reference manual (RM0008) and the Cortex-M3's (PM0056).
 * Every access goes through a volatile pointer, so the compiler neither
 * drops nor reorders it. */
#ifndef STM32F103_H
#define STM32F103_H

#ifdef HOST_TEST
/* The firmware's tests run it on the build machine against a model of the
 * peripherals: each access asks the model for the register. */
volatile unsigned* host_register(unsigned address);
#define REG(address) (*host_register(address))
#else
#define REG(address) (*(volatile unsigned*)(address))
#endif

/* Reset and clock control (RM0008 section 7.3) */
#define RCC_CR REG(0x40021000u)
#define RCC_CFGR REG(0x40021004u)
#define RCC_CIR REG(0x40021008u)
#define RCC_APB2ENR REG(0x40021018u)
#define RCC_APB1ENR REG(0x4002101Cu)
#define RCC_CSR REG(0x40021024u)
#define RCC_CR_HSEON (1u << 16)
#define RCC_CR_HSERDY (1u << 17)
#define RCC_CR_CSSON (1u << 19)
#define RCC_CR_PLLON (1u << 24)
#define RCC_CR_PLLRDY (1u << 25)
#define RCC_CFGR_SW_MASK (3u << 0)
#define RCC_CFGR_SW_HSI (0u << 0)
#define RCC_CFGR_SW_PLL (2u << 0)
#define RCC_CFGR_SWS_MASK (3u << 2)
#define RCC_CFGR_SWS_HSI (0u << 2)
#define RCC_CFGR_SWS_PLL (2u << 2)
#define RCC_CFGR_HPRE_SHIFT 4   /* AHB: 0 to 7 undivided, 8 to 15 divided by 2 to 512 */
#define RCC_CFGR_PPRE1_SHIFT 8  /* APB1: 0 to 3 undivided, 4 to 7 divided by 2 to 16 */
#define RCC_CFGR_PPRE2_SHIFT 11 /* APB2: the same */
#define RCC_CFGR_ADCPRE_SHIFT 14
#define RCC_CFGR_ADCPRE_MASK (3u << 14)
#define RCC_CFGR_PLLSRC_HSE (1u << 16)
#define RCC_CFGR_PLLMUL_SHIFT 18 /* the multiplier less 2 */
#define RCC_CIR_CSSF (1u << 7)
#define RCC_CIR_CSSC (1u << 23)
#define RCC_APB2ENR_IOPAEN (1u << 2)
#define RCC_APB2ENR_ADC1EN (1u << 9)
#define RCC_APB2ENR_TIM1EN (1u << 11)
#define RCC_APB2ENR_USART1EN (1u << 14)
#define RCC_APB1ENR_TIM2EN (1u << 0)
/* The reset flags (section 7.3.10): set by the reset that caused them, kept
 * through every other until RMVF clears them all. */
#define RCC_CSR_RMVF (1u << 24)
#define RCC_CSR_PINRSTF (1u << 26)
#define RCC_CSR_PORRSTF (1u << 27)
#define RCC_CSR_SFTRSTF (1u << 28)
#define RCC_CSR_IWDGRSTF (1u << 29)
#define RCC_CSR_WWDGRSTF (1u << 30)

/* Flash access control (section 3.3.3) */
#define FLASH_ACR REG(0x40022000u)
#define FLASH_ACR_LATENCY_MASK 7u
#define FLASH_ACR_PRFTBE (1u << 4)

/* General-purpose I/O (section 9.2): ports A and B, 0x400 apart, and their
 * enable bits in RCC_APB2ENR follow each other from IOPAEN. */
#define GPIOA_BASE 0x40010800u
#define GPIOB_BASE 0x40010C00u
#define GPIO_CRL(base) REG((base) + 0x00u)
#define GPIO_CRH(base) REG((base) + 0x04u)
#define GPIO_BSRR(base) REG((base) + 0x10u)

/* USART1 (section 27.6) */
#define USART1_SR REG(0x40013800u)
#define USART1_DR REG(0x40013804u)
#define USART1_BRR REG(0x40013808u)
#define USART1_CR1 REG(0x4001380Cu)
#define USART_SR_TXE (1u << 7)
#define USART_CR1_TE (1u << 3)
#define USART_CR1_UE (1u << 13)

/* ADC1 (section 11.12) */
#define ADC1_SR REG(0x40012400u)
#define ADC1_CR2 REG(0x40012408u)
#define ADC1_SMPR2 REG(0x40012410u)
#define ADC1_SQR3 REG(0x40012434u)
#define ADC1_DR REG(0x4001244Cu)
#define ADC_SR_EOC (1u << 1)
#define ADC_CR2_ADON (1u << 0)
#define ADC_CR2_CAL (1u << 2)
#define ADC_CR2_RSTCAL (1u << 3)
#define ADC_CR2_EXTSEL_SWSTART (7u << 17)
#define ADC_CR2_EXTTRIG (1u << 20)
#define ADC_CR2_SWSTART (1u << 22)

/* TIM1, the advanced-control timer that drives the fan's PWM input (section 14.4) */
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
#define TIM_BDTR_OSSI (1u << 10)
#define TIM_BDTR_BKE (1u << 12)
#define TIM_BDTR_MOE (1u << 15)

/* TIM2, which times the fan's tachometer pulses (section 15.4) */
#define TIM2_CR1 REG(0x40000000u)
#define TIM2_DIER REG(0x4000000Cu)
#define TIM2_SR REG(0x40000010u)
#define TIM2_EGR REG(0x40000014u)
#define TIM2_CCMR1 REG(0x40000018u)
#define TIM2_CCER REG(0x40000020u)
#define TIM2_PSC REG(0x40000028u)
#define TIM2_ARR REG(0x4000002Cu)
#define TIM2_CCR1 REG(0x40000034u)

/* Bits that both timers have where they are */
#define TIM_CR1_CEN (1u << 0)
#define TIM_CR1_ARPE (1u << 7)
#define TIM_CR1_CKD_4 (2u << 8) /* tDTS, the filters' clock, four of the timer's */
#define TIM_SR_UIF (1u << 0)
#define TIM_SR_CC1IF (1u << 1)
#define TIM_SR_CC1OF (1u << 9)
#define TIM_DIER_UIE (1u << 0)
#define TIM_DIER_CC1IE (1u << 1)
#define TIM_EGR_UG (1u << 0)
#define TIM_CCER_CC1E (1u << 0)
#define TIM_CCER_CC1P (1u << 1)
#define TIM_CCMR1_OC1PE (1u << 3)
#define TIM_CCMR1_OC1M_PWM2 (7u << 4)
#define TIM_CCMR1_CC1S_TI1 (1u << 0)
#define TIM_CCMR1_IC1F_SHIFT 4

/* The independent watchdog, on its own 40 kHz oscillator, LSI (section 19) */
#define IWDG_KR REG(0x40003000u)
#define IWDG_PR REG(0x40003004u)
#define IWDG_RLR REG(0x40003008u)
#define IWDG_SR REG(0x4000300Cu) /* PVU and RVU: 1 while a new value crosses over */
#define IWDG_KEY_ACCESS 0x5555u
#define IWDG_KEY_REFRESH 0xAAAAu
#define IWDG_KEY_START 0xCCCCu
#define LSI_CLOCK_HZ 40000u

/* What a debugger's halt stops (section 31.16.3) */
#define DBGMCU_CR REG(0xE0042004u)
#define DBGMCU_CR_DBG_IWDG_STOP (1u << 8)
#define DBGMCU_CR_DBG_TIM1_STOP (1u << 10)

/* The core's timer, counting the core's clock down from 2^24 - 1 (PM0056 section 4.5) */
#define SYST_CSR REG(0xE000E010u)
#define SYST_RVR REG(0xE000E014u)
#define SYST_CVR REG(0xE000E018u)
#define SYST_CSR_ENABLE (1u << 0)
#define SYST_CSR_CLKSOURCE_CORE (1u << 2)

/* The interrupt controller (PM0056 section 4.3): an enable bit and a
 * priority byte an interrupt, of which the STM32F103 has the top four bits
 * (0x00 the most urgent, 0xF0 the least). Interrupt numbers are RM0008's
 * table 63. */
#define NVIC_ISER(n) REG(0xE000E100u + 4u * ((n) >> 5))
#define NVIC_IPR(n) REG(0xE000E400u + ((n) & ~3u))
#define TIM2_IRQ 28
#define USART1_IRQ 37

#endif
