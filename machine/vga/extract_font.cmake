# Finds the 8x16 character set in a VGA BIOS image by its content, checks its
# SHA-256 and writes it out as a C++ source.
# Run as: cmake -DIMAGE=<bios image> -DOUTPUT=<source to write> -P extract_font.cmake
set(expected_sha256 c7dd5990fa5401649cf69e9bbb4c8a51f86865939b9318281a27de7f314eda3a)
set(font_bytes 4096)

if(NOT EXISTS "${IMAGE}")
  message(FATAL_ERROR "The VGA BIOS image ${IMAGE} is missing: install Debian's seabios package "
                      "(apt-get install seabios) or set QUORVIEW_VGA_BIOS_IMAGE.")
endif()

# Glyph 0 is 16 zero bytes; glyph 1, the smiley, follows it.
file(READ "${IMAGE}" image HEX)
string(REPEAT "00" 16 blank_glyph)
string(FIND "${image}" "${blank_glyph}00007e81a58181bd9981817e00000000" digit_at)
math(EXPR odd "${digit_at} % 2")
if(digit_at EQUAL -1 OR odd)
  message(FATAL_ERROR "No 8x16 character set found in ${IMAGE}.")
endif()
math(EXPR byte_at "${digit_at} / 2")

get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${output_dir}")
set(table "${OUTPUT}.bin")
execute_process(
  COMMAND dd "if=${IMAGE}" "of=${table}" bs=${font_bytes} count=${font_bytes} skip=${byte_at}
          iflag=skip_bytes,count_bytes status=none
  RESULT_VARIABLE copy_failed)
file(SIZE "${table}" table_size)
if(copy_failed OR NOT table_size EQUAL font_bytes)
  file(REMOVE "${table}")
  message(FATAL_ERROR "The 8x16 character set in ${IMAGE} is cut short.")
endif()
file(SHA256 "${table}" sha256)
if(NOT sha256 STREQUAL expected_sha256)
  file(REMOVE "${table}")
  message(FATAL_ERROR "The 8x16 character set in ${IMAGE} has SHA-256 ${sha256}, "
                      "not the expected ${expected_sha256}.")
endif()

file(READ "${table}" font HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${font}")
file(WRITE "${OUTPUT}.new"
  "// Generated from ${IMAGE} by extract_font.cmake: the VGA BIOS 8x16 character set.\n"
  "#include \"machine/vga/vga_font.h\"\n\n"
  "namespace pc {\n"
  "const std::array<uint8_t, VGA_FONT_BYTES> VGA_FONT = {\n${bytes}};\n"
  "}  // namespace pc\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new" "${table}")
