#pragma once
// Reading what is typed on the ":" line: the command word, the locations to
// open, numbers of list lines and plain numbers.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tav {

// Without blanks and tabs at either end.
std::string TrimBlanks(std::string_view text);

// The command word in lower case and the rest, trimmed: ":open x y" ->
// {"open", "x y"}. A leading ":" is dropped.
std::pair<std::string, std::string> SplitCommand(std::string_view line);

// The locations of an "open" or "add": quoted words ("a b.mp3" 'c.mp3') when
// the text starts with a quote; else the whole text when exists() says so
// (a name may hold blanks) or it is a web address; else its blank-separated
// words when each of them exists; else the whole text (which then fails to
// open and says so). "~" at the start of a location is the home folder.
std::vector<std::string> SplitLocations(std::string_view text,
                                        const std::function<bool(const std::string&)>& exists);

// Line numbers: "3", "1 4 7", "2,5". Empty when something else is there.
std::optional<std::vector<int>> ParseLineNumbers(std::string_view text);

// A decimal number written with a point, whatever the locale.
std::optional<double> ParseDecimal(std::string_view text);

}  // namespace tav
