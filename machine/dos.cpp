// The stand-in DOS (INT 21h) and multiplex (INT 2Fh) services, and the
// profile that decides how they answer the program's environment checks.
#include <charconv>
#include <string>

#include "machine/machine_impl.h"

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

void Machine::Impl::consoleOutput(uint8_t byte, const std::function<void(char)>& sink) {
  teletype(byte);
  if (sink) sink(char(byte));
}

// A word with ASCII 00h, or E0h from an extended key, reads as 00h and then
// its scan code; so both kinds of arrow read as 00h 48h.
static uint8_t firstReadOf(uint16_t word, std::optional<uint8_t>& pending) {
  uint8_t ascii = uint8_t(word), scan = uint8_t(word >> 8);
  if (ascii == 0 || (ascii == 0xE0 && scan != 0)) {
    pending = scan;
    return 0;
  }
  return ascii;
}

// The read waits with interrupts on, as the BIOS's own key wait does, and
// gives the caller back its interrupt flag.
uint8_t Machine::Impl::readKeyWaiting() {
  if (pendingExtendedKey) {
    uint8_t scan = *pendingExtendedKey;
    pendingExtendedKey.reset();
    return scan;
  }
  struct Restore {
    Impl& m;
    bool flag;
    ~Restore() {
      m.waitingForKey = false;
      m.interruptsOn = flag;
    }
  } restore{*this, interruptsOn};
  interruptsOn = true;
  if (keyboard.outputUnread) biosTakesByte(clock);
  while (keyBufferEmpty()) {
    waitingForKey = true;
    clock = nextEvent;
    service();
  }
  return firstReadOf(*takeBufferedKey(), pendingExtendedKey);
}

void Machine::Impl::dosService(Registers& regs) {
  switch (regs.ah()) {
    case hw::DOS_CHARACTER_OUTPUT:
      consoleOutput(regs.dl(), standardOutput);
      regs.setAl(regs.dl());
      break;
    case hw::DOS_DIRECT_CONSOLE_IO:
      if (regs.dl() != DIRECT_CONSOLE_INPUT) {
        consoleOutput(regs.dl(), standardOutput);
        regs.setAl(regs.dl());
      } else if (pendingExtendedKey) {
        regs.setAl(*pendingExtendedKey);
        pendingExtendedKey.reset();
      } else {
        std::optional<uint16_t> word = takeBufferedKey();
        regs.setAl(word ? firstReadOf(*word, pendingExtendedKey) : 0);
      }
      break;
    case hw::DOS_DIRECT_INPUT:
    case hw::DOS_CONSOLE_INPUT:
      regs.setAl(readKeyWaiting());
      break;
    case hw::DOS_PRINT_STRING: {
      uint16_t offset = regs.dx;
      for (uint8_t c; (c = readMemory(regs.ds, offset)) != STRING_END; ++offset) consoleOutput(c, standardOutput);
      regs.setAl(STRING_END);
      break;
    }
    case hw::DOS_GET_DATE:
      regs.cx = dateYear;
      regs.dx = uint16_t(dateMonth << 8 | dateDay);
      regs.setAl(uint8_t(dayOfWeek(dateYear, dateMonth, dateDay)));
      break;
    case hw::DOS_SET_DATE:
      if (profile.desqview && regs.ax == hw::DESQVIEW_CHECK_AX && regs.cx == hw::DESQVIEW_CHECK_CX &&
          regs.dx == hw::DESQVIEW_CHECK_DX) {
        regs.setAl(0x00);
      } else if (validDate(regs.cx, regs.dh(), regs.dl())) {
        dateYear = regs.cx;
        dateMonth = regs.dh();
        dateDay = regs.dl();
        regs.setAl(0x00);
      } else {
        regs.setAl(hw::DOS_DATE_REFUSED);
      }
      break;
    case hw::DOS_GET_VERSION:
      regs.ax = profile.dosVersionAx;
      regs.bx = MICROSOFT_OEM;
      regs.cx = 0;
      break;
    case hw::DOS_GET_VECTOR:
      if (regs.al() == hw::INT_MULTIPLEX && !profile.multiplexVectorSet) {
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
      for (uint16_t i = 0; i < regs.cx; ++i) consoleOutput(readMemory(regs.ds, uint16_t(regs.dx + i)), *sink);
      regs.ax = regs.cx;
      break;
    }
    case hw::DOS_EXIT:
      exitStatus = regs.al();
      break;
    default:
      break;
  }
}

void Machine::Impl::multiplexService(Registers& regs) {
  if (regs.ax == hw::MULTIPLEX_WINDOWS_CHECK) regs.ax = profile.windowsAx;
}

// ---- the profile ---------------------------------------------------------------

namespace {

std::optional<unsigned> hexDigits(std::string_view text, size_t digits) {
  if (text.size() != digits) return std::nullopt;
  unsigned value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool applySetting(MachineProfile& profile, std::string_view key, std::string_view value) {
  if (key == "dcc") {
    if (value == "none") {
      profile.displayCode.reset();
      return true;
    }
    auto code = hexDigits(value, 2);
    if (code) profile.displayCode = uint8_t(*code);
    return code.has_value();
  }
  if (key == "dosax" || key == "winax") {
    auto ax = hexDigits(value, 4);
    if (ax) (key == "dosax" ? profile.dosVersionAx : profile.windowsAx) = uint16_t(*ax);
    return ax.has_value();
  }
  if (key == "desqview") {
    if (value != "0" && value != "1") return false;
    profile.desqview = value == "1";
    return true;
  }
  if (value != "set" && value != "null") return false;
  profile.multiplexVectorSet = value == "set";
  return true;
}

std::string_view expectedValue(std::string_view key) {
  if (key == "dcc") return "two hex digits or none";
  if (key == "desqview") return "0 or 1";
  if (key == "int2f") return "set or null";
  return "four hex digits";
}

}  // namespace

std::optional<MachineProfile> parseMachineProfile(std::string_view list, std::string* error) {
  auto fail = [error](std::string message) -> std::optional<MachineProfile> {
    if (error) *error = std::move(message);
    return std::nullopt;
  };
  std::optional<MachineProfile> parsed(std::in_place);
  MachineProfile& profile = *parsed;
  if (list.empty()) return parsed;
  for (;;) {
    size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    size_t equals = item.find('=');
    if (equals == std::string_view::npos)
      return fail("machine setting '" + std::string(item) + "' is not key=value");
    std::string_view key = item.substr(0, equals), value = item.substr(equals + 1);
    if (key != "dcc" && key != "dosax" && key != "desqview" && key != "int2f" && key != "winax")
      return fail("unknown machine key '" + std::string(key) + "' (dcc, dosax, desqview, int2f, winax)");
    if (!applySetting(profile, key, value))
      return fail("bad value '" + std::string(value) + "' for machine key " + std::string(key) + ": expected " +
                  std::string(expectedValue(key)));
    if (comma == std::string_view::npos) return parsed;
    list.remove_prefix(comma + 1);
  }
}

}  // namespace pc
