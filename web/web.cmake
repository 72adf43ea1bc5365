# The web build, under emcmake (scripts/web.sh): the core, the browser host and the
# page, as a static site in MUSICSHOW_WEB_SITE. No ports and no SDL: nothing here is
# fetched while building.
set(MUSICSHOW_WEB_SITE "${CMAKE_SOURCE_DIR}/build-web" CACHE PATH "Where the site is written")

file(GLOB WEB_SOURCES CONFIGURE_DEPENDS
  src/pc/*.cpp src/display/*.cpp src/presentation/*.cpp src/engine/*.cpp src/host/web_*.cpp)
# The rules that the browser host shares with the others.
list(APPEND WEB_SOURCES
  src/host/complete_sound.cpp src/host/guest_waits.cpp src/host/screen_rows.cpp)
add_library(musicshow-core-objects OBJECT ${WEB_SOURCES} src/app/web_main.cpp)
target_include_directories(musicshow-core-objects PRIVATE src)
target_compile_definitions(musicshow-core-objects PRIVATE MUSICSHOW_VERSION="${PROJECT_VERSION}")
# exit_program unwinds to the host by an exception.
target_compile_options(musicshow-core-objects PRIVATE -fexceptions)

# The guest's waits give the browser its turn (page_yield in web_page.cpp). Only the
# functions that can be on the stack then are instrumented for it: the list in
# web/asyncify-only.txt, which the check below holds against the module's calls.
set(WEB_ASYNCIFY_ONLY "${CMAKE_SOURCE_DIR}/web/asyncify-only.txt")
set(WEB_LINK_OPTIONS
  -fexceptions
  -sASYNCIFY=1
  -sASYNCIFY_IMPORTS=[page_yield]
  -sASYNCIFY_ONLY=@${WEB_ASYNCIFY_ONLY}
  -sASYNCIFY_STACK_SIZE=16384
  -sMODULARIZE=1
  -sEXPORT_NAME=createMusicShow
  -sENVIRONMENT=web
  -sINVOKE_RUN=0
  -sEXIT_RUNTIME=0
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=16777216
  -sTOTAL_STACK=1048576
  -sEXPORTED_FUNCTIONS=[_main,_malloc,_free,_web_key,_web_show_song_name]
  -sEXPORTED_RUNTIME_METHODS=[FS,callMain,UTF8ToString,stringToUTF8]
  -sFILESYSTEM=1
  -sASSERTIONS=0)
add_executable(musicshow-core $<TARGET_OBJECTS:musicshow-core-objects>)
target_link_options(musicshow-core PRIVATE ${WEB_LINK_OPTIONS})
set_target_properties(musicshow-core PROPERTIES
  SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY "${MUSICSHOW_WEB_SITE}"
  LINK_DEPENDS "${WEB_ASYNCIFY_ONLY}")

# The same module with its functions' names, beside the build and not in the site, and
# the check: the web build fails where a function that can reach the sleep is not in
# the list (web/asyncify_check.py says which, and writes the list anew).
add_executable(musicshow-core-names $<TARGET_OBJECTS:musicshow-core-objects>)
target_link_options(musicshow-core-names PRIVATE ${WEB_LINK_OPTIONS} --profiling-funcs)
set_target_properties(musicshow-core-names PROPERTIES
  SUFFIX ".js"
  LINK_DEPENDS "${WEB_ASYNCIFY_ONLY}")
add_custom_target(asyncify-check ALL
  COMMAND python3 "${CMAKE_SOURCE_DIR}/web/asyncify_check.py"
    "$<TARGET_FILE_DIR:musicshow-core-names>/musicshow-core-names.wasm" "${WEB_ASYNCIFY_ONLY}"
  DEPENDS musicshow-core-names "${CMAKE_SOURCE_DIR}/web/asyncify_check.py"
  VERBATIM)

# The page and its scripts beside the module, copied anew on every build.
set(WEB_PAGE_FILES index.html musicshow.js musicshow.css sound-worklet.js)
set(WEB_PAGE_COPIES)
foreach(f ${WEB_PAGE_FILES})
  list(APPEND WEB_PAGE_COPIES COMMAND ${CMAKE_COMMAND} -E copy_if_different
    "${CMAKE_SOURCE_DIR}/web/${f}" "${MUSICSHOW_WEB_SITE}/${f}")
endforeach()
add_custom_target(web-page ALL ${WEB_PAGE_COPIES} VERBATIM)
