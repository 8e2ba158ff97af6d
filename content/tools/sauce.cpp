#include "content/tools/sauce.h"

#include <algorithm>

namespace screens {
namespace {

constexpr size_t SAUCE_BYTES = 128, COMMENT_ID_BYTES = 5, COMMENT_LINE_BYTES = 64;
constexpr size_t FILE_SIZE_AT = 90, DATA_TYPE_AT = 94, FILE_TYPE_AT = 95, WIDTH_AT = 96, COMMENTS_AT = 104,
                 FLAGS_AT = 105;

uint32_t littleEndian(const uint8_t* bytes, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

}  // namespace

std::optional<Sauce> readSauce(const std::vector<uint8_t>& file, const std::string& path,
                               std::vector<Fault>& warnings) {
  static const std::string id = "SAUCE00";
  if (file.size() < SAUCE_BYTES || !std::equal(id.begin(), id.end(), file.end() - SAUCE_BYTES)) return std::nullopt;
  const uint8_t* record = file.data() + file.size() - SAUCE_BYTES;
  Sauce sauce;
  sauce.dataType = record[DATA_TYPE_AT];
  sauce.fileType = record[FILE_TYPE_AT];
  sauce.width = uint16_t(littleEndian(record + WIDTH_AT, 2));
  sauce.flags = record[FLAGS_AT];
  sauce.fileSize = littleEndian(record + FILE_SIZE_AT, 4);
  sauce.artEnd = file.size() - SAUCE_BYTES;
  if (unsigned lines = record[COMMENTS_AT]) {
    static const std::string commentId = "COMNT";
    size_t block = COMMENT_ID_BYTES + COMMENT_LINE_BYTES * lines;
    if (block <= sauce.artEnd &&
        std::equal(commentId.begin(), commentId.end(), file.begin() + ptrdiff_t(sauce.artEnd - block))) {
      sauce.artEnd -= block;
    } else {
      warnings.push_back({path, 0, 0,
                          "its SAUCE record counts " + std::to_string(lines) +
                              " comment lines that are not in the file; the count is ignored"});
    }
  }
  return sauce;
}

}  // namespace screens
