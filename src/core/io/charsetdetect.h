// Guessing the code page of texts that no file declares.
#pragma once

#include <string>
#include <string_view>

namespace tessavo {

// The code page of the bytes, as an iconv name: "UTF-8" when they are valid
// UTF-8 (plain ASCII included); otherwise the single-byte code page under
// which they read most like words: the text detector's answer, Windows-1251
// or DOS Western (850). Empty when none of them reads like text.
std::string DetectCodePage(std::string_view bytes);

}  // namespace tessavo
