/* Start-up of a .COM program: DOS loads the image at CS:0100 with
   CS = DS = ES = SS and SP near the top of the segment.  Clear .bss, call
   main, and end with its value as the exit status. */
	.section .text.start, "ax"
	.code16
	.globl _start
_start:
	cld
	movzwl	%sp, %esp
	movw	$__bss_start, %di
	movw	$__bss_end, %cx
	subw	%di, %cx
	xorb	%al, %al
	rep stosb
	calll	main
	movb	$0x4c, %ah
	int	$0x21
	.section .note.GNU-stack, "", @progbits
