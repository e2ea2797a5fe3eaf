#ifndef CAPTURE_H
#define CAPTURE_H

/* What capture_period gives when no pulse came within the timeout below
 * (the fan stands), and before the first period has been timed. */
#define CAPTURE_NO_EDGE 0xFFFFFFFFu
/* 15 to 16 periods of the 16-bit counter, 65.536 ms each: the fan counts as
 * standing after 0.98 s to 1.05 s without a pulse. */
#define CAPTURE_TIMEOUT_OVERFLOWS 16u

void capture_init(void);
/* The tick again, from the clock the part now runs on; the timing starts
 * again with the next pulse. */
void capture_set_clock(void);
/* The microseconds between the tachometer's last two falling edges, exact
 * past the counter's 65.536 ms (its overflows are counted); or
 * CAPTURE_NO_EDGE. After a standstill, a missed edge or a change of clock,
 * the next edge starts the timing again, and the one after gives a period. */
unsigned capture_period(void);
/* The edges captured since reset, noise left out (an edge sooner after the
 * one before than a fan at FAN_MAX_RPM gives): the main loop's sign of life. */
unsigned capture_edges(void);
/* TIM2's interrupt, by the name the vector table gives it. */
void TIM2_IRQHandler(void);

#endif
