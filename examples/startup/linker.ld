/* The STM32F103C8 of a Blue Pill: 64 KiB of flash (a CB or RB has 128 KiB:
 * set FLASH's LENGTH to 128K), 20 KiB of RAM. The vector table comes
 * first in flash; .data is stored in flash and copied to RAM by the reset
 * handler, which also clears .bss and runs the constructors of .init_array.
 * The symbols below are what it uses.
 *
 * The stack comes first in RAM, below .data and .bss: it grows down, so an
 * overflow runs off the start of RAM and faults, rather than overwriting
 * the variables. What is left after .bss is free (_ram_free). */
STACK_SIZE = 2K;
MEMORY
{
  FLASH (rx) : ORIGIN = 0x08000000, LENGTH = 64K
  RAM (rwx)  : ORIGIN = 0x20000000, LENGTH = 20K
}

ENTRY(Reset_Handler)

/* What a loader writes: the code and constants in flash, and .data's copy
 * behind them. .bss is in no segment: the reset handler clears it, and a
 * loader has no zeros to write for it, into flash or into RAM. */
PHDRS
{
  flash PT_LOAD;
  data PT_LOAD;
}

SECTIONS
{
  .isr_vector :
  {
    KEEP(*(.isr_vector))
  } > FLASH :flash

  .text :
  {
    *(.text .text.*)
    *(.rodata .rodata.*)
    . = ALIGN(4);
  } > FLASH

  /* The unwinding index that gcc's and libgcc's objects may carry: nothing
   * here unwinds (C, and no exceptions), but the linker needs a place for
   * it, after .text as the unwinder looks for it, rather than one of its
   * own choosing. */
  .ARM.exidx :
  {
    __exidx_start = .;
    *(.ARM.exidx* .gnu.linkonce.armexidx.*)
    __exidx_end = .;
  } > FLASH

  /* The constructors, which the reset handler runs in this order. */
  .init_array :
  {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
  } > FLASH

  /* The stack: RAM's first STACK_SIZE bytes, a section of nothing, which
   * an emulator therefore leaves as it finds it, as a part does. */
  _estack = ORIGIN(RAM) + STACK_SIZE;
  ASSERT(_estack % 8 == 0, "the stack must end on 8 bytes")

  .data _estack :
  {
    _sdata = .;
    *(.data .data.*)
    . = ALIGN(4);
    _edata = .;
  } > RAM AT > FLASH :data
  _sidata = LOADADDR(.data);

  .bss (NOLOAD) :
  {
    _sbss = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(4);
    _ebss = .;
  } > RAM :NONE

  _ram_free = ORIGIN(RAM) + LENGTH(RAM) - _ebss;
}
