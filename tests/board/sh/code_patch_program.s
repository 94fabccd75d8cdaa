! A board program that keeps rewriting its own RAM code, as SH games do: it
! boots like the synthetic program (IRQ2 at every vblank, an idle loop at
! the edition's idle-loop address), does its frame's work in ROM, and every
! PATCH_PERIOD frames (0: never) writes a new immediate into two short RAM
! routines before it calls them, as it does every frame: a MOV #imm,R0 and
! a TRAPA #imm, whose handler in ROM adds TRA to a total. Beside them stands
! RAM code that never changes. Assembled once per period with
! --defsym PATCH_PERIOD=N (N a power of two up to 256, or 0).
!
! Memory it uses:
!   0x0C002000  frame counter (the IRQ2 handler's)
!   0x0C002310  the idle-loop word: set by the handler, cleared by the loop
!   0x0C004000  the frame work's checksum
!   0x0C004004  the sum of the MOV routine's results
!   0x0C004008  the trap handler's total of TRA values
!   0x0C00400C  the sum of the unchanging RAM routine's results
!   0x0C004100  one long a frame, 64 frames round: checksum ^ MOV result
!   0x0C1D1340  the RAM routines (copied from ROM at start)

        .include "board_program.inc"

        .section .text, "ax"
        .global _reset
_reset:
        bra     1f
        nop
        .long   0x0CFFFF00              ! initial R15
        ! Through a register, so that the code that translating the reset
        ! address finds ends here, and the frame's code is met as it runs.
1:      mov.l   .Lstart, r0
        jmp     @r0
        nop
        .align  2
.Lstart:        .long   start

! TRAPA (VBR + 0x100, VBR = 0), in register bank 1: add TRA to the total.
        .org    0x100
trap_handler:
        mov     #-48, r0                ! TRA, 0xFFFFFFD0
        mov.l   @r0, r1
        mov.l   .Ltrap_total, r0
        mov.l   @r0, r2
        add     r1, r2
        mov.l   r2, @r0
        rte
        nop
        .align  2
.Ltrap_total:   .long   0x0C004008

        vblank_handler

        .org    0x700
start:
        board_setup

        mov.l   .Lsr_run, r0            ! interrupts on
        ldc     r0, sr

main_loop:
        mov.l   .Lcount, r9
        mov.l   @r9, r9                 ! r9: frame count
        mov.l   .Lresults, r8           ! r8: the results

        bsr     frame_work
        nop
        mov.l   r0, @(0, r8)
        mov     r0, r11                 ! r11: the checksum

        ! sound: phrase 0 on channel 0 every 128th frame
        mov     r9, r0
        tst     #127, r0
        bf      9f
        start_phrase
9:
        .if     PATCH_PERIOD
        ! new immediates: MOV #(n & 127), R0 and TRAPA #(64 + (n & 63))
        mov     r9, r0
        tst     #(PATCH_PERIOD - 1), r0
        bf      5f
        and     #127, r0
        mov.w   .Lmov_imm_r0, r3
        or      r3, r0
        mov.l   .Lmov_routine, r1
        mov.w   r0, @r1
        mov     r9, r0
        and     #63, r0
        mov.w   .Ltrapa_64, r3
        add     r3, r0
        mov.l   .Ltrap_routine, r1
        mov.w   r0, @r1
5:
        .endif

        mov.l   .Lmov_routine, r1
        jsr     @r1
        nop
        mov.l   @(4, r8), r1
        add     r0, r1
        mov.l   r1, @(4, r8)
        xor     r0, r11

        mov.l   .Ltrap_routine, r1
        jsr     @r1
        nop

        mov     r9, r4
        mov.l   .Lsum_routine, r1
        jsr     @r1
        nop
        mov.l   @(12, r8), r1
        add     r0, r1
        mov.l   r1, @(12, r8)

        mov     r9, r0                  ! the ring slot of this frame
        and     #63, r0
        shll2   r0
        mov.l   .Lring, r1
        mov.l   r11, @(r0, r1)

        mov.l   .Lidle_entry, r0        ! wait for the next frame
        jsr     @r0
        nop
        bra     main_loop
        nop

        .align  2
.Lsr_run:       .long   0x40000000
.Lidle_entry:   .long   idle_loop
.Lcount:        .long   0x0C002000
.Lresults:      .long   0x0C004000
.Lring:         .long   0x0C004100
.Lmov_routine:  .long   mov_routine
.Ltrap_routine: .long   trap_routine
.Lsum_routine:  .long   sum_routine
.Lmov_imm_r0:   .short  0xE000
.Ltrapa_64:     .short  0xC340

! The frame's work, all in ROM: a checksum of the first 32 KB of ROM
! mixed with the frame count (r9), then rounds of small mixing routines.
! Returns the checksum in r0.
frame_work:
        sts.l   pr, @-r15
        mov     r9, r4
        mov     #0, r5
        mov.w   .Lwork_longs, r6
        mov     #0, r0
1:      mov.l   @r5+, r1
        xor     r4, r1
        add     r1, r0
        rotl    r0
        dt      r6
        bf      1b
        mov     #8, r7
2:      bsr     mix_0
        nop
        bsr     mix_1
        nop
        bsr     mix_2
        nop
        bsr     mix_3
        nop
        bsr     mix_4
        nop
        bsr     mix_5
        nop
        bsr     mix_6
        nop
        bsr     mix_7
        nop
        dt      r7
        bf      2b
        lds.l   @r15+, pr
        rts
        nop
        .align  1
.Lwork_longs:   .short  8192

! mix_k: r0 and r4 stirred by a run of 24 arithmetic instructions.
        .macro  mix k
mix_\k:
        mov     #(\k * 3 + 1), r2
        .rept   4
        add     r4, r0
        xor     r0, r4
        shll    r4
        add     r2, r4
        rotr    r0
        sub     r2, r0
        .endr
        rts
        nop
        .endm
        mix     0
        mix     1
        mix     2
        mix     3
        mix     4
        mix     5
        mix     6
        mix     7

! Copied to RAM at 0x0C1D1340: the idle loop (its load of the idle-loop
! word at 0x0C1D1346), the two rewritten routines and, right after them,
! one that never changes.
        .section .ram, "ax"
        idle_loop_routine
mov_routine:
        mov     #0, r0
        rts
        add     #1, r0
trap_routine:
        trapa   #64
        rts
        nop
! The sum of r4 * k for k = 1 to 16.
sum_routine:
        mov     #16, r1
        mov     #0, r0
        mov     #0, r2
1:      add     r4, r2
        add     r2, r0
        dt      r1
        bf      1b
        rts
        nop
        .align  2
