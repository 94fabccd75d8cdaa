! Start-up and system calls for the SH test programs (Linux convention:
! trapa #0x17, r3 = number, arguments from r4, result in r0).
        .text
        .global _start
_start:
        mov.l   .Lmain, r0
        jsr     @r0
        nop
        mov     r0, r4
        mov     #1, r3          ! exit(main's result)
        trapa   #0x17
.Lhang:
        bra     .Lhang
        nop

! void test_write(const char* data, uint32_t length): to standard output.
        .global test_write
test_write:
        mov     r5, r6
        mov     r4, r5
        mov     #1, r4
        mov     #4, r3
        trapa   #0x17
        rts
        nop

        .align  2
.Lmain: .long   main

        .section .note.GNU-stack,"",%progbits
