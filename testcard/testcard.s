| KRVX Panorama test card: the project's own Mega Drive program, shown when no game is named.
| 40-column mode with both 64x32-cell planes filled edge to edge, so a picture wider than 320
| pixels shows content in its extra columns too (they are the planes' wrapped-around cells);
| a ball sprite bouncing over the whole 0-511 sprite range; a short FM and PSG tune written
| by the 68000 while it holds the Z80 bus; and the buttons of pad 1 (3- or 6-button) lit up.
| The build fills in the header checksum at 0x18E.

        .equ    VDP_DATA,   0xC00000
        .equ    VDP_CTRL,   0xC00004
        .equ    PSG_PORT,   0xC00011
        .equ    YM_PORT0,   0xA04000            | address at +0, data at +1
        .equ    Z80_RAM,    0xA00000
        .equ    Z80_BUSREQ, 0xA11100
        .equ    Z80_RESET,  0xA11200
        .equ    VERSION,    0xA10001
        .equ    PAD1_DATA,  0xA10003
        .equ    PAD1_CTRL,  0xA10009
        .equ    TMSS,       0xA14000

        | VRAM layout: tiles from 0, planes A and B 64x32 cells, sprites and scroll tables.
        .equ    PLANE_A,    0xC000
        .equ    PLANE_B,    0xE000
        .equ    SPRITES,    0xD800
        .equ    HSCROLL,    0xDC00
        .equ    TILE_GRID,  16                  | tiles 1-15 are solid colours 1-15
        .equ    TILE_BALL,  20                  | 2x2 cells, column by column
        .equ    TILE_FONT,  0x40                | glyph of ASCII c is tile c + 0x20
        .equ    PAL1,       0x2000              | palette-line bits of a name-table entry
        .equ    PAL2,       0x4000
        .equ    PAL3,       0x6000
        .equ    PRIORITY,   0x8000

        | Plane A rows (V28 shows rows 0-27).
        .equ    ROW_TITLE,  14
        .equ    ROW_FRAME,  16
        .equ    ROW_PAD,    18
        .equ    ROW_DPAD,   20
        .equ    ROW_KEYS,   22
        .equ    BALL_Y,     128 + 190           | sprite space: the picture starts at 128

        | Work RAM.
        .equ    vblank_count, 0xFF0000          | word, counted by the VBlank handler
        .equ    frame,      0xFF0002            | word
        .equ    ball_x,     0xFF0004            | word, sprite space 0-496
        .equ    ball_dx,    0xFF0006            | word, +4 or -4
        .equ    tune_step,  0xFF0008            | word, offset into the tune
        .equ    tune_timer, 0xFF000A            | word, frames into the current step
        .equ    buttons,    0xFF000C            | word, one bit per label of button_labels
        .equ    pad_kind,   0xFF000E            | word, 0 none, 3 or 6 buttons
        .equ    pad_reads,  0xFF0010            | 4 bytes, the reads of one pass

        .equ    STEP_FRAMES, 10                 | a tune step lasts 10 frames
        .equ    NOTE_FRAMES, 7                  | and its note sounds for the first 7

        .text
        .global start
        .long   0x00FFFE00                      | 0: stack at the top of work RAM
        .long   start                           | 1: reset
        .rept   22
        .long   exception                       | 2-23: faults and the like
        .endr
        .long   ignore                          | 24: spurious
        .rept   5
        .long   ignore                          | 25-29: levels 1-5 (4 is HBlank, off)
        .endr
        .long   vblank                          | 30: level 6, VBlank
        .long   ignore                          | 31: level 7
        .rept   32
        .long   exception                       | 32-63: traps, reserved
        .endr

        .org    0x100
        .ascii  "SEGA MEGA DRIVE "
        .ascii  "(C)KRVX 2026.DEC"
        .org    0x120
        .ascii  "KRVX PANORAMA TEST CARD"
        .org    0x150, ' '
        .ascii  "KRVX PANORAMA TEST CARD"
        .org    0x180, ' '
        .ascii  "GM 00000000-00"
        .short  0                               | checksum of 0x200 to the end
        .ascii  "J6"                            | 3- and 6-button pads
        .org    0x1A0, ' '
        .long   0, rom_end - 1                  | ROM range
        .long   0x00FF0000, 0x00FFFFFF          | RAM range
        .org    0x1F0, ' '                      | no backup RAM, modem or notes
        .ascii  "JUE"
        .org    0x200, ' '

| ---- start-up ----
start:
        move.w  #0x2700,%sr
        | Consoles with a nonzero revision keep the VDP locked until "SEGA" is written here.
        move.b  VERSION,%d0
        andi.b  #0x0F,%d0
        beq.s   1f
        move.l  #0x53454741,TMSS
1:      lea     0xFF0000,%a0                    | clear work RAM (nothing is on the stack yet)
        move.w  #0x3FFF,%d0
        moveq   #0,%d1
2:      move.l  %d1,(%a0)+
        dbra    %d0,2b

        lea     VDP_CTRL,%a5
        lea     VDP_DATA,%a6
        move.w  (%a5),%d0                       | a status read drops a half-written command
        lea     vdp_registers,%a0
        moveq   #(vdp_registers_end - vdp_registers) / 2 - 1,%d0
3:      move.w  (%a0)+,(%a5)
        dbra    %d0,3b

        moveq   #0,%d0                          | clear VRAM (64 KB, as longs)
        bsr     vram_write
        moveq   #0,%d1
        move.w  #0x3FFF,%d0
4:      move.l  %d1,(%a6)
        dbra    %d0,4b
        move.l  #0x40000010,(%a5)               | clear VSRAM (40 words): no vertical scroll
        moveq   #19,%d0
5:      move.l  %d1,(%a6)
        dbra    %d0,5b
        move.l  #0xC0000000,(%a5)               | all four palette lines
        lea     palettes,%a0
        moveq   #31,%d0
6:      move.l  (%a0)+,(%a6)
        dbra    %d0,6b

        bsr     load_tiles
        bsr     draw_planes
        bsr     sound_init

        move.b  #0x40,PAD1_CTRL                 | TH is an output, high between reads
        move.b  #0x40,PAD1_DATA
        move.w  #4,ball_dx
        move.w  #0x8174,(%a5)                   | display on, VBlank interrupt on
        move.w  #0x2300,%sr                     | let level 6 in

| ---- one pass per frame ----
main_loop:
        move.w  vblank_count,%d0
1:      cmp.w   vblank_count,%d0
        beq.s   1b
        addq.w  #1,frame
        bsr     move_ball
        bsr     read_pad
        bsr     draw_status
        bsr     play_tune
        bra.s   main_loop

vblank:
        addq.w  #1,vblank_count
ignore:
        rte

| Anything unexpected: stop with the display on, whatever it shows.
exception:
        move.w  #0x2700,%sr
1:      bra.s   1b

| ---- VDP helpers ----
| d0.w: VRAM address; sets the VDP up to write there. Clobbers d0-d1.
vram_write:
        move.w  %d0,%d1
        andi.w  #0x3FFF,%d0
        ori.w   #0x4000,%d0
        swap    %d0
        rol.w   #2,%d1                          | address bits 15-14 go to command bits 1-0
        andi.w  #3,%d1
        move.w  %d1,%d0
        move.l  %d0,(%a5)
        rts

| d0.b: eight pixels, bit 7 leftmost -> d1.l: colour 15 where a bit is set. Clobbers d0, d6.
expand_row:
        moveq   #7,%d6
        moveq   #0,%d1
1:      lsl.l   #4,%d1
        add.b   %d0,%d0
        bcc.s   2f
        ori.b   #0x0F,%d1
2:      dbra    %d6,1b
        rts

load_tiles:
        moveq   #0x20,%d0                       | tiles 1-15: solid colours 1-15
        bsr     vram_write
        move.l  #0x11111111,%d2
        move.l  %d2,%d3
        moveq   #14,%d4
1:      moveq   #7,%d5
2:      move.l  %d3,(%a6)
        dbra    %d5,2b
        add.l   %d2,%d3
        dbra    %d4,1b
        move.l  %d2,(%a6)                       | tile 16: grid cell, top and left edges
        moveq   #6,%d5
3:      move.l  #0x10000000,(%a6)
        dbra    %d5,3b

        move.w  #TILE_BALL * 32,%d0             | the ball: left column of cells, then right
        bsr     vram_write
        moveq   #2,%d3
        lea     ball,%a0
        moveq   #15,%d4
        bsr     expand_rows
        lea     ball+1,%a0
        moveq   #15,%d4
        bsr     expand_rows

        move.w  #TILE_FONT * 32,%d0             | font, ASCII 0x20-0x5F
        bsr     vram_write
        moveq   #1,%d3
        lea     font,%a0
        move.w  #64 * 8 - 1,%d4
        bra     expand_rows

| a0: rows of 8 pixels, d3.w bytes apart; d4.w: rows less one. Writes them as tile rows.
expand_rows:
        move.b  (%a0),%d0
        adda.w  %d3,%a0
        bsr     expand_row
        move.l  %d1,(%a6)
        dbra    %d4,expand_rows
        rts

| ---- the picture ----
| Cell (row, column) of plane A.
        .macro  cell_a row, column
        move.w  #PLANE_A + (\row * 64 + \column) * 2,%d0
        .endm

draw_planes:
        move.w  #PLANE_B,%d0                    | plane B: a grid over every cell
        bsr     vram_write
        move.w  #64 * 32 - 1,%d4
1:      move.w  #PAL1 + TILE_GRID,(%a6)
        dbra    %d4,1b

        cell_a  0, 0                            | border rows, red and white over all 64 columns
        bsr     border_row
        cell_a  27, 0
        bsr     border_row
        cell_a  1, 0                            | column numbers: tens, then ones
        moveq   #0,%d5
        bsr     column_digits
        cell_a  2, 0
        moveq   #1,%d5
        bsr     column_digits
        cell_a  25, 0
        moveq   #0,%d5
        bsr     column_digits
        cell_a  26, 0
        moveq   #1,%d5
        bsr     column_digits

        cell_a  4, 0                            | rows 4-11: eight bars over columns 0-39,
        bsr     vram_write                      | orange and blue stripes over 40-63
        moveq   #7,%d5
2:      moveq   #1,%d1
3:      moveq   #4,%d4
4:      move.w  %d1,(%a6)
        dbra    %d4,4b
        addq.w  #1,%d1
        cmpi.w  #9,%d1
        bne.s   3b
        moveq   #5,%d4
5:      move.w  #9,(%a6)
        move.w  #9,(%a6)
        move.w  #10,(%a6)
        move.w  #10,(%a6)
        dbra    %d4,5b
        dbra    %d5,2b

        lea     fixed_texts,%a1                 | the texts that never change
        moveq   #0,%d7
        moveq   #0,%d4
        bra     print_labels

border_row:
        bsr     vram_write
        moveq   #31,%d4
1:      move.w  #1,(%a6)
        move.w  #6,(%a6)
        dbra    %d4,1b
        rts

| d0.w: first cell; d5.w: 0 for the tens, 1 for the ones of each column's number.
column_digits:
        bsr     vram_write
        moveq   #0,%d4
1:      moveq   #0,%d1
        move.w  %d4,%d1
        divu.w  #10,%d1                         | quotient low, remainder high
        tst.w   %d5
        beq.s   2f
        swap    %d1
2:      andi.w  #0x0F,%d1
        addi.w  #TILE_FONT - 0x20 + '0',%d1
        move.w  %d1,(%a6)
        addq.w  #1,%d4
        cmpi.w  #64,%d4
        bne.s   1b
        rts

| a0: text ending in 0; d0.w: first cell; d2.w: palette bits. Clobbers d0-d1, a0.
print:
        bsr     vram_write
1:      moveq   #0,%d1
        move.b  (%a0)+,%d1
        beq.s   2f
        addi.w  #TILE_FONT - 0x20,%d1
        or.w    %d2,%d1
        move.w  %d1,(%a6)
        bra.s   1b
2:      rts

| a1: table of labels (cell, text), ended by a 0 cell. The n-th is drawn in palette bits d5.w
| when bit n of d7 is set, else in d4.w. Clobbers d0-d2, d6, a0-a1.
print_labels:
        moveq   #0,%d6
1:      move.w  (%a1)+,%d0
        beq.s   3f
        move.l  (%a1)+,%a0
        move.w  %d4,%d2
        btst    %d6,%d7
        beq.s   2f
        move.w  %d5,%d2
2:      bsr     print
        addq.w  #1,%d6
        bra.s   1b
3:      rts

| d3.w: value; d0.w: first cell. Four hex digits. Clobbers d0-d1, d3-d4.
print_hex:
        bsr     vram_write
        moveq   #3,%d4
1:      rol.w   #4,%d3
        move.w  %d3,%d1
        andi.w  #0x0F,%d1
        move.b  hex_digits(%pc,%d1.w),%d1
        addi.w  #TILE_FONT - 0x20,%d1
        move.w  %d1,(%a6)
        dbra    %d4,1b
        rts
hex_digits:
        .ascii  "0123456789ABCDEF"

| ---- per frame ----
move_ball:
        move.w  ball_x,%d0
        add.w   ball_dx,%d0
        cmpi.w  #496,%d0                        | the ball is 16 wide: 496 reaches x = 511
        blt.s   1f
        move.w  #-4,ball_dx
1:      tst.w   %d0
        bgt.s   2f
        move.w  #4,ball_dx
2:      move.w  %d0,ball_x
        move.w  #SPRITES,%d0
        bsr     vram_write
        move.w  #BALL_Y,(%a6)
        move.w  #0x0500,(%a6)                   | 2x2 cells, last sprite of the list
        move.w  #PRIORITY + PAL1 + TILE_BALL,(%a6)
        move.w  ball_x,(%a6)
        rts

| Pad 1 through TH: high gives ..CBRLDU, low ..SA00DU (active low). A 6-button pad answers
| the third low with ....0000 and the high after it with ....MXYZ; its counter starts over
| when TH has stayed high for a while, as it does until the next frame.
        .macro  th value
        move.b  #\value,(%a0)
        nop
        nop
        .endm

read_pad:
        lea     PAD1_DATA,%a0
        lea     pad_reads,%a1
        th      0x40
        move.b  (%a0),(%a1)                     | 0: ..CBRLDU
        th      0x00
        move.b  (%a0),1(%a1)                    | 1: ..SA00DU
        th      0x40
        th      0x00
        th      0x40
        th      0x00
        move.b  (%a0),2(%a1)                    | 2: ....0000 on a 6-button pad
        th      0x40
        move.b  (%a0),3(%a1)                    | 3: ....MXYZ on a 6-button pad
        moveq   #0,%d6                          | kind, and how many buttons it has
        moveq   #0,%d4
        move.b  1(%a1),%d0                      | a pad drives bits 2-3 low while TH is low
        andi.b  #0x0C,%d0
        bne.s   2f
        moveq   #3,%d6
        moveq   #8,%d4
        move.b  2(%a1),%d0
        andi.b  #0x0F,%d0
        bne.s   2f
        moveq   #6,%d6
        moveq   #12,%d4
2:      moveq   #0,%d7
        moveq   #0,%d5                          | label number
        lea     pad_bits,%a2
        moveq   #0,%d0
        bra.s   4f
3:      move.b  (%a2)+,%d0                      | which read
        move.b  (%a2)+,%d1                      | which bit of it, low while held
        move.b  0(%a1,%d0.w),%d2
        btst    %d1,%d2
        bne.s   5f
        bset    %d5,%d7
5:      addq.w  #1,%d5
4:      dbra    %d4,3b
        move.w  %d7,buttons
        move.w  %d6,pad_kind
        rts

draw_status:
        cell_a  ROW_FRAME, 14
        move.w  frame,%d3
        bsr     print_hex
        cell_a  ROW_PAD, 19                     | pad type digit, then the button bits
        bsr     vram_write
        move.w  pad_kind,%d1
        addi.w  #TILE_FONT - 0x20 + '0',%d1
        move.w  %d1,(%a6)
        cell_a  ROW_PAD, 29
        move.w  buttons,%d3
        bsr     print_hex
        lea     button_labels,%a1               | each label lit while its button is held
        move.w  buttons,%d7
        move.w  #PAL3,%d4
        move.w  #PAL2,%d5
        bra     print_labels

| ---- sound ----
| The 68000 reaches the YM2612 only while it holds the Z80 bus, and the chip is held in reset
| with the Z80, so the Z80 is let out of reset and then kept off the bus for good. Every wait
| on the hardware is bounded, so a missing answer costs sound, never the picture.
sound_init:
        move.w  #0x0100,Z80_BUSREQ
        move.w  #0x0100,Z80_RESET
        move.w  #0x0FFF,%d0
1:      btst    #0,Z80_BUSREQ                   | 0 once the bus is granted
        dbeq    %d0,1b
        move.b  #0xF3,Z80_RAM                   | DI; HALT, should the Z80 ever run
        move.b  #0x76,Z80_RAM + 1
        lea     PSG_PORT,%a1
        move.b  #0x9F,(%a1)                     | the four PSG channels silent
        move.b  #0xBF,(%a1)
        move.b  #0xDF,(%a1)
        move.b  #0xFF,(%a1)
        lea     ym_setup,%a2
2:      move.b  (%a2)+,%d0
        beq.s   3f
        move.b  (%a2)+,%d1
        bsr     ym_write
        bra.s   2b
3:      rts

| d0.b: register, d1.b: value, both to part I (channels 1-3). Clobbers d2, a0.
ym_write:
        lea     YM_PORT0,%a0
        bsr.s   ym_wait
        move.b  %d0,(%a0)
        bsr.s   ym_wait
        move.b  %d1,1(%a0)
        rts
ym_wait:
        move.w  #0xFF,%d2
1:      btst    #7,(%a0)                        | busy flag
        dbeq    %d2,1b
        rts

| Each step: FM channel 1 as block << 11 | F-number, then the PSG tone period; 0 rests.
play_tune:
        move.w  tune_timer,%d3
        bne.s   2f
        lea     tune,%a3                        | a new step
        adda.w  tune_step,%a3
        move.w  (%a3)+,%d4
        beq.s   1f
        moveq   #0x28,%d0                       | key off, new pitch, key on
        moveq   #0x00,%d1
        bsr     ym_write
        move.w  %d4,%d1
        lsr.w   #8,%d1
        moveq   #0xA4-256,%d0                   | block and F-number high bits first
        bsr     ym_write
        move.b  %d4,%d1
        moveq   #0xA0-256,%d0
        bsr     ym_write
        moveq   #0x28,%d0
        move.b  #0xF0,%d1                       | all four operators of channel 1
        bsr     ym_write
1:      move.w  (%a3)+,%d4
        beq.s   2f
        move.b  %d4,%d1                         | tone 0: low four bits, then the high six
        andi.b  #0x0F,%d1
        ori.b   #0x80,%d1
        move.b  %d1,PSG_PORT
        lsr.w   #4,%d4
        andi.b  #0x3F,%d4
        move.b  %d4,PSG_PORT
        move.b  #0x93,PSG_PORT                  | tone 0 fairly loud
2:      cmpi.w  #NOTE_FRAMES,%d3
        bne.s   3f
        moveq   #0x28,%d0                       | the note ends
        moveq   #0x00,%d1
        bsr     ym_write
        move.b  #0x9F,PSG_PORT
3:      addq.w  #1,%d3
        cmpi.w  #STEP_FRAMES,%d3
        bne.s   5f
        moveq   #0,%d3
        move.w  tune_step,%d0
        addq.w  #4,%d0
        cmpi.w  #tune_end - tune,%d0
        bne.s   4f
        moveq   #0,%d0
4:      move.w  %d0,tune_step
5:      move.w  %d3,tune_timer
        rts

| ---- data ----
vdp_registers:
        .short  0x8004                          | no HBlank interrupt
        .short  0x8134                          | mode 5, display off while setting up
        .short  0x8200 + PLANE_A / 0x400
        .short  0x8300 + 0xB000 / 0x400         | window table (the window stays empty)
        .short  0x8400 + PLANE_B / 0x2000
        .short  0x8500 + SPRITES / 0x200
        .short  0x8700                          | backdrop: palette 0, colour 0
        .short  0x8AFF
        .short  0x8B00                          | whole-screen scrolling
        .short  0x8C81                          | 40 columns, no interlace, no shadow
        .short  0x8D00 + HSCROLL / 0x400
        .short  0x8F02                          | address step 2
        .short  0x9001                          | planes 64x32 cells
        .short  0x9100                          | no window
        .short  0x9200
vdp_registers_end:

| 0000BBB0GGG0RRR0 per colour.
palettes:
        | line 0: backdrop, bars (white yellow cyan green magenta red blue dark grey),
        | stripes (orange, light blue), greys, and white text
        .short  0x0200, 0x0EEE, 0x00EE, 0x0EE0, 0x00E0, 0x0E0E, 0x000E, 0x0E00
        .short  0x0222, 0x006E, 0x0E84, 0x0888, 0x0444, 0x0CCC, 0x0A8E, 0x0EEE
        | line 1: grid lines; the ball in colour 15
        .short  0x0000, 0x0642, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000
        .short  0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x004E
        | line 2: a held button
        .short  0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000
        .short  0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x00EE
        | line 3: a released button
        .short  0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000
        .short  0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0666

| Part I set-up of channel 1: algorithm 4 (operator 1 into 2, 3 into 4), a short plucked
| envelope, both speakers. Register, value; 0 ends. Operator registers go 1, 3, 2, 4.
ym_setup:
        .byte   0x22, 0x00                      | LFO off
        .byte   0x27, 0x00                      | timers off, channel 3 normal
        .byte   0x2B, 0x00                      | DAC off
        .byte   0x28, 0x00, 0x28, 0x01, 0x28, 0x02
        .byte   0x30, 0x02, 0x34, 0x04, 0x38, 0x01, 0x3C, 0x01 | multiples
        .byte   0x40, 0x1C, 0x44, 0x28, 0x48, 0x04, 0x4C, 0x08 | levels: carriers loud
        .byte   0x50, 0x1F, 0x54, 0x1F, 0x58, 0x1F, 0x5C, 0x1F | fastest attack
        .byte   0x60, 0x0A, 0x64, 0x0A, 0x68, 0x06, 0x6C, 0x06 | first decay
        .byte   0x70, 0x04, 0x74, 0x04, 0x78, 0x04, 0x7C, 0x04 | second decay
        .byte   0x80, 0x26, 0x84, 0x26, 0x88, 0x26, 0x8C, 0x26 | sustain level, release
        .byte   0x90, 0x00, 0x94, 0x00, 0x98, 0x00, 0x9C, 0x00 | no SSG envelope
        .byte   0xB0, 0x2C                      | feedback 5, algorithm 4
        .byte   0xB4, 0xC0                      | left and right
        .byte   0
        .balign 2

        | F-numbers of octave 4 (block 4) and PSG periods (3.58 MHz / 32 / f).
        .equ    C4, 4 * 2048 + 644
        .equ    D4, 4 * 2048 + 722
        .equ    E4, 4 * 2048 + 810
        .equ    F4, 4 * 2048 + 858
        .equ    G4, 4 * 2048 + 964
        .equ    A4, 4 * 2048 + 1081
        .equ    B4, 4 * 2048 + 1214
        .equ    C5, 5 * 2048 + 644
        .equ    PC5, 214
        .equ    PE5, 170
        .equ    PF5, 160
        .equ    PG5, 143
        .equ    PA5, 127
        .equ    PB5, 113
        .equ    PC6, 107
tune:
        .short  C4, PE5,  E4, 0,  G4, PG5,  C5, 0
        .short  A4, PC6,  F4, 0,  C4, PA5,  F4, 0
        .short  G4, PB5,  B4, 0,  D4, PG5,  G4, 0
        .short  C5, PC6,  G4, PG5,  C4, PE5,  0, 0
tune_end:

| The ball, 16 rows of 16 pixels.
ball:
        .short  0x07E0, 0x1FF8, 0x3FFC, 0x7FFE, 0x7FFE, 0xFFFF, 0xFFFF, 0xFFFF
        .short  0xFFFF, 0xFFFF, 0xFFFF, 0x7FFE, 0x7FFE, 0x3FFC, 0x1FF8, 0x07E0

| A text and the cell of plane A where it starts.
        .macro  label row, column, text
        .short  PLANE_A + (\row * 64 + \column) * 2
        .long   \text
        .endm

fixed_texts:
        label   12, 59, text_wrap_left          | in the 40 extra pixels on the left
        label   12, 40, text_wrap_right         | and on the right
        label   ROW_TITLE, 8, text_title
        label   ROW_FRAME, 8, text_frame
        label   ROW_PAD, 8, text_pad
        .short  0

| Each label's button: the read of read_pad that carries it, and its bit there.
pad_bits:
        .byte   0, 0, 0, 1, 0, 2, 0, 3          | up, down, left, right
        .byte   1, 4, 0, 4, 0, 5, 1, 5          | A, B, C, START
        .byte   3, 2, 3, 1, 3, 0, 3, 3          | X, Y, Z, MODE: 6-button pads only

| Where each button's label goes (cell of plane A), bit n of `buttons` for the n-th.
button_labels:
        label   ROW_DPAD, 8, text_up
        label   ROW_DPAD, 12, text_down
        label   ROW_DPAD, 18, text_left
        label   ROW_DPAD, 24, text_right
        label   ROW_KEYS, 8, text_a
        label   ROW_KEYS, 10, text_b
        label   ROW_KEYS, 12, text_c
        label   ROW_KEYS, 14, text_start
        label   ROW_KEYS, 21, text_x
        label   ROW_KEYS, 23, text_y
        label   ROW_KEYS, 25, text_z
        label   ROW_KEYS, 27, text_mode
        .short  0

text_title:     .asciz  "KRVX PANORAMA TEST CARD"
text_frame:     .asciz  "FRAME"
text_pad:       .asciz  "PAD 1 TYPE   BUTTONS"
text_wrap_left: .asciz  "<<<<<"
text_wrap_right: .asciz ">>>>>"
text_up:        .asciz  "UP"
text_down:      .asciz  "DOWN"
text_left:      .asciz  "LEFT"
text_right:     .asciz  "RIGHT"
text_a:         .asciz  "A"
text_b:         .asciz  "B"
text_c:         .asciz  "C"
text_start:     .asciz  "START"
text_x:         .asciz  "X"
text_y:         .asciz  "Y"
text_z:         .asciz  "Z"
text_mode:      .asciz  "MODE"

| 8x8 glyphs for ASCII 0x20-0x5F, row 0 first, bit 7 leftmost.
font:
        .fill   13 * 8, 1, 0                    | 0x20-0x2C blank
        .byte   0x00, 0x00, 0x00, 0x7E, 0x00, 0x00, 0x00, 0x00  | -
        .byte   0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0x18, 0x00  | .
        .byte   0x03, 0x06, 0x0C, 0x18, 0x30, 0x60, 0xC0, 0x00  | /
        .byte   0x7E, 0xC7, 0xCF, 0xDB, 0xF3, 0xE3, 0x7E, 0x00  | 0
        .byte   0x18, 0x38, 0x78, 0x18, 0x18, 0x18, 0x7E, 0x00  | 1
        .byte   0x7E, 0xC3, 0x03, 0x3E, 0x60, 0xC0, 0xFF, 0x00  | 2
        .byte   0x7E, 0xC3, 0x03, 0x1E, 0x03, 0xC3, 0x7E, 0x00  | 3
        .byte   0x0E, 0x1E, 0x36, 0x66, 0xFF, 0x06, 0x06, 0x00  | 4
        .byte   0xFE, 0xC0, 0xFC, 0x03, 0x03, 0xC3, 0x7E, 0x00  | 5
        .byte   0x3E, 0x60, 0xC0, 0xFE, 0xC3, 0xC3, 0x7E, 0x00  | 6
        .byte   0xFF, 0x03, 0x06, 0x0C, 0x18, 0x18, 0x18, 0x00  | 7
        .byte   0x7E, 0xC3, 0xC3, 0x7E, 0xC3, 0xC3, 0x7E, 0x00  | 8
        .byte   0x7E, 0xC3, 0xC3, 0x7F, 0x03, 0x06, 0x7C, 0x00  | 9
        .byte   0x00, 0x18, 0x18, 0x00, 0x18, 0x18, 0x00, 0x00  | :
        .fill   8, 1, 0                         | 0x3B blank
        .byte   0x0C, 0x18, 0x30, 0x60, 0x30, 0x18, 0x0C, 0x00  | <
        .fill   8, 1, 0                         | 0x3D blank
        .byte   0x30, 0x18, 0x0C, 0x06, 0x0C, 0x18, 0x30, 0x00  | >
        .fill   2 * 8, 1, 0                     | 0x3F-0x40 blank
        .byte   0x3C, 0x66, 0xC3, 0xC3, 0xFF, 0xC3, 0xC3, 0x00  | A
        .byte   0xFE, 0xC3, 0xC3, 0xFE, 0xC3, 0xC3, 0xFE, 0x00  | B
        .byte   0x7E, 0xC3, 0xC0, 0xC0, 0xC0, 0xC3, 0x7E, 0x00  | C
        .byte   0xFC, 0xC6, 0xC3, 0xC3, 0xC3, 0xC6, 0xFC, 0x00  | D
        .byte   0xFF, 0xC0, 0xC0, 0xFC, 0xC0, 0xC0, 0xFF, 0x00  | E
        .byte   0xFF, 0xC0, 0xC0, 0xFC, 0xC0, 0xC0, 0xC0, 0x00  | F
        .byte   0x7E, 0xC3, 0xC0, 0xCF, 0xC3, 0xC3, 0x7F, 0x00  | G
        .byte   0xC3, 0xC3, 0xC3, 0xFF, 0xC3, 0xC3, 0xC3, 0x00  | H
        .byte   0x7E, 0x18, 0x18, 0x18, 0x18, 0x18, 0x7E, 0x00  | I
        .byte   0x1F, 0x06, 0x06, 0x06, 0xC6, 0xC6, 0x7C, 0x00  | J
        .byte   0xC6, 0xCC, 0xD8, 0xF0, 0xD8, 0xCC, 0xC6, 0x00  | K
        .byte   0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xFF, 0x00  | L
        .byte   0xC3, 0xE7, 0xFF, 0xDB, 0xC3, 0xC3, 0xC3, 0x00  | M
        .byte   0xC3, 0xE3, 0xF3, 0xDB, 0xCF, 0xC7, 0xC3, 0x00  | N
        .byte   0x7E, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0x7E, 0x00  | O
        .byte   0xFE, 0xC3, 0xC3, 0xFE, 0xC0, 0xC0, 0xC0, 0x00  | P
        .byte   0x7E, 0xC3, 0xC3, 0xC3, 0xDB, 0xCE, 0x7B, 0x00  | Q
        .byte   0xFE, 0xC3, 0xC3, 0xFE, 0xD8, 0xCC, 0xC6, 0x00  | R
        .byte   0x7E, 0xC3, 0xC0, 0x7E, 0x03, 0xC3, 0x7E, 0x00  | S
        .byte   0xFF, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x00  | T
        .byte   0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0x7E, 0x00  | U
        .byte   0xC3, 0xC3, 0xC3, 0xC3, 0x66, 0x3C, 0x18, 0x00  | V
        .byte   0xC3, 0xC3, 0xC3, 0xDB, 0xFF, 0xE7, 0xC3, 0x00  | W
        .byte   0xC3, 0x66, 0x3C, 0x18, 0x3C, 0x66, 0xC3, 0x00  | X
        .byte   0xC3, 0x66, 0x3C, 0x18, 0x18, 0x18, 0x18, 0x00  | Y
        .byte   0xFF, 0x06, 0x0C, 0x18, 0x30, 0x60, 0xFF, 0x00  | Z
        .fill   5 * 8, 1, 0                     | 0x5B-0x5F blank
        .balign 0x10000, 0xFF                   | one whole 64 KB bank
rom_end:
