// SPDX-License-Identifier: GPL-3.0-or-later
// The 8-bit code page of the save files: Windows-1252, both ways. The five
// bytes that Windows-1252 leaves without a character (81, 8D, 8F, 90, 9D)
// stand for the control characters of the same number, so every one of the
// 256 bytes is a character and every text read from a file is written back
// byte for byte. Inside the game texts are UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvokia {

// The UTF-8 text of code-page bytes. Never fails.
std::string cp1252ToUtf8(std::string_view bytes);

// The code-page bytes of a UTF-8 text, one byte per character; empty when
// the text holds a character the code page has no byte for, or is not
// well-formed UTF-8.
std::optional<std::string> utf8ToCp1252(std::string_view text);

// The same, with "?" for each character the code page has no byte for (and
// for each byte that is not well-formed UTF-8), as the system's own
// conversion writes it.
std::string utf8ToCp1252OrAsk(std::string_view text);

} // namespace tarvokia
