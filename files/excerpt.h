// How a message quotes text that came from a file or the command line: in
// double quotes, cut short, with control bytes, NUL and bytes that are not
// UTF-8 written as \xNN, so that nothing reaches a terminal raw.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace files {

constexpr size_t EXCERPT_CHARACTERS = 40;

// "text", or "the first 40 characters"... when longer.
std::string excerpt(std::string_view text);

}  // namespace files
