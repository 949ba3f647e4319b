// UTF-8, as the path decoding, the path rendering and the failure line's encoding share it.
#pragma once

#include <string>

namespace tsg {

// A Unicode scalar value: at most U+10FFFF and no surrogate.
bool isScalarValue(char32_t code);
// Appends the UTF-8 form of code, 1 to 4 bytes; a surrogate gets the 3 bytes of its value.
void appendUtf8(std::string& bytes, char32_t code);

}  // namespace tsg
