#pragma once
// duvid's help, wrapped to the terminal: CLI11 writes every description on
// one line, however long, and a technician's terminal is 80 columns.
#include <CLI/CLI.hpp>

#include <cstddef>
#include <string>

namespace duvid::cli {

// The width to wrap to: COLUMNS when it holds a number, else the width of
// the terminal that stdout is, else 80 (a pipe, such as help2man's, always
// gets the same text). Never less than 40.
size_t HelpWidth();

// text's words in lines of at most width columns, each line after the
// first indented by indent spaces (the first is the caller's to place: it
// has width - firstColumn columns). A newline in text starts a new line.
std::string WrapText(const std::string& text, size_t width, size_t firstColumn, size_t indent);

class WrappingFormatter : public CLI::Formatter {
public:
    explicit WrappingFormatter(size_t width) : m_width(width) {}

    std::string make_option(const CLI::Option* opt, bool isPositional) const override;
    std::string make_subcommand(const CLI::App* sub) const override;
    std::string make_description(const CLI::App* app) const override;
    // Lines that start with a space (examples) are kept as they are.
    std::string make_footer(const CLI::App* app) const override;

private:
    std::string Entry(std::string name, const std::string& description) const;

    size_t m_width;
};

} // namespace duvid::cli
