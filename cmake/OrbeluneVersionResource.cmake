# The VERSIONINFO resource script of one shipped Windows file, from the project's version.
#   orbelune_version_resource(VARIABLE FILE_NAME FILE_TYPE DESCRIPTION)
# FILE_TYPE is VFT_DLL or VFT_APP; VARIABLE receives the generated script's path.
function(orbelune_version_resource variable file_name file_type description)
    set(ORBELUNE_FILE_NAME ${file_name})
    set(ORBELUNE_FILE_TYPE ${file_type})
    set(ORBELUNE_FILE_DESCRIPTION ${description})
    get_filename_component(ORBELUNE_INTERNAL_NAME ${file_name} NAME_WE)
    set(script ${CMAKE_BINARY_DIR}/res/${ORBELUNE_INTERNAL_NAME}-version.rc)
    configure_file(${PROJECT_SOURCE_DIR}/res/Version.rc.in ${script} @ONLY)
    set(${variable} ${script} PARENT_SCOPE)
endfunction()
