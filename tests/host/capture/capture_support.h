// Small programs that use the stand-in PC the way QuorView does (retrace waits,
// DAC writes, text memory, DOS output, key reads, exit), and a scratch
// directory for what the recorder writes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine/hardware.h"
#include "machine/machine.h"

namespace capture_test {

using Json = nlohmann::ordered_json;

inline bool inRetrace(pc::Machine& m) {
  return (m.in(hw::VGA_INPUT_STATUS_1) & hw::STATUS_VERTICAL_RETRACE) != 0;
}

inline void waitRetraceStart(pc::Machine& m) {
  while (inRetrace(m)) {
  }
  while (!inRetrace(m)) {
  }
}

// Polls the status port until frame `frame` has begun.
inline void waitForFrame(pc::Machine& m, uint64_t frame) {
  while (m.clock() < frame * hw::DOTS_PER_FRAME) m.in(hw::VGA_INPUT_STATUS_1);
}

// Polls until the pixels of displayed line `line` of the current frame have begun.
inline void waitForLine(pc::Machine& m, unsigned line) {
  uint64_t frameStart = m.clock() / hw::DOTS_PER_FRAME * hw::DOTS_PER_FRAME;
  while (m.clock() < frameStart + uint64_t(line) * hw::DOTS_PER_LINE) m.in(hw::VGA_INPUT_STATUS_1);
}

inline void setDac(pc::Machine& m, uint8_t entry, pc::Rgb6 colour) {
  m.out(hw::VGA_DAC_WRITE_INDEX, entry);
  m.out(hw::VGA_DAC_DATA, colour.r);
  m.out(hw::VGA_DAC_DATA, colour.g);
  m.out(hw::VGA_DAC_DATA, colour.b);
}

inline void setStartAddress(pc::Machine& m, uint16_t cell) {
  m.out(hw::VGA_CRTC_INDEX, hw::CRTC_START_ADDRESS_HIGH);
  m.out(hw::VGA_CRTC_DATA, uint8_t(cell >> 8));
  m.out(hw::VGA_CRTC_INDEX, hw::CRTC_START_ADDRESS_LOW);
  m.out(hw::VGA_CRTC_DATA, uint8_t(cell));
}

inline void hideCursor(pc::Machine& m) {
  m.out(hw::VGA_CRTC_INDEX, hw::CRTC_CURSOR_START);
  m.out(hw::VGA_CRTC_DATA, hw::CURSOR_START_DISABLE);
}

inline void putByte(pc::Machine& m, uint8_t byte) {
  pc::Registers regs;
  regs.ax = 0x0200;
  regs.dx = byte;
  m.interrupt(hw::INT_DOS, regs);
}

inline void print(pc::Machine& m, std::string_view text) {
  for (char c : text) putByte(m, uint8_t(c));
}

// DOS 07h: waits for a key, frame by frame.
inline uint8_t readKey(pc::Machine& m) {
  pc::Registers regs;
  regs.ax = 0x0700;
  m.interrupt(hw::INT_DOS, regs);
  return regs.al();
}

inline int exitWith(pc::Machine& m, uint8_t status) {
  pc::Registers regs;
  regs.ax = uint16_t(0x4C00 | status);
  m.interrupt(hw::INT_DOS, regs);
  return status;
}

// A fade of entry 1: grey level k loaded in the retrace of frame k - 1, so
// frame k shows it; then one more frame's wait, and the exit in frame `steps`.
inline int fadeProgram(pc::Machine& m, unsigned steps, uint8_t status) {
  for (unsigned k = 1; k <= steps; ++k) {
    waitRetraceStart(m);
    setDac(m, 1, {uint8_t(k), uint8_t(k), uint8_t(k)});
  }
  waitRetraceStart(m);
  return exitWith(m, status);
}

// Blanks the first `rows` rows of B800h text memory.
inline void clearText(pc::Machine& m, unsigned rows) {
  for (uint16_t offset = 0; offset < rows * 160; offset += 2) {
    m.write(hw::SEGMENT_TEXT_MEMORY, offset, ' ');
    m.write(hw::SEGMENT_TEXT_MEMORY, uint16_t(offset + 1), 0x07);
  }
}

// Reads keys until Esc, printing each code read as two hex digits and a space.
inline int keyEchoProgram(pc::Machine& m) {
  for (;;) {
    uint8_t code = readKey(m);
    char text[4];
    std::snprintf(text, sizeof text, "%02X ", code);
    print(m, text);
    if (code == 0x1B) return exitWith(m, 0);
  }
}

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

inline void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// One parsed object per line.
inline std::vector<Json> readTrace(const std::filesystem::path& path) {
  std::vector<Json> objects;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) objects.push_back(Json::parse(line));
  return objects;
}

// A fresh directory per test, removed afterwards.
class ScratchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    dir_ = std::filesystem::temp_directory_path() /
           ("quorview-capture-test-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path path(const std::string& name) const { return dir_ / name; }

 private:
  std::filesystem::path dir_;
};

}  // namespace capture_test
