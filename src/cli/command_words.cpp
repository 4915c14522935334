/*
 * Splits a program's arguments into options, values and file names, and words the complaint about
 * an unknown option. The caller loops on nextOption(), then asks value() for the current option.
 * Both advance the same index, so a separate value left untaken is read next as an option or a
 * file name. The file list is complete only once nextOption() has returned false.
 */
#include "cli/command_words.h"

#include <algorithm>
#include <numeric>

namespace {

// Levenshtein distance in one row of the table: after pass i, row[j] is the cost of turning the
// first i letters of a into the first j of b.
std::size_t editDistance(const std::string& a, const std::string& b)
{
    std::vector<std::size_t> row(b.size() + 1);
    std::iota(row.begin(), row.end(), std::size_t{0});
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

std::string unknownOption(const std::string& written, const std::vector<std::string>& known)
{
    const std::string name = written.substr(0, written.find('='));
    std::string message = "unknown option " + written;
    const std::string* closest = nullptr;
    std::size_t best = 0;
    for (const std::string& option : known) {
        const std::size_t distance = editDistance(name, option);
        // Strictly less, so the first listed of equally close options wins.
        if (!closest || distance < best) {
            closest = &option;
            best = distance;
        }
    }
    // A slip changes a few letters; past a third of the word it is another word.
    if (closest && best * 3 <= std::max(name.size(), closest->size()))
        return message + "; did you mean " + *closest + "?";
    // Or the word was cut short: the one option it begins.
    const auto bare = [](const std::string& word) { return word.substr(word.find_first_not_of('-')); };
    // A word of dashes alone has to stop here: bare() would hand npos to substr, which throws.
    if (name.find_first_not_of('-') == std::string::npos || bare(name).size() < 2)
        return message;
    const std::string* begun = nullptr;
    for (const std::string& option : known)
        if (bare(option).rfind(bare(name), 0) == 0) {
            if (begun)
                return message; // more than one
            begun = &option;
        }
    if (begun)
        message += "; did you mean " + *begun + "?";
    return message;
}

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
        // "--scale=2" becomes "--scale" with "2" attached, and "--scale=" attaches an empty value,
        // which still counts as given. A word with a single dash stays whole.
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
