// The two forms a text takes on its way out, each name in it shown safely.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"

namespace console {

// The characters for a console, the bytes of EncodeForFile for a file or a
// pipe.
enum class Form { kConsole, kFile };
std::string Rendered(const Text& text, Form form);
// Appends the program's own text in form.
void AppendOwn(std::string_view own, Form form, std::string& out);
// Appends name in form, each control character there as "?".
void AppendShown(std::string_view name, Form form, std::string& out);

}  // namespace console
