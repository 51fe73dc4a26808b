| The sub 68000's program: the boot program copies it to the start of program RAM and releases
| the sub CPU, which starts from the vectors below. It answers the main CPU through the
| communication registers:
|   status 0 (0xFF8020): "RB" ready, "AK" command taken, "OK" done, "BZ" busy mode running
|   status 1: the main's ping word inverted; status 2: level-2 requests taken
|   status 3..7: what the mode reports (see each mode)
| The mode comes in command word 0 (0xFF8010), the ping in command word 1. At every start the
| backup RAM's first bytes get "KRVX" and a count of starts (see mark_backup).
        .set REGS, 0xFF8000
        .set MODE_HANDSHAKE, 1
        .set MODE_READ, 2
        .set MODE_DRAW, 3
        .set MODE_PCM, 4
        .set MODE_CDDA, 5
        .set MODE_BUSY, 6
        .set PCM, 0xFF0001              | chip register n at PCM + 2n
        .set PCM_WAVE, 0xFF2001         | window byte n at PCM_WAVE + 2n
        .set WORD_RAM, 0x080000         | 2M layout
        .set STAMPS, WORD_RAM + 0x0000  | stamp 1 at byte 128, stamp 2 at 256
        .set MAP, WORD_RAM + 0x1000
        .set TRACE, WORD_RAM + 0x2000
        .set IMAGE, WORD_RAM + 0x8000   | 256 x 224 pixels, 28 cells high
        .set READ_DMA, 0x040000         | sector 0 by DMA
        .set READ_HOST, 0x041000        | sector 2 by host reads
        .set READ_HEADERS, 0x042000     | the header bytes of each sector read
        .set L2_COUNT, 0x043000
        .set BACKUP, 0xFE0001           | backup RAM byte n at BACKUP + 2n

        .text
        .org 0
        dc.l    0x00080000, sub_start
        .rept   22
        dc.l    fault
        .endr
        dc.l    fault, ignore, level2, ignore, ignore, ignore, ignore, fault
        .rept   32
        dc.l    fault
        .endr

        .org 0x200
sub_start:
        move.w  #0x2700, %sr
        lea     BACKUP, %a0
        bsr     mark_backup
        clr.w   L2_COUNT
        move.b  #0x04, REGS + 0x33      | interrupt mask: level 2 (main request) only
        move.w  #0x2000, %sr
        move.w  #0x5242, REGS + 0x20    | "RB"
wait_command:
        move.w  REGS + 0x10, %d7        | sleeps here until the main CPU writes the command
        beq.s   wait_command
        move.w  REGS + 0x12, %d0
        not.w   %d0
        move.w  %d0, REGS + 0x22
        move.b  REGS + 0x0E, %d0        | main flag, answered inverted in the sub flag
        not.b   %d0
        move.b  %d0, REGS + 0x0F
        move.w  #0x414B, REGS + 0x20    | "AK"
1:      cmpi.w  #3, L2_COUNT            | the main CPU raises level 2 three times
        bne.s   1b
        move.w  L2_COUNT, REGS + 0x24
        cmpi.w  #MODE_READ, %d7
        beq     read_mode
        cmpi.w  #MODE_DRAW, %d7
        beq     draw_mode
        cmpi.w  #MODE_PCM, %d7
        beq     pcm_mode
        cmpi.w  #MODE_CDDA, %d7
        beq     cdda_mode
        cmpi.w  #MODE_BUSY, %d7
        beq     busy_mode
done:
        move.b  #0x01, REGS + 0x03      | RET: word RAM back to the main CPU
        move.w  #0x4F4B, REGS + 0x20    | "OK"
idle:   bra.s   idle

| Bytes 0-3 of the memory on odd addresses from a0 = "KRVX", byte 4 counts the starts: a count
| above one shows the memory kept its bytes from the run before.
mark_backup:
        move.b  #0x4B, (%a0)
        move.b  #0x52, 2(%a0)
        move.b  #0x56, 4(%a0)
        move.b  #0x58, 6(%a0)
        addq.b  #1, 8(%a0)
        rts

level2: addq.w  #1, L2_COUNT
ignore: rte
fault:  move.w  #0xDEAD, REGS + 0x2E
        bra.s   fault

| Read mode: sectors 0, 1 and 2 from 00:02:00. Sector 0 goes by DMA to program RAM at
| READ_DMA, sector 1 by DMA to word RAM at 0, sector 2 by host reads of 0xFF8008 to
| READ_HOST; their header bytes go to READ_HEADERS. Status 3 = sectors read, status 4 = the
| last host read after the transfer ended (0xFFFF).
read_mode:
        bsr     data_init
        lea     REGS + 0x42, %a0
        move.b  #3, (%a0)               | read from 00:02:00
        bsr     set_time_0200
        move.w  #0, REGS + 0x4A
        lea     READ_HEADERS, %a3
        bsr     wait_sector
        move.b  #5, REGS + 0x04         | program RAM
        move.w  #READ_DMA / 8, REGS + 0x0A
        bsr     run_transfer
        bsr     wait_sector
        move.b  #7, REGS + 0x04         | word RAM
        move.w  #0, REGS + 0x0A
        bsr     run_transfer
        bsr     wait_sector
        move.b  #3, REGS + 0x04         | sub CPU host reads
        bsr     start_transfer
1:      btst    #6, REGS + 0x04         | host data ready
        beq.s   1b
        lea     READ_HOST, %a1
        move.w  #1023, %d0
2:      move.w  REGS + 0x08, (%a1)+
        dbra    %d0, 2b
        move.w  REGS + 0x08, REGS + 0x28
        move.b  #6, REGS + 0x42         | pause
        move.w  #0, REGS + 0x4A
        move.w  #3, REGS + 0x26
        bra     done

set_time_0200:                          | command digits 00:02:00
        clr.b   REGS + 0x44
        clr.b   REGS + 0x45
        clr.b   REGS + 0x46
        move.b  #2, REGS + 0x47
        clr.b   REGS + 0x48
        clr.b   REGS + 0x49
        rts

| Controller reset, then decoder on and storing, data output on, no interrupts.
data_init:
        move.b  #15, REGS + 0x05
        move.b  #0, REGS + 0x07
        move.b  #10, REGS + 0x05
        move.b  #0x84, REGS + 0x07      | control 0
        move.b  #0x00, REGS + 0x07      | control 1
        move.b  #1, REGS + 0x05
        move.b  #0x02, REGS + 0x07      | interface control
        rts

| Waits for the next decoded sector, keeps its header at (a3)+, points the transfer at its
| 2,048 data bytes and acknowledges the decoder.
wait_sector:
1:      move.b  #1, REGS + 0x05
        btst    #5, REGS + 0x07         | clear while a decoded sector is pending
        bne.s   1b
        move.b  #4, REGS + 0x05
        move.b  REGS + 0x07, (%a3)+
        move.b  REGS + 0x07, (%a3)+
        move.b  REGS + 0x07, (%a3)+
        move.b  REGS + 0x07, (%a3)+
        move.b  #8, REGS + 0x05         | block pointer
        moveq   #0, %d1
        move.b  REGS + 0x07, %d1
        move.b  REGS + 0x07, %d2
        lsl.w   #8, %d2
        move.b  %d1, %d2
        addq.w  #4, %d2                 | past the header
        move.b  #4, REGS + 0x05         | transfer address
        move.b  %d2, REGS + 0x07
        lsr.w   #8, %d2
        move.b  %d2, REGS + 0x07
        move.b  #2, REGS + 0x05         | transfer count 2,047
        move.b  #0xFF, REGS + 0x07
        move.b  #0x07, REGS + 0x07
        move.b  #15, REGS + 0x05
        move.b  REGS + 0x07, %d0
        rts

start_transfer:
        move.b  #6, REGS + 0x05
        move.b  #0, REGS + 0x07
        rts

run_transfer:
        bsr.s   start_transfer
1:      btst    #7, REGS + 0x04         | sleeps until the DMA ends
        beq.s   1b
        rts

| Draw mode: the graphics ASIC draws 256 x 224 pixels at IMAGE. Status 3 = register 0x58.
draw_mode:
        bsr     draw_setup
        bsr     draw_start
1:      btst    #7, REGS + 0x58         | sleeps until the ASIC ends
        bne.s   1b
        move.w  REGS + 0x58, REGS + 0x26
        bra     done

| Two 16 x 16 stamps of four solid cells (colours 1-4 and 5-8, cells down the columns first), a
| 16 x 16 map of them in all four rotations with a transparent diagonal, and a trace table that
| turns and slants the map.
draw_setup:
        lea     STAMPS + 128, %a0
        move.l  #0x11111111, %d3
        move.l  %d3, %d0                | colour 1 in every nibble
        moveq   #7, %d2                 | 8 cells
1:      moveq   #7, %d1                 | 32 bytes a cell
2:      move.l  %d0, (%a0)+
        dbra    %d1, 2b
        add.l   %d3, %d0                | next colour
        dbra    %d2, 1b
        lea     MAP, %a0
        moveq   #0, %d1                 | row
3:      moveq   #0, %d2                 | column
4:      moveq   #0, %d0
        cmp.w   %d1, %d2
        beq.s   5f
        move.w  %d1, %d0
        add.w   %d2, %d0
        andi.w  #1, %d0
        addq.w  #1, %d0                 | stamp 1 or 2
        move.w  %d1, %d3
        andi.w  #3, %d3
        ror.w   #3, %d3                 | rotation in bits 13-14
        or.w    %d3, %d0
5:      move.w  %d0, (%a0)+
        addq.w  #1, %d2
        cmpi.w  #16, %d2
        bne.s   4b
        addq.w  #1, %d1
        cmpi.w  #16, %d1
        bne.s   3b
        lea     TRACE, %a0
        move.w  #0x0400, %d0            | X start, pixels x 8
        moveq   #0, %d1                 | Y start
        move.w  #223, %d2
6:      move.w  %d0, (%a0)+
        move.w  %d1, (%a0)+
        move.w  #0x07C0, (%a0)+         | X step, pixels x 2,048
        move.w  #0x01C0, (%a0)+         | Y step
        subq.w  #2, %d0
        addq.w  #8, %d1
        dbra    %d2, 6b
        rts

draw_start:
        move.w  #0x0001, REGS + 0x58    | repeat, 16 x 16 stamps, 256 x 256 map
        move.w  #(MAP - WORD_RAM) / 4, REGS + 0x5A
        move.w  #27, REGS + 0x5C
        move.w  #(IMAGE - WORD_RAM) / 4, REGS + 0x5E
        move.w  #0, REGS + 0x60
        move.w  #256, REGS + 0x62
        move.w  #224, REGS + 0x64
        move.w  #(TRACE - WORD_RAM) / 4, REGS + 0x66
        rts

| PCM mode: channel 0 plays a 32-sample square wave one sample per output sample; the loop's
| first sample sounds twice, so a period lasts 33 output samples (about 986 Hz). Status 3 = channel 0's sample index a little later.
pcm_mode:
        moveq   #1, %d6
        bsr     pcm_setup
        move.w  #2000, %d0
1:      dbra    %d0, 1b
        moveq   #0, %d0
        move.b  PCM + 2 * 16, %d0       | sample index, low byte
        move.w  %d0, REGS + 0x26
        bra     done

| d6 = channels to start (1-8): channel n steps 0x800 - n x 0x100.
pcm_setup:
        move.b  #0x00, PCM + 2 * 7      | silent, window on bank 0
        lea     PCM_WAVE, %a0
        moveq   #15, %d0
1:      move.b  #0xC0, (%a0)            | +64
        addq.l  #2, %a0
        dbra    %d0, 1b
        moveq   #15, %d0
2:      move.b  #0x40, (%a0)            | -64
        addq.l  #2, %a0
        dbra    %d0, 2b
        move.b  #0xFF, (%a0)            | loop back to sample 0
        move.b  #0xFF, PCM + 2 * 8      | every channel off
        moveq   #0, %d1                 | channel
        move.w  #0x0800, %d2            | step
3:      move.b  %d1, %d0
        ori.b   #0x40, %d0
        move.b  %d0, PCM + 2 * 7        | select it
        move.b  #0x40, PCM + 2 * 0      | envelope
        move.b  #0xFF, PCM + 2 * 1      | pan: both sides full
        move.b  %d2, PCM + 2 * 2
        move.w  %d2, %d0
        lsr.w   #8, %d0
        move.b  %d0, PCM + 2 * 3
        move.b  #0, PCM + 2 * 4         | loop at sample 0
        move.b  #0, PCM + 2 * 5
        move.b  #0, PCM + 2 * 6         | start at sample 0
        subi.w  #0x0100, %d2
        addq.w  #1, %d1
        cmp.w   %d6, %d1
        bne.s   3b
        move.b  #0xC0, PCM + 2 * 7      | sounding, channel 0 selected
        moveq   #-1, %d0
        lsl.b   %d6, %d0                | bits 0..d6-1 clear: those channels on
        move.b  %d0, PCM + 2 * 8
        rts

| CD audio mode: asks the drive for track 2's start (report 5) and plays it from there at half
| volume (fader 0x2000). Status 3-5 = the start's minute, second and frame digits.
cdda_mode:
        move.w  #0x2000, REGS + 0x34
        bsr     play_track2
        move.w  REGS + 0x44, REGS + 0x26
        move.w  REGS + 0x46, REGS + 0x28
        move.w  REGS + 0x48, REGS + 0x2A
        bra     done

play_track2:
        move.b  #2, REGS + 0x42         | report
        move.b  #5, REGS + 0x45         | track start
        move.b  #0, REGS + 0x46
        move.b  #2, REGS + 0x47         | of track 2
        move.w  #0, REGS + 0x4A
        bsr.s   wait_drive
        move.w  REGS + 0x3A, REGS + 0x44
        move.w  REGS + 0x3C, REGS + 0x46
        move.w  REGS + 0x3E, REGS + 0x48
        move.b  #3, REGS + 0x42         | play
        move.w  #0, REGS + 0x4A

wait_drive:                             | the answer comes with the next 75 Hz tick
1:      move.b  REGS + 0x4B, %d0
        andi.b  #0xF0, %d0
        beq.s   1b
        rts

| Busy mode: eight PCM channels and CD audio sound while the ASIC draws again and again and
| the CPU works between its looks at the busy bit. Status 3 counts finished pictures.
busy_mode:
        moveq   #8, %d6
        bsr     pcm_setup
        bsr     play_track2
        bsr     draw_setup
        move.w  #0x425A, REGS + 0x20    | "BZ"
        moveq   #0, %d5
1:      bsr     draw_start
2:      move.w  #40, %d0                | longer than the poll window, so the CPU keeps running
3:      add.l   %d0, %d4
        dbra    %d0, 3b
        btst    #7, REGS + 0x58
        bne.s   2b
        addq.w  #1, %d5
        move.w  %d5, REGS + 0x26
        bra.s   1b
