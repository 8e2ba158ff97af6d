#include "host/capture/trace.h"

#include <algorithm>
#include <cstdio>

#include "machine/vga/screen_text.h"

namespace capture {
namespace {

void appendJsonString(std::string& out, const std::string& utf8) {
  out += '"';
  for (char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (uint8_t(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(uint8_t(c)));
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

template <typename... Numbers>
void appendArray(std::string& out, Numbers... numbers) {
  out += '[';
  bool first = true;
  ((out += first ? "" : ",", out += std::to_string(unsigned(numbers)), first = false), ...);
  out += ']';
}

std::array<pc::Rgb6, TRACED_DAC_ENTRIES> tracedDac(const pc::FrameRecord& record) {
  std::array<pc::Rgb6, TRACED_DAC_ENTRIES> dac;
  std::copy_n(record.dac.begin(), TRACED_DAC_ENTRIES, dac.begin());
  return dac;
}

}  // namespace

TextRows textRows(const pc::ShownScreen& screen) {
  TextRows rows;
  for (unsigned row = 0; row < rows.size(); ++row)
    rows[row] = pc::rowText(screen.rows[row].cells.data(), hw::SCREEN_COLUMNS);
  return rows;
}

std::string TraceFormatter::frameLine(const pc::FrameRecord& record, bool withRows) {
  char head[96];
  std::snprintf(head, sizeof head,
                "{\"frame\":%llu,\"map\":\"%04X\",\"start\":%u,\"rowScan\":%u,\"pan\":%u,\"cursor\":",
                static_cast<unsigned long long>(record.number), unsigned(record.mapSegment),
                unsigned(record.startAddress), unsigned(record.presetRowScan), unsigned(record.panning));
  std::string line = head;
  const pc::CursorState& cursor = record.cursor;
  appendArray(line, cursor.memoryRow, cursor.memoryColumn, cursor.startRegister, cursor.endRegister);

  auto dac = tracedDac(record);
  if (dac != previousDac_) {
    line += ",\"dac\":[";
    for (unsigned entry = 0; entry < dac.size(); ++entry) {
      if (entry) line += ',';
      appendArray(line, dac[entry].r, dac[entry].g, dac[entry].b);
    }
    line += ']';
    previousDac_ = dac;
  }

  line += ",\"writes\":[";
  for (size_t i = 0; i < record.writes.size(); ++i) {
    const pc::DacWrite& w = record.writes[i];
    if (i) line += ',';
    appendArray(line, w.line, w.entry, w.value.r, w.value.g, w.value.b);
  }
  line += ']';

  if (withRows) {
    TextRows rows = textRows(record.screen);
    line += ",\"rows\":[";
    for (size_t i = 0; i < rows.size(); ++i) {
      if (i) line += ',';
      appendJsonString(line, rows[i]);
    }
    line += ']';
  }
  line += "}\n";
  return line;
}

std::string closingLine(const RunEnd& end) {
  switch (end.kind) {
    case RunEnd::Kind::Exit:
      return "{\"end\":\"exit\",\"status\":" + std::to_string(end.status) + "}\n";
    case RunEnd::Kind::Frames:
      return "{\"end\":\"frames\"}\n";
    case RunEnd::Kind::Idle:
      return "{\"end\":\"idle\"}\n";
  }
  return {};
}

}  // namespace capture
