#include "pc/pc.h"

namespace pc {

void devices_port_out(Pc& pc, uint16_t port, uint8_t value) {
    switch (port) {
    case 0x61: pc.sound.port61 = value; return;
    default: return;
    }
}

uint8_t devices_port_in(Pc& pc, uint16_t port) {
    switch (port) {
    case 0x61: return pc.sound.port61;
    default: return 0xFF;
    }
}

} // namespace pc
