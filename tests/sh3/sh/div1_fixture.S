! The division helpers behind an entry table, for the division test
! (loaded at 0x1000): unsigned at offset 0, signed at offset 4.
        .text
        .global _start
_start:
        bra     test_udiv
        nop
        bra     test_sdiv
        nop

#include "sh_divide.S"
