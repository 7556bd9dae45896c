/* Start-up of a .COM program: DOS loads the image at CS:0100 with
   CS = DS = ES = SS and SP at the top of the memory it gave us, at most the
   top of the segment.  Check that .bss and a stack fit below SP, clear
   .bss, split the command line, call main, and end with its value as the
   exit status. */
	.section .text.start, "ax"
	.code16
	.globl _start
_start:
	cld
	movzwl	%sp, %esp
	cmpw	$__bss_end + stack_room, %sp
	jb	no_room
	movw	$__bss_start, %di
	movw	$__bss_end, %cx
	subw	%di, %cx
	xorb	%al, %al
	rep stosb
	calll	dos_command_line	/* argc in %eax */
	movl	$dos_argv, %edx		/* argv: arguments go in registers */
	calll	main
	movb	$0x4c, %ah
	int	$0x21

no_room:
	movw	$0x4000, %ax		/* write to standard error */
	movw	$2, %bx
	movw	$no_room_end - no_room_text, %cx
	movw	$no_room_text, %dx
	int	$0x21
	movw	$0x4c01, %ax
	int	$0x21

	.set	stack_room, 2048
no_room_text:
	.ascii	"not enough memory\r\n"
no_room_end:

	.section .note.GNU-stack, "", @progbits
