/* Links quillet like any C library: packs three fields of a CAN-style
 * frame into zeros, reads them back, and exits 0 when all agree. */
#include <quillet.h>

#include <stdio.h>

int main(void)
{
    uint8_t frame[8] = {0};
    int2bits(frame, 0, 11, 0x123);  /* identifier */
    int2bits(frame, 11, 1, 1);      /* flag */
    int2bits(frame, 12, 20, 0xABCDE);
    int ok = bits2int(frame, 0, 11) == 0x123 && bits2int(frame, 11, 1) == 1 &&
             bits2int(frame, 12, 20) == 0xABCDE && frame[0] == 0x24 && frame[1] == 0x7A;
    printf("consumer: %02X %02X %02X %02X %s\n", frame[0], frame[1], frame[2], frame[3],
           ok ? "ok" : "WRONG");
    return ok ? 0 : 1;
}
