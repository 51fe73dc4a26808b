| The project's CD boot program for the main 68000. Built twice: as the boot ROM image (the
| unit at 0x000000; it also carries "BR" at 0x180, so it boots by itself as an image) and,
| with CART set, as a cartridge that drives the unit at 0x400000. It copies the sub program
| into program RAM through the window at 0x020000, releases the sub CPU, trades a handshake
| with it through the communication registers and runs the mode picked by pad 1 at start-up:
|   no button: handshake only      A: read sectors      B: the ASIC draws, shown by VDP DMA
|   C: PCM                         up: CD audio         start: everything at once (busy)
| Results in work RAM (RESULT): +0 mode, +2 "ST" started / "DN" done, +4 the sub flag seen,
| +6 0xDEAD after an exception, +8 memory mode after the sub's part, +10 level-2 flag seen
| clear after each request (3), +16.. status words 0-7 as the sub left them.
| The boot ROM build also marks the RAM cartridge at every start as the sub program marks the
| backup RAM: "KRVX" and a count of starts in its first bytes.
        .ifdef CART
        .set BASE, 0x400000
        .else
        .set BASE, 0
        .endif
        .set WINDOW, BASE + 0x020000
        .set WORD_RAM, BASE + 0x200000
        .set IMAGE, WORD_RAM + 0x8000
        .set REGS, 0xA12000
        .set VDP_DATA, 0xC00000
        .set VDP_CTRL, 0xC00004
        .set RESULT, 0xFF0000
        .set RAM_CART, 0x600001         | byte n at RAM_CART + 2n
        .set RAM_CART_WRITE, 0x7FFFFF   | bit 0: writes on
        .set MODE_HANDSHAKE, 1
        .set MODE_READ, 2
        .set MODE_DRAW, 3
        .set MODE_PCM, 4
        .set MODE_CDDA, 5
        .set MODE_BUSY, 6

        .text
        .org 0
        dc.l    0x00FFFE00, start
        .rept   62
        dc.l    fault
        .endr
        .org 0x100
        .ascii  "SEGA MEGA DRIVE "
        .ascii  "KRVX PANORAMA   "
        .ascii  "KRVX CD BOOT PROGRAM                            "
        .ascii  "KRVX CD BOOT PROGRAM                            "
        .org 0x180
        .ifdef CART
        .ascii  "GM KRVXCART-00"
        .else
        .ascii  "BR KRVXBOOT-00"
        .endif
        .org 0x1F0
        .ascii  "JUE             "

        .org 0x200
start:
        move.w  #0x2700, %sr
        move.b  0xA10001, %d0           | unlock the VDP where the console wants it
        andi.b  #0x0F, %d0
        beq.s   1f
        move.l  #0x53454741, 0xA14000
1:      lea     RESULT, %a0
        moveq   #15, %d0
2:      clr.l   (%a0)+
        dbra    %d0, 2b
        move.w  #0x5354, RESULT + 2     | "ST"
        .ifndef CART                    | with a cartridge in the slot there is no RAM cartridge
        move.b  #0x01, RAM_CART_WRITE
        lea     RAM_CART, %a0
        move.b  #0x4B, (%a0)
        move.b  #0x52, 2(%a0)
        move.b  #0x56, 4(%a0)
        move.b  #0x58, 6(%a0)
        addq.b  #1, 8(%a0)
        .endif
        bsr     read_pad
        move.w  %d7, RESULT
        bsr     vdp_init

| The sub CPU is held with its bus requested since reset, so program RAM bank 0 lies open in
| the window.
        lea     sub_image(%pc), %a0
        lea     WINDOW, %a1
        move.w  #(sub_end - sub_image + 3) / 4 - 1, %d0
3:      move.l  (%a0)+, (%a1)+
        dbra    %d0, 3b
        move.b  #0x01, REGS + 0x01      | release it from reset, bus free: it runs
4:      cmpi.w  #0x5242, REGS + 0x20    | "RB"; sleeps until the sub writes it
        bne.s   4b
        move.b  #0x02, REGS + 0x03      | DMNA: word RAM to the sub CPU
        move.w  #0x1357, REGS + 0x12    | ping
        move.b  #0x55, REGS + 0x0E      | main flag
        move.w  %d7, REGS + 0x10        | the mode starts the sub's part
5:      cmpi.w  #0x414B, REGS + 0x20    | "AK"
        bne.s   5b
        move.b  REGS + 0x0F, RESULT + 5
        moveq   #2, %d2                 | three level-2 requests, each after the last was taken
6:      move.b  #0x01, REGS + 0x00
7:      btst    #0, REGS + 0x00
        bne.s   7b
        addq.w  #1, RESULT + 10
        dbra    %d2, 6b
        cmpi.w  #MODE_BUSY, %d7
        beq     busy
8:      cmpi.w  #0x4F4B, REGS + 0x20    | "OK"
        bne.s   8b
9:      btst    #0, REGS + 0x03         | RET: word RAM back
        beq.s   9b
        move.b  REGS + 0x03, RESULT + 9
        cmpi.w  #MODE_DRAW, %d7
        bne.s   finish
        bsr     show_setup
        bsr     show_image
finish:
        lea     REGS + 0x20, %a0
        lea     RESULT + 16, %a1
        moveq   #7, %d0
1:      move.w  (%a0)+, (%a1)+
        dbra    %d0, 1b
        move.w  #0x444E, RESULT + 2     | "DN"
idle:   bra.s   idle

fault:  move.w  #0xDEAD, RESULT + 6
        bra.s   fault

| Busy mode: the main CPU keeps summing word RAM while the sub CPU's part runs on, and shows
| each picture the ASIC finishes (status 3 counts them).
busy:
        move.w  #0x425A, RESULT + 2     | "BZ"
        bsr     show_setup
        moveq   #0, %d5
1:      lea     WORD_RAM, %a0
        move.w  #0x0FFF, %d0
2:      add.w   (%a0)+, %d1
        dbra    %d0, 2b
        move.w  %d1, RESULT + 12
        move.w  REGS + 0x26, %d0
        cmp.w   %d0, %d5
        beq.s   1b
        move.w  %d0, %d5
        bsr     show_image
        bra.s   1b

| d7 = the mode from pad 1 (buttons read low). TH is driven high before it becomes an output,
| so the pad sees no rise: a 6-button pad stays in the first step of its sequence.
read_pad:
        move.b  #0x40, 0xA10003
        move.b  #0x40, 0xA10009         | TH high: C B right left down up
        nop
        nop
        move.b  0xA10003, %d0
        move.b  #0x00, 0xA10003         | TH low: start A
        nop
        nop
        move.b  0xA10003, %d1
        not.b   %d0
        not.b   %d1
        moveq   #MODE_BUSY, %d7
        btst    #5, %d1
        bne.s   1f
        moveq   #MODE_READ, %d7
        btst    #4, %d1
        bne.s   1f
        moveq   #MODE_DRAW, %d7
        btst    #4, %d0
        bne.s   1f
        moveq   #MODE_PCM, %d7
        btst    #5, %d0
        bne.s   1f
        moveq   #MODE_CDDA, %d7
        btst    #0, %d0
        bne.s   1f
        moveq   #MODE_HANDSHAKE, %d7
1:      rts

vdp_init:
        lea     VDP_CTRL, %a1
        lea     vdp_registers(%pc), %a0
        moveq   #(vdp_registers_end - vdp_registers) / 2 - 1, %d0
1:      move.w  (%a0)+, (%a1)
        dbra    %d0, 1b
        rts

| The ASIC's 256 x 224 picture from word RAM: its cells lie down the columns (28 a column), so
| name-table entry (row r, column c) is tile 1 + 28c + r. The DMA from word RAM writes its
| first word one step on, so it starts one word below tile 1.
show_setup:
        lea     VDP_CTRL, %a1
        lea     VDP_DATA, %a2
        move.l  #0xC0000000, (%a1)      | palette 0
        lea     palette(%pc), %a0
        moveq   #15, %d0
1:      move.w  (%a0)+, (%a2)
        dbra    %d0, 1b
        move.l  #0x40000003, (%a1)      | plane A at 0xC000, 32 x 32
        moveq   #0, %d1                 | row
2:      moveq   #0, %d2                 | column
3:      moveq   #0, %d0
        cmpi.w  #28, %d1
        bcc.s   4f
        move.w  %d2, %d0
        mulu.w  #28, %d0
        add.w   %d1, %d0
        addq.w  #1, %d0
4:      move.w  %d0, (%a2)
        addq.w  #1, %d2
        cmpi.w  #32, %d2
        bne.s   3b
        addq.w  #1, %d1
        cmpi.w  #32, %d1
        bne.s   2b
        rts

show_image:
        lea     VDP_CTRL, %a1
        move.w  #0x9300 + ((14336 + 1) & 0xFF), (%a1)
        move.w  #0x9400 + ((14336 + 1) >> 8), (%a1)
        move.w  #0x9500 + ((IMAGE >> 1) & 0xFF), (%a1)
        move.w  #0x9600 + ((IMAGE >> 9) & 0xFF), (%a1)
        move.w  #0x9700 + ((IMAGE >> 17) & 0x7F), (%a1)
        move.w  #0x4000 + 0x1E, (%a1)   | VRAM 0x001E
        move.w  #0x0080, (%a1)          | DMA from the 68000 side
        move.w  #0x8154, (%a1)          | display on
        rts

vdp_registers:
        dc.w    0x8004, 0x8114, 0x8230, 0x833C, 0x8407, 0x857C, 0x8700, 0x8A00
        dc.w    0x8B00, 0x8C00, 0x8D3F, 0x8F02, 0x9000, 0x9100, 0x9200
vdp_registers_end:

palette:
        dc.w    0x0000, 0x000E, 0x00E0, 0x0E00, 0x00EE, 0x0EE0, 0x0E0E, 0x0EEE
        dc.w    0x0008, 0x0080, 0x0800, 0x0088, 0x0880, 0x0808, 0x0888, 0x0444

        .balign 4
sub_image:
        .incbin "sub.bin"
        .balign 4
sub_end:
