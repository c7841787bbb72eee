# Draws the editor snapshots of the bundle, named as VST 3 bundles name them:
# <CID>_snapshot.png at scale 1 and <CID>_snapshot_2.0x.png at scale 2.
# cmake -DMODULEINFO=... -DSNAPSHOT=... -DMODULE=... -DDIR=... -P bundle_snapshots.cmake
execute_process(COMMAND ${MODULEINFO} ${MODULE} --cid OUTPUT_VARIABLE cid RESULT_VARIABLE rc
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0 OR NOT cid MATCHES "^[0-9A-F]+$")
  message(FATAL_ERROR "cannot read the class id of ${MODULE}")
endif()
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
# The snapshot program draws a fresh instance's editor (quor-snapshot --zoom 100 / --scale 2 OUT.png).
execute_process(COMMAND ${SNAPSHOT} --zoom 100 ${DIR}/${cid}_snapshot.png RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "quor-snapshot --zoom 100 failed")
endif()
# The 2x picture is the same editor at twice the pixels.
execute_process(COMMAND ${SNAPSHOT} --scale 2 ${DIR}/${cid}_snapshot_2.0x.png RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "quor-snapshot --scale 2 failed")
endif()
