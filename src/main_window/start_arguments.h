// The mesh path named on the command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// `tessaro --watch FILE`: a first argument of exactly "--watch" followed by
// more asks to follow the file; the rest is the argument text as before.
struct StartRequest {
    bool follow = false;
    std::vector<std::string> words;
};
StartRequest startRequest(const std::vector<std::string>& arguments);

// The argument text: the program's arguments (already split by the shell)
// joined by single blanks.
std::string argumentText(const std::vector<std::string>& arguments);

// The current file named by the argument text, or nothing when it names none
// (an empty text, or a lone double quote). A text that begins with a double
// quote loses its first and its last character, whatever the last one is; the
// result may be empty ("" gives an empty path that is still "named").
std::optional<std::string> fileFromArgumentText(std::string_view text);
