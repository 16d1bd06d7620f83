# Writes the site's service worker at build time: the list of the site's files and, as its
# version, a digest of their contents, so that any changed file gives a changed worker.
#   cmake -DSITE_DIR=... -DTEMPLATE=... -DFILES="a;b;..." -P WriteServiceWorker.cmake
set(digests "")
set(names "'./'")
foreach(file ${FILES})
    file(SHA256 ${SITE_DIR}/${file} digest)
    string(APPEND digests "${file} ${digest}\n")
    string(APPEND names ", '${file}'")
endforeach()
string(SHA256 ORBELUNE_SITE_VERSION "${digests}")
string(SUBSTRING ${ORBELUNE_SITE_VERSION} 0 16 ORBELUNE_SITE_VERSION)
set(ORBELUNE_SITE_FILES ${names})
configure_file(${TEMPLATE} ${SITE_DIR}/sw.js @ONLY)
