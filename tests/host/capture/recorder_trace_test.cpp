#include <gtest/gtest.h>

#include <map>

#include "capture_support.h"
#include "host/capture/recorder.h"
#include "host/capture/usage_error.h"
#include "flow/program.h"

namespace capture {
namespace {

using capture_test::Json;
using capture_test::readTrace;

class RecorderTrace : public capture_test::ScratchTest {
 protected:
  Options tracing(KeyScript keys = {}) {
    Options options;
    options.keys = std::move(keys);
    options.trace = path("trace.jsonl");
    options.standardOutput = [this](char c) { output += c; };
    return options;
  }
  std::vector<Json> trace() { return readTrace(path("trace.jsonl")); }

  std::string output;
};

Json grey(int level) { return Json::array({level, level, level}); }

TEST_F(RecorderTrace, FrameObjectsCarryTheContractKeysInOrder) {
  RunResult result = record(tracing(), [](pc::Machine& m) { return capture_test::fadeProgram(m, 3, 0); });
  std::vector<Json> lines = trace();
  ASSERT_EQ(lines.size(), result.frames + 1);
  const Json& first = lines.front();
  std::vector<std::string> keys;
  for (const auto& item : first.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"frame", "map", "start", "rowScan", "pan", "cursor", "dac", "writes"}));
  EXPECT_EQ(first["frame"], 0);
  EXPECT_EQ(first["map"], "B800");
  EXPECT_EQ(first["start"], 0);
  EXPECT_EQ(first["rowScan"], 0);
  EXPECT_EQ(first["pan"], 8);
  ASSERT_EQ(first["cursor"].size(), 4u);
  EXPECT_EQ(first["cursor"][2], 13);  // the mode-3 cursor shape, emulated for 16-line cells
  EXPECT_EQ(first["cursor"][3], 14);
  ASSERT_EQ(first["dac"].size(), 64u);
  EXPECT_EQ(first["dac"][7], grey(42));
  EXPECT_EQ(first["writes"], Json::array());
  for (size_t k = 0; k + 1 < lines.size(); ++k) EXPECT_EQ(lines[k]["frame"], k);
}

// The cursor's row and column are its location's in display memory, 80
// cells a row: past row 255 as well, where the location lies beyond 20479.
TEST_F(RecorderTrace, TheCursorsRowAndColumnAreThoseOfItsLocationInMemory) {
  record(tracing(), [](pc::Machine& m) {
    for (uint16_t location : {uint16_t(32767), uint16_t(0xFFFF)}) {
      m.outWord(hw::VGA_CRTC_INDEX, uint16_t((location >> 8) << 8 | hw::CRTC_CURSOR_LOCATION_HIGH));
      m.outWord(hw::VGA_CRTC_INDEX, uint16_t((location & 0xFF) << 8 | hw::CRTC_CURSOR_LOCATION_LOW));
      capture_test::waitRetraceStart(m);
      capture_test::waitRetraceStart(m);
    }
    return capture_test::exitWith(m, 0);
  });
  std::vector<Json> lines = trace();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[1]["cursor"][0], 409);
  EXPECT_EQ(lines[1]["cursor"][1], 47);
  EXPECT_EQ(lines.end()[-2]["cursor"][0], 819);
  EXPECT_EQ(lines.end()[-2]["cursor"][1], 15);
}

TEST_F(RecorderTrace, DacAppearsOnlyWhereItChanged) {
  // Entry 1 gets levels 1, 2, 3 in the retraces of frames 0, 1, 2; the program
  // ends in frame 3; frame 4 shows the screen it left.
  RunResult result = record(tracing(), [](pc::Machine& m) { return capture_test::fadeProgram(m, 3, 0); });
  std::vector<Json> lines = trace();
  ASSERT_EQ(result.frames, 5u);
  for (int k = 1; k <= 3; ++k) {
    ASSERT_TRUE(lines[k].contains("dac")) << k;
    EXPECT_EQ(lines[k]["dac"][1], grey(k));
    EXPECT_EQ(lines[k]["writes"], Json::array()) << "a change after the last displayed line is the next frame's";
  }
  EXPECT_FALSE(lines[4].contains("dac"));
  EXPECT_EQ(lines[5], Json::parse(R"({"end":"exit","status":0})"));
}

TEST_F(RecorderTrace, WritesNameTheFirstLineThatShowsThem) {
  record(tracing(), [](pc::Machine& m) {
    capture_test::waitForFrame(m, 1);
    capture_test::waitForLine(m, 100);
    capture_test::setDac(m, 4, {63, 0, 0});
    capture_test::waitForLine(m, 250);
    capture_test::setDac(m, 4, {0, 63, 0});
    capture_test::setDac(m, 200, {1, 2, 3});
    return capture_test::exitWith(m, 0);
  });
  std::vector<Json> lines = trace();
  EXPECT_EQ(lines[1]["writes"], Json::parse("[[101,4,63,0,0],[251,4,0,63,0],[251,200,1,2,3]]"));
  EXPECT_FALSE(lines[1].contains("dac"));
  ASSERT_TRUE(lines[2].contains("dac"));
  EXPECT_EQ(lines[2]["dac"][4], Json::parse("[0,63,0]"));
}

TEST_F(RecorderTrace, ProgramEndRunsOnToTheEndOfTheNextWholeFrame) {
  RunResult result = record(tracing(), [](pc::Machine& m) {
    capture_test::waitForFrame(m, 7);
    capture_test::waitForLine(m, 200);
    return capture_test::exitWith(m, 5);
  });
  EXPECT_EQ(result.frames, 9u);  // the rest of frame 7, and frame 8
  EXPECT_EQ(result.exitStatus(), 5);
  EXPECT_EQ(trace().back(), Json::parse(R"({"end":"exit","status":5})"));
}

TEST_F(RecorderTrace, FrameLimitStopsTheRun) {
  Options options = tracing();
  options.frameLimit = 10;
  RunResult result = record(options, [](pc::Machine& m) { return capture_test::fadeProgram(m, 1000, 0); });
  EXPECT_EQ(result.end.kind, RunEnd::Kind::Frames);
  EXPECT_EQ(result.exitStatus(), 0);
  std::vector<Json> lines = trace();
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[9]["frame"], 9);
  EXPECT_EQ(lines[10], Json::parse(R"({"end":"frames"})"));
}

TEST_F(RecorderTrace, FrameLimitAlsoCapsTheFramesAfterTheEnd) {
  Options options = tracing();
  options.frameLimit = 4;
  RunResult result = record(options, [](pc::Machine& m) { return capture_test::fadeProgram(m, 3, 1); });
  EXPECT_EQ(result.frames, 4u);
  EXPECT_EQ(result.exitStatus(), 1);
  EXPECT_EQ(trace().back(), Json::parse(R"({"end":"exit","status":1})"));
}

TEST_F(RecorderTrace, WithoutAScriptAWaitingProgramIsIdleAtOnce) {
  RunResult result = record(tracing(), capture_test::keyEchoProgram);
  EXPECT_EQ(result.end.kind, RunEnd::Kind::Idle);
  EXPECT_EQ(result.frames, 1u);
  EXPECT_EQ(trace().back(), Json::parse(R"({"end":"idle"})"));
  EXPECT_EQ(output, "");
}

TEST_F(RecorderTrace, IdleOnlyOnceTheScriptIsDone) {
  KeyScript keys = parseKeyScript("tap A\nwait 30\ntap Up\nwait 40\n", "s");
  RunResult result = record(tracing(keys), capture_test::keyEchoProgram);
  EXPECT_EQ(result.end.kind, RunEnd::Kind::Idle);
  EXPECT_EQ(output, "61 00 48 ");  // 'a', then the extended Up key
  EXPECT_EQ(result.frames, 74u);    // the script's 74 frames, the last one waiting
}

TEST_F(RecorderTrace, KeyStillOnItsWayIsNotIdle) {
  // All four bytes are queued in frame 0 and held back until just before the
  // end of frame 3; then one a millisecond: the frame ends while the program
  // waits with the rest still in the keyboard.
  KeyScript keys = parseKeyScript("press A\nrelease A\npress B\nrelease B\n", "s");
  RunResult result = record(tracing(keys), [](pc::Machine& m) {
    m.disableInterrupts();
    capture_test::waitForFrame(m, 3);
    capture_test::waitForLine(m, 440);
    m.enableInterrupts();
    return capture_test::keyEchoProgram(m);
  });
  EXPECT_EQ(output, "61 62 ");
  EXPECT_EQ(result.end.kind, RunEnd::Kind::Idle);
}

TEST_F(RecorderTrace, HeldKeyKeepsTheRunGoing) {
  Options options = tracing(parseKeyScript("press B\n", "s"));
  options.frameLimit = 70;
  RunResult result = record(options, capture_test::keyEchoProgram);
  EXPECT_EQ(result.end.kind, RunEnd::Kind::Frames);
  // The keyboard repeats the held key: 500 ms, then about 10.9 a second.
  EXPECT_GE(output.size(), 3u * 5);
}

// A script that ends while a document is shown: idle once the view waits on
// port 60h at rest and the last frame shows where it rests (it has faded in,
// or coasted to a stop): the same script waited out longer shows nothing
// else after it. Never while Down is still held.
TEST_F(RecorderTrace, AScriptThatEndsInADocumentIsIdleOnceTheDocumentRests) {
  struct Case {
    const char* what;
    std::string keys;
    RunEnd::Kind end;
  };
  const Case cases[] = {
      {"opened and left at its top", "wait 100\ntap Enter\n", RunEnd::Kind::Idle},
      {"scrolled and let go", "wait 100\ntap Enter\nwait 40\npress Down\nwait 30\nrelease Down\n", RunEnd::Kind::Idle},
      {"Down still held", "wait 100\ntap Enter\nwait 40\npress Down\n", RunEnd::Kind::Frames},
  };
  auto run = [&](const std::string& keys) {
    Options options = tracing(parseKeyScript(keys, "s"));
    options.traceText = true;
    options.frameLimit = 2000;
    RunResult result = record(options, [](pc::Machine& m) { return runProgram(m, {}); });
    return std::pair{result, trace()};
  };
  auto withoutNumber = [](Json frame) {
    frame.erase("frame");
    return frame;
  };
  // A frame's "dac" is there only where it changed: the later frames have
  // none, the last one may (its colours took hold in it).
  auto asShownOn = [&](Json frame) {
    frame.erase("dac");
    return withoutNumber(frame);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto [result, lines] = run(c.keys);
    EXPECT_EQ(result.end.kind, c.end);
    if (c.end != RunEnd::Kind::Idle) continue;
    ASSERT_LT(result.frames, 400u) << "idle soon after the document came to rest";
    const Json& last = lines[result.frames - 1];
    EXPECT_EQ(last["rows"][0].get<std::string>().find("main menu"), std::string::npos) << "a document is shown";
    auto [longer, longerLines] = run(c.keys + "wait 50\n");
    ASSERT_GT(longer.frames, result.frames + 10);
    for (uint64_t frame = result.frames; frame < longer.frames; ++frame)
      ASSERT_EQ(withoutNumber(longerLines[frame]), asShownOn(last)) << "frame " << frame;
  }
}

TEST_F(RecorderTrace, KeysArriveAtTheStartOfTheirFrame) {
  std::map<uint8_t, uint64_t> firstSeen;  // byte at port 60h -> frame
  record(tracing(parseKeyScript("press A\nwait 5\nrelease A\nwait 5\n", "s")), [&firstSeen](pc::Machine& m) {
    m.disableInterrupts();  // the bytes stay at port 60h for the program
    while (m.frameNumber() < 9) {
      uint8_t byte = m.in(hw::KEYBOARD_DATA);
      firstSeen.emplace(byte, m.frameNumber());
    }
    return capture_test::exitWith(m, 0);
  });
  EXPECT_EQ(firstSeen[0x1E], 0u) << "the press is there from the program's first frame";
  EXPECT_EQ(firstSeen[0x9E], 5u);
}

TEST_F(RecorderTrace, TextRowsFollowTheStartAddress) {
  Options options = tracing();
  options.traceText = true;
  record(options, [](pc::Machine& m) {
    capture_test::clearText(m, 26);
    const std::string row1 = "\x01 \"quoted\" back\\slash \xB0\xDB\xE1";
    for (size_t i = 0; i < row1.size(); ++i) m.write(hw::SEGMENT_TEXT_MEMORY, uint16_t(160 + 2 * i), row1[i]);
    for (int i = 0; i < 3; ++i) m.write(hw::SEGMENT_TEXT_MEMORY, uint16_t(160 * 25 + 2 * i), 'Z');
    capture_test::setStartAddress(m, 80);  // one row down, latched at the next retrace
    capture_test::waitForFrame(m, 2);
    return capture_test::exitWith(m, 0);
  });
  std::vector<Json> lines = trace();
  const Json& rows = lines[2]["rows"];
  ASSERT_EQ(rows.size(), 25u);
  std::string expected = "\u263A \"quoted\" back\\slash \u2591\u2588\u00DF";
  expected.resize(expected.size() + 80 - 25, ' ');
  EXPECT_EQ(rows[0], expected);
  EXPECT_EQ(rows[24].get<std::string>().substr(0, 4), "ZZZ ");
  EXPECT_EQ(lines[2]["start"], 80);
  std::vector<std::string> keys;
  for (const auto& item : lines[2].items()) keys.push_back(item.key());
  EXPECT_EQ(keys.back(), "rows");
}

TEST_F(RecorderTrace, StandardOutputIsTheProgramsByteForByte) {
  std::string bytes;
  for (int c = 0; c < 256; ++c) bytes += char(c);
  bytes += "line\r\nend\n";
  record(tracing(), [&bytes](pc::Machine& m) {
    capture_test::print(m, bytes);
    return capture_test::exitWith(m, 0);
  });
  EXPECT_EQ(output, bytes);
}

TEST_F(RecorderTrace, BootScreenIsNotStandardOutput) {
  Options options = tracing();
  options.programArguments = {"/fast", "x"};
  std::string shown;
  record(options, [&shown](pc::Machine& m) {
    for (uint32_t cell = 0; cell < 80 * 25; ++cell) shown += char(m.displayMemory()[2 * cell]);
    return capture_test::exitWith(m, 0);
  });
  EXPECT_EQ(output, "");
  EXPECT_NE(shown.find("QUORVIEW /fast x"), std::string::npos);
}

TEST_F(RecorderTrace, MachineProfileReachesTheServices) {
  Options options = tracing();
  options.profile.dosVersionAx = 0x0A03;
  uint16_t seen = 0;
  record(options, [&seen](pc::Machine& m) {
    pc::Registers regs;
    regs.ax = 0x3000;
    m.interrupt(hw::INT_DOS, regs);
    seen = regs.ax;
    return capture_test::exitWith(m, 0);
  });
  EXPECT_EQ(seen, 0x0A03);
}

TEST_F(RecorderTrace, UnwritableTraceIsRefusedBeforeAnythingRuns) {
  Options options = tracing();
  options.trace = path("missing-dir") / "trace.jsonl";
  bool ran = false;
  EXPECT_THROW(record(options, [&ran](pc::Machine&) { return ran = true, 0; }), UsageError);
  EXPECT_FALSE(ran);
}

TEST_F(RecorderTrace, FailedTraceWriteIsAnError) {
  Options options = tracing();
  options.trace = "/dev/full";
  try {
    record(options, [](pc::Machine& m) { return capture_test::fadeProgram(m, 200, 0); });
    FAIL() << "the trace was lost without a word";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("cannot write /dev/full"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace capture
