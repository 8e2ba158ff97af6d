// What the speed measurements run: the whole program on a headless stand-in
// PC, through start-up, glides over the menu, a long document scrolled down
// and up, and shutdown.
#pragma once

#include <cstdint>

#include "host/capture/key_script.h"
#include "machine/machine.h"

namespace bench {

// The keys, as a recorder key script.
inline constexpr const char* SCENARIO_KEYS = R"(
wait 100                               # start-up fades
tap Down
wait 20
tap Down
wait 20
tap Down
wait 20
tap Down
wait 20
tap Down
wait 20
tap Up
wait 20
tap Up
wait 20
tap Up
wait 20
tap Up
wait 20
tap Up
wait 20
tap Down
wait 20
tap Down
wait 20
tap Enter                              # the third document, 90 rows
wait 60
press Down
wait 250
release Down
wait 80
press Up
wait 250
release Up
wait 80
tap Esc
wait 60
tap Esc
wait 80                                # shutdown fades
)";

capture::KeyScript scenarioScript();

// Runs the scenario on `machine` (its pictures as set by the caller) and
// returns the number of frames emulated.
uint64_t runScenario(pc::Machine& machine);

}  // namespace bench
