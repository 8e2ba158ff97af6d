// The stand-in DOS (INT 21h) and multiplex (INT 2Fh) services, answering the
// program's environment checks as the machine's profile says.
#include "machine/dos/dos.h"

#include "machine/hardware.h"

namespace pc {

namespace {

constexpr uint16_t FIRST_YEAR = 1980, LAST_YEAR = 2099;
constexpr uint16_t ROM_SEGMENT = 0xF000;
constexpr uint16_t ROM_DUMMY_HANDLER = 0xFF53;  // an IRET in the system ROM
constexpr uint16_t MICROSOFT_OEM = 0xFF00;      // BH = FFh
constexpr uint16_t ERROR_INVALID_HANDLE = 6;
constexpr uint8_t DIRECT_CONSOLE_INPUT = 0xFF;
constexpr uint8_t STRING_END = '$';

bool leapYear(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned daysInMonth(unsigned year, unsigned month) {
  static constexpr uint8_t DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leapYear(year) ? 29u : DAYS[month - 1];
}

bool validDate(unsigned year, unsigned month, unsigned day) {
  return year >= FIRST_YEAR && year <= LAST_YEAR && month >= 1 && month <= 12 && day >= 1 &&
         day <= daysInMonth(year, month);
}

unsigned dayOfWeek(unsigned year, unsigned month, unsigned day) {  // 0 = Sunday
  static constexpr uint8_t OFFSETS[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (month < 3) --year;
  return (year + year / 4 - year / 100 + year / 400 + OFFSETS[month - 1] + day) % 7;
}

}  // namespace

void Dos::consoleOutput(Bus& bus, Bios& bios, uint8_t byte, const std::function<void(char)>& sink) {
  bios.teletype(bus, byte);
  if (sink) sink(char(byte));
}

// A word with ASCII 00h reads as 00h and then its scan code; the 83/84-key
// read has given the cursor block's keys so already, so both kinds of arrow
// read as 00h 48h.
static uint8_t firstReadOf(uint16_t word, std::optional<uint8_t>& pending) {
  uint8_t ascii = uint8_t(word);
  if (ascii == 0) pending = uint8_t(word >> 8);
  return ascii;
}

// The read waits with interrupts on, as the BIOS's own key wait does, and
// gives the caller back its interrupt flag.
uint8_t Dos::readKeyWaiting(Bus& bus, Bios& bios) {
  if (pendingExtendedKey_) {
    uint8_t scan = *pendingExtendedKey_;
    pendingExtendedKey_.reset();
    return scan;
  }
  struct Restore {
    Dos& dos;
    Bus& bus;
    bool flag;
    ~Restore() {
      dos.waitingInKeyRead_ = false;
      bus.restoreInterruptFlag(flag);
    }
  } restore{*this, bus, bus.interruptsEnabled()};
  bus.enableInterrupts();
  std::optional<uint16_t> word;
  while (!(word = bios.takeStandardKey(bus))) {
    waitingInKeyRead_ = true;
    bus.waitForEvent();
  }
  return firstReadOf(*word, pendingExtendedKey_);
}

void Dos::service(Bus& bus, Bios& bios, Registers& regs) {
  switch (regs.ah()) {
    case hw::DOS_CHARACTER_OUTPUT:
      consoleOutput(bus, bios, regs.dl(), standardOutput);
      regs.setAl(regs.dl());
      break;
    case hw::DOS_DIRECT_CONSOLE_IO:
      if (regs.dl() != DIRECT_CONSOLE_INPUT) {
        consoleOutput(bus, bios, regs.dl(), standardOutput);
        regs.setAl(regs.dl());
      } else if (pendingExtendedKey_) {
        regs.setAl(*pendingExtendedKey_);
        pendingExtendedKey_.reset();
      } else {
        std::optional<uint16_t> word = bios.takeStandardKey(bus);
        regs.setAl(word ? firstReadOf(*word, pendingExtendedKey_) : 0);
      }
      break;
    case hw::DOS_DIRECT_INPUT:
    case hw::DOS_CONSOLE_INPUT:
      regs.setAl(readKeyWaiting(bus, bios));
      break;
    case hw::DOS_PRINT_STRING: {
      uint16_t offset = regs.dx;
      for (uint8_t c; (c = bus.readMemory(regs.ds, offset)) != STRING_END; ++offset)
        consoleOutput(bus, bios, c, standardOutput);
      regs.setAl(STRING_END);
      break;
    }
    case hw::DOS_GET_DATE:
      regs.cx = dateYear_;
      regs.dx = uint16_t(dateMonth_ << 8 | dateDay_);
      regs.setAl(uint8_t(dayOfWeek(dateYear_, dateMonth_, dateDay_)));
      break;
    case hw::DOS_SET_DATE:
      if (profile_.desqview && regs.ax == hw::DESQVIEW_CHECK_AX && regs.cx == hw::DESQVIEW_CHECK_CX &&
          regs.dx == hw::DESQVIEW_CHECK_DX) {
        regs.setAl(0x00);
      } else if (validDate(regs.cx, regs.dh(), regs.dl())) {
        dateYear_ = regs.cx;
        dateMonth_ = regs.dh();
        dateDay_ = regs.dl();
        regs.setAl(0x00);
      } else {
        regs.setAl(hw::DOS_DATE_REFUSED);
      }
      break;
    case hw::DOS_GET_VERSION:
      regs.ax = profile_.dosVersionAx;
      regs.bx = MICROSOFT_OEM;
      regs.cx = 0;
      break;
    case hw::DOS_GET_VECTOR:
      if (regs.al() == hw::INT_MULTIPLEX && !profile_.multiplexVectorSet) {
        regs.es = 0;
        regs.bx = 0;
      } else {
        regs.es = ROM_SEGMENT;
        regs.bx = ROM_DUMMY_HANDLER;
      }
      break;
    case hw::DOS_WRITE_HANDLE: {
      const std::function<void(char)>* sink = regs.bx == hw::DOS_HANDLE_STANDARD_OUTPUT   ? &standardOutput
                                              : regs.bx == hw::DOS_HANDLE_STANDARD_ERROR ? &standardError
                                                                                  : nullptr;
      if (!sink) {
        regs.ax = ERROR_INVALID_HANDLE;
        break;
      }
      for (uint16_t i = 0; i < regs.cx; ++i)
        consoleOutput(bus, bios, bus.readMemory(regs.ds, uint16_t(regs.dx + i)), *sink);
      regs.ax = regs.cx;
      break;
    }
    case hw::DOS_EXIT:
      exitStatus_ = regs.al();
      break;
    default:
      break;
  }
}

void Dos::multiplexService(Registers& regs) {
  if (regs.ax == hw::MULTIPLEX_WINDOWS_CHECK) regs.ax = profile_.windowsAx;
}

void Dos::typeCommandLine(Bus& bus, Bios& bios, std::string_view commandLine) {
  bios.teletypeText(bus, "\r\n");
  bios.teletypeText(bus, PROMPT);
  bios.teletypeText(bus, commandLine);
  bios.teletypeText(bus, "\r\n");
}

void Dos::showPrompt(Bus& bus, Bios& bios) { bios.teletypeText(bus, PROMPT); }

}  // namespace pc
