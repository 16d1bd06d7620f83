# libwebp for the Windows build, which Debian ships for the native build only: Debian's source
# package built once for MinGW-w64 by scripts/build-libwebp-mingw.sh into a cache under build/
# (shared by every build folder of the tree), then linked statically into orbelune.exe alone.
# Defines the target orbelune_webp_mingw.
set(ORBELUNE_WEBP_MINGW_DIR ${PROJECT_SOURCE_DIR}/build/third-party/libwebp-mingw CACHE PATH
    "Where the MinGW-w64 build of libwebp is kept and reused")
set(orbelune_webp_script ${PROJECT_SOURCE_DIR}/scripts/build-libwebp-mingw.sh)
# Quick when the cached build is current; otherwise fetches and builds it (about 20 s).
execute_process(
    COMMAND bash ${orbelune_webp_script} ${ORBELUNE_WEBP_MINGW_DIR} ${CMAKE_TOOLCHAIN_FILE}
    RESULT_VARIABLE orbelune_webp_result)
if(NOT orbelune_webp_result EQUAL 0)
    message(FATAL_ERROR "libwebp for MinGW-w64 could not be built (${orbelune_webp_script})")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${orbelune_webp_script}
    ${ORBELUNE_WEBP_MINGW_DIR}/recipe)

add_library(orbelune_webp_mingw INTERFACE)
target_include_directories(orbelune_webp_mingw SYSTEM INTERFACE
    ${ORBELUNE_WEBP_MINGW_DIR}/include)
# The container libraries first: they call into libwebp itself.
target_link_libraries(orbelune_webp_mingw INTERFACE ${ORBELUNE_WEBP_MINGW_DIR}/lib/libwebpmux.a
    ${ORBELUNE_WEBP_MINGW_DIR}/lib/libwebpdemux.a ${ORBELUNE_WEBP_MINGW_DIR}/lib/libwebp.a)
