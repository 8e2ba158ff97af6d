// The stand-in DOS: its services (INT 21h), the multiplex interrupt (INT
// 2Fh) and the console, which writes through the BIOS's teletype and reads
// the keyboard through the BIOS's 83/84-key read.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "machine/bios/bios.h"
#include "machine/bus.h"
#include "machine/profile.h"

namespace pc {

class Dos {
 public:
  static constexpr std::string_view PROMPT = "C:\\QUORLE>";

  explicit Dos(const MachineProfile& profile) : profile_(profile) {}

  void service(Bus& bus, Bios& bios, Registers& regs);  // INT 21h
  void multiplexService(Registers& regs);               // INT 2Fh
  // The screen as the program finds it when it starts: the command that
  // started it typed after the prompt, the cursor on the line below.
  void typeCommandLine(Bus& bus, Bios& bios, std::string_view commandLine);
  // The prompt at the cursor, as COMMAND.COM prints it after a program ends.
  void showPrompt(Bus& bus, Bios& bios);

  bool waitingInKeyRead() const { return waitingInKeyRead_; }  // in the key read, with the buffer empty
  std::optional<int> exitStatus() const { return exitStatus_; }

  // Where the console's output and DOS handle 2 go, besides the screen.
  std::function<void(char)> standardOutput, standardError;

 private:
  void consoleOutput(Bus& bus, Bios& bios, uint8_t byte, const std::function<void(char)>& sink);
  uint8_t readKeyWaiting(Bus& bus, Bios& bios);

  MachineProfile profile_;
  std::optional<uint8_t> pendingExtendedKey_;  // the scan code a read of 00h left to read next
  bool waitingInKeyRead_ = false;
  std::optional<int> exitStatus_;
  uint16_t dateYear_ = 1980;
  uint8_t dateMonth_ = 1, dateDay_ = 1;
};

}  // namespace pc
