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
# expat: the XFDF data tavro-tool imports.
find_package(EXPAT REQUIRED)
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

# Programs whose start-up counts (a command-line tool runs as one process per
# command) take some libraries from their static archives: each shared
# library costs the dynamic loader its mapping and the binding of its own
# symbols at every start, whether the command needs it or not. A program asks
# for that with the target property TAVRO_STATIC_DEPS; the libraries' link
# interfaces pick the static or the shared form for the program that links
# them. Libraries that other shared libraries load anyway (FreeType, libpng,
# zlib, the C++ runtime) stay shared, so that one copy of each is in the
# process. Without every archive (or in a sanitizer build) all stay shared.
option(TAVRO_STATIC_TOOL_DEPS "Link tavro-tool's third-party libraries from their static archives where possible" ON)
set(tavro_static_ok OFF)
if(TAVRO_STATIC_TOOL_DEPS AND NOT TAVRO_SANITIZE)
  set(tavro_static_ok ON)
  foreach(a tiff webp Lerc jbig zstd lzma jpeg deflate openjp2 jbig2dec ssl crypto icuuc icudata fontconfig expat
            minizip)
    find_library(TAVRO_STATIC_${a} NAMES lib${a}.a)
    if(NOT TAVRO_STATIC_${a})
      message(STATUS "No static lib${a}: tavro-tool links its libraries shared")
      set(tavro_static_ok OFF)
    endif()
  endforeach()
endif()
# Sets VAR to the link item of SHARED, or of Tavro::static_NAME for the
# programs that take static archives.
function(tavro_dep var shared name)
  if(tavro_static_ok)
    set(on "$<BOOL:$<TARGET_PROPERTY:TAVRO_STATIC_DEPS>>")
    set(${var} "$<${on}:Tavro::static_${name}>" "$<$<NOT:${on}>:${shared}>" PARENT_SCOPE)
  else()
    set(${var} ${shared} PARENT_SCOPE)
  endif()
endfunction()
# One imported archive with what it needs in turn.
function(tavro_static_archive name archive)
  if(NOT TARGET Tavro::static_${name})
    add_library(Tavro::static_${name} STATIC IMPORTED)
    set_target_properties(Tavro::static_${name} PROPERTIES IMPORTED_LOCATION "${archive}"
      INTERFACE_LINK_LIBRARIES "${ARGN}")
  endif()
endfunction()
if(tavro_static_ok)
  tavro_static_archive(jpeg ${TAVRO_STATIC_jpeg})
  tavro_static_archive(deflate ${TAVRO_STATIC_deflate})
  tavro_static_archive(tiff ${TAVRO_STATIC_tiff} ${TAVRO_STATIC_webp} ${TAVRO_STATIC_Lerc} ${TAVRO_STATIC_jbig}
    ${TAVRO_STATIC_zstd} ${TAVRO_STATIC_lzma} Tavro::static_jpeg Tavro::static_deflate ZLIB::ZLIB Threads::Threads m)
  tavro_static_archive(openjp2 ${TAVRO_STATIC_openjp2} m)
  tavro_static_archive(jbig2dec ${TAVRO_STATIC_jbig2dec})
  # libssl calls functions of libcrypto that its shared form does not export.
  tavro_static_archive(crypto ${TAVRO_STATIC_crypto} Threads::Threads ${CMAKE_DL_LIBS})
  tavro_static_archive(ssl ${TAVRO_STATIC_ssl} Tavro::static_crypto)
  tavro_static_archive(icu ${TAVRO_STATIC_icuuc} ${TAVRO_STATIC_icudata} Threads::Threads ${CMAKE_DL_LIBS} m)
  tavro_static_archive(expat ${TAVRO_STATIC_expat} m)
  tavro_static_archive(fontconfig ${TAVRO_STATIC_fontconfig} Freetype::Freetype Tavro::static_expat m)
  tavro_static_archive(minizip ${TAVRO_STATIC_minizip} ZLIB::ZLIB)
endif()
tavro_dep(TAVRO_DEP_CRYPTO OpenSSL::Crypto crypto)
tavro_dep(TAVRO_DEP_SSL OpenSSL::SSL ssl)
tavro_dep(TAVRO_DEP_TIFF TIFF::TIFF tiff)
tavro_dep(TAVRO_DEP_JPEG JPEG::JPEG jpeg)
tavro_dep(TAVRO_DEP_OPENJP2 PkgConfig::OPENJP2 openjp2)
tavro_dep(TAVRO_DEP_JBIG2DEC Tavro::jbig2dec jbig2dec)
tavro_dep(TAVRO_DEP_DEFLATE PkgConfig::LIBDEFLATE deflate)
tavro_dep(TAVRO_DEP_ICU ICU::uc icu)
tavro_dep(TAVRO_DEP_FONTCONFIG PkgConfig::FONTCONFIG fontconfig)
tavro_dep(TAVRO_DEP_MINIZIP PkgConfig::MINIZIP minizip)
tavro_dep(TAVRO_DEP_EXPAT EXPAT::EXPAT expat)

# What each layer links, so that both builds give a layer the same libraries.
set(TAVRO_BAST_DEPS Threads::Threads Boost::filesystem Poco::XML Poco::Foundation)
set(TAVRO_VARN_IO_DEPS ${TAVRO_DEP_CRYPTO})
set(TAVRO_VARN_COS_DEPS ZLIB::ZLIB ${TAVRO_DEP_DEFLATE} ${TAVRO_DEP_CRYPTO} Boost::date_time)
set(TAVRO_VARN_CODEC_DEPS ${TAVRO_DEP_TIFF} ${TAVRO_DEP_JPEG} ${TAVRO_DEP_OPENJP2} ${TAVRO_DEP_JBIG2DEC})
set(TAVRO_VARN_DAL_DEPS ${TAVRO_DEP_FONTCONFIG} Freetype::Freetype PkgConfig::AGG PkgConfig::POLYCLIPPING)
# HarfBuzz is opened when text is first shaped (varn/dal/helpers/ShapingLibrary.cpp), not linked: a command
# that never writes text then loads neither it nor GLib, PCRE2 and Graphite, which it brings along.
if(NOT TARGET Tavro::harfbuzz_headers)
  add_library(Tavro::harfbuzz_headers INTERFACE IMPORTED)
  set_target_properties(Tavro::harfbuzz_headers PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${HARFBUZZ_INCLUDE_DIRS}"
    INTERFACE_LINK_LIBRARIES "${CMAKE_DL_LIBS}")
endif()
set(TAVRO_VARN_DAL_PRIVATE_DEPS PkgConfig::LCMS2 Tavro::harfbuzz_headers ${TAVRO_DEP_ICU})
# The picture encoders: libpng and libjpeg (libjpeg-turbo's IJG interface);
# ICU for right-to-left text and search folding.
set(TAVRO_MORX_PRIVATE_DEPS ${TAVRO_DEP_FONTCONFIG} ${TAVRO_DEP_MINIZIP} PNG::PNG ${TAVRO_DEP_JPEG} ${TAVRO_DEP_ICU})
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
