! One instruction per handler, as the assembler encodes them; the
! decode test lists the expected handler names in the same order.
        .text
        .global _start
_start:
        add r1,r2                   ! ADD
        add #-3,r4                  ! ADDI
        addc r3,r4                  ! ADDC
        addv r3,r4                  ! ADDV
        and r5,r6                   ! AND
        and #0x0f,r0                ! ANDI
        and.b #0x33,@(r0,gbr)       ! ANDM
        bf .                        ! BF
        bf/s .                      ! BFS
        nop                         ! NOP
        bra .                       ! BRA
        nop                         ! NOP
        braf r3                     ! BRAF
        nop                         ! NOP
        bsr .                       ! BSR
        nop                         ! NOP
        bsrf r3                     ! BSRF
        nop                         ! NOP
        bt .                        ! BT
        bt/s .                      ! BTS
        nop                         ! NOP
        clrmac                      ! CLRMAC
        clrs                        ! CLRS
        clrt                        ! CLRT
        cmp/eq r1,r2                ! CMPEQ
        cmp/ge r1,r2                ! CMPGE
        cmp/gt r1,r2                ! CMPGT
        cmp/hi r1,r2                ! CMPHI
        cmp/hs r1,r2                ! CMPHS
        cmp/eq #5,r0                ! CMPIM
        cmp/pl r7                   ! CMPPL
        cmp/pz r7                   ! CMPPZ
        cmp/str r1,r2               ! CMPSTR
        div0s r1,r2                 ! DIV0S
        div0u                       ! DIV0U
        div1 r1,r2                  ! DIV1
        dmuls.l r1,r2               ! DMULS
        dmulu.l r1,r2               ! DMULU
        dt r9                       ! DT
        exts.b r1,r2                ! EXTSB
        exts.w r1,r2                ! EXTSW
        extu.b r1,r2                ! EXTUB
        extu.w r1,r2                ! EXTUW
        jmp @r4                     ! JMP
        nop                         ! NOP
        jsr @r4                     ! JSR
        nop                         ! NOP
        ldc r2,sr                   ! LDCSR
        ldc r2,gbr                  ! LDCGBR
        ldc r2,vbr                  ! LDCVBR
        ldc r2,ssr                  ! LDCSSR
        ldc r2,spc                  ! LDCSPC
        ldc r2,dbr                  ! LDCDBR
        ldc r2,r3_bank              ! LDCRBANK
        ldc.l @r2+,sr               ! LDCMSR
        ldc.l @r2+,gbr              ! LDCMGBR
        ldc.l @r2+,vbr              ! LDCMVBR
        ldc.l @r2+,ssr              ! LDCMSSR
        ldc.l @r2+,spc              ! LDCMSPC
        ldc.l @r2+,dbr              ! LDCMDBR
        ldc.l @r2+,r5_bank          ! LDCMRBANK
        lds r2,mach                 ! LDSMACH
        lds r2,macl                 ! LDSMACL
        lds r2,pr                   ! LDSPR
        lds r2,fpscr                ! LDSFPSCR
        lds r2,fpul                 ! LDSFPUL
        lds.l @r2+,mach             ! LDSMMACH
        lds.l @r2+,macl             ! LDSMMACL
        lds.l @r2+,pr               ! LDSMPR
        lds.l @r2+,fpscr            ! LDSMFPSCR
        lds.l @r2+,fpul             ! LDSMFPUL
        ldtlb                       ! LDTLB
        mac.l @r1+,@r2+             ! MAC_L
        mac.w @r1+,@r2+             ! MAC_W
        mov r1,r2                   ! MOV
        mova .Lk,r0                 ! MOVA
        mov.b @r1,r2                ! MOVBL
        mov.b @(r0,r1),r2           ! MOVBL0
        mov.b @(3,r1),r0            ! MOVBL4
        mov.b @(3,gbr),r0           ! MOVBLG
        mov.b r1,@-r2               ! MOVBM
        mov.b @r1+,r2               ! MOVBP
        mov.b r1,@r2                ! MOVBS
        mov.b r1,@(r0,r2)           ! MOVBS0
        mov.b r0,@(3,r2)            ! MOVBS4
        mov.b r0,@(3,gbr)           ! MOVBSG
        movca.l r0,@r3              ! MOVCAL
        mov #-1,r3                  ! MOVI
        mov.l .Lk,r3                ! MOVLI
        mov.l @r1,r2                ! MOVLL
        mov.l @(r0,r1),r2           ! MOVLL0
        mov.l @(12,r1),r2           ! MOVLL4
        mov.l @(12,gbr),r0          ! MOVLLG
        mov.l r1,@-r2               ! MOVLM
        mov.l @r1+,r2               ! MOVLP
        mov.l r1,@r2                ! MOVLS
        mov.l r1,@(r0,r2)           ! MOVLS0
        mov.l r1,@(12,r2)           ! MOVLS4
        mov.l r0,@(12,gbr)          ! MOVLSG
        movt r5                     ! MOVT
        mov.w .Lk,r3                ! MOVWI
        mov.w @r1,r2                ! MOVWL
        mov.w @(r0,r1),r2           ! MOVWL0
        mov.w @(6,r1),r0            ! MOVWL4
        mov.w @(6,gbr),r0           ! MOVWLG
        mov.w r1,@-r2               ! MOVWM
        mov.w @r1+,r2               ! MOVWP
        mov.w r1,@r2                ! MOVWS
        mov.w r1,@(r0,r2)           ! MOVWS0
        mov.w r0,@(6,r2)            ! MOVWS4
        mov.w r0,@(6,gbr)           ! MOVWSG
        mul.l r1,r2                 ! MULL
        muls.w r1,r2                ! MULS
        mulu.w r1,r2                ! MULU
        neg r1,r2                   ! NEG
        negc r1,r2                  ! NEGC
        not r1,r2                   ! NOT
        or r1,r2                    ! OR
        or #1,r0                    ! ORI
        or.b #1,@(r0,gbr)           ! ORM
        pref @r6                    ! PREFM
        ocbi @r6                    ! TODO
        ocbp @r6                    ! TODO
        ocbwb @r6                   ! TODO
        rotcl r1                    ! ROTCL
        rotcr r1                    ! ROTCR
        rotl r1                     ! ROTL
        rotr r1                     ! ROTR
        rte                         ! RTE
        nop                         ! NOP
        rts                         ! RTS
        nop                         ! NOP
        sets                        ! SETS
        sett                        ! SETT
        shad r1,r2                  ! SHAD
        shal r1                     ! SHAL
        shar r1                     ! SHAR
        shld r1,r2                  ! SHLD
        shll r1                     ! SHLL
        shll16 r1                   ! SHLL16
        shll2 r1                    ! SHLL2
        shll8 r1                    ! SHLL8
        shlr r1                     ! SHLR
        shlr16 r1                   ! SHLR16
        shlr2 r1                    ! SHLR2
        shlr8 r1                    ! SHLR8
        sleep                       ! SLEEP
        stc sr,r2                   ! STCSR
        stc gbr,r2                  ! STCGBR
        stc vbr,r2                  ! STCVBR
        stc ssr,r2                  ! STCSSR
        stc spc,r2                  ! STCSPC
        stc sgr,r2                  ! STCSGR
        stc dbr,r2                  ! STCDBR
        stc r6_bank,r2              ! STCRBANK
        stc.l sr,@-r2               ! STCMSR
        stc.l gbr,@-r2              ! STCMGBR
        stc.l vbr,@-r2              ! STCMVBR
        stc.l ssr,@-r2              ! STCMSSR
        stc.l spc,@-r2              ! STCMSPC
        stc.l sgr,@-r2              ! STCMSGR
        stc.l dbr,@-r2              ! STCMDBR
        stc.l r1_bank,@-r2          ! STCMRBANK
        sts mach,r2                 ! STSMACH
        sts macl,r2                 ! STSMACL
        sts pr,r2                   ! STSPR
        sts fpscr,r2                ! STSFPSCR
        sts fpul,r2                 ! STSFPUL
        sts.l mach,@-r2             ! STSMMACH
        sts.l macl,@-r2             ! STSMMACL
        sts.l pr,@-r2               ! STSMPR
        sts.l fpscr,@-r2            ! STSMFPSCR
        sts.l fpul,@-r2             ! STSMFPUL
        sub r1,r2                   ! SUB
        subc r1,r2                  ! SUBC
        subv r1,r2                  ! SUBV
        swap.b r1,r2                ! SWAPB
        swap.w r1,r2                ! SWAPW
        tas.b @r3                   ! TAS
        trapa #0x17                 ! TRAPA
        tst r1,r2                   ! TST
        tst #0x80,r0                ! TSTI
        tst.b #0x80,@(r0,gbr)       ! TSTM
        xor r1,r2                   ! XOR
        xor #0x55,r0                ! XORI
        xor.b #0x55,@(r0,gbr)       ! XORM
        xtrct r1,r2                 ! XTRCT
        fabs fr3                    ! FABS
        fadd fr1,fr2                ! FADD
        fcmp/eq fr1,fr2             ! FCMP_EQ
        fcmp/gt fr1,fr2             ! FCMP_GT
        fcnvds dr2,fpul             ! FCNVDS
        fcnvsd fpul,dr4             ! FCNVSD
        fdiv fr1,fr2                ! FDIV
        fipr fv4,fv8                ! FIPR
        fldi0 fr5                   ! FLDI0
        fldi1 fr5                   ! FLDI1
        flds fr5,fpul               ! FLDS
        float fpul,fr6              ! FLOAT
        fmac fr0,fr1,fr2            ! FMAC
        fmov fr1,fr2                ! FMOVFR
        fmov.s fr1,@-r2             ! FMOVFRMDR
        fmov.s fr1,@r2              ! FMOVFRMR
        fmov.s fr1,@(r0,r2)         ! FMOVFRS0
        fmov.s @r1,fr2              ! FMOVMRFR
        fmov.s @r1+,fr2             ! FMOVMRIFR
        fmov.s @(r0,r1),fr2         ! FMOVS0FR
        fmul fr1,fr2                ! FMUL
        fneg fr7                    ! FNEG
        frchg                       ! FRCHG
        fschg                       ! FSCHG
        fsqrt fr7                   ! FSQRT
        fsrra fr7                   ! FSRRA
        fsca fpul,dr6               ! FSSCA
        fsts fpul,fr7               ! FSTS
        fsub fr1,fr2                ! FSUB
        ftrc fr7,fpul               ! FTRC
        ftrv xmtrx,fv12             ! FTRV
        .align 2
.Lk:    .long 0
