/* consumer.c's frame through quillet_inline.h, which needs no library:
 * packs three fields into zeros, reads them back, and exits 0 when all
 * agree. */
#include <quillet_inline.h>

#include <stdio.h>

int main(void)
{
    uint8_t frame[8] = {0};
    quillet_int2bits(frame, 0, 11, 0x123);  /* identifier */
    quillet_int2bits(frame, 11, 1, 1);      /* flag */
    quillet_int2bits(frame, 12, 20, 0xABCDE);
    int ok = quillet_bits2int(frame, 0, 11) == 0x123 && quillet_bits2int(frame, 11, 1) == 1 &&
             quillet_bits2int(frame, 12, 20) == 0xABCDE && frame[0] == 0x24 && frame[1] == 0x7A;
    printf("consumer (inline): %02X %02X %02X %02X %s\n", frame[0], frame[1], frame[2], frame[3],
           ok ? "ok" : "WRONG");
    return ok ? 0 : 1;
}
