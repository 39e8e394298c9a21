# Test and benchmark data made by the scripts in tools/:
#   sample_data     the sample deposition (speech, video, transcript, word-time truth)
#                   in ${QUILLMARK_SAMPLE_DIR}
#   synthetic_2000  large transcripts for benchmarks in ${QUILLMARK_BENCH_DATA_DIR}
#   synthetic_4000
# None of them is part of ALL; tests and benchmarks that need the files depend on
# these targets. Each file is rebuilt only when its script changes.

find_package(Python3 COMPONENTS Interpreter QUIET)
if(NOT Python3_Interpreter_FOUND)
  message(STATUS "python3 not found: no sample_data or synthetic_* targets")
  return()
endif()

set(QUILLMARK_SAMPLE_DIR "${CMAKE_BINARY_DIR}/sample")
set(QUILLMARK_BENCH_DATA_DIR "${CMAKE_BINARY_DIR}/bench-data")
set(_quillmark_tools "${CMAKE_CURRENT_LIST_DIR}/../tools")
cmake_path(NORMAL_PATH _quillmark_tools)
set(_quillmark_xml_writer "${_quillmark_tools}/deposition_xml.py")

find_program(ESPEAK_NG_PROGRAM espeak-ng)
find_program(FFMPEG_PROGRAM ffmpeg)
if(ESPEAK_NG_PROGRAM AND FFMPEG_PROGRAM)
  set(QUILLMARK_SAMPLE_FILES
    "${QUILLMARK_SAMPLE_DIR}/sample.xml"
    "${QUILLMARK_SAMPLE_DIR}/sample.mp3"
    "${QUILLMARK_SAMPLE_DIR}/sample.mp4"
    "${QUILLMARK_SAMPLE_DIR}/sample_truth.tsv")
  add_custom_command(
    OUTPUT ${QUILLMARK_SAMPLE_FILES}
    COMMAND "${Python3_EXECUTABLE}" "${_quillmark_tools}/make_sample_deposition.py"
            "${QUILLMARK_SAMPLE_DIR}"
    DEPENDS "${_quillmark_tools}/make_sample_deposition.py" "${_quillmark_xml_writer}"
    COMMENT "Making the sample deposition in ${QUILLMARK_SAMPLE_DIR}"
    VERBATIM)
  add_custom_target(sample_data DEPENDS ${QUILLMARK_SAMPLE_FILES})
else()
  message(STATUS "espeak-ng or ffmpeg not found: no sample_data target")
endif()

foreach(_pages 2000 4000)
  set(_out "${QUILLMARK_BENCH_DATA_DIR}/synthetic_${_pages}.xml")
  add_custom_command(
    OUTPUT "${_out}"
    COMMAND "${Python3_EXECUTABLE}" "${_quillmark_tools}/make_synthetic_transcript.py"
            --pages ${_pages} "${_out}"
    DEPENDS "${_quillmark_tools}/make_synthetic_transcript.py" "${_quillmark_xml_writer}"
    COMMENT "Making a synthetic ${_pages}-page transcript"
    VERBATIM)
  add_custom_target(synthetic_${_pages} DEPENDS "${_out}")
endforeach()

unset(_pages)
unset(_out)
