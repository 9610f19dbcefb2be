/*
 * Wraps help text at word boundaries to a width fixed when the formatter is made. WrapText does
 * the wrapping for everything here; Entry sets a name and its wrapped description side by side,
 * and both options and subcommands go through it. A command's own description and footer start at
 * column 0 instead. HelpWidth only works out a width and leaves its use to the caller.
 */
#include "cli/help_format.h"

#include <cstdlib>
#include <sstream>

#include "cli/platform.h"

namespace duvid::cli {

namespace {

constexpr size_t kDefaultWidth = 80;
constexpr size_t kNarrowest = 40;

} // namespace

size_t HelpWidth()
{
    size_t width = 0;
    if (const char* columns = std::getenv("COLUMNS")) {
        char* end = nullptr;
        const unsigned long n = std::strtoul(columns, &end, 10);
        // The whole value has to be a number from 1 to 9999: 120 is taken, while an empty value or
        // 120x is ignored and the terminal is asked next.
        if (end != columns && *end == '\0' && n > 0 && n < 10000)
            width = n;
    }
    if (width == 0)
        width = TerminalWidth();
    if (width == 0)
        width = kDefaultWidth;
    return width < kNarrowest ? kNarrowest : width;
}

std::string WrapText(const std::string& text, size_t width, size_t firstColumn, size_t indent)
{
    std::string out;
    size_t column = firstColumn;
    bool lineEmpty = true;
    auto newLine = [&] {
        out += '\n';
        out.append(indent, ' ');
        column = indent;
        lineEmpty = true;
    };
    std::istringstream paragraphs(text);
    bool firstParagraph = true;
    for (std::string paragraph; std::getline(paragraphs, paragraph);) {
        if (!firstParagraph)
            newLine();
        firstParagraph = false;
        std::istringstream words(paragraph);
        for (std::string word; words >> word;) {
            // The 1 is the space before the word: at width 80 and column 74, five letters still
            // fit (74 + 1 + 5 = 80) and six start a new line. A word longer than a line is not
            // split but runs over.
            if (!lineEmpty && column + 1 + word.size() > width)
                newLine();
            if (!lineEmpty) {
                out += ' ';
                ++column;
            }
            out += word;
            column += word.size();
            lineEmpty = false;
        }
    }
    return out;
}

std::string WrappingFormatter::Entry(std::string name, const std::string& description) const
{
    name = "  " + name;
    const size_t column = get_column_width();
    std::string out = name;
    if (!description.empty()) {
        // A name that reaches the column would touch its description, which then starts on the
        // next line: with a column of 30, 28 letters plus the two leading spaces are enough.
        if (name.size() >= column)
            out += "\n" + std::string(column, ' ');
        else
            out.append(column - name.size(), ' ');
        out += WrapText(description, m_width, column, column);
    }
    return out + "\n";
}

std::string WrappingFormatter::make_option(const CLI::Option* opt, bool isPositional) const
{
    // An argument is its name alone (the usage line says it is needed, its
    // description what it takes); an option its name and its value's.
    return Entry(make_option_name(opt, isPositional) + (isPositional ? std::string() : make_option_opts(opt)),
                 make_option_desc(opt));
}

std::string WrappingFormatter::make_subcommand(const CLI::App* sub) const
{
    return Entry(sub->get_display_name(true), sub->get_description());
}

std::string WrappingFormatter::make_description(const CLI::App* app) const
{
    const std::string base = CLI::Formatter::make_description(app);
    if (base.empty())
        return base;
    return WrapText(base, m_width, 0, 0) + "\n";
}

std::string WrappingFormatter::make_footer(const CLI::App* app) const
{
    const std::string footer = app->get_footer();
    if (footer.empty())
        return {};
    std::string out;
    std::istringstream lines(footer);
    for (std::string line; std::getline(lines, line);)
        out += (line.empty() || line[0] == ' ' ? line : WrapText(line, m_width, 0, 0)) + "\n";
    return out;
}

} // namespace duvid::cli
