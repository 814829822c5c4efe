// The keyboard mapping of the SDL back end, open to tests: SDL scancodes are the USB HID
// usage numbers of the keys (4 = A, 41 = Escape, 225 = left Shift, ...).
#pragma once

#include <cstdint>

namespace platform {

// The DirectInput key code of an SDL scancode; 0 for a key that has none.
uint8_t dikFromScancode(int scancode);

}  // namespace platform
