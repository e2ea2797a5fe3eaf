/* Board settings, shared by the C and the assembler sources: macros only. */
#ifndef CONFIG_H
#define CONFIG_H

#define CPU_CLOCK_HZ 72000000
#define UART_BAUD 115200
#define STACK_SIZE 2048
#define PWM_CHANNELS 4

#endif
