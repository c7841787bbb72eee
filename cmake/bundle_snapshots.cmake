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
# The snapshot program's interface: quor-snapshot --scale S OUT.png
foreach(pair "1;${cid}_snapshot.png" "2;${cid}_snapshot_2.0x.png")
  list(GET pair 0 scale)
  list(GET pair 1 name)
  execute_process(COMMAND ${SNAPSHOT} --scale ${scale} ${DIR}/${name} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "quor-snapshot --scale ${scale} failed")
  endif()
endforeach()
