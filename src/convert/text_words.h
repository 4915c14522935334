// A line of a text source split into its words, as views into the line: a
// file of millions of lines is split without a string per word.
#pragma once

#include <algorithm>
#include <string_view>
#include <vector>

namespace convert {

inline void splitWords(std::string_view text, std::vector<std::string_view>& words)
{
    words.clear();
    for (std::size_t at = 0;;) {
        at = text.find_first_not_of(" \t\r\v\f", at);
        if (at == std::string_view::npos)
            return;
        const std::size_t end = std::min(text.find_first_of(" \t\r\v\f", at), text.size());
        words.push_back(text.substr(at, end - at));
        at = end;
    }
}

} // namespace convert
