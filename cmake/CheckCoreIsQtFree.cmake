# Fails the build when a core source includes a Qt header: the core library must
# stay usable by the command-line tool and the tests without Qt.
# Called with -DCORE_DIRS="dir|dir|..." -DSTAMP=file
string(REPLACE "|" ";" CORE_DIRS "${CORE_DIRS}")
set(offenders "")
foreach(dir IN LISTS CORE_DIRS)
  file(GLOB_RECURSE files "${dir}/*.h" "${dir}/*.cpp")
  foreach(f IN LISTS files)
    file(STRINGS "${f}" hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]Q[A-Za-z]*[>/\"]")
    if(hits)
      list(APPEND offenders "${f}")
    endif()
  endforeach()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "Core sources must not include Qt headers:\n  ${text}")
endif()
file(TOUCH "${STAMP}")
