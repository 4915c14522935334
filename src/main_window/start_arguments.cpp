/*
 * Separates the watch flag from the other words, joins words into one text and strips its quotes
 * to get a path.
 */
#include "main_window/start_arguments.h"

std::string argumentText(const std::vector<std::string>& arguments)
{
    std::string text;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0)
            text += ' ';
        text += arguments[i];
    }
    return text;
}

StartRequest startRequest(const std::vector<std::string>& arguments)
{
    // A lone "--watch" fails the size test and stays an ordinary word.
    if (arguments.size() >= 2 && arguments.front() == "--watch")
        return {true, std::vector<std::string>(arguments.begin() + 1, arguments.end())};
    return {false, arguments};
}

std::optional<std::string> fileFromArgumentText(std::string_view text)
{
    if (text.empty() || text == "\"")
        return std::nullopt;
    // A lone quote has already returned, so the length is at least 2 and the subtraction can't
    // wrap.
    if (text.front() == '"')
        text = text.substr(1, text.size() - 2);
    return std::string(text);
}
