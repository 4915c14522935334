// The texts of the reader's faults: what a field should have held, and the
// offending text as a message can show it.
#pragma once

#include "mesh/number_field.h"

#include <string>
#include <string_view>

namespace mesh {

struct FieldKind {
    const char* name;  // "the vertex count"
    const char* range; // what fits, for the out-of-range message
};

inline constexpr FieldKind kVertexCount16{"the vertex count", "-32768 to 32767"};
inline constexpr FieldKind kVertexCount32{"the vertex count", "-2147483648 to 2147483647"};
inline constexpr FieldKind kTriangleCount{"the triangle count", "-32768 to 32767"};
inline constexpr FieldKind kCoordinate[3] = {{"the X coordinate", "a single-precision number"},
                                             {"the Y coordinate", "a single-precision number"},
                                             {"the Z coordinate", "a single-precision number"}};
inline constexpr FieldKind kVertexNumber[3] = {{"vertex number a", "-32768 to 32767"},
                                               {"vertex number b", "-32768 to 32767"},
                                               {"vertex number c", "-32768 to 32767"}};

// The offending text as the message shows it: control bytes spelled out, long
// text cut, so a binary file still gives a readable message.
std::string quote(std::string_view text);

// What is wrong with a field that did not read as `kind`, after "Line N: ".
std::string fieldFault(FieldStatus status, std::string_view text, const FieldKind& kind);

} // namespace mesh
