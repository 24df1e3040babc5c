# Runs tessmark-stamp.exe once under Wine in a fresh work folder and checks how it ended.
#
#   WINE_RUN, TOOL   tools/wine-run and the tool
#   WORK             the work folder, emptied first; the tool runs there with relative paths
#   INPUT            a file copied into WORK as in.avi (optional)
#   ARGS             the tool's arguments, separated by | (a ; would split the test's own command line)
#   EXIT             the expected exit code
#   MESSAGE          a regular expression for the one line the tool writes (failures only)
#   OUTPUT           the output file's name in WORK: it must exist after a success and be gone after a failure
#   FFPROBE          ffprobe, to read the output back: same video format, size, rate and frame count as the input
#   FILE_LIMIT       a file size limit in KiB for the run, so that writing the output fails part of the way
#   EARLIER          OUTPUT exists before the run; a failed run must leave it as it was
#   UNCHANGED        a file the tool must not touch (and beside which it must leave nothing)
#   ENV              NAME=VALUE for the tool's environment
#
# The tool's lines on standard error are those it prefixes; MESSAGE matches them joined by " / " (after a
# success, its warnings; without MESSAGE a quiet success writes none). A failure writes exactly one line and
# leaves the work folder (and the UNCHANGED file's folder) as it found them.
cmake_minimum_required(VERSION 3.21)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
if(INPUT)
  file(COPY_FILE ${INPUT} ${WORK}/in.avi)
endif()
if(EARLIER)
  file(WRITE ${WORK}/${OUTPUT} "earlier")
endif()
if(UNCHANGED)
  get_filename_component(UNCHANGED ${UNCHANGED} ABSOLUTE BASE_DIR ${WORK})
  get_filename_component(unchanged_dir ${UNCHANGED} DIRECTORY)
  file(SHA256 ${UNCHANGED} unchanged_before)
  file(GLOB unchanged_dir_before LIST_DIRECTORIES true ${unchanged_dir}/*)
endif()
file(GLOB work_before LIST_DIRECTORIES true ${WORK}/*)

string(REPLACE "|" ";" arguments "${ARGS}")
set(command ${WINE_RUN} ${TOOL} ${arguments})
if(ENV)
  set(command ${CMAKE_COMMAND} -E env ${ENV} ${command})
endif()
if(FILE_LIMIT)
  # Wine's server and helpers start first, without the limit; only the tool's own process runs under it, and a
  # write past the limit fails instead of raising the signal.
  execute_process(COMMAND ${WINE_RUN} cmd /c exit OUTPUT_QUIET ERROR_QUIET TIMEOUT 60)
  # (&& and not ;, which would split the script where it stands in a CMake list.)
  set(command bash -c "trap '' XFSZ && ulimit -f ${FILE_LIMIT} && exec \"$0\" \"$@\"" ${command})
endif()
execute_process(COMMAND ${command} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE err TIMEOUT 120)

# Wine and GStreamer write notes of their own to standard error; the tool's lines are those it prefixes.
# (Counted on a copy without semicolons, which a CMake list would split at.)
string(REPLACE ";" "," counted "${err}")
string(REGEX MATCHALL "tessmark-stamp:[^\n]*" lines "${counted}")
list(LENGTH lines line_count)
string(REGEX MATCH "tessmark-stamp:[^\n]*" line "${err}")
if(NOT status STREQUAL EXIT)
  message(FATAL_ERROR "exit ${status}, expected ${EXIT}\n${out}\n${err}")
endif()

if(UNCHANGED)
  file(SHA256 ${UNCHANGED} unchanged_after)
  file(GLOB unchanged_dir_after LIST_DIRECTORIES true ${unchanged_dir}/*)
  if(NOT unchanged_after STREQUAL unchanged_before OR NOT unchanged_dir_after STREQUAL unchanged_dir_before)
    message(FATAL_ERROR "the run changed ${UNCHANGED} or its folder")
  endif()
endif()

if(EXIT EQUAL 0)
  list(JOIN lines " / " joined)
  if(MESSAGE AND NOT joined MATCHES "${MESSAGE}")
    message(FATAL_ERROR "the lines\n  ${joined}\ndo not match\n  ${MESSAGE}")
  elseif(NOT MESSAGE AND NOT line_count EQUAL 0)
    message(FATAL_ERROR "a quiet run wrote: ${lines}")
  endif()
  if(NOT EXISTS ${WORK}/${OUTPUT})
    message(FATAL_ERROR "no output ${OUTPUT}")
  endif()
  # Nothing beside it: the temporary file it was written as is gone.
  file(GLOB work_after LIST_DIRECTORIES true ${WORK}/*)
  list(REMOVE_ITEM work_after ${WORK}/${OUTPUT})
  if(NOT work_after STREQUAL work_before)
    message(FATAL_ERROR "a run left files behind: ${work_after}")
  endif()
  if(FFPROBE)
    set(fields codec_name,codec_tag_string,pix_fmt,width,height,r_frame_rate,nb_read_frames)
    foreach(file in.avi ${OUTPUT})
      execute_process(COMMAND ${FFPROBE} -v error -count_frames -select_streams v:0 -show_entries stream=${fields}
                              -of csv=p=0 ${file}
                      WORKING_DIRECTORY ${WORK} RESULT_VARIABLE probed OUTPUT_VARIABLE stream ERROR_VARIABLE why
                      OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(NOT probed EQUAL 0 OR stream STREQUAL "")
        message(FATAL_ERROR "ffprobe cannot read ${file}: ${why}")
      endif()
      set(stream_${file} "${stream}")
    endforeach()
    if(NOT stream_in.avi STREQUAL stream_${OUTPUT})
      message(FATAL_ERROR "input ${stream_in.avi}, output ${stream_${OUTPUT}}")
    endif()
    message(STATUS "read back: ${stream_${OUTPUT}}")
  endif()
else()
  if(NOT line_count EQUAL 1)
    message(FATAL_ERROR "expected one line, got ${line_count}:\n${err}")
  endif()
  if(NOT line MATCHES "${MESSAGE}")
    message(FATAL_ERROR "the line\n  ${line}\ndoes not match\n  ${MESSAGE}")
  endif()
  if(EARLIER)
    file(READ ${WORK}/${OUTPUT} earlier)
    if(NOT earlier STREQUAL "earlier")
      message(FATAL_ERROR "a failed run changed the earlier ${OUTPUT}")
    endif()
  elseif(OUTPUT AND EXISTS ${WORK}/${OUTPUT})
    message(FATAL_ERROR "a failed run left ${OUTPUT} behind")
  endif()
  file(GLOB work_after LIST_DIRECTORIES true ${WORK}/*)
  if(NOT work_after STREQUAL work_before)
    message(FATAL_ERROR "a failed run left files behind: ${work_after}")
  endif()
endif()
file(REMOVE_RECURSE ${WORK})
