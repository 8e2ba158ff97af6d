// What the speed measurements run: the whole program on a headless stand-in
// PC, from start-up to shutdown, fed keys as a recorder key script.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "host/capture/key_script.h"
#include "machine/machine.h"

namespace bench {

// The keys, as a recorder key script: glides down and up the menu, then the
// third document scrolled down and back up, left as soon as it has coasted
// to rest (a view at rest reads port 60h as fast as it can: a load of its
// own, measured apart).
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
wait 38                                # its fades
press Down                             # 70 frames to full speed
wait 80
release Down
wait 57                                # coasting: 56 frames, short of the end
press Up
wait 80
release Up
wait 43                                # coasting: 42 frames, short of the start
tap Esc
wait 60
tap Esc
wait 80                                # shutdown fades
)";

// A document left at rest for five seconds: with nothing to wait for, the view
// reads port 60h as fast as it can, some 28,000 times a frame.
inline constexpr const char* RESTING_KEYS = R"(
wait 100
tap Enter
wait 400
tap Esc
wait 60
tap Esc
wait 80
)";

// The document at rest from its fade-in's end to the Esc that leaves it.
inline constexpr uint64_t RESTING_FROM = 150, RESTING_TO = 500;

capture::KeyScript scenarioScript(std::string_view keys = SCENARIO_KEYS);

// Selections gliding one after another, down the menu and back up: 20
// glides, from frame 100 to frame 500.
std::string glidingKeys();
inline constexpr uint64_t GLIDING_FROM = 100, GLIDING_TO = 500;

// The third document scrolled back and forth, Down and Up held 30 frames
// each in turn, from frame 150 to frame 440: it moves in all but the few
// frames where it turns.
std::string scrollingKeys();
inline constexpr uint64_t SCROLLING_FROM = 150, SCROLLING_TO = 440;

// Runs the keys on `machine`, with every picture scanned out or none, and
// returns the number of frames emulated; `atFrame` (if any) hears of every
// boundary.
uint64_t runScenario(pc::Machine& machine, const capture::KeyScript& script, bool pictures,
                     const std::function<void(uint64_t frame)>& atFrame = {});

}  // namespace bench
