#ifndef CAPTURE_H
#define CAPTURE_H

/* What capture_period gives when no rising edge came within the timeout
 * below (the motor stands), and before the first period has been timed. */
#define CAPTURE_NO_EDGE 0xFFFFFFFFu
/* 15 to 16 periods of the 16-bit counter, 65.536 ms each: the motor counts as
 * standing after 0.98 s to 1.05 s without an edge. */
#define CAPTURE_TIMEOUT_OVERFLOWS 16u

void capture_init(void);
/* The microseconds between the speed sensor's last two rising edges, exact
 * past the counter's 65.536 ms (its overflows are counted); or
 * CAPTURE_NO_EDGE. After a standstill, the first edge starts the timing
 * again, and the second gives a period. */
unsigned capture_period(void);
/* TIM2's interrupt, by the name the vector table gives it. */
void TIM2_IRQHandler(void);

#endif
