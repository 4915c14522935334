#include "cli/command_words.h"

bool CommandWords::nextOption()
{
    while (next_ < arguments_.size()) {
        const std::string& word = arguments_[next_++];
        if (optionsEnded_ || word.size() < 2 || word[0] != '-') {
            files_.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded_ = true;
            continue;
        }
        at_ = next_ - 1;
        option_ = word;
        attached_.reset();
        if (const std::size_t eq = word.find('='); word.rfind("--", 0) == 0 && eq != std::string::npos) {
            attached_ = word.substr(eq + 1);
            option_.resize(eq);
        }
        return true;
    }
    return false;
}

std::optional<std::string> CommandWords::value()
{
    if (attached_)
        return attached_;
    if (next_ < arguments_.size())
        return arguments_[next_++];
    return std::nullopt;
}
