// The command-line programs' arguments split into options and file names:
// "--" ends the options, "--name=value" carries its value, and a word that is
// "-" or does not begin with "-" is a file name.
#pragma once

#include <optional>
#include <string>
#include <vector>

// "unknown option --zom; did you mean --zoom?": the closest of the known
// options by edit distance, named when it is close enough to be a slip, or
// else the one option the word begins ("--thumb").
std::string unknownOption(const std::string& written, const std::vector<std::string>& known);

class CommandWords {
public:
    explicit CommandWords(const std::vector<std::string>& arguments) : arguments_(arguments) {}

    // Moves to the next option, collecting the file names before it; false
    // when no option is left.
    bool nextOption();
    // The option's name, without a value given with "=".
    const std::string& option() const { return option_; }
    // The option as it was written, for messages.
    const std::string& written() const { return arguments_[at_]; }
    bool hasAttachedValue() const { return attached_.has_value(); }
    // The value given with "=", else the next argument (taken whatever it
    // looks like); nothing when there is none.
    std::optional<std::string> value();

    const std::vector<std::string>& files() const { return files_; }

private:
    const std::vector<std::string>& arguments_;
    std::size_t next_ = 0; // the next argument to look at
    std::size_t at_ = 0;   // the current option's argument
    std::string option_;
    std::optional<std::string> attached_;
    bool optionsEnded_ = false;
    std::vector<std::string> files_;
};
