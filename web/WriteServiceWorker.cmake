# Writes the site's service worker at build time: the list of every file of the site and, as its
# version, a digest of their contents, so that any changed or added file gives a changed worker.
#   cmake -DSITE_DIR=... -DTEMPLATE=... -P WriteServiceWorker.cmake
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${SITE_DIR} ${SITE_DIR}/*)
list(REMOVE_ITEM files sw.js)
list(SORT files)
set(digests "")
set(names "'./'")
foreach(file ${files})
    file(SHA256 ${SITE_DIR}/${file} digest)
    string(APPEND digests "${file} ${digest}\n")
    string(APPEND names ", '${file}'")
endforeach()
string(SHA256 ORBELUNE_SITE_VERSION "${digests}")
string(SUBSTRING ${ORBELUNE_SITE_VERSION} 0 16 ORBELUNE_SITE_VERSION)
set(ORBELUNE_SITE_FILES ${names})
configure_file(${TEMPLATE} ${SITE_DIR}/sw.js @ONLY)
