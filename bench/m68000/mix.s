| Benchmark mix: a loop of register saves, arithmetic, shifts, a multiply, branches and memory
| traffic both to a direct RAM bank (0x10000) and to a bank behind handlers (0x200000).
        .text
        .long   0x8000
        .long   start
        .org    0x400
start:  move.w  #0x2700,%sr
        moveq   #0,%d1
        moveq   #0,%d5
outer:  lea     0x10000,%a0
        lea     0x200000,%a1
        move.w  #255,%d7
inner:  movem.l %d2-%d4/%a2-%a3,-(%sp)
        move.l  (%a0)+,%d0
        add.l   %d0,%d1
        move.w  %d1,%d2
        eor.w   %d5,%d2
        lsl.l   #3,%d2
        move.w  %d2,(%a1)
        move.w  2(%a1),%d3
        mulu.w  %d3,%d2
        addq.w  #1,%d5
        cmp.l   %d2,%d5
        bne.s   1f
        nop
1:      move.b  %d5,-4(%a0)
        move.l  %d1,0x100(%a0)
        movem.l (%sp)+,%d2-%d4/%a2-%a3
        dbf     %d7,inner
        bra.s   outer
