/* Start-up of a .COM program: DOS loads the image at CS:0100 with
   CS = DS = ES = SS and SP at the top of the memory it gave us, at most the
   top of the segment.  Refuse a processor older than a 386, check that .bss
   and a stack fit below SP, clear .bss, split the command line, call main,
   and end with its value as the exit status.  PROGRAM_NAME is the
   program's name, a string. */
	.section .text.start, "ax"
	.code16
	.globl _start
_start:
	/* Up to cpu_ok, 8086 instructions only: on an 8086 or 186 the
	   operand-size prefix of a 386 instruction is a conditional jump, and
	   on a 286 an invalid opcode.  FLAGS bits 12-15 are stuck at 1 on an
	   8086 or 186, and stuck at 0 in real mode on a 286. */
	cld
	pushf
	popw	%ax
	movw	%ax, %cx		/* the flags as they were */
	andw	$0x0fff, %ax
	pushw	%ax
	popf
	pushf
	popw	%ax
	andw	$0xf000, %ax
	cmpw	$0xf000, %ax
	je	too_old
	movw	%cx, %ax
	orw	$0xf000, %ax
	pushw	%ax
	popf
	pushf
	popw	%ax
	pushw	%cx
	popf
	testw	$0xf000, %ax
	jz	too_old
	jmp	cpu_ok
too_old:
	movw	$too_old_end - too_old_text, %cx
	movw	$too_old_text, %dx
refuse:					/* the message at DX, CX long */
	movw	$0x4000, %ax		/* write to standard error */
	movw	$2, %bx
	int	$0x21
	movw	$0x4c01, %ax
	int	$0x21
	.globl	cpu_ok
cpu_ok:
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
	movw	$no_room_end - no_room_text, %cx
	movw	$no_room_text, %dx
	jmp	refuse

	.set	stack_room, 2048
too_old_text:
	.ascii	PROGRAM_NAME ": needs a 386 or later\r\n"
too_old_end:
no_room_text:
	.ascii	"not enough memory\r\n"
no_room_end:

	.section .note.GNU-stack, "", @progbits
