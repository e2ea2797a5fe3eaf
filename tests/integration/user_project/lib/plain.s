# Plain assembler, which is not preprocessed: to the preprocessor the next
# if would open a conditional that nothing closes.
# if this line reached the preprocessor, the build would stop here
	.section .rodata
	.globl plain_zero
plain_zero:
	.long 0
	.section .note.GNU-stack,"",%progbits
