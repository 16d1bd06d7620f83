# The Windows build's image codec libraries, which Debian ships for the native build only:
# Debian's source packages built once for MinGW-w64 by scripts/build-codecs-mingw.sh into a
# cache under build/ (shared by every build folder of the tree), then linked statically into
# orbelune.exe alone. Defines the target orbelune_codecs_mingw.
set(ORBELUNE_CODECS_MINGW_DIR ${PROJECT_SOURCE_DIR}/build/third-party/codecs-mingw CACHE PATH
    "Where the MinGW-w64 build of the codec libraries is kept and reused")
set(orbelune_codecs_script ${PROJECT_SOURCE_DIR}/scripts/build-codecs-mingw.sh)
# Quick when the cached build is current; otherwise fetches and builds them (about a minute).
execute_process(
    COMMAND bash ${orbelune_codecs_script} ${ORBELUNE_CODECS_MINGW_DIR} ${CMAKE_TOOLCHAIN_FILE}
    RESULT_VARIABLE orbelune_codecs_result)
if(NOT orbelune_codecs_result EQUAL 0)
    message(FATAL_ERROR "the codec libraries for MinGW-w64 could not be built "
        "(${orbelune_codecs_script})")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${orbelune_codecs_script}
    ${ORBELUNE_CODECS_MINGW_DIR}/recipe)

# Debian's MinGW-w64 zlib, static, so that the program still imports system DLLs only.
find_path(ORBELUNE_ZLIB_DIR zlib.h REQUIRED)
find_library(ORBELUNE_ZLIB_LIBRARY NAMES libz.a REQUIRED)

add_library(orbelune_codecs_mingw INTERFACE)
target_include_directories(orbelune_codecs_mingw SYSTEM INTERFACE
    ${ORBELUNE_CODECS_MINGW_DIR}/include ${ORBELUNE_ZLIB_DIR})
# spng.h declares its functions as imported from a DLL unless told the library is static.
target_compile_definitions(orbelune_codecs_mingw INTERFACE SPNG_STATIC)
# Each library before those it calls: libtiff into libwebp, libjpeg, libdeflate, liblzma,
# libzstd, LERC and zlib; libwebp's container libraries into libwebp; libspng into zlib.
set(orbelune_codecs_lib ${ORBELUNE_CODECS_MINGW_DIR}/lib)
target_link_libraries(orbelune_codecs_mingw INTERFACE ${orbelune_codecs_lib}/libtiff.a
    ${orbelune_codecs_lib}/libwebpmux.a ${orbelune_codecs_lib}/libwebpdemux.a
    ${orbelune_codecs_lib}/libwebp.a ${orbelune_codecs_lib}/libjpeg.a
    ${orbelune_codecs_lib}/libspng.a ${orbelune_codecs_lib}/libdeflate.a
    ${orbelune_codecs_lib}/liblzma.a ${orbelune_codecs_lib}/libzstd.a
    ${orbelune_codecs_lib}/libLerc.a ${ORBELUNE_ZLIB_LIBRARY})
