# Writes the package's copyright file OUT, in Debian's machine-readable form,
# from TEMPLATE and LICENSE. Where one of PROGRAMS links FFmpeg's libraries
# (as quorview-capture does for MP4 recordings), the file says what that
# makes of the program as built.
#
#   cmake -DTEMPLATE=copyright.in -DLICENSE=LICENSE -DOUT=copyright -DPROGRAMS="path;..." -P copyright.cmake
cmake_minimum_required(VERSION 3.25)

# LICENSE is the MIT license's title, its copyright line and its text; the
# copyright line goes in the Files paragraph, the text in the License one,
# each line indented and a blank line as " .".
file(READ ${LICENSE} text)
if(NOT text MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]*)\n\n(.*[^\n])\n*$")
  message(FATAL_ERROR "${LICENSE} is not the MIT license's title, copyright line and text")
endif()
set(COPYRIGHT "${CMAKE_MATCH_1}")
string(REPLACE "\n\n" "\n.\n" LICENSE_TEXT "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " LICENSE_TEXT " ${LICENSE_TEXT}")

set(linking)
foreach(program IN LISTS PROGRAMS)
  file(GET_RUNTIME_DEPENDENCIES EXECUTABLES ${program} RESOLVED_DEPENDENCIES_VAR libraries
       UNRESOLVED_DEPENDENCIES_VAR unresolved)
  if(libraries MATCHES "/libav(codec|format|util)\\.so")
    get_filename_component(name ${program} NAME)
    list(APPEND linking ${name})
  endif()
endforeach()
set(FFMPEG)
if(linking)
  list(LENGTH linking count)
  set(verb link)
  if(count EQUAL 1)
    set(verb links)
  endif()
  list(JOIN linking " and " linking)
  string(CONCAT FFMPEG "\n .\n"
    " ${linking} ${verb} FFmpeg's libraries, which Debian builds with parts under\n"
    " the GNU General Public License, version 2 or later, so that they are under\n"
    " that license as a whole (/usr/share/common-licenses/GPL-2). As built and\n"
    " linked with them, ${linking} may be passed on only on the terms of that\n"
    " license, its source with it: QuorView's own source, under the Expat license\n"
    " the GPL is compatible with, and FFmpeg's, Debian's ffmpeg source package.")
endif()

configure_file(${TEMPLATE} ${OUT} @ONLY)
