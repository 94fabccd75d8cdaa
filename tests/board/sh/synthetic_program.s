! A small program for the board tests, in the shape of the game's own: it
! boots from the reset vector, takes IRQ2 at every vblank, waits for each
! frame in an idle loop at the edition's idle-loop address, and every frame
! reads the input ports, draws through the blitter and starts a phrase on
! the sound chip. Every 16th frame it rewrites an instruction of a RAM
! routine and calls it, so translated code must notice the change.
!
! Memory it uses:
!   0x0C002000  frame counter (the IRQ2 handler's)
!   0x0C002310  the idle-loop word: set by the handler, cleared by the loop
!   0x0C003000  ports C, D, F, L as read this frame (4 bytes)
!   0x0C003100  results of the rewritten routine, one long per 16 frames
!   0x0C010000  the blitter's command list
!   0x0C1D1340  the RAM routines (copied from ROM at start)

        .include "board_program.inc"

        .section .text, "ax"
        .global _reset
_reset:
        bra     start
        nop
        .long   0x0CFFFF00              ! initial R15

        vblank_handler

        .org    0x700
start:
        board_setup

        ! the command list from its template
        mov.l   .Llist_rom, r1
        mov.l   .Llist, r8              ! r8: the list, kept
        mov     r8, r2
        mov.l   .Llist_rom_end, r3
2:      mov.w   @r1+, r0
        mov.w   r0, @r2
        add     #2, r2
        cmp/hs  r3, r1
        bf      2b

        mov.l   .Lsr_run, r0            ! interrupts on
        ldc     r0, sr

main_loop:
        mov.l   .Lidle_entry, r0
        jsr     @r0
        nop
        mov.l   .Lcount, r9
        mov.l   @r9, r9                 ! r9: frame count

        ! input ports
        mov.l   .Lports_out, r2
        mov.l   .Lpcdr, r1
        mov.b   @r1, r0
        mov.b   r0, @(0, r2)
        mov.l   .Lpddr, r1
        mov.b   @r1, r0
        mov.b   r0, @(1, r2)
        mov.l   .Lpfdr, r1
        mov.b   @r1, r0
        mov.b   r0, @(2, r2)
        mov.l   .Lpldr, r1
        mov.b   @r1, r0
        mov.b   r0, @(3, r2)

        ! sprite 1 at (16 + 4 (n & 63), 32 + 2 (n & 31))
        mov.l   .Lsprite1, r1
        mov     r9, r0
        and     #63, r0
        shll2   r0
        add     #16, r0
        mov.w   r0, @(0, r1)
        mov     r9, r0
        and     #31, r0
        shll    r0
        add     #32, r0
        mov.w   r0, @(2, r1)
        ! sprite 2 at (300 - (n & 127), 100)
        mov.w   .L300, r3
        mov     r9, r0
        and     #127, r0
        sub     r0, r3
        mov.l   .Lsprite2, r1
        mov.w   r3, @r1

        ! blitter: list, scroll, start
        mov.l   .Lblitter, r1
        mov     r8, r0
        mov.l   r0, @(8, r1)
        mov     #0, r0
        mov.l   r0, @(20, r1)
        mov.l   r0, @(24, r1)
        mov     #1, r0
        mov.l   r0, @(4, r1)

        start_phrase

        ! every 16th frame: MOV #(n / 16), R0 into the routine, then call it
        mov     r9, r0
        tst     #15, r0
        bf      main_loop_end
        shlr2   r0
        shlr2   r0
        and     #127, r0
        mov     r0, r10
        mov.w   .Lmov_imm_r0, r3
        or      r3, r0
        mov.l   .Lpatch, r1
        mov.w   r0, @r1
        jsr     @r1
        nop
        mov     r10, r1
        mov     #63, r2
        and     r2, r1
        shll2   r1
        mov.l   .Lresults, r2
        add     r1, r2
        mov.l   r0, @r2
main_loop_end:
        bra     main_loop
        nop

        .align  2
.Lsr_run:       .long   0x40000000
.Llist_rom:     .long   list_template
.Llist_rom_end: .long   list_template_end
.Llist:         .long   0x0C010000
.Lidle_entry:   .long   idle_loop
.Lcount:        .long   0x0C002000
.Lports_out:    .long   0x0C003000
.Lpcdr:         .long   0xA4000124
.Lpddr:         .long   0xA4000126
.Lpfdr:         .long   0xA400012A
.Lpldr:         .long   0xA4000134
.Lsprite1:      .long   0x0C010000 + sprite1_dst - list_template
.Lsprite2:      .long   0x0C010000 + sprite2_dst - list_template
.Lblitter:      .long   0xB8000000
.Lpatch:        .long   patch_routine
.Lresults:      .long   0x0C003100
.L300:          .short  300
.Lmov_imm_r0:   .short  0xE000

! The command list: an 8 x 8 upload to (0, 1024), a 320 x 240 opaque copy
! of an untouched (black) area over the screen, then two 8 x 8 sprites.
        .align  2
list_template:
        .short  0x2000, 0, 0, 0, 0, 1024, 7, 7
        .set    i, 0
        .rept   64
        .short  0x8000 | ((i * 0x0843 + 0x1111) & 0x7FFF)
        .set    i, i + 1
        .endr
        .short  0x1000, 0, 4096, 2048, 0, 0, 319, 239, 0x0080, 0x8080
        .short  0x1000, 0, 0, 1024
sprite1_dst:
        .short  0, 0, 7, 7, 0x0080, 0x8080
        .short  0x1100, 0, 0, 1024
sprite2_dst:
        .short  0, 100, 7, 7, 0x0080, 0x8080
        .short  0x0000, 0x0000
list_template_end:

! Copied to RAM at 0x0C1D1340: the idle loop (its load of the idle-loop
! word at 0x0C1D1346) and the routine that is rewritten.
        .section .ram, "ax"
        idle_loop_routine
patch_routine:
        mov     #0, r0
        rts
        add     #1, r0
        .align  2
