#pragma once
// HarfBuzz, the shaper of the text we write, opened when text is first
// shaped rather than linked: a process that never writes text (drawing,
// text extraction, every one-page command) does not load it and the
// libraries it brings along (GLib, PCRE2, Graphite) at each start.
//
// Shaping() opens the system's library once per process and gives its
// functions through one table, or null when the library or one of its
// functions is missing; the caller then writes no text in installed fonts.
#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

namespace Corvane::Varn::DAL::Helpers {

// The functions we call, by their names without the "hb_" prefix.
#define VARN_SHAPING_FUNCTIONS(X)                                                                                    \
    X(blob_create_from_file_or_fail)                                                                                 \
    X(blob_destroy)                                                                                                  \
    X(blob_get_data)                                                                                                 \
    X(blob_get_length)                                                                                               \
    X(buffer_add_utf32)                                                                                              \
    X(buffer_create)                                                                                                 \
    X(buffer_destroy)                                                                                                \
    X(buffer_get_glyph_infos)                                                                                        \
    X(buffer_get_glyph_positions)                                                                                    \
    X(buffer_guess_segment_properties)                                                                               \
    X(buffer_set_direction)                                                                                          \
    X(face_create)                                                                                                   \
    X(face_destroy)                                                                                                  \
    X(face_get_upem)                                                                                                 \
    X(face_reference_blob)                                                                                           \
    X(face_reference_table)                                                                                          \
    X(font_create)                                                                                                   \
    X(font_destroy)                                                                                                  \
    X(font_get_glyph_h_advance)                                                                                      \
    X(font_get_h_extents)                                                                                            \
    X(font_get_nominal_glyph)                                                                                        \
    X(font_set_scale)                                                                                                \
    X(ot_name_get_utf8)                                                                                              \
    X(set_add)                                                                                                       \
    X(shape)                                                                                                         \
    X(subset_input_create_or_fail)                                                                                   \
    X(subset_input_destroy)                                                                                          \
    X(subset_input_glyph_set)                                                                                        \
    X(subset_input_set)                                                                                              \
    X(subset_input_set_flags)                                                                                        \
    X(subset_or_fail)

struct ShapingLibrary {
#define VARN_SHAPING_MEMBER(name) decltype(&::hb_##name) name = nullptr;
    VARN_SHAPING_FUNCTIONS(VARN_SHAPING_MEMBER)
#undef VARN_SHAPING_MEMBER
};

// The library's table, opened at the first call (thread-safe); null when it
// cannot be opened.
const ShapingLibrary* Shaping();

}  // namespace Corvane::Varn::DAL::Helpers
