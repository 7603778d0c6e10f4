// cli (the planfilter tool): the layout of its --help texts.
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <string>
#include <utility>

namespace plancli {

inline constexpr size_t kHelpWidth = 80;
inline constexpr size_t kOptionColumn = 26;

// Text broken into lines of at most width columns, at spaces.
inline std::string Wrap(const std::string& text, size_t width) {
  std::string wrapped, line;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      wrapped += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  return wrapped + line;
}

// The usage lines and description are the command's own text and come
// first; option texts are wrapped to the terminal's usual width. (CLI11
// 2.1 has no setting for a usage line of one's own.)
class HelpFormatter : public CLI::Formatter {
 public:
  explicit HelpFormatter(std::string head) : head_(std::move(head)) { column_width(kOptionColumn); }
  std::string make_usage(const CLI::App*, std::string) const override { return head_; }
  std::string make_description(const CLI::App*) const override { return ""; }
  std::string make_option_desc(const CLI::Option* option) const override {
    return Wrap(option->get_description(), kHelpWidth - kOptionColumn);
  }

 private:
  std::string head_;
};

}  // namespace plancli
