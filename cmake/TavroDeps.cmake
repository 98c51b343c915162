# The third-party libraries of the project, found once for the main build and
# the fuzz build. Everything comes from Debian packages (scripts/install-deps.sh).
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS filesystem date_time)
find_package(Poco REQUIRED COMPONENTS Foundation XML)
find_package(TIFF REQUIRED)
find_package(JPEG REQUIRED)
# tavro-tool writes and reads PNG page images (libdeflate compresses the
# pages it writes).
find_package(PNG REQUIRED)
# ICU: the bidirectional algorithm (text we read and text we write) and the
# normalisation of search.
find_package(ICU REQUIRED COMPONENTS uc)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
pkg_check_modules(OPENJP2 REQUIRED IMPORTED_TARGET libopenjp2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
find_package(Freetype REQUIRED)
# Text written in any script: HarfBuzz shapes it and cuts the fonts it is
# set in down to the glyphs used.
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz harfbuzz-subset)
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
# The zip packages of the document and spreadsheet writers: minizip 1.1.
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
# The raster back end: Anti-Grain Geometry 2.6 (headers in agg2/) and
# Clipper 6.4. Imported targets, so their headers are system headers and
# their warnings stay out of ours.
pkg_check_modules(AGG REQUIRED IMPORTED_TARGET libagg)
pkg_check_modules(POLYCLIPPING REQUIRED IMPORTED_TARGET polyclipping)
# The colour manager converts image rows in parallel; without OpenMP (a fuzz
# build whose compiler lacks it) the rows run one after the other.
find_package(OpenMP COMPONENTS CXX)

# jbig2dec ships neither a CMake package nor a pkg-config file.
find_path(JBIG2DEC_INCLUDE_DIR jbig2.h REQUIRED)
find_library(JBIG2DEC_LIBRARY jbig2dec REQUIRED)
if(NOT TARGET Tavro::jbig2dec)
  add_library(Tavro::jbig2dec UNKNOWN IMPORTED)
  set_target_properties(Tavro::jbig2dec PROPERTIES
    IMPORTED_LOCATION "${JBIG2DEC_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${JBIG2DEC_INCLUDE_DIR}")
endif()

# What each layer links, so that both builds give a layer the same libraries.
set(TAVRO_BAST_DEPS Threads::Threads Boost::filesystem Poco::XML Poco::Foundation)
set(TAVRO_VARN_IO_DEPS OpenSSL::Crypto)
set(TAVRO_VARN_COS_DEPS ZLIB::ZLIB OpenSSL::Crypto Boost::date_time)
set(TAVRO_VARN_CODEC_DEPS TIFF::TIFF JPEG::JPEG PkgConfig::OPENJP2 Tavro::jbig2dec)
set(TAVRO_VARN_DAL_DEPS PkgConfig::FONTCONFIG Freetype::Freetype PkgConfig::AGG PkgConfig::POLYCLIPPING)
set(TAVRO_VARN_DAL_PRIVATE_DEPS PkgConfig::LCMS2 PkgConfig::HARFBUZZ ICU::uc)
# The picture encoders: libpng and libjpeg (libjpeg-turbo's IJG interface);
# ICU for right-to-left text and search folding.
set(TAVRO_MORX_PRIVATE_DEPS PkgConfig::FONTCONFIG PkgConfig::MINIZIP PNG::PNG JPEG::JPEG ICU::uc)
if(OpenMP_CXX_FOUND)
  list(APPEND TAVRO_VARN_DAL_PRIVATE_DEPS OpenMP::OpenMP_CXX)
endif()

# Fails the configuration when a source below one of DIRS includes a header
# below one of FORBIDDEN, so that the layering cannot erode unnoticed. ALLOW
# names single "file:header" pairs that are let through.
function(tavro_check_includes)
  cmake_parse_arguments(ARG "" "" "DIRS;FORBIDDEN;ALLOW" ${ARGN})
  foreach(d ${ARG_DIRS})
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${TAVRO_ROOT}/${d}/*.h ${TAVRO_ROOT}/${d}/*.cpp)
    foreach(f ${files})
      file(RELATIVE_PATH rel ${TAVRO_ROOT} ${f})
      file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
      foreach(line ${lines})
        string(REGEX MATCH "\"([^\"]+)\"" found "${line}")
        set(header "${CMAKE_MATCH_1}")
        foreach(bad ${ARG_FORBIDDEN})
          if(header MATCHES "^${bad}/" AND NOT "${rel}:${header}" IN_LIST ARG_ALLOW)
            message(FATAL_ERROR "${rel} must not include ${header}: ${bad} lies above it")
          endif()
        endforeach()
      endforeach()
    endforeach()
  endforeach()
endfunction()
