# The reader application: Qt 5 Widgets from Debian, written Qt 6-ready.
#   qira            the application's code (static), over the libraries
#   qira_resources  the compiled-in resource bundle and the leak checker's
#                   list of Qt's own allocations (objects linked into each
#                   program, so that the bundle's static registration is kept)
#   tavro           the program; tavro-qt the Qt-side companion of tavro-tool
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Svg Network PrintSupport)

# The application's headers include only what they use; the precompiled
# header carries the Qt headers nearly every unit includes.
set(TAVRO_QT_PCH ${CMAKE_SOURCE_DIR}/Qira/QtPch.h)

# Every source below Qira/ but the program's main.
file(GLOB_RECURSE qira_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Qira/*.cpp ${CMAKE_SOURCE_DIR}/Qira/*.h)
list(REMOVE_ITEM qira_sources ${CMAKE_SOURCE_DIR}/Qira/Main/main.cpp
     ${CMAKE_SOURCE_DIR}/Qira/Main/LeakSuppressions.cpp)
add_library(qira STATIC ${qira_sources})
set(qira_units ${qira_sources})
list(FILTER qira_units INCLUDE REGEX "\\.cpp$")
tavro_unity_pooled(qira PREFIX qira_ SIZE 12 FILES ${qira_units})
target_include_directories(qira PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(qira PUBLIC morx varn glyx bast Qt5::Widgets Qt5::Svg Qt5::Network Qt5::PrintSupport)
target_compile_definitions(qira PUBLIC ${TAVRO_QT_DEFINITIONS})
set_target_properties(qira PROPERTIES AUTOMOC ON AUTORCC ON)
target_precompile_headers(qira PRIVATE ${TAVRO_QT_PCH})
if(TAVRO_FUZZ)
  # Coverage hooks for the settings reader's fuzz program.
  target_compile_options(qira PRIVATE -fsanitize=fuzzer-no-link)
endif()

# --- the resource bundle ----------------------------------------------------
# Our own SVG artwork from resources/, its PNGs rendered at build time (at the
# SVG's own size; 32 x 32 for the application icon), and the fonts of the
# Debian font packages under the names the program asks for; fonts Debian
# lacks are left out. The bundle is uncompressed. rcc runs by a command of its
# own because the bundle lists files made at build time and system files.
add_executable(qira-svg2png ${CMAKE_SOURCE_DIR}/tools/qt/Svg2Png.cpp)
target_link_libraries(qira-svg2png PRIVATE Qt5::Gui Qt5::Svg)
target_compile_definitions(qira-svg2png PRIVATE ${TAVRO_QT_DEFINITIONS})

set(res_src ${CMAKE_SOURCE_DIR}/resources)
set(res_bin ${CMAKE_BINARY_DIR}/resources)
file(GLOB_RECURSE res_svgs CONFIGURE_DEPENDS RELATIVE ${res_src} ${res_src}/*.svg)
set(qrc_entries "")
set(png_args "")
set(png_outputs "")
set(svg_inputs "")
foreach(svg ${res_svgs})
  string(REGEX REPLACE "\\.svg$" ".png" png ${svg})
  set(size "")
  if(svg STREQUAL "Icons/QiraP.svg")
    set(size "@32")
  endif()
  list(APPEND png_args "${res_src}/${svg}=${res_bin}/${png}${size}")
  list(APPEND png_outputs ${res_bin}/${png})
  list(APPEND svg_inputs ${res_src}/${svg})
  string(APPEND qrc_entries "    <file alias=\"${svg}\">${res_src}/${svg}</file>\n")
  string(APPEND qrc_entries "    <file alias=\"${png}\">${res_bin}/${png}</file>\n")
endforeach()
set(TAVRO_FONT_FILES
  "OpenSans-Bold.ttf=/usr/share/fonts/truetype/open-sans/OpenSans-Bold.ttf"
  "OpenSans-Regular.ttf=/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf"
  "RobotoCondensed-Regular.ttf=/usr/share/fonts/truetype/roboto/unhinted/RobotoCondensed-Regular.ttf"
  "DancingScript-Regular.ttf=/usr/share/fonts/opentype/dancingscript/DancingScript-Regular.otf"
  CACHE STRING "fonts of the resource bundle as NAME=FILE")
set(font_inputs "")
foreach(entry ${TAVRO_FONT_FILES})
  string(REPLACE "=" ";" pair ${entry})
  list(GET pair 0 name)
  list(GET pair 1 file)
  if(EXISTS ${file})
    string(APPEND qrc_entries "    <file alias=\"Fonts/${name}\">${file}</file>\n")
    list(APPEND font_inputs ${file})
  else()
    message(STATUS "resource bundle: ${file} is missing; the font ${name} is left out")
  endif()
endforeach()
file(CONFIGURE OUTPUT ${res_bin}/Qira.qrc CONTENT "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/\">\n@qrc_entries@  </qresource>\n</RCC>\n" @ONLY)
add_custom_command(OUTPUT ${png_outputs}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:qira-svg2png> ${png_args}
  DEPENDS qira-svg2png ${svg_inputs}
  COMMENT "Rendering the PNG pictures of the resource bundle" VERBATIM)
add_custom_command(OUTPUT ${res_bin}/qrc_Qira.cpp
  COMMAND Qt5::rcc --no-compress --name Qira -o ${res_bin}/qrc_Qira.cpp ${res_bin}/Qira.qrc
  DEPENDS ${res_bin}/Qira.qrc ${png_outputs} ${svg_inputs} ${font_inputs}
  COMMENT "Compiling the resource bundle" VERBATIM)
add_library(qira_resources OBJECT ${res_bin}/qrc_Qira.cpp ${CMAKE_SOURCE_DIR}/Qira/Main/LeakSuppressions.cpp)
target_link_libraries(qira_resources PRIVATE Qt5::Core)

# --- programs ---------------------------------------------------------------
# Beside share/tavro of the build (Bast::GetInstalledDataDir).
add_executable(tavro ${CMAKE_SOURCE_DIR}/Qira/Main/main.cpp)
target_link_libraries(tavro PRIVATE qira qira_resources)
# The program offers the conversion library's two drawing-exchange entry
# points to modules it loads by their (mangled) names.
target_link_options(tavro PRIVATE "LINKER:--export-dynamic-symbol=_ZN7Corvane4Morx8TeighaDoE*"
                    "LINKER:--export-dynamic-symbol=_ZN7Corvane4Morx12TeighaUnInitEv")
add_executable(tavro-qt ${CMAKE_SOURCE_DIR}/tools/qt/TavroQt.cpp)
# The dialog commands drive the dialogs through Qt Test.
find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
target_link_libraries(tavro-qt PRIVATE qira qira_resources Qt5::Test)
set_target_properties(tavro tavro-qt PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
# The reader built for use starts with packed relocations; the test build's
# reader and tavro-qt (which only drives the tests) keep lld, several times
# faster at linking programs this large.
if(NOT TAVRO_QUICK_BUILD)
  tavro_pack_relocations(tavro)
endif()
install(TARGETS tavro tavro-qt RUNTIME DESTINATION bin)
# Every command of tavro-qt lives in a file of its own beside the driver.
file(GLOB tavro_qt_commands CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/qt/*.cpp)
list(FILTER tavro_qt_commands EXCLUDE REGEX "/(TavroQt|Svg2Png)\\.cpp$")
target_sources(tavro-qt PRIVATE ${tavro_qt_commands})
tavro_unity_folders(tavro-qt BASE ${CMAKE_SOURCE_DIR} SIZE 6 FILES ${tavro_qt_commands})
# The command files share most of their headers: a precompiled header of
# their own (Qt, Qt Test and the application classes most of them open).
target_precompile_headers(tavro-qt PRIVATE ${CMAKE_SOURCE_DIR}/tools/qt/TavroQtPch.h)
