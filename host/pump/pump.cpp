#include "host/pump/pump.h"

#include <algorithm>
#include <utility>

#include "machine/hardware.h"

namespace pump {
namespace {

constexpr uint64_t IDLE_WAKE_FRAMES = 70;  // a resting host still looks in once a second

}  // namespace

std::string commandLine(const std::vector<std::string>& arguments) {
  std::string line(PROGRAM_NAME);
  for (const std::string& argument : arguments) line += " " + argument;
  return line;
}

Pump::Pump(Host& host, Options options) : host_(host), options_(std::move(options)) {}

Pump::~Pump() { attach(nullptr); }

void Pump::attach(pc::Machine* machine) {
  if (machine_) machine_->setFrameListener(nullptr);
  machine_ = machine;
  hostKeys_.clear();
  typed_.clear();
  held_.reset();
  ended_ = idle_ = wokenByKey_ = false;
  nextScriptEvent_ = 0;
  catchUpTo_ = 0;
  if (!machine_) return;
  boundary_ = framesEnded_ = machine_->frameNumber();
  nextChange_ = boundary_;
  machine_->setFrameListener(this);
  setPictures(options_.pictures);
}

std::optional<int> Pump::run(const Program& program, const std::vector<std::string>& arguments) {
  machine_->boot(commandLine(arguments));
  attach(machine_);
  stopped_.reset();
  deliverScriptKeys();
  try {
    return program(*machine_);
  } catch (const pc::HostStop&) {
    if (!stopped_) stopped_ = Stop::Host;
    return std::nullopt;
  }
}

void Pump::programEnded() {
  for (unsigned k = 0; k < pc::KEY_COUNT; ++k)
    if (held_[k]) machine_->releaseKey(pc::Key(k));
  held_.reset();
  hostKeys_.clear();
  typed_.clear();
  ended_ = true;
  idle_ = false;  // what the program left is new on the screen
}

bool Pump::runToEndOfNextFrame() {
  try {
    machine_->runToFrameEnd();
    machine_->runToFrameEnd();
  } catch (const pc::HostStop&) {
    if (!stopped_) stopped_ = Stop::Host;
    return false;
  }
  return true;
}

void Pump::keepExactTime() {
  pacer_.keepExactTime(beat_, host_.now());
}

void Pump::lockToDisplay(double nominalHz) {
  pacer_.lockToDisplay(nominalHz, beat_, host_.now());
}

uint64_t Pump::refreshed(Time when) {
  if (pacer_.retryLock(beat_, when)) host_.lockedToDisplay(true);
  return pacer_.refreshed(when, beat_);
}

void Pump::setPictures(Pictures pictures) {
  options_.pictures = pictures;
  if (machine_) machine_->setPicturesWanted(pictures != Pictures::None);
}

void Pump::press(pc::Key key, Time when) {
  if (held_[unsigned(key)] || ended_) return;
  held_[unsigned(key)] = true;
  hostKeys_.push_back({key, true, when});
}

void Pump::release(pc::Key key, Time when) {
  if (!held_[unsigned(key)]) return;
  held_[unsigned(key)] = false;
  hostKeys_.push_back({key, false, when});
}

void Pump::type(pc::Key key, bool press) {
  if (!ended_) typed_.push_back({key, press});
}

void Pump::releaseAll(Time when) {
  for (unsigned k = 0; k < pc::KEY_COUNT; ++k)
    if (held_[k]) release(pc::Key(k), when);
}

// The machine is already in the next frame: what the pump does here happens
// at the start of frame `boundary_`.
void Pump::frameFinished(const pc::FrameRecord& record) {
  framesEnded_ = record.number + 1;
  boundary_ = framesEnded_;
  ++beat_;
  nextChange_ = record.screen.nextChange;
  if (record.picture) drawnFrame_ = record.number;
  host_.frameEnded(record);
  if (options_.frameLimit && framesEnded_ >= options_.frameLimit) stop(Stop::Frames);
  std::optional<Time> spanEnd;
  bool shown = options_.pace == Pace::Headless || showInTime(record, spanEnd);
  if (!ended_) {
    deliverScriptKeys();
    if (shown) deliverHostKeys(spanEnd);
  }
  noteIdle();
  if (options_.endWhenIdle && !ended_ && scriptDone() && idleToTheEnd()) stop(Stop::Idle);
  if (options_.pictures == Pictures::WhileTheyChange)
    machine_->setPicturesWanted(!pictureSettled() || boundary_ >= nextChange_);
}

// One turn of a real-time host's loop: the frame taken in, then either a
// rest (nothing but input can change the picture before a later frame,
// whose boundaries are then run at once) or the wait the pacer asks for and
// a present. Returns whether the host shows this boundary (and so takes its
// keys now) rather than passing it on the way, and in `spanEnd` the end of
// the span of wall time whose keys the frame now beginning takes.
bool Pump::showInTime(const pc::FrameRecord& record, std::optional<Time>& spanEnd) {
  bool catchingUp = beat_ < catchUpTo_;
  if (!catchingUp) {
    host_.take(record);
    if (options_.rests) catchingUp = rest();
  }
  if (!catchingUp) {
    spanEnd = keepTime();
    if (std::exchange(wokenByKey_, false)) spanEnd = *spanEnd + frameLength();
  }
  host_.boundaryReached(boundary_);
  return !catchingUp;
}

// Every frame is run once the span of wall time whose keys it takes is over:
// locked to the display (and in the page) at the refresh that ends that span;
// in exact time as soon as its own time comes, with the keys of the frame's
// length of time before it. Then its picture is put up, for the span of
// wall time it stands for, and the next frame waits for its own time.
Time Pump::keepTime() {
  if (options_.pace == Pace::ByHost) {
    host_.present();
    return pacer_.scheduled(beat_ + 1);
  }
  if (pacer_.retryLock(beat_, host_.now())) host_.lockedToDisplay(true);
  if (pacer_.locked()) {
    do host_.present();
    while (pacer_.refreshed(host_.now(), beat_) == 0 && pacer_.locked());
    if (!pacer_.locked()) host_.lockedToDisplay(false);  // the presents showed no display's rate
    host_.wait(host_.now(), false);
    return pacer_.locked() ? pacer_.scheduled(beat_ + 1) : host_.now();
  }
  host_.present();
  Time due = pacer_.due(beat_, host_.now());
  host_.wait(due, false);
  return due;
}

// While the program waits on input and the host shows a frame that began
// so, the picture changes only where the machine's account says it can by
// itself (a blink that shows): the host sleeps until input comes or that
// frame is due (a resting host still looks in once a second), and the
// frames the wall clock has passed meanwhile are run at once; a key that
// came and waits for its boundary ends the rest. Returns whether the frames
// from this one on are run so.
//
// In exact time the frame whose time a waking key came in has not been run
// yet: the key comes in that frame, as far into it as it came, and the frame
// is run at once, late by that much, so the glide it starts shows in the next
// frame, put up at the start of its time, within a frame of the key as on a
// VGA. Keys that follow it while the frames run again come a frame later,
// with the frame that runs when their span is over: a hold that began at rest
// comes out one frame longer than the person's, one that began in motion as
// long. (Both alike would need the frame after the key run before its span
// is over, from a copy of the program as well as of the machine.)
bool Pump::rest() {
  std::optional<uint64_t> shown = host_.shownInFull();
  if (!idle_ || !hostKeys_.empty() || !typed_.empty() || !shown || *shown < idleFrom_ || nextChange_ <= boundary_)
    return false;
  uint64_t change = beat_ + std::min(nextChange_ - boundary_, IDLE_WAKE_FRAMES);
  Time now = host_.now();
  Time until = pacer_.due(change, now);
  if (until > now) host_.wait(until, true);
  wokenByKey_ = !hostKeys_.empty() && options_.pace == Pace::RealTime && !pacer_.locked();
  catchUpTo_ = std::min(pacer_.reachedBy(host_.now()), change);
  return beat_ < catchUpTo_;
}

pacing::Clock::duration Pump::frameLength() const {
  return std::chrono::duration_cast<pacing::Clock::duration>(std::chrono::duration<double>(1 / pacer_.framesPerSecond()));
}

void Pump::deliverScriptKeys() {
  const auto& events = options_.script.events;
  for (; nextScriptEvent_ < events.size() && events[nextScriptEvent_].frame <= boundary_; ++nextScriptEvent_)
    give(events[nextScriptEvent_].key, events[nextScriptEvent_].press);
}

// A person's keys reach the frame now beginning at the times they happened.
// The frame takes the keys of the frame's length of wall time before
// `spanEnd`, each as far into the frame as it came into that span, so the
// time between a press and its release is the person's, as a script's keys
// keep theirs. Headless, the keys come at once.
void Pump::deliverHostKeys(std::optional<Time> spanEnd) {
  size_t given = 0;
  for (; given < hostKeys_.size() && (!spanEnd || hostKeys_[given].when < *spanEnd); ++given) {
    const HostKey& key = hostKeys_[given];
    give(key.key, key.press, spanEnd ? clockOf(key.when, *spanEnd) : 0);
  }
  hostKeys_.erase(hostKeys_.begin(), hostKeys_.begin() + ptrdiff_t(given));
  for (const TypedKey& key : typed_) give(key.key, key.press);
  typed_.clear();
}

// The clock in the frame now beginning that stands for `when`, in the span
// of wall time ending at `spanEnd` that the frame stands for; a time before
// the span (the host was late) is the frame's start.
uint64_t Pump::clockOf(Time when, Time spanEnd) const {
  double into = std::chrono::duration<double>(when - spanEnd) / std::chrono::duration<double>(frameLength()) + 1;
  uint64_t dots = uint64_t(std::clamp(into, 0.0, 1.0) * double(hw::DOTS_PER_FRAME));
  return boundary_ * hw::DOTS_PER_FRAME + std::min<uint64_t>(dots, hw::DOTS_PER_FRAME - 1);
}

void Pump::give(pc::Key key, bool press, uint64_t at) {
  if (press)
    machine_->pressKey(key, at);
  else
    machine_->releaseKey(key, at);
}

// The program waits on input with the keyboard silent (or has ended): from
// the frame now beginning on, only input can change what it does.
void Pump::noteIdle() {
  bool idle = ended_ || (machine_->waitingOnInput() && machine_->keyboardIdle());
  if (idle && !idle_) idleFrom_ = boundary_;
  idle_ = idle;
}

// With its script done, the program waits on input with the keyboard silent
// and nothing left to change: in the key read at once (as runs have always
// ended there), polling port 60h (a document at rest) once the frame that
// ended began so and the one now beginning can show nothing new.
bool Pump::idleToTheEnd() const {
  if (!machine_->keyboardIdle()) return false;
  if (machine_->waitingInKeyRead()) return true;
  return machine_->waitingOnInput() && idleFrom_ < boundary_ && nextChange_ > boundary_;
}

// What the program did last (a colour loaded in the retrace, say) may show
// only in the frame after: the picture is settled once a frame that began
// with the program already idle has been drawn.
bool Pump::pictureSettled() const { return idle_ && drawnFrame_ && *drawnFrame_ >= idleFrom_; }

bool Pump::scriptDone() const {
  return nextScriptEvent_ == options_.script.events.size() && framesEnded_ >= options_.script.length;
}

void Pump::stop(Stop why) {
  stopped_ = why;
  throw pc::HostStop{};
}

}  // namespace pump
