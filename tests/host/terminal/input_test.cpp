// What the terminal's bytes become: keys from the legacy encodings and from
// the kitty keyboard protocol, the interrupt, focus changes and the replies
// to the host's queries.
#include "host/terminal/input.h"

#include <gtest/gtest.h>

#include <optional>

#include <string>
#include <vector>

namespace terminal {
namespace {

using pc::Key;
using Kind = InputEvent::Kind;

std::vector<InputEvent> decode(const std::vector<std::string>& reads, bool eventTypes = false) {
  InputDecoder decoder;
  decoder.reportEventTypes(eventTypes);
  std::vector<InputEvent> events;
  for (const std::string& bytes : reads) decoder.feed(bytes, events);
  return events;
}

struct KeyCase {
  const char* bytes;
  Key key;
  KeyAction action = KeyAction::Typed;
  bool shifted = false;
  bool eventTypes = false;
};

void PrintTo(const KeyCase& c, std::ostream* out) {
  *out << testing::PrintToString(std::string(c.bytes)) << (c.eventTypes ? " with event types" : "");
}

class OneKey : public testing::TestWithParam<KeyCase> {};

TEST_P(OneKey, DecodesToThatKey) {
  const KeyCase& c = GetParam();
  auto events = decode({c.bytes}, c.eventTypes);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, Kind::Key);
  EXPECT_EQ(keyName(events[0].key), keyName(c.key));
  EXPECT_EQ(int(events[0].action), int(c.action));
  EXPECT_EQ(events[0].shifted, c.shifted);
}

INSTANTIATE_TEST_SUITE_P(Legacy, OneKey, testing::Values(
    KeyCase{"\x1b[A", Key::Up}, KeyCase{"\x1b[B", Key::Down}, KeyCase{"\x1bOB", Key::Down},
    KeyCase{"\x1b[1;5B", Key::Down}, KeyCase{"\x1b[C", Key::Right}, KeyCase{"\x1bOD", Key::Left},
    KeyCase{"\x1b[H", Key::Home}, KeyCase{"\x1b[4~", Key::End}, KeyCase{"\x1b[5~", Key::PgUp},
    KeyCase{"\x1b[6~", Key::PgDn}, KeyCase{"\x1b[2~", Key::Insert}, KeyCase{"\x1b[3~", Key::Delete},
    KeyCase{"\x1bOP", Key::F1}, KeyCase{"\x1bOR", Key::F3}, KeyCase{"\x1b[15~", Key::F5},
    KeyCase{"\x1b[24~", Key::F12}, KeyCase{"\r", Key::Enter}, KeyCase{"\t", Key::Tab},
    KeyCase{"\x7f", Key::Backspace}, KeyCase{" ", Key::Space}, KeyCase{"h", Key::H},
    KeyCase{"P", Key::P, KeyAction::Typed, true}, KeyCase{"7", Key::Digit7}, KeyCase{"\x1bOM", Key::KpEnter},
    KeyCase{"\x1b", Key::Esc}, KeyCase{"\x1bx", Key::X}));

INSTANTIATE_TEST_SUITE_P(KittyProtocol, OneKey, testing::Values(
    KeyCase{"\x1b[27u", Key::Esc, KeyAction::Press, false, true},
    KeyCase{"\x1b[27;1:3u", Key::Esc, KeyAction::Release, false, true},
    KeyCase{"\x1b[13;1:2u", Key::Enter, KeyAction::Repeat, false, true},
    KeyCase{"\x1b[B", Key::Down, KeyAction::Press, false, true},
    KeyCase{"\x1b[1;1:3B", Key::Down, KeyAction::Release, false, true},
    KeyCase{"\x1b[6;1:3~", Key::PgDn, KeyAction::Release, false, true},
    KeyCase{"\x1b[104;2u", Key::H, KeyAction::Press, false, true},
    KeyCase{"\x1b[57419u", Key::KpUp, KeyAction::Press, false, true},
    KeyCase{"\x1b[57401;1:3u", Key::KpDown, KeyAction::Release, false, true},
    KeyCase{"\x1b[57414u", Key::KpEnter, KeyAction::Press, false, true},
    KeyCase{"\x1b[57399u", Key::KpInsert, KeyAction::Press, false, true},
    KeyCase{"\x1b[57409u", Key::KpDelete, KeyAction::Press, false, true},
    KeyCase{"\x1b[57410u", Key::KpDivide, KeyAction::Press, false, true},
    KeyCase{"\x1b[57413u", Key::KpPlus, KeyAction::Press, false, true},
    KeyCase{"\x1b[57425u", Key::KpInsert, KeyAction::Press, false, true},
    KeyCase{"\x1b[57427;1:3u", Key::Kp5, KeyAction::Release, false, true},
    KeyCase{"\x1b[57441;2u", Key::LShift, KeyAction::Press, false, true},
    KeyCase{"\x1b[13~", Key::F3, KeyAction::Press, false, true},
    // An event type said outright is used even before the protocol is known to be on.
    KeyCase{"\x1b[1;1:3A", Key::Up, KeyAction::Release}));

TEST(InputDecoder, TakesALoneEscAtOnceButWaitsForTheRestOfASplitSequence) {
  auto events = decode({"\x1b[", "B", "\x1b"});
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].key, Key::Down);
  EXPECT_EQ(events[1].key, Key::Esc);
  events = decode({"\x1b\x1b[B"});
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].key, Key::Esc);
  EXPECT_EQ(events[1].key, Key::Down);
}

TEST(InputDecoder, SeesCtrlCCtrlZAndCtrlTInBothEncodings) {
  struct Case {
    const char* bytes;
    std::optional<Kind> kind;  // nullopt: nothing
  };
  for (const Case& c : std::initializer_list<Case>{
           {"\x03", Kind::Interrupt}, {"\x1b[99;5u", Kind::Interrupt}, {"\x1b[99;5:1u", Kind::Interrupt},
           {"\x1b[99;5:3u", std::nullopt},  // the release of Ctrl+C is no second interrupt
           {"\x1a", Kind::Suspend}, {"\x1b[122;5u", Kind::Suspend}, {"\x1b[122;5:1u", Kind::Suspend},
           {"\x1b[122;5:2u", std::nullopt},  // held, Ctrl+Z stops the viewer once
           {"\x1b[122;5:3u", std::nullopt},
           {"\x14", Kind::CopyText}, {"\x1b[116;5u", Kind::CopyText}, {"\x1b[116;5:1u", Kind::CopyText},
           {"\x1b[116;5:2u", std::nullopt},  // held, Ctrl+T copies once
           {"\x1b[116;5:3u", std::nullopt}}) {
    auto events = decode({c.bytes}, true);
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    ASSERT_EQ(events.size(), c.kind ? 1u : 0u);
    if (c.kind) {
      EXPECT_EQ(events[0].kind, *c.kind);
    }
  }
  auto plainC = decode({"\x1b[99u"}, true);
  ASSERT_EQ(plainC.size(), 1u);
  EXPECT_EQ(plainC[0].key, Key::C);
}

TEST(InputDecoder, ReadsTheRepliesToTheQueries) {
  auto events = decode({"\x1b[?11u", "\x1b_Gi=31;OK\x1b\\", "\x1b[6;16;8t", "\x1b[?2026;2$y", "\x1b[?62;4;22c",
                        "\x1b[I", "\x1b[O"});
  ASSERT_EQ(events.size(), 7u);
  EXPECT_EQ(events[0].kind, Kind::KeyboardFlags);
  EXPECT_EQ(events[0].values, std::vector<unsigned>{11});
  EXPECT_EQ(events[1].kind, Kind::GraphicsReply);
  EXPECT_EQ(events[1].text, "OK");
  EXPECT_EQ(events[2].kind, Kind::CellPixels);
  EXPECT_EQ(events[2].values, (std::vector<unsigned>{16, 8}));
  EXPECT_EQ(events[3].kind, Kind::ModeReport);
  EXPECT_EQ(events[3].values, (std::vector<unsigned>{2026, 2}));
  EXPECT_EQ(events[4].kind, Kind::DeviceAttributes);
  EXPECT_EQ(events[4].values, (std::vector<unsigned>{62, 4, 22}));
  EXPECT_EQ(events[5].kind, Kind::FocusIn);
  EXPECT_EQ(events[6].kind, Kind::FocusOut);
}

TEST(InputDecoder, ReadsTheTerminalsNameWhatItAllowsAndThatItAnsweredForItsClipboard) {
  auto events = decode({"\x1bP>|XTerm(379)\x1b\\", "\x1b]60;allowColorOps,allowWindowOps\x1b\\", "\x1b]60\x07",
                        "\x1b]52;;aGVsbG8=\x1b\\", "\x1bP1$r0m\x1b\\"});
  ASSERT_EQ(events.size(), 4u) << "a DCS that is no name is no reply";
  EXPECT_EQ(events[0].kind, Kind::TerminalName);
  EXPECT_EQ(events[0].text, "XTerm(379)");
  EXPECT_EQ(events[1].kind, Kind::AllowedFeatures);
  EXPECT_EQ(events[1].text, "allowColorOps,allowWindowOps");
  EXPECT_EQ(events[2].kind, Kind::AllowedFeatures);
  EXPECT_EQ(events[2].text, "");
  EXPECT_EQ(events[3].kind, Kind::ClipboardReply);
  EXPECT_EQ(events[3].text, "") << "what the clipboard holds is not kept";
}

TEST(InputDecoder, AReplySplitOverReadsIsStillOneReplyAndNoKeys) {
  auto events = decode({"\x1b_Gi=31;", "EINVAL:bad\x1b", "\\\x1b[?1;", "2c"});
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, Kind::GraphicsReply);
  EXPECT_EQ(events[0].text, "EINVAL:bad");
  EXPECT_EQ(events[1].kind, Kind::DeviceAttributes);
}

TEST(InputDecoder, PassesOverWhatItDoesNotKnow) {
  auto events = decode({"\x1b[>1;10;0c", "\x1b[200~", "\x1b[?1049h", "\x1b]11;rgb:0/0/0\x07", "\xc3\xa9", "~",
                        std::string(200, '9').insert(0, "\x1b[") + "B", "\x1b[B"});
  ASSERT_EQ(events.size(), 1u) << "an overlong sequence is dropped whole, not read as keys";
  EXPECT_EQ(events[0].key, Key::Down) << "what follows a dropped sequence is read again";
}

}  // namespace
}  // namespace terminal
