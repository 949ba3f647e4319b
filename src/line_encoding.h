// The bytes of the failure line: text of code points in the locale's character set.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tsg {

// The text in the given character set (a name nl_langinfo(CODESET) gives), characters it
// cannot represent left out; nullopt when no conversion to that set can be set up. UTF-8
// and ASCII need no conversion module, so they work even when none can be loaded.
std::optional<std::string> encodeText(std::u32string_view text, const char* codeset);

// The same through iconv, for every set: what encodeText does for the sets other than
// UTF-8 and ASCII. Loads a conversion module, so it fails when no file can be opened.
std::optional<std::string> encodeTextByIconv(std::u32string_view text, const char* codeset);

}  // namespace tsg
