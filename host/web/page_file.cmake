# Copies one of the page's files into the page's folder. In its text files
# (HTML, JavaScript, CSS, JSON, the web manifest) each @QUORVIEW_VERSION@ is
# replaced by the version, which is how the page names the version it is.
#
#   cmake -DIN=source -DOUT=destination -DVERSION=x.y.z -P page_file.cmake
if(IN MATCHES "\\.(html|js|mjs|css|json|webmanifest)$")
  file(READ ${IN} text)
  string(REPLACE "@QUORVIEW_VERSION@" "${VERSION}" text "${text}")
  file(WRITE ${OUT} "${text}")
else()
  file(COPY_FILE ${IN} ${OUT} ONLY_IF_DIFFERENT)
endif()
