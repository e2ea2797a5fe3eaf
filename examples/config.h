/* Board settings, shared by the C and the assembler sources: macros only. */
#ifndef CONFIG_H
#define CONFIG_H

#define HSE_CLOCK_HZ 8000000  /* the board's crystal */
#define CPU_CLOCK_HZ 72000000 /* the PLL's nine times the crystal */
#define UART_BAUD 115200
#define STACK_SIZE 2048
#define PWM_HZ 20000
#define PWM_CHANNELS 3 /* one for each phase of the motor */
#define Q15_BITS 15    /* fraction bits of the fixed-point numbers */

#endif
