// How the stand-in BIOS and DOS answer the program's environment checks.
#pragma once

#include <cstdint>
#include <optional>

namespace pc {

struct MachineProfile {
  std::optional<uint8_t> displayCode = 0x08;  // BL of INT 10h AX=1A00h; nullopt: no such service
  uint16_t dosVersionAx = 0x1606;             // AX of INT 21h AH=30h (AL major, AH minor)
  bool desqview = false;                      // the DesqView date check answers AL != FFh
  bool multiplexVectorSet = true;             // false: INT 2Fh vector is 0000:0000
  uint16_t windowsAx = 0x1600;                // AX returned by INT 2Fh AX=1600h
};

}  // namespace pc
