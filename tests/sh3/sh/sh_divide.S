! 32-bit division, r0 = r4 / r5, as the published 32-step DIV1 loop. The
! routines keep every register but r0 and T; a zero divisor gives 0.
! The test programs call them by name with the standard calling convention
! rather than through / and %, whose helpers would come from the (here
! little-endian only) compiler library with their own register rules.
        .text
        .global test_udiv
        .global test_sdiv

test_udiv:
        mov.l   r1, @-r15
        mov.l   r2, @-r15
        tst     r5, r5
        bt/s    .Ludone
        mov     #0, r0
        mov     #0, r1          ! r1:r2 = 0:dividend
        mov     r4, r2
        div0u
        .rept   32
        rotcl   r2
        div1    r5, r1
        .endr
        rotcl   r2              ! r2 = quotient
        mov     r2, r0
.Ludone:
        mov.l   @r15+, r2
        rts
        mov.l   @r15+, r1

! Signed: the quotient of the magnitudes, negated when the signs differ
! (truncation toward zero).
test_sdiv:
        sts.l   pr, @-r15
        mov.l   r4, @-r15
        mov.l   r5, @-r15
        mov.l   r6, @-r15
        mov     r4, r6
        xor     r5, r6          ! sign of the quotient in bit 31
        cmp/pz  r4
        bt      1f
        neg     r4, r4
1:      cmp/pz  r5
        bt      2f
        neg     r5, r5
2:      bsr     test_udiv
        nop
        cmp/pz  r6
        bt      3f
        neg     r0, r0
3:      mov.l   @r15+, r6
        mov.l   @r15+, r5
        mov.l   @r15+, r4
        lds.l   @r15+, pr
        rts
        nop

        .section .note.GNU-stack,"",%progbits
